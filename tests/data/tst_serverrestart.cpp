// A server that went away under a desk. A read inside a transaction of its own (a report's
// totals, the order read again) finds the connection closed before anything of it was sent,
// and is asked again once on a new connection instead of failing. A store cut off on its
// way (an insert or an edit) cannot be told stored or not: said so, and never sent again.

#include "Places.h"

#include "data/Amount.h"
#include "data/Exception.h"
#include "data/Store.h"
#include "data/Table.h"
#include "data/postgres/Pg.h"

#include <QTest>

using namespace pajak;

class TstServerRestart : public QObject {
    Q_OBJECT
private slots:
    void aStoreCutOffMayNotHaveBeenStored_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::newRow("insert") << true;
        QTest::newRow("edit") << false;
    }
    void aStoreCutOffMayNotHaveBeenStored()
    {
        QFETCH(bool, adding);
        places::ServerPlace place;
        if (!place.ok()) QSKIP(qPrintable(place.error()));
        if (!adding) QCOMPARE(place.exec("INSERT INTO \"tWajibPajak\" VALUES ('100', 'Ana', '1')"), QString());
        TTable t;
        fixture::openTaxpayers(t);
        pg::Connection other(place.uri(), "the other desk");
        other.begin();
        other.exec("LOCK TABLE \"tWajibPajak\" IN EXCLUSIVE MODE");
        int ended = -1;
        TTable::setLockWaitObserver([&](bool waiting) {
            if (!waiting || ended >= 0) return;
            ended = other
                        .exec("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                              "WHERE datname = current_database() AND wait_event_type = 'Lock'")
                        .text(0, 0)
                        .toInt();
        });
        if (adding) {
            t.Append();
            t.FieldByName("NPWP")->setAsString("100");
            t.FieldByName("Nama Wajib Pajak")->setAsString("Ana");
            t.FieldByName("Jumlah Pajak")->setAsString("1");
        } else {
            t.Edit();
            t.FieldByName("Jumlah Pajak")->setAsString("2");
        }
        const QString error = fixture::errorOf([&] { t.Post(); });
        TTable::setLockWaitObserver({});
        QCOMPARE(ended, 1);
        other.rollback();
        QVERIFY2(error.contains("the change may not have been stored"), qPrintable(error));
        QCOMPARE(t.State(), adding ? TDataSetState::dsInsert : TDataSetState::dsEdit);
        QCOMPARE(place.taxpayersInOrder(), adding ? QStringList() : QStringList("100|Ana|1"));
    }

    void readsInATransactionAreAskedAgain_data()
    {
        QTest::addColumn<QString>("read");
        QTest::newRow("totals") << "totals";
        QTest::newRow("the order read again") << "order";
    }
    void readsInATransactionAreAskedAgain()
    {
        QFETCH(QString, read);
        places::ServerPlace place;
        if (!place.ok()) QSKIP(qPrintable(place.error()));
        QCOMPARE(place.exec("INSERT INTO \"tWajibPajak\" VALUES ('100', 'Ana', '1'), ('200', 'Budi', '2'), ('300', 'Cici', '3')"), QString());
        const auto store = store::open(QStringLiteral("ZR"), QStringLiteral("tWajibPajak.db"), QStringLiteral("Table1"), 5000);
        const auto once = [&]() -> qint64 {
            try {
                if (read == QLatin1String("totals")) return store->tally(QStringLiteral("Jumlah Pajak")).added();
                qint64 samples = 0;
                store->scanKeys(1, [&](qint64, const store::Key&) { return ++samples > 0; });
                return samples;
            } catch (const Exception& e) {
                qWarning("%s", qPrintable(e.message()));
                return -1;
            }
        };
        QCOMPARE(once(), qint64(3));
        QVERIFY2(places::cluster().restart(), qPrintable(places::cluster().error()));
        QCOMPARE(once(), qint64(3));
    }
};

QTEST_GUILESS_MAIN(TstServerRestart)
#include "tst_serverrestart.moc"
