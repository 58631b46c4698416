#pragma once
// A data location for one test case on either store: the embedded table files or a database
// of its own on the test's PostgreSQL server. Both define alias "ZR" with the two tables, and
// give the test raw access behind the views' backs ("another program") in SQL both engines
// take: quoted identifiers, string literals.

#include "Fixture.h"
#include "PgCluster.h"

#include "data/Alias.h"
#include "data/postgres/Pg.h"
#include "data/postgres/ServerSchema.h"

#include <QTest>

#include <memory>

namespace places {

// One server for the whole test executable, started on first use.
inline PgCluster& cluster()
{
    static PgCluster c;
    return c;
}

class Place {
public:
    virtual ~Place() = default;
    virtual QString driver() const = 0;
    virtual bool ok() const { return true; }
    virtual QString error() const { return {}; }
    // Runs SQL as another program would; returns the error text, empty on success.
    virtual QString exec(const QString& sql) = 0;
    // The rows of a query, columns joined with '|'.
    virtual QStringList query(const QString& sql) = 0;

    void addTaxpayers(const QStringList& items)
    {
        QStringList values;
        for (const QString& item : items) {
            QStringList parts = item.split(QLatin1Char('|'));
            for (QString& p : parts) p = QLatin1Char('\'') + p.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
            values << QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        const QString error = exec(QStringLiteral("INSERT INTO \"tWajibPajak\" VALUES %1").arg(values.join(QLatin1Char(','))));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    QStringList taxpayersInOrder()
    {
        // Both engines order by code point here: SQLite's BINARY, the server's "C".
        return query(QStringLiteral("SELECT * FROM \"tWajibPajak\" ORDER BY \"NPWP\" COLLATE \"%1\"")
                         .arg(driver() == QLatin1String("sqlite") ? QStringLiteral("BINARY") : QStringLiteral("C")));
    }
};

class SqlitePlace : public Place {
public:
    QString driver() const override { return QStringLiteral("sqlite"); }
    QString exec(const QString& sql) override { return fixture::exec(fileOf(sql), sql); }
    QStringList query(const QString& sql) override { return fixture::query(fileOf(sql), sql); }
    fixture::Location& location() { return loc_; }

private:
    // Each table has its own file: the one the statement names.
    QString fileOf(const QString& sql) const
    {
        return loc_.path(sql.contains(QLatin1String("\"tUser\"")) ? QStringLiteral("tUser.db") : QStringLiteral("tWajibPajak.db"));
    }
    fixture::Location loc_;
};

class ServerPlace : public Place {
public:
    ServerPlace()
    {
        static int counter = 0;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp_.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp_.filePath(QStringLiteral("share"))));
        PgCluster& c = cluster();
        if (!c.ok()) {
            error_ = c.error();
            return;
        }
        db_ = QStringLiteral("case%1").arg(++counter);
        QString out;
        if (!c.psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(db_), &out)) {
            error_ = out;
            return;
        }
        uri_ = c.uri(QStringLiteral("pajak"), db_);
        raw_ = std::make_unique<pajak::pg::Connection>(uri_, QStringLiteral("the test"));
        try {
            pajak::pg::schema::createMissing(*raw_, nullptr);
            // The same rules must hold whatever isolation the database defaults to.
            if (const QByteArray level = qgetenv("PAJAK_TEST_ISOLATION"); !level.isEmpty())
                raw_->exec(QStringLiteral("ALTER DATABASE %1 SET default_transaction_isolation = '%2'").arg(db_, QString::fromLatin1(level)));
            pajak::aliases::set(pajak::Alias{QStringLiteral("ZR"), QStringLiteral("postgresql"), uri_});
        } catch (const pajak::Exception& e) {
            error_ = e.message();
        }
    }
    bool ok() const override { return error_.isEmpty(); }
    QString error() const override { return error_; }
    QString uri() const { return uri_; }
    QString database() const { return db_; }
    QString driver() const override { return QStringLiteral("postgresql"); }
    QString exec(const QString& sql) override
    {
        try {
            raw_->exec(sql);
        } catch (const pajak::Exception& e) {
            return e.message();
        }
        return {};
    }
    QStringList query(const QString& sql) override
    {
        QStringList rows;
        try {
            const pajak::pg::Result r = raw_->exec(sql);
            for (int i = 0; i < r.rows(); ++i) {
                QStringList cols;
                for (int j = 0; j < r.columns(); ++j) cols << (r.isNull(i, j) ? QStringLiteral("<null>") : r.text(i, j));
                rows << cols.join(QLatin1Char('|'));
            }
        } catch (const pajak::Exception& e) {
            rows << QStringLiteral("<error: %1>").arg(e.message());
        }
        return rows;
    }

private:
    QTemporaryDir tmp_;
    QString db_, uri_, error_;
    std::unique_ptr<pajak::pg::Connection> raw_;
};

// The place for the current data row's "driver" column.
inline std::unique_ptr<Place> make(const QString& driver)
{
    if (driver == QLatin1String("sqlite")) return std::make_unique<SqlitePlace>();
    auto p = std::make_unique<ServerPlace>();
    return p;
}

// The "driver" column of a data function, with one row per store.
inline void driverRows()
{
    QTest::addColumn<QString>("driver");
    // A run for a server default isolation (PAJAK_TEST_ISOLATION) is about the server only.
    if (qEnvironmentVariableIsEmpty("PAJAK_TEST_ISOLATION")) QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

} // namespace places
