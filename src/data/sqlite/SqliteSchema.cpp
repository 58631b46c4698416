// The table files as the embedded driver makes them (declared in data/Schema.h).
#include "data/Exception.h"
#include "data/Schema.h"
#include "data/Text.h"
#include "data/sqlite/Sqlite.h"
#include "data/sqlite/SqliteFind.h"
#include "data/sqlite/SqliteHistory.h"
#include "data/sqlite/SqliteStore.h"
#include "data/sqlite/TableFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pajak::schema {

QString createStatement(const TableDef& def) { return createStatement(def, def.tableName()); }

QString createStatement(const TableDef& def, const QString& tableName)
{
    QStringList columns;
    for (const FieldDef& f : def.fields) columns << QStringLiteral("%1 VARCHAR(%2)").arg(sql::quote(f.name)).arg(f.width);
    if (!def.primaryKey.isEmpty()) columns << QStringLiteral("PRIMARY KEY (%1)").arg(sql::quote(def.primaryKey));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(sql::quote(tableName), columns.join(QStringLiteral(", ")));
}

void create(const QString& directory, const TableDef& def)
{
    const QString path = QDir(directory).filePath(def.fileName);
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL: an existing table file is never overwritten, even by a second init racing this one.
    // The file is created owner-only; SQLite gives its -wal and -shm files the same mode.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST) throw EDBEngineError(pajak::text("Table file %1 already exists").arg(path));
        throw EDBEngineError(pajak::text("Cannot create table file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
    }
    ::close(fd);

    QString failure;
    {
        // No wait for a lock: nobody else has the file yet.
        sqlite::TableFile db(path, SQLITE_OPEN_READWRITE, sqlite::TableFile::Name::Path, -1);
        int rc = db.opened();
        if (rc == SQLITE_OK) {
            // The change log and the name index with the table, in one transaction: the views
            // follow every store by any program from the first one on, as they do once a view
            // has stored, and find names from the first record on.
            const QString table = sql::quote(def.tableName());
            const QStringList key{def.primaryKey.isEmpty() ? QStringLiteral("rowid") : sql::quote(def.primaryKey)};
            rc = db.exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; BEGIN; ") + createStatement(def)
                         + QLatin1Char(';') + sqlite::changeLogScript(table, key) + find::sqliteIndexScript(def)
                         + (hasHistory(def) ? history::sqliteScript(def) : QString()) + QStringLiteral("COMMIT;"));
        }
        if (rc != SQLITE_OK) failure = db.error();
    }
    if (!failure.isEmpty()) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        throw EDBEngineError(pajak::text("Cannot create table file %1: %2").arg(path, failure));
    }
}

} // namespace pajak::schema
