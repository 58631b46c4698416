// A data location made with the 15-wide NPWP keeps working, says so in `check`, and is
// widened by `pajak-data upgrade` with its records, keys and triggers as they were.

#include "Fixture.h"
#include "RunTool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using runtool::Run;
using runtool::tool;

const char* const kOldTaxpayers
    = "CREATE TABLE \"tWajibPajak\" (\"NPWP\" VARCHAR(15), \"Nama Wajib Pajak\" VARCHAR(15), \"Jumlah Pajak\" VARCHAR(7),"
      " PRIMARY KEY (\"NPWP\"));"
      "CREATE TABLE log (npwp TEXT);"
      "CREATE TRIGGER remember AFTER INSERT ON \"tWajibPajak\" BEGIN INSERT INTO log VALUES (new.\"NPWP\"); END;"
      "CREATE INDEX byName ON \"tWajibPajak\" (\"Nama Wajib Pajak\");"
      "INSERT INTO \"tWajibPajak\" VALUES ('012345678901234', 'Budi', '100'), ('999999999999999', 'Ani \"A\"', '7');"
      "DELETE FROM \"tWajibPajak\" WHERE \"NPWP\" = '999999999999999';"
      "INSERT INTO \"tWajibPajak\" VALUES ('500000000000000', 'Citra', '');";

// A location whose taxpayer table is the older one; the users' table is current.
struct OldLocation : fixture::Location {
    OldLocation() : fixture::Location(false)
    {
        pajak::schema::create(dir, pajak::schema::users());
        const QString error = fixture::exec(path(), QString::fromLatin1(kOldTaxpayers));
        if (!error.isEmpty()) qFatal("%s", qPrintable(error));
    }
    QStringList rows() const { return fixture::query(path(), "SELECT rowid, * FROM \"tWajibPajak\" ORDER BY \"NPWP\""); }
    QStringList schemaOf(const QString& type) const
    {
        // The name index and the record history that the upgrade adds are looked at on their own
        // (sqlite_sequence numbers the history's entries).
        return fixture::query(path(), QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = '%1' "
                                                     "AND name NOT LIKE 'pajak\\_find%%' ESCAPE '\\' "
                                                     "AND name NOT LIKE 'pajak\\_history%%' ESCAPE '\\' AND name NOT IN ('pajak_who', "
                                                     "'sqlite_sequence') ORDER BY name")
                                          .arg(type));
    }
};

} // namespace

class TstUpgrade : public QObject {
    Q_OBJECT
private slots:
    void wideUpgradeIsAllOrNothing();
    void initWide();
    void copyBetweenWidths();
    void wideTextsFoundAndKeptWhole();

    void olderLocationStillWorks()
    {
        OldLocation old;
        const Run check = tool({"check"});
        QCOMPARE(check.code, 0);
        QVERIFY2(check.out.contains("field 'NPWP' is 15 wide, the older width; widen it to 16 with: pajak-data upgrade"),
                 qPrintable(check.out));
        QVERIFY2(check.out.contains("tWajibPajak.db: 2 records, ok"), qPrintable(check.out));

        // A view with the 16-wide field object stores a 16-digit NPWP into it.
        pajak::TTable view;
        fixture::openTaxpayers(view);
        view.Append();
        view.SetFieldText(0, "1234567890123456");
        view.Post();
        QVERIFY(old.rows().join('\n').contains("1234567890123456|"));
    }

    void upgradeWidensAndKeepsEverything()
    {
        OldLocation old;
        const QStringList rows = old.rows();
        const QStringList indexes = old.schemaOf("index");
        const QStringList triggers = old.schemaOf("trigger");
        const QString usersSchema = "SELECT sql FROM sqlite_master WHERE name NOT LIKE 'pajak\\_find%' ESCAPE '\\' "
                                    "AND name NOT LIKE 'pajak\\_history%' ESCAPE '\\' AND name <> 'pajak_who'";
        const QStringList users = fixture::query(old.path("tUser.db"), usersSchema);

        const Run up = tool({"upgrade"});
        QCOMPARE(up.code, 0);
        QVERIFY2(up.out.contains("tWajibPajak.db: widened 'NPWP' from 15 to 16, 2 records kept"), qPrintable(up.out));
        QVERIFY2(up.out.contains("tUser.db: already current, not changed"), qPrintable(up.out));

        QCOMPARE(fixture::query(old.path(), "SELECT name, type, pk FROM pragma_table_info('tWajibPajak')"),
                 QStringList({"NPWP|VARCHAR(16)|1", "Nama Wajib Pajak|VARCHAR(15)|0", "Jumlah Pajak|VARCHAR(7)|0"}));
        QCOMPARE(old.rows(), rows);                             // the same records under the same rowids
        QCOMPARE(old.schemaOf("index").mid(1), indexes.mid(1)); // the key's own index is renamed with its table
        QCOMPARE(old.schemaOf("trigger"), triggers);
        QCOMPARE(old.schemaOf("table"), QStringList({"log|CREATE TABLE log (npwp TEXT)",
                                                     "tWajibPajak|" + pajak::schema::createStatement(pajak::schema::taxpayers())}));
        QCOMPARE(fixture::query(old.path("tUser.db"), usersSchema), users);
        // ... the record history, in both files.
        QVERIFY2(up.out.contains("tWajibPajak.db: record history added (every change from now on)"), qPrintable(up.out));
        for (const QString& file : {QStringLiteral("tWajibPajak.db"), QStringLiteral("tUser.db")})
            QCOMPARE(fixture::query(old.path(file), "SELECT count(*) FROM sqlite_master WHERE name IN ('pajak_history', 'pajak_who', "
                                                    "'pajak_history_insert', 'pajak_history_update', 'pajak_history_delete', "
                                                    "'pajak_history_keep', 'pajak_history_kept')"),
                     QStringList{"7"});
        // ... and the name index for finding, with its triggers, in both files.
        QVERIFY2(up.out.contains("tWajibPajak.db: name index added, 2 records indexed"), qPrintable(up.out));
        for (const QString& file : {QStringLiteral("tWajibPajak.db"), QStringLiteral("tUser.db")})
            QCOMPARE(fixture::query(old.path(file), "SELECT count(*) FROM sqlite_master WHERE name IN ('pajak_find', "
                                                    "'pajak_find_insert', 'pajak_find_delete', 'pajak_find_update')"),
                     QStringList{"4"});
        // The key still holds, and the trigger still fires.
        QVERIFY(!fixture::exec(old.path(), "INSERT INTO \"tWajibPajak\" VALUES ('012345678901234', 'X', '1')").isEmpty());
        QCOMPARE(fixture::exec(old.path(), "INSERT INTO \"tWajibPajak\" VALUES ('0123456789012345', 'Y', '1')"), QString());
        QVERIFY(fixture::query(old.path(), "SELECT npwp FROM log").contains("0123456789012345"));

        const Run check = tool({"check"});
        QCOMPARE(check.code, 0);
        QVERIFY2(!check.out.contains("older width"), qPrintable(check.out));

        const Run again = tool({"upgrade"});
        QCOMPARE(again.code, 0);
        QVERIFY2(again.out.contains("tWajibPajak.db: already current, not changed"), qPrintable(again.out));
    }

    // A width no upgrade knows, or a failure half-way, leaves the file as it was.
    // A backup made before the upgrade, restored: the location is the older one again, and
    // restore says so with the command that widens it.
    void restoreOfBackupBeforeUpgrade()
    {
        OldLocation loc;
        const QStringList rows = loc.rows();
        const QString backup = loc.tmp.filePath("backup");
        QCOMPARE(tool({"backup", backup}).code, 0);
        QCOMPARE(tool({"upgrade"}).code, 0);
        const Run r = tool({"restore", backup});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains("tWajibPajak.db: field 'NPWP' is 15 wide, the older width; widen it to 16 with: pajak-data upgrade"),
                 qPrintable(r.out));
        QCOMPARE(loc.rows(), rows);
        const Run up = tool({"upgrade"});
        QVERIFY2(up.out.contains("widened 'NPWP' from 15 to 16, 2 records kept"), qPrintable(up.out));
    }

    void refusesWhatItDoesNotKnow_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown width") << "CREATE TABLE \"tWajibPajak\" (\"NPWP\" VARCHAR(12), \"Nama Wajib Pajak\" VARCHAR(15),"
                                          " \"Jumlah Pajak\" VARCHAR(7), PRIMARY KEY (\"NPWP\"));"
                                          "INSERT INTO \"tWajibPajak\" VALUES ('1', 'A', '1');"
                                       << "field 'NPWP' has width 12, which no upgrade knows";
        QTest::newRow("a table of the name it builds") << QString::fromLatin1(kOldTaxpayers) + "CREATE TABLE \"tWajibPajak_widened\" (x);"
                                                       << "it already holds a table named 'tWajibPajak_widened'";
    }

    void refusesWhatItDoesNotKnow()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        fixture::Location loc(false);
        pajak::schema::create(loc.dir, pajak::schema::users());
        QCOMPARE(fixture::exec(loc.path(), setup), QString());
        const QStringList before = fixture::query(loc.path(), "SELECT * FROM sqlite_master ORDER BY name");
        const QStringList rows = fixture::query(loc.path(), "SELECT rowid, * FROM \"tWajibPajak\"");
        const Run up = tool({"upgrade"});
        QCOMPARE(up.code, 1);
        QVERIFY2(up.err.contains(message), qPrintable(up.err));
        QCOMPARE(up.err.count('\n'), 1);
        QCOMPARE(fixture::query(loc.path(), "SELECT * FROM sqlite_master ORDER BY name"), before);
        QCOMPARE(fixture::query(loc.path(), "SELECT rowid, * FROM \"tWajibPajak\""), rows);
    }

    // A 16-digit NPWP does not fit the older field: npwp16 refuses it and names the upgrade,
    // and once the field is widened the same file is applied.
    void npwp16WaitsForTheWiderField()
    {
        OldLocation old;
        const QString list = QDir(old.tmp.path()).filePath("badan.txt");
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("01.234.567.8-901.234\n");
        f.close();
        const QStringList before = old.rows();
        const Run refused = tool({"npwp16", "--prefix-zero", list});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains("line 1: the new NPWP '0012345678901234' has 16 digits; field NPWP of this location holds 15"
                                      " (widen it with: pajak-data upgrade)"),
                 qPrintable(refused.err));
        QCOMPARE(old.rows(), before);
        QCOMPARE(tool({"upgrade"}).code, 0);
        const Run applied = tool({"npwp16", "--prefix-zero", list});
        QVERIFY2(applied.code == 0, qPrintable(applied.err));
        QCOMPARE(fixture::query(old.path(), "SELECT \"NPWP\", \"Nama Wajib Pajak\" FROM \"tWajibPajak\" ORDER BY 1"),
                 QStringList({"0012345678901234|Budi", "500000000000000|Citra"}));
    }
};

namespace {

// What `upgrade --wide` must keep, and what it changes: the records of both files with their
// rowids, and each table's declared widths.
QStringList recordsOf(const fixture::Location& loc)
{
    return fixture::query(loc.path("tUser.db"), "SELECT rowid, * FROM \"tUser\" ORDER BY rowid")
           + fixture::query(loc.path(), "SELECT rowid, * FROM \"tWajibPajak\" ORDER BY rowid");
}
QStringList declaredOf(const fixture::Location& loc)
{
    return fixture::query(loc.path("tUser.db"), "SELECT name, type FROM pragma_table_info('tUser')")
           + fixture::query(loc.path(), "SELECT name, type FROM pragma_table_info('tWajibPajak')");
}
const QStringList kDesigned{"Nama|VARCHAR(15)", "Username|VARCHAR(10)", "Password|VARCHAR(10)", "NPWP|VARCHAR(16)",
                            "Nama Wajib Pajak|VARCHAR(15)", "Jumlah Pajak|VARCHAR(7)"};
const QStringList kWide{"Nama|VARCHAR(40)", "Username|VARCHAR(10)", "Password|VARCHAR(10)", "NPWP|VARCHAR(16)",
                        "Nama Wajib Pajak|VARCHAR(60)", "Jumlah Pajak|VARCHAR(15)"};

} // namespace

void TstUpgrade::wideUpgradeIsAllOrNothing()
{
    // Killed at any flush or rename, or on a full disk, `upgrade --wide` leaves both table
    // files as they were (never one wide and the other not); run to its end it widens both,
    // every record kept, and check names the widths.
    fixture::Location loc;
    loc.addTaxpayers({"0123456789012345|Budi Santoso|1300000", "012345678901234|Ani|7"});
    QCOMPARE(fixture::exec(loc.path("tUser.db"), "INSERT INTO \"tUser\" VALUES ('Ani', 'ani', '')"), QString());
    const QStringList before = recordsOf(loc);
    QCOMPARE(declaredOf(loc), kDesigned);

    const Run full = tool({"upgrade", "--wide"}, {}, false, 4096);
    QVERIFY(full.code != 0);
    QCOMPARE(declaredOf(loc), kDesigned);
    QCOMPARE(recordsOf(loc), before);

    QTemporaryDir tmp;
    int k = 1;
    for (;; ++k) {
        const Run killed = runtool::killedAt({"upgrade", "--wide"}, tmp.path(), k);
        // As a view opens them next (read and write): a cut transaction is rolled back.
        for (const QString file : {"tUser.db", "tWajibPajak.db"}) QCOMPARE(fixture::exec(loc.path(file), "SELECT count(*) FROM sqlite_master"), QString());
        const QStringList declared = declaredOf(loc);
        QVERIFY2(declared == kDesigned || declared == kWide, qPrintable(declared.join(' ')));
        QCOMPARE(recordsOf(loc), before);
        if (killed.code != -2) {
            QVERIFY2(killed.code == 0, qPrintable(killed.err));
            break;
        }
        if (declared == kWide) break; // killed after its commit: wide, and sound
        QVERIFY(k < 200);
    }
    QVERIFY(k > 1);
    QCOMPARE(declaredOf(loc), kWide);
    QCOMPARE(recordsOf(loc), before);
    {
        // Back in WAL mode, at the latest when a view opens it after a kill past the commit.
        pajak::TTable view;
        fixture::point(view);
        view.Open();
        QCOMPARE(view.FieldByName("Nama Wajib Pajak")->Size(), 60);
    }
    QCOMPARE(fixture::query(loc.path(), "PRAGMA journal_mode"), QStringList{"wal"});
    const Run check = tool({"check"});
    QVERIFY2(check.code == 0, qPrintable(check.err + check.out));
    QVERIFY2(check.out.contains("Widths: Nama 40, Nama Wajib Pajak 60, Jumlah Pajak 15 digits, passwords typed up to 64 characters (wide)"),
             qPrintable(check.out));
    // The plain upgrade knows a wide location as current.
    const Run again = tool({"upgrade"});
    QVERIFY2(again.code == 0, qPrintable(again.err));
    QVERIFY2(again.out.contains("tWajibPajak.db: already current, not changed"), qPrintable(again.out));
}

void TstUpgrade::initWide()
{
    {
        fixture::Location loc(false);
        const Run r = tool({"init", "--wide", loc.dir});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(declaredOf(loc), kWide);
        const Run check = tool({"check"});
        QVERIFY2(check.code == 0, qPrintable(check.err + check.out));
        QVERIFY2(check.out.contains("(wide)"), qPrintable(check.out));
    }
    // A location made as designed says so.
    fixture::Location designed;
    const Run check = tool({"check"});
    QVERIFY2(check.out.contains("Widths: Nama 15, Nama Wajib Pajak 15, Jumlah Pajak 7 digits, passwords typed up to 10 characters (as designed)"),
             qPrintable(check.out));
}

void TstUpgrade::copyBetweenWidths()
{
    // From a wide location: into another wide one every record whole; into one of designed
    // widths a name too long there is refused, naming the record, the field, the text and the
    // width, and nothing is copied.
    fixture::Location wide; // alias ZR
    QCOMPARE(fixture::widen(wide.dir), QString());
    const QString name = QStringLiteral("PT Bank Rakyat Indonesia (Persero) Tbk");
    wide.addTaxpayers({"0123456789012345|" + name + "|1300000", "012345678901234|Ani|7", "1111111111111111|Siti|999999999999999"});
    QTemporaryDir other;
    const QString wideAgain = other.filePath("lebar"), designed = other.filePath("sempit");
    QVERIFY(QDir().mkpath(wideAgain) && QDir().mkpath(designed));
    for (const auto& def : pajak::schema::all()) {
        pajak::schema::create(wideAgain, def);
        pajak::schema::create(designed, def);
    }
    QCOMPARE(fixture::widen(wideAgain), QString());
    QCOMPARE(tool({"alias", "set", "LEBAR", wideAgain}).code, 0);
    QCOMPARE(tool({"alias", "set", "SEMPIT", designed}).code, 0);

    const Run narrow = tool({"copy", "ZR", "SEMPIT"});
    QCOMPARE(narrow.code, 1);
    QVERIFY2(narrow.err.contains("tWajibPajak.db, record with NPWP '0123456789012345': Field 'Nama Wajib Pajak' holds '" + name
                                 + "', longer than its width of 15 characters there; nothing was copied"),
             qPrintable(narrow.err));
    QCOMPARE(fixture::query(QDir(designed).filePath("tWajibPajak.db"), "SELECT count(*) FROM \"tWajibPajak\""), QStringList{"0"});

    const Run same = tool({"copy", "ZR", "LEBAR"});
    QVERIFY2(same.code == 0, qPrintable(same.err));
    QCOMPARE(fixture::query(QDir(wideAgain).filePath("tWajibPajak.db"), "SELECT * FROM \"tWajibPajak\" ORDER BY 1"),
             (QStringList{"012345678901234|Ani|7", "0123456789012345|" + name + "|1300000", "1111111111111111|Siti|999999999999999"}));
}

void TstUpgrade::wideTextsFoundAndKeptWhole()
{
    // On a widened location a view stores a name of 60 characters and an amount of 15 digits
    // whole; finding by the end of the name finds it, and the record's history holds it whole.
    fixture::Location loc;
    QVERIFY(tool({"upgrade", "--wide"}).code == 0);
    const QString name = QStringLiteral("PT Bank Rakyat Indonesia (Persero) Tbk Kantor Cabang Jakarta");
    QCOMPARE(name.size(), 60);
    {
        pajak::TTable view;
        fixture::point(view);
        view.Open();
        view.Append();
        view.SetFieldText(0, "0123456789012345");
        view.SetFieldText(1, name);
        view.SetFieldText(2, "999999999999999");
        view.Post();
    }
    QCOMPARE(loc.taxpayersInOrder(), QStringList{"0123456789012345|" + name + "|999999999999999"});
    const Run found = tool({"find", "Cabang Jakarta"});
    QVERIFY2(found.code == 0 && found.out.contains(name), qPrintable(found.out + found.err));
    const Run history = tool({"history", "0123456789012345"});
    QVERIFY2(history.code == 0 && history.out.contains(name) && history.out.contains("999999999999999"), qPrintable(history.out + history.err));
}

QTEST_GUILESS_MAIN(TstUpgrade)
#include "tst_upgrade.moc"
