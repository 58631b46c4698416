// A server that restarted between two reads of a desk: a read inside a transaction of its own
// (a report's totals, the order read again) finds the connection closed before anything of
// it was sent, and is asked again once on a new connection instead of failing.

#include "Places.h"

#include "data/Amount.h"
#include "data/Exception.h"
#include "data/Store.h"

#include <QTest>

using namespace pajak;

class TstServerRestart : public QObject {
    Q_OBJECT
private slots:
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
