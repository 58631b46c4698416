// The store's bulk interface (data/Bulk.h) once per store: whole tables read in key order
// from one moment, rows written all or nothing with the refusal naming the record, and the
// settings table. Export, import and copy stand on it; their own tests are in tests/tools.

#include "PerStore.h"

#include "data/Bulk.h"
#include "data/Table.h"
#include "location/Settings.h"

#include <QDir>
#include <QTest>

int copyCommand(const QStringList& args);

using namespace pajak;

namespace {

// Every file of `dir` with its bytes: what a reader must leave as it was.
QMap<QString, QByteArray> filesOf(const QString& dir)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, fixture::fileBytes(QDir(dir).filePath(name)));
    return files;
}

// The settings file or table, written behind the data layer's back.
QString execOnSettings(places::Place& place, const QString& sql)
{
    if (place.driver() == QLatin1String("sqlite"))
        return fixture::exec(QDir(aliases::resolve(QStringLiteral("ZR"))).filePath(settings::fileName()), sql);
    return place.exec(sql);
}

} // namespace

class TstBulk : public QObject {
    Q_OBJECT
private slots:
    void init() { TTable::setBusyTimeout(5000); }

    void readsInKeyOrderOfOneMoment_data() { places::driverRows(); }
    void readsInKeyOrderOfOneMoment();
    void writerRefusesWhole_data();
    void writerRefusesWhole();
    void writerGivenUpStoresNothing_data() { places::driverRows(); }
    void writerGivenUpStoresNothing();
    void writerNamesTheRecordTheServerRefuses();
    void writerStoresEveryTable_data() { places::driverRows(); }
    void writerStoresEveryTable();
    void settingsInOneTransaction_data() { places::driverRows(); }
    void settingsInOneTransaction();
    void settingRefusedTextCanBeRemoved_data() { places::driverRows(); }
    void settingRefusedTextCanBeRemoved();
    void copyLeavesTheSourceAsItWas();
};

// More rows than a server's cursor fetches at once, stored in an order that is not the key's;
// another program changes both tables after the read has begun, and the read does not see it
// (on a server not in the second table either: one snapshot for the location).
void TstBulk::readsInKeyOrderOfOneMoment()
{
    PLACE(place);
    QCOMPARE(place.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 11999) "
                                       "INSERT INTO \"tWajibPajak\" SELECT substr(CAST(100000 + (i * 7) % 12000 AS TEXT), 2), "
                                       "'Nama', '1' FROM n")),
             QString());
    QCOMPARE(place.exec(QStringLiteral("INSERT INTO \"tUser\" VALUES ('Ana', 'ana', '')")), QString());
    const bool embedded = place.driver() == QLatin1String("sqlite");
    const QString dir = embedded ? aliases::resolve(QStringLiteral("ZR")) : QString();
    const QMap<QString, QByteArray> before = embedded ? filesOf(dir) : QMap<QString, QByteArray>();

    const auto reader = bulk::openReader(QStringLiteral("ZR"), QStringLiteral("the test"));
    auto rows = reader->rows(schema::taxpayers(), schema::taxpayers().fields);
    QCOMPARE(place.exec(QStringLiteral("DELETE FROM \"tWajibPajak\" WHERE \"NPWP\" = '00000'")), QString());
    QCOMPARE(place.exec(QStringLiteral("INSERT INTO \"tWajibPajak\" VALUES ('99999', 'Baru', '1')")), QString());
    QCOMPARE(place.exec(QStringLiteral("INSERT INTO \"tUser\" VALUES ('Budi', 'budi', '')")), QString());
    const QMap<QString, QByteArray> changed = embedded ? filesOf(dir) : QMap<QString, QByteArray>();

    QList<QByteArray> texts;
    qint64 n = 0;
    while (rows->next(texts)) {
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts[0], QByteArray::number(100000 + n).mid(1));
        QCOMPARE(texts[1], QByteArray("Nama"));
        QCOMPARE(rows->total(), qint64(12000));
        ++n;
    }
    QCOMPARE(n, qint64(12000));
    QVERIFY(!rows->next(texts));
    rows.reset();

    QList<schema::FieldDef> userFields = schema::users().fields;
    userFields.removeLast(); // the password, as an export leaves it out
    auto users = reader->rows(schema::users(), userFields);
    QStringList names;
    while (users->next(texts)) names << QString::fromUtf8(texts.join('|'));
    // The table files are each read as they are when their rows are asked for.
    QCOMPARE(names, embedded ? QStringList({"Ana|ana", "Budi|budi"}) : QStringList({"Ana|ana"}));
    users.reset();
    // Reading wrote nothing into the location: only the other program changed its files.
    if (embedded) QCOMPARE(filesOf(dir).keys(), changed.keys());
    if (embedded) QCOMPARE(filesOf(dir), changed);
    if (embedded) QVERIFY(before != changed);
}

void TstBulk::writerRefusesWhole_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("key"); // the refused taxpayer's
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count"); // taxpayers given
    QTest::addColumn<int>("at");    // the one refused
    for (const char* driver : {"sqlite", "postgresql"}) {
        QTest::addRow("%s: key already there", driver) << QString(driver) << "00500" << int(bulk::Refused::KeyThere) << 6 << 4;
        QTest::addRow("%s: key given twice", driver) << QString(driver) << "00002" << int(bulk::Refused::KeyTwice) << 6 << 4;
        // Far beyond the first of the server's batches, which is stored by then.
        QTest::addRow("%s: key given twice, far apart", driver)
            << QString(driver) << "00002" << int(bulk::Refused::KeyTwice) << 130000 << 123457;
    }
}

// The users go in well, one taxpayer is refused: the refusal names it, and neither table
// keeps anything of the write.
void TstBulk::writerRefusesWhole()
{
    PLACE(place);
    QFETCH(QString, key);
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(int, at);
    place.addTaxpayers({"00500|Sudah Ada|1"});
    const QStringList before = place.taxpayersInOrder();
    {
        const auto writer = bulk::openWriter(QStringLiteral("ZR"), {{&schema::users(), "users"}, {&schema::taxpayers(), "taxpayers"}},
                                             QStringLiteral("the test"));
        writer->add(0, {"Ana", "ana", ""}, 1);
        try {
            for (int n = 1; n <= count; ++n) writer->add(1, {n == at ? key : QStringLiteral("0000%1").arg(n), "Nama", "1"}, n);
            writer->commit({});
            QFAIL("the write was stored");
        } catch (const bulk::Refused& r) {
            QCOMPARE(int(r.kind), kind);
            QCOMPARE(r.table, 1);
            QCOMPARE(r.first, qint64(at));
            QCOMPARE(r.last, qint64(-1));
            QCOMPARE(r.key, key);
        }
    }
    QCOMPARE(place.taxpayersInOrder(), before);
    QCOMPARE(place.query(QStringLiteral("SELECT * FROM \"tUser\"")), QStringList());
    // And nothing is held any more: another program stores at once.
    TTable::setBusyTimeout(0);
    QCOMPARE(place.exec(QStringLiteral("INSERT INTO \"tUser\" VALUES ('B', 'b', '')")), QString());
}

// A writer left in the middle of its rows (the caller refused a record of its own) stores
// none of them and holds nothing afterwards, though the server was taking them meanwhile.
void TstBulk::writerGivenUpStoresNothing()
{
    PLACE(place);
    place.addTaxpayers({"00500|Sudah Ada|1"});
    {
        const auto writer = bulk::openWriter(QStringLiteral("ZR"), {{&schema::users(), "users"}, {&schema::taxpayers(), "taxpayers"}},
                                             QStringLiteral("the test"));
        writer->add(0, {"Ana", "ana", ""}, 1);
        for (int n = 1; n <= 50000; ++n) writer->add(1, {QStringLiteral("1%1").arg(n, 15, 10, QLatin1Char('0')), "Nama", "1"}, n);
    }
    QCOMPARE(place.taxpayersInOrder(), QStringList("00500|Sudah Ada|1"));
    QCOMPARE(place.query(QStringLiteral("SELECT * FROM \"tUser\"")), QStringList());
    TTable::setBusyTimeout(0);
    QCOMPARE(place.exec(QStringLiteral("INSERT INTO \"tUser\" VALUES ('B', 'b', '')")), QString());
}

// A value the server will not take (wider than its field there: the caller did not look)
// is refused naming its record alone, though the server refuses whole batches.
void TstBulk::writerNamesTheRecordTheServerRefuses()
{
    const auto owner = places::make(QStringLiteral("postgresql"));
    QVERIFY2(owner->ok(), qPrintable(owner->error()));
    places::Place& place = *owner;
    try {
        const auto writer = bulk::openWriter(QStringLiteral("ZR"), {{&schema::taxpayers(), "taxpayers"}}, QStringLiteral("the test"));
        for (int n = 1; n <= 6; ++n)
            writer->add(0,
                        {QStringLiteral("0000%1").arg(n), n == 3 ? QStringLiteral("Nama yang terlalu panjang") : QStringLiteral("Nama"), "1"},
                        n);
        writer->commit({});
        QFAIL("the write was stored");
    } catch (const bulk::Refused& r) {
        QCOMPARE(int(r.kind), int(bulk::Refused::TooWide));
        QCOMPARE(r.first, qint64(3));
        QCOMPARE(r.last, qint64(-1));
    }
    QCOMPARE(place.taxpayersInOrder(), QStringList());
}

// Both tables in one transaction; a location holding records is refused before anything is
// written, naming where.
void TstBulk::writerStoresEveryTable()
{
    PLACE(place);
    const QList<bulk::Target> both{{&schema::users(), "users"}, {&schema::taxpayers(), "taxpayers"}};
    {
        const auto writer = bulk::openWriter(QStringLiteral("ZR"), both, QStringLiteral("the test"));
        writer->requireEmpty();
        writer->add(0, {"Ana", "ana", ""}, 1);
        for (int n = 1; n <= 3; ++n) writer->add(1, {QStringLiteral("0000%1").arg(4 - n), "Nama", QString::number(n)}, n);
        writer->commit({});
    }
    QCOMPARE(place.query(QStringLiteral("SELECT * FROM \"tUser\"")), QStringList("Ana|ana|"));
    QCOMPARE(place.taxpayersInOrder(), QStringList({"00001|Nama|3", "00002|Nama|2", "00003|Nama|1"}));

    const auto again = bulk::openWriter(QStringLiteral("ZR"), both, QStringLiteral("the test"));
    const QString error = fixture::errorOf([&] { again->requireEmpty(); });
    QVERIFY2(error.contains(QLatin1String("already holds records in ")) && error.contains(QLatin1String("tUser")), qPrintable(error));
}

// Stores and removals of settings go together; reading a location without settings makes none.
void TstBulk::settingsInOneTransaction()
{
    PLACE(place);
    const bool embedded = place.driver() == QLatin1String("sqlite");
    const QString file = embedded ? QDir(aliases::resolve(QStringLiteral("ZR"))).filePath(settings::fileName()) : QString();
    const bulk::StoredSettings none = bulk::readSettings(QStringLiteral("ZR"));
    QVERIFY(none.values.isEmpty());
    QVERIFY2(none.where.contains(QLatin1String("tSetting")), qPrintable(none.where));
    if (embedded) QVERIFY(!QFileInfo::exists(file));

    bulk::writeSettings(QStringLiteral("ZR"), {{"line1", "KANTOR"}, {"line2", "JALAN"}}, {});
    bulk::writeSettings(QStringLiteral("ZR"), {{"line1", "KANTOR BARU"}}, {"line2", "never set"});
    const QMap<QString, QString> expected{{"line1", "KANTOR BARU"}};
    QCOMPARE(bulk::readSettings(QStringLiteral("ZR")).values, expected);
    if (embedded) QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());
}

// A text another program stored that no setting may hold: reading refuses it, naming the
// place, and removing it is what mends the location, on either store.
void TstBulk::settingRefusedTextCanBeRemoved()
{
    PLACE(place);
    settings::write(QStringLiteral("ZR"), {{"line1", "KANTOR"}, {"line2", "JALAN"}});
    QCOMPARE(execOnSettings(place, QStringLiteral("UPDATE \"tSetting\" SET \"Value\" = 'JALAN \u202E' WHERE \"Key\" = 'line2'")), QString());
    const QString error = fixture::errorOf([] { settings::read(QStringLiteral("ZR")); });
    QVERIFY2(error.contains(QLatin1String("setting 'line2' contains a bidirectional override")), qPrintable(error));
    QCOMPARE(fixture::errorOf([] { settings::remove(QStringLiteral("ZR"), {"line2"}); }), QString());
    const QMap<QString, QString> expected{{"line1", "KANTOR"}};
    QCOMPARE(settings::read(QStringLiteral("ZR")), expected);
}

// A copy only reads its source: not even the lock files a reader of the table itself would
// leave appear there.
void TstBulk::copyLeavesTheSourceAsItWas()
{
    fixture::Location loc;
    loc.addTaxpayers({"0000000000000002|Dua|2", "0000000000000001|Satu|1"});
    QCOMPARE(fixture::exec(loc.path("tUser.db"), "INSERT INTO tUser VALUES ('Ana', 'ana', '')"), QString());
    const QString to = loc.tmp.filePath(QStringLiteral("BARU"));
    QDir().mkpath(to);
    aliases::set(Alias{QStringLiteral("BARU"), QStringLiteral("sqlite"), to});
    const QMap<QString, QByteArray> before = filesOf(loc.dir);
    int code = -1;
    QCOMPARE(fixture::errorOf([&] { code = copyCommand({QStringLiteral("ZR"), QStringLiteral("BARU")}); }), QString());
    QCOMPARE(code, 0);
    QCOMPARE(filesOf(loc.dir).keys(), before.keys());
    QCOMPARE(filesOf(loc.dir), before);
    QCOMPARE(fixture::query(QDir(to).filePath("tWajibPajak.db"), "SELECT * FROM tWajibPajak ORDER BY NPWP"),
             QStringList({"0000000000000001|Satu|1", "0000000000000002|Dua|2"}));
    QCOMPARE(fixture::query(QDir(to).filePath("tUser.db"), "SELECT * FROM tUser"), QStringList("Ana|ana|"));
}

QTEST_GUILESS_MAIN(TstBulk)
#include "tst_bulk.moc"
