// Finding a record as a clerk types it, on both stores: an NPWP as printed finds by the start
// of the key, any other text by a part of the name regardless of letter case, in key order,
// round again from the start; the name index is kept by triggers for every writer; what is
// typed is always a value, never a part of a statement.
#include "PerStore.h"

#include "data/Find.h"
#include "data/Table.h"
#include "location/Maintenance.h"
#include "location/Upgrade.h"

#include <QTest>

#include <algorithm>
#include <random>

using namespace pajak;
using store::Direction;

namespace {

// The NPWPs the finds meet, one after the other from the first record, up to `steps` of them,
// "+" marking the step that went round to the start.
QStringList walk(TFinder& finder, const QString& typed, int steps, Direction d = Direction::Forward)
{
    QStringList met;
    store::Key at;
    const find::Request r = finder.request(typed);
    for (int i = 0; i < steps; ++i) {
        const find::Result res = finder.next(r, at, d);
        if (res.outcome == find::Outcome::NotFound) {
            met << QStringLiteral("none");
            break;
        }
        if (res.outcome == find::Outcome::NeedsUpgrade) {
            met << QStringLiteral("upgrade");
            break;
        }
        met << (res.outcome == find::Outcome::Wrapped ? QStringLiteral("+") : QString()) + res.row.key.value(0).toString();
        at = res.row.key;
    }
    return met;
}

// The users' list as the users' window opens it: Nama and Username.
void openUsers(TTable& t)
{
    new TStringField(&t, "Table1Nama", "Nama", 15);
    new TStringField(&t, "Table1Username", "Username", 10);
    fixture::point(t, "tUser.db");
    t.Open();
}

} // namespace

class TstFind : public QObject {
    Q_OBJECT
private slots:
    void init() { TTable::setBusyTimeout(5000); }
    void taxpayers_data();
    void taxpayers();
    void usersByUsernameOrName_data() { places::driverRows(); }
    void usersByUsernameOrName();
    void otherWritersKeepTheIndex_data() { places::driverRows(); }
    void otherWritersKeepTheIndex();
    void manyMatchesInKeyOrder_data() { places::driverRows(); }
    void manyMatchesInKeyOrder();
    void listingAsTheFindsMeetThem_data() { places::driverRows(); }
    void listingAsTheFindsMeetThem();
    void listingUsersBothWays_data() { places::driverRows(); }
    void listingUsersBothWays();
    void withoutIndexThenUpgrade();
    void serverWithoutIndexThenUpgrade();
    void cancelledFindStops_data() { places::driverRows(); }
    void cancelledFindStops();
    void typedTextRules();
};

void TstFind::taxpayers_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("met");
    QTest::addColumn<bool>("backward");
    const QStringList drivers{"sqlite", "postgresql"};
    for (const QString& d : drivers) {
        // Puts the driver into the row first, so the values that follow start at "typed" and must
        // keep the order of the columns. A pointer is returned because the lambda's deduced return
        // type would drop the reference, and QTestData cannot be copied.
        const auto row = [&](const char* name) { return &(QTest::newRow(qPrintable(d + ": " + name)) << d); };
        *row("printed NPWP") << "01.234.567.8-901.000" << QStringList{"0123456789010001", "0123456789010002", "+0123456789010001"} << false;
        *row("NPWP start") << "0123" << QStringList{"0123456789010001", "0123456789010002", "0123999", "+0123456789010001"} << false;
        *row("NPWP backward") << "0123" << QStringList{"0123999", "0123456789010002", "0123456789010001", "+0123999"} << true;
        *row("no NPWP") << "777" << QStringList{"none"} << false;
        *row("name, any case") << "SANTO" << QStringList{"0123456789010002", "5", "+0123456789010002"} << false;
        *row("name part") << "ti" << QStringList{"0123456789010001", "5", "+0123456789010001"} << false;
        *row("one letter") << "z" << QStringList{"none"} << false;
        *row("quote") << "\"" << QStringList{"0123999", "+0123999"} << false;
        *row("quoted name") << "\"Ibu\"" << QStringList{"0123999", "+0123999"} << false;
        *row("star") << "a*r" << QStringList{"3", "+3"} << false;
        *row("star, short") << "a*" << QStringList{"3", "+3"} << false;
        *row("NEAR") << "NEAR" << QStringList{"4", "+4"} << false;
        *row("OR") << "x OR y" << QStringList{"6", "+6"} << false;
        *row("quote and words") << "\" OR \"" << QStringList{"none"} << false;
        *row("statement") << "'; DROP TABLE \"tWajibPajak\"; --" << QStringList{"none"} << false;
        *row("200 characters") << QString(200, QLatin1Char('a')) << QStringList{"none"} << false;
        *row("200 digits") << QString(200, QLatin1Char('1')) << QStringList{"none"} << false;
    }
}

void TstFind::taxpayers()
{
    PLACE(place);
    QFETCH(QString, typed);
    QFETCH(QStringList, met);
    QFETCH(bool, backward);
    place.addTaxpayers({"0123456789010001|Siti Aminah|1", "0123456789010002|Budi Santoso|2", "0123999|Ani \"Ibu\"|3", "3|Sa*ra|1",
                        "4|Wr NEAR Pasar|1", "5|Toko Santoso Ti|1", "6|Toko x OR y|1", "9|Ahmad|1"});
    TTable t;
    fixture::openTaxpayers(t);
    TFinder finder(t);
    QCOMPARE(walk(finder, typed, met.size() + 1, backward ? Direction::Backward : Direction::Forward).mid(0, met.size()), met);
    // The tables are as they were.
    QCOMPARE(place.query("SELECT count(*) FROM \"tWajibPajak\""), QStringList{"8"});
}

void TstFind::usersByUsernameOrName()
{
    PLACE(place);
    QVERIFY(place
                .exec("INSERT INTO \"tUser\" VALUES ('Rudi', 'budi', ''), ('Budiman', 'zed', ''), ('Ani', 'ani', ''), "
                      "('Sari', 'abudi', '')")
                .isEmpty());
    TTable t;
    openUsers(t);
    TFinder finder(t);
    // "bud" begins the Username "budi" and is in the Nama "Budiman" (user "zed"); the user
    // "abudi" has it only inside its Username, which is not asked, so it is not found.
    QCOMPARE(walk(finder, "bud", 3), (QStringList{"budi", "zed", "+budi"}));
    QCOMPARE(walk(finder, "an", 3), (QStringList{"ani", "zed", "+ani"}));
    // The tool's listing counts what lies beyond its lines once, a user found both ways too.
    QVERIFY(place.exec("INSERT INTO \"tUser\" VALUES ('Budi', 'budiono', '')").isEmpty());
    const find::Listing listed = find::list(finder.store(), finder.request("bud"), 1, 10);
    QCOMPARE(listed.rows.size(), 1);
    QCOMPARE(listed.rows.first().key.value(0).toString(), QStringLiteral("budi"));
    QCOMPARE(listed.more, 2);
}

void TstFind::otherWritersKeepTheIndex()
{
    PLACE(place);
    place.addTaxpayers({"100|Ana|1", "200|Budi|2"});
    TTable t;
    fixture::openTaxpayers(t);
    // This one finder stays in use through all the changes below, so an answer kept from an
    // earlier find would show up as a failure.
    TFinder finder(t);
    QCOMPARE(walk(finder, "Cahya", 1), QStringList{"none"});
    // Another program inserts, renames and removes: every change counts at once.
    QVERIFY(place.exec("INSERT INTO \"tWajibPajak\" VALUES ('300', 'Cahyani', '3')").isEmpty());
    QCOMPARE(walk(finder, "cahya", 1), QStringList{"300"});
    QVERIFY(place.exec("UPDATE \"tWajibPajak\" SET \"Nama Wajib Pajak\" = 'Cahyadi' WHERE \"NPWP\" = '100'").isEmpty());
    QCOMPARE(walk(finder, "Cahya", 3), (QStringList{"100", "300", "+100"}));
    // The rename must also take the old name out of the index, not just add the new one.
    QCOMPARE(walk(finder, "Ana", 1), QStringList{"none"});
    QVERIFY(place.exec("DELETE FROM \"tWajibPajak\" WHERE \"NPWP\" = '300'").isEmpty());
    QCOMPARE(walk(finder, "Cahya", 2), (QStringList{"100", "+100"}));
    // And a store through the view.
    t.Append();
    // As text "050" sorts before "100", so the new record becomes the first one met.
    t.Fields(0)->setAsString("050");
    t.Fields(1)->setAsString("Dewi Cahyaningsih");
    t.Post();
    QCOMPARE(walk(finder, "CAHYA", 3), (QStringList{"050", "100", "+050"}));
}

// More matches than are sorted at once: the next one in key order is still the one found,
// close by and far away.
void TstFind::manyMatchesInKeyOrder()
{
    PLACE(place);
    const QString rows = place.driver() == QLatin1String("sqlite")
                             ? QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 6000) "
                                              "INSERT INTO \"tWajibPajak\" SELECT printf('%06d', i), 'Wajib ' || (i % 7), '1' FROM s")
                             : QStringLiteral("INSERT INTO \"tWajibPajak\" SELECT lpad(i::text, 6, '0'), 'Wajib ' || (i % 7), '1' "
                                              "FROM generate_series(1, 6000) i");
    QVERIFY(place.exec(rows).isEmpty());
    // One rare name near the end, among the 6,000 that share "Wajib".
    QVERIFY(place.exec("UPDATE \"tWajibPajak\" SET \"Nama Wajib Pajak\" = 'Wajib Langka' WHERE \"NPWP\" = '005990'").isEmpty());
    TTable t;
    fixture::openTaxpayers(t);
    TFinder finder(t);
    QCOMPARE(walk(finder, "wajib 3", 3), (QStringList{"000003", "000010", "000017"}));
    QCOMPARE(walk(finder, "ajib", 2), (QStringList{"000001", "000002"}));
    QCOMPARE(walk(finder, "langka", 2), (QStringList{"005990", "+005990"}));
    // From the start, "Wajib 6" walks to its matches; backward from the end too.
    QCOMPARE(walk(finder, "jib 6", 2, Direction::Backward), (QStringList{"005998", "005991"}));

    // The tool's listing: the first lines in key order, and a bounded count of the rest.
    struct Case {
        const char* typed;
        int lines;
        qint64 countLimit;
        const char* first;
        qint64 more;
    };
    for (const Case& c : {Case{"wajib 3", 50, 100000, "000003", 857 - 50}, Case{"ajib", 50, 100000, "000001", 6000 - 50},
                          Case{"ajib", 50, 1000, "000001", -1}, Case{"langka", 50, 100000, "005990", 0},
                          Case{"0001", 50, 100000, "000100", 100 - 50}, Case{"00.01", 200, 100000, "000100", 0}}) {
        const find::Listing listed = find::list(finder.store(), finder.request(c.typed), c.lines, c.countLimit);
        QVERIFY2(!listed.rows.isEmpty(), c.typed);
        QCOMPARE(listed.rows.first().key.value(0).toString(), QString::fromLatin1(c.first));
        QCOMPARE(listed.more, c.more);
    }
}

namespace {

// The name of taxpayer i (NPWP printf("%06d", i)) in the listing's table: groups whose sizes
// sit on the listing's edges (50 lines, the count's bound), spread over the key order or
// kept to its far end, in mixed letter case.
QString listingName(int i)
{
    if (i <= 20000 && i % 400 == 7) return QStringLiteral("Toko Lima Puluh");                          // 50
    if ((i <= 20000 && i % 400 == 9) || i == 20009) return QStringLiteral("Toko Lima Satu");           // 51
    if (i % 20 == 3) return i % 40 == 3 ? QStringLiteral("RAMAI Jaya") : QStringLiteral("ramai jaya"); // 1,050
    if (i > 20500 || i % 2000 == 11) return QStringLiteral("Jauh Sekali");                             // 10 early, 476 at the end
    return QStringLiteral("Warga");
}

} // namespace

// What `pajak-data find` lists, taken in a few bounded statements, is what the finds meet one
// after the other from the start: the same rows in key order, and the rest counted up to the
// bound. Matches few and many, a part that needs the rows read, the key order read past its
// first 20,000 rows before the index's matches are sorted after all.
void TstFind::listingAsTheFindsMeetThem()
{
    PLACE(place);
    constexpr int kRows = 21000;
    // Inserted out of key order, so that the file's (and the server's) order is not the key's.
    std::vector<int> order(kRows);
    for (int i = 0; i < kRows; ++i) order[i] = i + 1;
    std::shuffle(order.begin(), order.end(), std::mt19937(31));
    QStringList values;
    for (const int i : order) values << QStringLiteral("('%1', '%2', '1')").arg(i, 6, 10, QLatin1Char('0')).arg(listingName(i));
    QCOMPARE(place.exec(QStringLiteral("INSERT INTO \"tWajibPajak\" VALUES %1").arg(values.join(QLatin1Char(',')))), QString());
    TTable t;
    fixture::openTaxpayers(t);
    TFinder finder(t);

    struct Case {
        const char* typed;
        int lines;
        qint64 countLimit;
        qint64 more; // -1: more than countLimit
    };
    const Case cases[] = {
        {"lima puluh", 50, 500, 0}, // exactly the lines
        {"lima puluh", 49, 500, 1}, // one beyond
        {"lima satu", 50, 500, 1},  // 51
        {"lima satu", 50, 1, 1},    // the bound reached, not passed
        {"Lima", 50, 51, 51},       // 101: 50 lines and the bound exactly
        {"Lima", 50, 50, -1},       // the bound + 1
        {"Ramai", 50, 1000, 1000},  // many: the key order read, any letter case
        {"Ramai", 50, 999, -1},     //
        {"ramai JAYA", 3, 100, -1}, //
        {"jauh", 50, 500, 436},     // 10 near, the other 40 past the first 20,000 rows
        {"jauh", 5, 1000, 481},     //
        {"0001", 50, 100, 50},      // an NPWP's start
        {"00.01", 50, 49, -1},      //
        {"000100", 50, 10, 0},      //
        {"ra", 50, 1000, 1000},     // two letters: the rows read
        {"ra", 50, 999, -1},        //
        {"J", 50, 1486, 1486},      // "Jauh" and "Jaya"
        {"Tidak Ada", 50, 500, 0},  // none
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromLatin1(c.typed);
        const find::Request r = finder.request(typed);
        const bool byKey = !r.prefix.isEmpty();
        QStringList expected;
        qint64 matching = 0;
        for (int i = 1; i <= kRows; ++i) {
            const QString key = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            if (byKey ? key.startsWith(r.prefix) : listingName(i).contains(typed, Qt::CaseInsensitive))
                if (++matching <= c.lines) expected << key;
        }
        const qint64 beyond = std::max<qint64>(0, matching - c.lines);
        // The finds one after the other from the start meet the same rows.
        QCOMPARE(walk(finder, typed, std::min(c.lines, int(expected.size()))), expected);
        const find::Listing listed = find::list(finder.store(), r, c.lines, c.countLimit);
        QStringList got;
        for (const store::Row& row : listed.rows) got << row.key.value(0).toString();
        const QByteArray what = QByteArray(c.typed) + " " + QByteArray::number(c.lines) + "/" + QByteArray::number(c.countLimit);
        QVERIFY2(got == expected, what + ": " + got.join(' ').toUtf8());
        QVERIFY2(listed.rows.isEmpty()
                     || listed.rows.first().texts.value(1) == listingName(listed.rows.first().key.value(0).toString().toInt()),
                 what.constData());
        QVERIFY2(listed.more == c.more && (c.more < 0 ? beyond > c.countLimit : beyond == c.more),
                 what + ": " + QByteArray::number(listed.more) + " more of " + QByteArray::number(beyond));
    }
}

// Users are found by the start of the Username and by a part of the Nama: the listing takes
// both in key order, a user found both ways once, the lines' edge among them.
void TstFind::listingUsersBothWays()
{
    PLACE(place);
    QStringList values, expected;
    for (int i = 0; i < 60; ++i) {
        // Usernames "bud00".."bud29" and "x00".."x29"; the Nama has "Budi" for i % 3 == 0 and
        // for every "x" user.
        const QString user = (i < 30 ? QStringLiteral("bud%1") : QStringLiteral("x%1")).arg(i % 30, 2, 10, QLatin1Char('0'));
        const QString name = i % 3 == 0 || i >= 30 ? QStringLiteral("Ibu Budiman") : QStringLiteral("Ani");
        values << QStringLiteral("('%1', '%2', '')").arg(name, user);
    }
    QCOMPARE(place.exec(QStringLiteral("INSERT INTO \"tUser\" VALUES %1").arg(values.join(QLatin1Char(',')))), QString());
    TTable t;
    openUsers(t);
    TFinder finder(t);
    for (int i = 0; i < 30; ++i) expected << QStringLiteral("bud%1").arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < 30; ++i) expected << QStringLiteral("x%1").arg(i, 2, 10, QLatin1Char('0'));
    // "bu" is short for the index: the rows are read, with the same outcome.
    for (const char* typed : {"bud", "bu"}) {
        for (const int lines : {29, 30, 31, 50, 59, 60, 61}) {
            const find::Listing listed = find::list(finder.store(), finder.request(typed), lines, 100);
            QStringList got;
            for (const store::Row& row : listed.rows) got << row.key.value(0).toString();
            QCOMPARE(got, expected.mid(0, lines));
            QCOMPARE(walk(finder, typed, int(got.size())), got);
            QCOMPARE(listed.more, lines < 60 ? 60 - lines : 0);
        }
        QCOMPARE(find::list(finder.store(), finder.request(typed), 50, 9).more, -1);
    }
}

void TstFind::withoutIndexThenUpgrade()
try {
    fixture::Location loc;
    QCOMPARE(fixture::exec(loc.path(),
                           "DROP TRIGGER pajak_find_insert; DROP TRIGGER pajak_find_delete; DROP TRIGGER pajak_find_update; DROP TABLE pajak_find; "
                           "INSERT INTO \"tWajibPajak\" VALUES ('100', 'Ana', '1'), ('200', 'Budi', '2')"),
             QString());
    {
        const maintenance::TableReport report = maintenance::check(QStringLiteral("ZR"), schema::taxpayers());
        QVERIFY2(report.notes.join(" ").contains("pajak-data upgrade"), qPrintable(report.notes.join(" ")));
        QVERIFY(report.problems.isEmpty());
    }
    {
        TTable t;
        fixture::openTaxpayers(t);
        TFinder finder(t);
        QCOMPARE(walk(finder, "Budi", 1), QStringList{"upgrade"});
        QCOMPARE(walk(finder, "2", 2), (QStringList{"200", "+200"})); // an NPWP still works
        // The tool's listing says so too; by NPWP it lists.
        try {
            find::list(finder.store(), finder.request("Budi"), 50, 500);
            QFAIL("listed without the name index");
        } catch (const EDBEngineError& e) {
            QVERIFY2(e.message().contains("run pajak-data upgrade"), qPrintable(e.message()));
        }
        QCOMPARE(find::list(finder.store(), finder.request("2"), 50, 500).rows.size(), 1);
    }
    QStringList progress;
    const upgrade::Result done = upgrade::addFindIndexes(QStringLiteral("ZR"), [&](const QString& table, qint64 n, qint64 total) {
        progress << QStringLiteral("%1 %2/%3").arg(table).arg(n).arg(total);
    });
    QVERIFY2(done.done.join(" ").contains("tWajibPajak.db: name index added, 2 records"), qPrintable(done.done.join(" ")));
    QVERIFY(progress.contains("tWajibPajak.db 2/2"));
    TTable t;
    fixture::openTaxpayers(t);
    TFinder finder(t);
    QCOMPARE(walk(finder, "budi", 2), (QStringList{"200", "+200"}));
    QVERIFY(maintenance::check(QStringLiteral("ZR"), schema::taxpayers()).notes.isEmpty());
    // A second upgrade changes nothing.
    QVERIFY(upgrade::addFindIndexes(QStringLiteral("ZR"), {}).done.join(" ").contains("already present"));

    // Out of step: a writer that took a record out of the index behind the triggers' back.
    QCOMPARE(fixture::exec(loc.path(), "INSERT INTO \"tWajibPajak\" VALUES ('300', 'Cici', '3'); "
                                       "INSERT INTO pajak_find (pajak_find, rowid, \"Nama Wajib Pajak\") "
                                       "SELECT 'delete', rowid, \"Nama Wajib Pajak\" FROM \"tWajibPajak\" WHERE \"NPWP\" = '300'"),
             QString());
    QCOMPARE(walk(finder, "cici", 1), QStringList{"none"});
    const maintenance::TableReport report = maintenance::check(QStringLiteral("ZR"), schema::taxpayers());
    QVERIFY2(report.problems.join(" ").contains("out of step"), qPrintable(report.problems.join(" ")));
    upgrade::addFindIndexes(QStringLiteral("ZR"), {});
    QVERIFY(maintenance::check(QStringLiteral("ZR"), schema::taxpayers()).problems.isEmpty());
    QCOMPARE(walk(finder, "cici", 1), QStringList{"300"});
} catch (const Exception& e) {
    QFAIL(qPrintable(e.message()));
}

void TstFind::serverWithoutIndexThenUpgrade()
try {
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"100|Ana|1", "200|Budi|2"});
    QVERIFY(place.exec("DROP INDEX \"pajak_find_tWajibPajak\"").isEmpty());
    {
        pajak::pg::Connection c(place.uri(), QStringLiteral("the test"));
        const pg::schema::TableReport report = pg::schema::check(c, schema::taxpayers());
        QVERIFY2(report.notes.join(" ").contains("pajak-data upgrade"), qPrintable(report.notes.join(" ")));
        QVERIFY(report.problems.isEmpty());
    }
    TTable t;
    fixture::openTaxpayers(t);
    TFinder finder(t);
    QCOMPARE(walk(finder, "Budi", 1), QStringList{"upgrade"});
    QCOMPARE(walk(finder, "2", 1), QStringList{"200"});
    const upgrade::Result done = upgrade::addFindIndexes(QStringLiteral("ZR"), {});
    QVERIFY2(done.done.join(" ").contains("tWajibPajak: name index added"), qPrintable(done.done.join(" ")));
    QVERIFY2(done.done.join(" ").contains("tUser: name index already present"), qPrintable(done.done.join(" ")));
    QCOMPARE(walk(finder, "budi", 2), (QStringList{"200", "+200"}));
} catch (const Exception& e) {
    QFAIL(qPrintable(e.message()));
}

// A find that the window no longer wants (the clerk typed on) stops and finds nothing.
void TstFind::cancelledFindStops()
{
    PLACE(place);
    place.addTaxpayers({"100|Ana|1", "200|Budi|2"});
    TTable t;
    fixture::openTaxpayers(t);
    TFinder finder(t);
    // Already set before the find starts, so the outcome does not depend on timing. Both typed
    // texts would otherwise find Budi.
    std::atomic<bool> cancel{true};
    for (const char* typed : {"B", "Budi"})
        QCOMPARE(finder.next(finder.request(typed), {}, Direction::Forward, &cancel).outcome, find::Outcome::Cancelled);
}

void TstFind::typedTextRules()
{
    const QStringList fields{"NPWP", "Nama Wajib Pajak", "Jumlah Pajak"};
    const find::Request npwp = find::parse(schema::taxpayers(), fields, "01.234.567.8-901.000");
    QCOMPARE(npwp.prefix, QString("012345678901000"));
    QVERIFY(npwp.part.isEmpty());
    const find::Request name = find::parse(schema::taxpayers(), fields, "Budi 2");
    QVERIFY(name.prefix.isEmpty());
    QCOMPARE(name.part, QString("Budi 2"));
    QCOMPARE(name.field, 1);
    QVERIFY(find::parse(schema::taxpayers(), fields, " - . ").prefix.isEmpty());
    QVERIFY(!find::acceptable(QStringLiteral("Bu\tdi")));
    QVERIFY(!find::acceptable(QStringLiteral("Budi\n")));
    QVERIFY(find::parse(schema::taxpayers(), fields,
                        QStringLiteral("Bu\x01"
                                       "di"))
                .isEmpty());
    QVERIFY(find::acceptable(QStringLiteral("Budi \u00c4")));
}

// Runs without a display. The moc output is included after it because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TstFind)
#include "tst_find.moc"
