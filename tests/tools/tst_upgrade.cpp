// A data location made with the 15-wide NPWP keeps working, says so in `check`, and is
// widened by `pajak-data upgrade` with its records, keys and triggers as they were.

#include "RunTool.h"
#include "Fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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

QTEST_GUILESS_MAIN(TstUpgrade)
#include "tst_upgrade.moc"
