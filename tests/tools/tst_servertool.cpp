// The data tool on a PostgreSQL server: init, alias set, check, copy in both directions,
// and what backup and restore say there. The server is the test's own (Unix socket only).

#include "Fixture.h"
#include "Inputs.h"
#include "PgCluster.h"
#include "RunTool.h"

#include "data/Alias.h"
#include "data/Table.h"
#include "data/Widths.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <csignal>

using namespace pajak;

namespace {

using runtool::Run;
using runtool::tool;

PgCluster& cluster()
{
    static PgCluster c;
    return c;
}

// A home with nothing defined, and a database of its own on the server.
struct Home {
    QTemporaryDir tmp;
    QString db;
    QString uri;
    Home()
    {
        static int n = 0;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath("share")));
        db = QStringLiteral("tool%1").arg(++n);
        cluster().psql("postgres", "CREATE DATABASE " + db);
        uri = cluster().uri("pajak", db);
    }
    QStringList sql(const QString& text) const
    {
        QString out;
        cluster().psql(db, text, &out);
        return out.isEmpty() ? QStringList() : out.split('\n');
    }
};

} // namespace

class TstServerTool : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(cluster().ok(), qPrintable(cluster().error())); }
    void initCreatesTablesAndAlias();
    void wideOnTheServer();
    void initKeepsWhatExists();
    void passwordRefused();
    void secretsRefusedAndNeverShown_data();
    void secretsRefusedAndNeverShown();
    void aliasSetToServer();
    void checkFindsWrongTable();
    void checkNamesAMissingGrantOnTheLog();
    void copyBothWays();
    void copyRefusesTargetWithRecords();
    void copyIsAllOrNothing();
    void copyOntoAServerAsTheReadmeSays();
    void copyIntoANewEmbeddedLocation();
    void copyInputTable_data();
    void checkWarnsOfRecordsFailingRules();
    void npwp16_data();
    void npwp16();
    void copyInputTable();
    void backupPointsToServerTools();
    void checkPasswordOnServer();
    void changeLogStaysBounded();
    void upgradeBringsTriggerUpToDate();
    void findAndUpgradeOnServer();
    void readsOnHungServerGiveUp_data();
    void readsOnHungServerGiveUp();
    void exportNamesTheServersTable();
    void checkTellsWhatAFailoverWouldLose();
};

void TstServerTool::initCreatesTablesAndAlias()
{
    Home home;
    const Run r = tool({"init", home.uri});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("Created table tUser") && r.out.contains("Created table tWajibPajak"), qPrintable(r.out));
    QVERIFY2(r.out.contains("Defined alias ZR"), qPrintable(r.out));
    QCOMPARE(home.sql("SELECT table_name, column_name, data_type, character_maximum_length FROM information_schema.columns "
                      "WHERE table_schema = 'public' AND table_name IN ('tUser', 'tWajibPajak') ORDER BY table_name, ordinal_position"),
             QStringList({"tUser|Nama|character varying|15", "tUser|Username|character varying|10", "tUser|Password|character varying|128",
                          "tWajibPajak|NPWP|character varying|16", "tWajibPajak|Nama Wajib Pajak|character varying|15",
                          "tWajibPajak|Jumlah Pajak|character varying|7"}));
    QCOMPARE(home.sql("SELECT conrelid::regclass, pg_get_constraintdef(oid) FROM pg_constraint WHERE contype = 'p' "
                      "AND conrelid::regclass::text IN ('\"tUser\"', '\"tWajibPajak\"') ORDER BY 1::text"),
             QStringList({"\"tUser\"|PRIMARY KEY (\"Username\")", "\"tWajibPajak\"|PRIMARY KEY (\"NPWP\")"}));
    const auto alias = aliases::find("ZR");
    QVERIFY(alias);
    QCOMPARE(alias->driver, QString("postgresql"));
    QCOMPARE(alias->location, home.uri);
    QVERIFY(fixture::fileBytes(aliases::configFile()).contains("Uri="));
    // Views open what init made, and check finds it sound.
    TTable t;
    fixture::openTaxpayers(t);
    QVERIFY(t.IsEmpty());
    const Run c = tool({"check"});
    QCOMPARE(c.code, 0);
    QVERIFY2(c.out.contains("tWajibPajak: 0 records, ok"), qPrintable(c.out));
}

// `init --wide` makes a wide location on a server; `upgrade --wide` widens a designed one in
// place: the columns' types change, the table is not rewritten (its file stays the same),
// the records stay as they were, and check names the widths.
void TstServerTool::wideOnTheServer()
{
    const QString widths = "SELECT table_name, column_name, character_maximum_length FROM information_schema.columns "
                           "WHERE table_schema = 'public' AND table_name IN ('tUser', 'tWajibPajak') ORDER BY table_name, ordinal_position";
    const QStringList wide{"tUser|Nama|40",
                           "tUser|Username|10",
                           "tUser|Password|128",
                           "tWajibPajak|NPWP|16",
                           "tWajibPajak|Nama Wajib Pajak|60",
                           "tWajibPajak|Jumlah Pajak|15"};
    {
        Home home;
        const Run r = tool({"init", "--wide", home.uri});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(home.sql(widths), wide);
    }
    Home home;
    QCOMPARE(tool({"init", home.uri}).code, 0);
    home.sql("INSERT INTO \"tWajibPajak\" VALUES ('0123456789012345', 'Budi', '1300000'), ('012345678901234', 'Ani', '7')");
    const QStringList files
        = home.sql("SELECT relname, pg_relation_filenode(oid) FROM pg_class WHERE relname IN ('tUser', 'tWajibPajak') ORDER BY 1");
    const QStringList rows = home.sql("SELECT * FROM \"tWajibPajak\" ORDER BY 1");
    const Run r = tool({"upgrade", "--wide"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("tWajibPajak.db: widened 'Nama Wajib Pajak' from 15 to 60, 'Jumlah Pajak' from 7 to 15"), qPrintable(r.out));
    QCOMPARE(home.sql(widths), wide);
    QCOMPARE(home.sql("SELECT relname, pg_relation_filenode(oid) FROM pg_class WHERE relname IN ('tUser', 'tWajibPajak') ORDER BY 1"), files);
    QCOMPARE(home.sql("SELECT * FROM \"tWajibPajak\" ORDER BY 1"), rows);
    // Once more: nothing to do.
    QVERIFY(tool({"upgrade", "--wide"}).out.contains("tWajibPajak.db: wide already, not changed"));
    const Run c = tool({"check"});
    QVERIFY2(c.code == 0, qPrintable(c.err + c.out));
    QVERIFY2(c.out.contains("Widths: Nama 40, Nama Wajib Pajak 60, Jumlah Pajak 15 digits, passwords typed up to 64 characters (wide)"),
             qPrintable(c.out));
    // A desk's view takes the wide widths and stores a name of 60 characters whole.
    forgetWidths();
    TTable t;
    fixture::openTaxpayers(t);
    TTable all;
    fixture::point(all);
    all.Open();
    QCOMPARE(all.FieldByName("Nama Wajib Pajak")->Size(), 60);
    QCOMPARE(widthsOf("ZR"), Widths::wide());
}

// A second init keeps the records; a table made by someone else is never dropped or altered,
// and check says what is wrong with it.
// find by the find bar's rules on a server location; upgrade adds a name index that is
// missing there (check notes it first), quietly.
void TstServerTool::findAndUpgradeOnServer()
{
    Home home;
    QCOMPARE(tool({"init", home.uri}).code, 0);
    home.sql("INSERT INTO \"tWajibPajak\" VALUES ('0123', 'Budi Santoso', '5'), ('0124', 'Ani', '6'), ('9', 'Toko Santoso', '7')");
    Run r = tool({"find", "santoso"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString("0123              Budi Santoso     5\n9                 Toko Santoso     7\n"));
    r = tool({"find", "0.12"});
    QCOMPARE(r.out.count('\n'), 2);
    home.sql("DROP INDEX \"pajak_find_tWajibPajak\"");
    r = tool({"check"});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("no name index for finding; add it with: pajak-data upgrade"), qPrintable(r.out));
    r = tool({"find", "santoso"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("run pajak-data upgrade"), qPrintable(r.err));
    r = tool({"upgrade"});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("tWajibPajak: name index added"), qPrintable(r.out));
    QCOMPARE(r.err, QString());
    QCOMPARE(tool({"find", "santoso"}).out.count('\n'), 2);
}

void TstServerTool::initKeepsWhatExists()
{
    Home home;
    home.sql("CREATE TABLE \"tUser\" (\"Nama\" VARCHAR(20), \"Username\" VARCHAR(10) PRIMARY KEY, \"Password\" VARCHAR(10))");
    home.sql("INSERT INTO \"tUser\" VALUES ('Adi', 'adi', 'x')");
    const Run r = tool({"init", home.uri});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("Kept table tUser"), qPrintable(r.out));
    QCOMPARE(home.sql("SELECT * FROM \"tUser\""), QStringList("Adi|adi|x"));
    QCOMPARE(home.sql("SELECT character_maximum_length FROM information_schema.columns WHERE table_name = 'tUser' AND column_name = 'Nama'"),
             QStringList("20"));
    home.sql("INSERT INTO \"tWajibPajak\" VALUES ('1', 'Ana', '5')");
    const Run again = tool({"init"});
    QCOMPARE(again.code, 0);
    QVERIFY2(again.out.contains("Kept alias ZR"), qPrintable(again.out));
    QCOMPARE(home.sql("SELECT * FROM \"tWajibPajak\""), QStringList("1|Ana|5"));
    const Run c = tool({"check"});
    QCOMPARE(c.code, 1);
    QVERIFY2(c.err.contains("tUser: field 'Nama' has width 20, expected 15"), qPrintable(c.err));
}

void TstServerTool::passwordRefused()
{
    Home home;
    const QString withPassword = QString(home.uri).replace("user=pajak", "user=pajak&password=rahasia");
    const Run r = tool({"init", withPassword});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("~/.pgpass") && r.err.contains("PGPASSFILE"), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(aliases::configFile()));
    QCOMPARE(home.sql("SELECT count(*) FROM pg_tables WHERE tablename = 'tUser'"), QStringList("0"));
    const Run s = tool({"alias", "set", "KANTOR", "postgresql://pajak:rahasia@db.kantor/pajak"});
    QCOMPARE(s.code, 1);
    QVERIFY(!QFileInfo::exists(aliases::configFile()));
}

// Every way a password can be written into a location: each refused by alias set and init,
// and, written into the alias file by hand, by check and by the views; the secret in none of
// their output or errors, in no alias listing, and never sent to the server.
void TstServerTool::secretsRefusedAndNeverShown_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("secret");
    const QString s = cluster().socketDir();
    const QByteArray inner = QUrl::toPercentEncoding("host=" + s + " user=pajak password=Sekret7");
    QTest::newRow("password=") << "host=" + s + " dbname=pajak user=pajak password=Sekret1"
                               << "Sekret1";
    QTest::newRow("password= empty") << "host=" + s + " dbname=pajak user=pajak password="
                                     << "";
    QTest::newRow("URI user:password@") << "postgresql://pajak:Sekret2@/pajak?host=" + s << "Sekret2";
    QTest::newRow("URI ?password=") << "postgresql:///pajak?host=" + s + "&user=pajak&password=Sekret3"
                                    << "Sekret3";
    QTest::newRow("URI keyword percent-encoded") << "postgresql:///pajak?host=" + s + "&user=pajak&pass%77ord=Sekret4"
                                                 << "Sekret4";
    QTest::newRow("sslpassword") << "host=" + s + " dbname=pajak user=pajak sslpassword=Sekret5"
                                 << "Sekret5";
    QTest::newRow("dbname is a URI") << "host=" + s + " port=5433 user=pajak dbname='postgresql://pajak:Sekret6@db.kantor/pajak'"
                                     << "Sekret6";
    QTest::newRow("dbname is a conninfo") << "postgresql:///?host=" + s + "&dbname=" + QString::fromLatin1(inner) << "Sekret7";
    QTest::newRow("two levels deep") << "host=" + s + " dbname='dbname=\\'postgresql://u:Sekret8@h/db\\''"
                                     << "Sekret8";
    QTest::newRow("malformed URI") << "postgresql://pajak:Sekret9@[db.kantor/pajak"
                                   << "Sekret9";
    QTest::newRow("unterminated quote") << "host=" + s + " user=pajak password='Sekret10"
                                        << "Sekret10";
    QTest::newRow("malformed dbname URI") << "host=" + s + " dbname='postgresql://pajak:Sekret11@[db/pajak'"
                                          << "Sekret11";
}

void TstServerTool::secretsRefusedAndNeverShown()
{
    QFETCH(QString, location);
    QFETCH(QString, secret);
    Home home;
    const auto shows = [&](const QString& text) { return !secret.isEmpty() && text.contains(secret); };
    const auto quiet = [&](const Run& r, const char* what) {
        QVERIFY2(r.code == 1, what);
        QVERIFY2(!shows(r.out) && !shows(r.err), qPrintable(QString::fromLatin1(what) + ": " + r.out + r.err));
    };
    quiet(tool({"alias", "set", "KANTOR", location}), "alias set");
    quiet(tool({"init", location}), "init");
    QVERIFY(!QFileInfo::exists(aliases::configFile()));

    // An alias file written by hand, or before such locations were refused.
    {
        QDir().mkpath(QFileInfo(aliases::configFile()).absolutePath());
        QSettings ini(aliases::configFile(), QSettings::IniFormat);
        ini.setValue("ZR/Driver", "postgresql");
        ini.setValue("ZR/Uri", location);
    }
    quiet(tool({"check"}), "check");
    quiet(tool({"report", home.tmp.filePath("r.pdf")}), "report");
    for (const QStringList& args : {QStringList{"alias", "list"}, QStringList{"alias", "show", "ZR"}}) {
        const Run r = tool(args);
        QVERIFY2(!shows(r.out) && !shows(r.err), qPrintable(r.out + r.err));
    }
    TTable t;
    try {
        fixture::openTaxpayers(t);
        QFAIL("the view opened");
    } catch (const Exception& e) {
        QVERIFY2(!shows(e.message()), qPrintable(e.message()));
    }
    QVERIFY2(!shows(cluster().log()), "the location reached the server");
}

void TstServerTool::aliasSetToServer()
{
    Home home;
    const QString uri = "postgresql://db.kantor:5433/pajak?user=loket1&sslmode=verify-full&sslrootcert=/etc/pajak/kantor.crt";
    const Run r = tool({"alias", "set", "KANTOR", uri});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("Alias KANTOR -> db.kantor:5433/pajak"), qPrintable(r.out));
    QCOMPARE(tool({"alias", "show", "KANTOR"}).out.trimmed(), uri);
    QVERIFY(tool({"alias", "list"}).out.contains("KANTOR\tpostgresql\t" + uri));
}

void TstServerTool::checkFindsWrongTable()
{
    Home home;
    QCOMPARE(tool({"init", home.uri}).code, 0);
    home.sql("DROP TABLE \"tWajibPajak\"");
    home.sql("CREATE TABLE \"tWajibPajak\" (\"NPWP\" VARCHAR(16), \"Nama Wajib Pajak\" INTEGER, \"Jumlah Pajak\" VARCHAR(7))");
    const Run c = tool({"check"});
    QCOMPARE(c.code, 1);
    QVERIFY2(c.err.contains("tWajibPajak: field 'Nama Wajib Pajak' is of type integer, expected String"), qPrintable(c.err));
    QVERIFY2(c.err.contains("tWajibPajak: primary key is (), expected (NPWP)"), qPrintable(c.err));
    QVERIFY2(c.out.contains("tUser: 0 records, ok"), qPrintable(c.out));
}

// A desk's role that may not read the change log: check says what that costs and which
// grant mends it, and still counts the records.
void TstServerTool::checkNamesAMissingGrantOnTheLog()
{
    Home home;
    QCOMPARE(tool({"init", home.uri}).code, 0);
    home.sql("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'loket9') THEN "
             "CREATE ROLE loket9 LOGIN; END IF; END $$");
    home.sql("GRANT SELECT ON \"tUser\", \"tWajibPajak\" TO loket9");
    QCOMPARE(tool({"alias", "set", "ZR", cluster().uri("loket9", home.db)}).code, 0);
    const Run c = tool({"check"});
    QCOMPARE(c.code, 0);
    QVERIFY2(c.out.contains("tWajibPajak: this user may not read the change log pajak_changes")
                 && c.out.contains("GRANT SELECT ON pajak_changes TO \"loket9\""),
             qPrintable(c.out));
    QVERIFY2(c.out.contains("tWajibPajak: 0 records, ok"), qPrintable(c.out));
    home.sql("GRANT SELECT ON pajak_changes TO loket9");
    QVERIFY(!tool({"check"}).out.contains("change log"));
}

// The embedded register moves onto the server and back, every record and text as it was.
void TstServerTool::copyBothWays()
{
    Home home;
    const QString embedded = home.tmp.filePath("embedded");
    QCOMPARE(tool({"init", embedded}).code, 0);
    QCOMPARE(fixture::exec(embedded + "/tWajibPajak.db",
                           "INSERT INTO tWajibPajak VALUES ('0102030405060708', 'O''Brien', '100'), ('0000000000000002', '\u00c4gus \u00e9', '0'), "
                           "('0000000000000010', 'a|b', '7'), ('0000000000000011', 'back\\slash \\N', '1'), "
                           "('0000000000000012', 'ta' || char(9) || 'b' || char(13, 10), '2')"),
             QString());
    QCOMPARE(fixture::exec(embedded + "/tUser.db", "INSERT INTO tUser VALUES ('Adi', 'adi', '$argon2id$x')"), QString());
    QCOMPARE(tool({"alias", "set", "LAMA", embedded}).code, 0);
    QCOMPARE(tool({"alias", "remove", "ZR"}).code, 0);
    QCOMPARE(tool({"init", home.uri}).code, 0);
    // A list open on the server meanwhile: the copy's bulk load makes it read its order again.
    TTable list;
    fixture::openTaxpayers(list);
    QCOMPARE(list.RecordCount(), 0);

    const Run r = tool({"copy", "LAMA", "ZR"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("tWajibPajak: 5 records"), qPrintable(r.out));
    QTRY_COMPARE_WITH_TIMEOUT(list.KnownRecordCount(), 5, 5000);
    // Compared in hexadecimal: a line break in a name would split the rows' lines.
    QCOMPARE(home.sql("SELECT \"NPWP\", upper(encode(convert_to(\"Nama Wajib Pajak\", 'UTF8'), 'hex')), \"Jumlah Pajak\" "
                      "FROM \"tWajibPajak\" ORDER BY \"NPWP\""),
             fixture::query(embedded + "/tWajibPajak.db",
                            "SELECT NPWP, hex(\"Nama Wajib Pajak\"), \"Jumlah Pajak\" FROM tWajibPajak ORDER BY NPWP"));
    QCOMPARE(home.sql("SELECT * FROM \"tUser\""), QStringList("Adi|adi|$argon2id$x"));
    // The change log saw the copy as one bulk load of each table, which makes open lists read
    // their order again.
    QCOMPARE(home.sql("SELECT table_name, kind FROM pajak_changes ORDER BY id"), QStringList({"tUser|L", "tWajibPajak|L"}));

    const QString back = home.tmp.filePath("back");
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.tmp.filePath("config2")));
        QCOMPARE(tool({"init", back}).code, 0);
        QCOMPARE(tool({"alias", "set", "SERVER", home.uri}).code, 0);
        const Run b = tool({"copy", "SERVER", "ZR"});
        QCOMPARE(b.code, 0);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.tmp.filePath("config")));
    }
    QCOMPARE(fixture::query(back + "/tWajibPajak.db", "SELECT * FROM tWajibPajak ORDER BY NPWP"),
             fixture::query(embedded + "/tWajibPajak.db", "SELECT * FROM tWajibPajak ORDER BY NPWP"));
    QCOMPARE(fixture::query(back + "/tUser.db", "SELECT * FROM tUser"), QStringList("Adi|adi|$argon2id$x"));
}

void TstServerTool::copyRefusesTargetWithRecords()
{
    Home home;
    const QString embedded = home.tmp.filePath("embedded");
    QCOMPARE(tool({"init", embedded}).code, 0);
    QCOMPARE(fixture::exec(embedded + "/tWajibPajak.db", "INSERT INTO tWajibPajak VALUES ('1', 'Ana', '1')"), QString());
    QCOMPARE(tool({"alias", "set", "LAMA", embedded}).code, 0);
    QCOMPARE(tool({"alias", "set", "ZR", home.uri}).code, 0);
    QCOMPARE(tool({"init"}).code, 0);
    home.sql("INSERT INTO \"tUser\" VALUES ('Adi', 'adi', 'x')");
    const Run r = tool({"copy", "LAMA", "ZR"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("already holds records in table tUser"), qPrintable(r.err));
    QCOMPARE(home.sql("SELECT count(*) FROM \"tWajibPajak\""), QStringList("0"));
    // And the other way round: an embedded target with records is refused too.
    const Run back = tool({"copy", "ZR", "LAMA"});
    QCOMPARE(back.code, 1);
    QVERIFY2(back.err.contains("already holds records"), qPrintable(back.err));
    QCOMPARE(fixture::query(embedded + "/tUser.db", "SELECT count(*) FROM tUser"), QStringList("0"));
    QCOMPARE(tool({"copy", "ZR"}).code, 2);
}

// A record the server cannot take (wider than its field: the embedded files do not enforce
// widths) fails the copy, and neither table keeps anything of it.
void TstServerTool::copyIsAllOrNothing()
{
    Home home;
    const QString embedded = home.tmp.filePath("embedded");
    QCOMPARE(tool({"init", embedded}).code, 0);
    QCOMPARE(fixture::exec(embedded + "/tUser.db", "INSERT INTO tUser VALUES ('Adi', 'adi', 'x')"), QString());
    QCOMPARE(fixture::exec(
                 embedded + "/tWajibPajak.db",
                 "INSERT INTO tWajibPajak VALUES ('000000000000001', 'Ana', '1'), ('000000000000002', 'A name far wider than fifteen', '2')"),
             QString());
    QCOMPARE(tool({"alias", "set", "LAMA", embedded}).code, 0);
    QCOMPARE(tool({"alias", "set", "ZR", home.uri}).code, 0);
    QCOMPARE(tool({"init"}).code, 0);
    const Run r = tool({"copy", "LAMA", "ZR"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("wider than its field") && r.err.contains("nothing was copied"), qPrintable(r.err));
    QCOMPARE(home.sql("SELECT (SELECT count(*) FROM \"tUser\") + (SELECT count(*) FROM \"tWajibPajak\")"), QStringList("0"));
}

// The administrator's guide's "Moving an embedded register onto the server", command for command, from a
// fresh alias file where ZR is the embedded location: the copy makes the server's tables as
// init does, in its own transaction, so that a copy that fails leaves the server empty.
void TstServerTool::copyOntoAServerAsTheReadmeSays()
{
    Home home;
    QCOMPARE(tool({"init"}).code, 0);
    const QString lama = aliases::defaultDataDirectory();
    QCOMPARE(fixture::exec(
                 lama + "/tWajibPajak.db",
                 "INSERT INTO tWajibPajak VALUES ('000000000000001', 'Ana', '1'), ('000000000000002', 'A name far wider than fifteen', '2')"),
             QString());
    QCOMPARE(fixture::exec(lama + "/tUser.db", "INSERT INTO tUser VALUES ('Adi', 'adi', 'x')"), QString());
    QCOMPARE(tool({"alias", "set", "LAMA", lama}).code, 0);
    QCOMPARE(tool({"alias", "set", "ZR", home.uri}).code, 0);

    const Run failed = tool({"copy", "LAMA", "ZR"});
    QCOMPARE(failed.code, 1);
    QVERIFY2(failed.err.contains("wider than its field"), qPrintable(failed.err));
    QVERIFY2(!failed.out.contains("Created"), qPrintable(failed.out));
    QCOMPARE(home.sql("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), QStringList("0"));

    QCOMPARE(fixture::exec(lama + "/tWajibPajak.db", "UPDATE tWajibPajak SET \"Nama Wajib Pajak\" = 'Budi' WHERE NPWP = '000000000000002'"),
             QString());
    const Run r = tool({"copy", "LAMA", "ZR"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("Created table tUser") && r.out.contains("Created table tWajibPajak"), qPrintable(r.out));
    QVERIFY2(r.out.contains("tWajibPajak: 2 records"), qPrintable(r.out));
    QCOMPARE(home.sql("SELECT * FROM \"tWajibPajak\" ORDER BY \"NPWP\""), QStringList({"000000000000001|Ana|1", "000000000000002|Budi|2"}));
    // Made as init makes them: check finds them sound, and init keeps them.
    const Run c = tool({"check"});
    QVERIFY2(c.code == 0, qPrintable(c.err));
    QVERIFY2(c.out.contains("tUser: 1 records, ok"), qPrintable(c.out));
    const Run again = tool({"init"});
    QCOMPARE(again.code, 0);
    QVERIFY2(!again.out.contains("Created"), qPrintable(again.out));
}

// Back from the server into a location that does not exist yet: its directory and table files
// are made as init makes them, then filled.
void TstServerTool::copyIntoANewEmbeddedLocation()
{
    Home home;
    QCOMPARE(tool({"init", home.uri}).code, 0);
    home.sql("INSERT INTO \"tWajibPajak\" VALUES ('3201234567890001', 'Ana', '1')");
    const QString fresh = home.tmp.filePath("kantor/baru");
    QCOMPARE(tool({"alias", "set", "BARU", fresh}).code, 0);
    const Run r = tool({"copy", "ZR", "BARU"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("Created table file"), qPrintable(r.out));
    QCOMPARE(QFileInfo(fresh).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(fixture::query(fresh + "/tWajibPajak.db", "SELECT * FROM tWajibPajak"), QStringList("3201234567890001|Ana|1"));
    QCOMPARE(fixture::query(fresh + "/tUser.db", "SELECT count(*) FROM tUser"), QStringList("0"));
}

// The register's table of NPWPs and amounts as another program stored them in the source:
// an accepted one arrives as its digits, a refused one refuses the copy with one line naming
// the record and the rule, and the target stays empty. From table files to a server and to
// table files; from a server (its fields hold only what fits them) to table files.
void TstServerTool::copyInputTable_data()
{
    QTest::addColumn<inputs::Case>("c");
    QTest::addColumn<QString>("direction");
    for (const QString direction : {"file to server", "file to file", "server to file"})
        for (const inputs::Case& c : inputs::cases()) {
            if (direction == "server to file" && c.text.size() > (c.npwp ? 16 : 7)) continue;
            QTest::addRow("%s: %s", qPrintable(direction), c.name) << c << direction;
        }
}

void TstServerTool::copyInputTable()
{
    QFETCH(inputs::Case, c);
    QFETCH(QString, direction);
    Home home;
    QStringList record{inputs::kNpwp, "Budi", inputs::kAmount};
    record[c.npwp ? 0 : 2] = c.text;
    const QString values = QStringLiteral("('%1', '%2', '%3')").arg(record[0], record[1], record[2]);
    const QString from = home.tmp.filePath("from"), to = home.tmp.filePath("to");
    const bool fromServer = direction.startsWith("server"), toServer = direction.endsWith("server");
    QCOMPARE(tool({"init", fromServer ? home.uri : from}).code, 0);
    QCOMPARE(tool({"alias", "set", "LAMA", fromServer ? home.uri : from}).code, 0);
    if (fromServer)
        home.sql("INSERT INTO \"tWajibPajak\" VALUES " + values);
    else
        QCOMPARE(fixture::exec(from + "/tWajibPajak.db", "INSERT INTO tWajibPajak VALUES " + values), QString());
    QCOMPARE(tool({"alias", "remove", "ZR"}).code, 0);
    QCOMPARE(tool({"init", toServer ? home.uri : to}).code, 0);
    const auto stored = [&] {
        return toServer ? home.sql("SELECT * FROM \"tWajibPajak\"") : fixture::query(to + "/tWajibPajak.db", "SELECT * FROM tWajibPajak");
    };

    const Run r = tool({"copy", "LAMA", "ZR"});
    if (c.accepted()) {
        QVERIFY2(r.code == 0, qPrintable(r.err));
        record[c.npwp ? 0 : 2] = c.stored;
        QCOMPARE(stored(), QStringList(record.join('|')));
    } else {
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(c.npwp ? "Field 'NPWP' must hold 15 or 16 digits" : "Field 'Jumlah Pajak' must hold whole rupiah")
                     && r.err.contains("nothing was copied") && r.err.count('\n') == 1,
                 qPrintable(r.err));
        QCOMPARE(stored(), QStringList());
    }
}

// Records another program stored on the server that fail the register's rules are warned of
// (per rule, the first keys), and the check passes.
void TstServerTool::checkWarnsOfRecordsFailingRules()
{
    Home home;
    QCOMPARE(tool({"init", home.uri}).code, 0);
    home.sql("INSERT INTO \"tWajibPajak\" VALUES ('ABCDEFGHIJ', 'Nama', '1'), ('012345678901000', 'Rudi', '12a50'), "
             "('3201234567890001', 'Baik', '1250000')");
    const Run c = tool({"check"});
    QCOMPARE(c.code, 0);
    QVERIFY2(c.out.contains("Warning: tWajibPajak: 1 records") && c.out.contains("Field 'NPWP'") && c.out.contains("'ABCDEFGHIJ'")
                 && c.out.contains("Field 'Jumlah Pajak'") && c.out.contains("'012345678901000'") && !c.out.contains("'3201234567890001'"),
             qPrintable(c.out));
    QVERIFY2(c.out.contains("tWajibPajak: 3 records, ok"), qPrintable(c.out));
}

// `npwp16` on table files and on a server: a mapping (or the leading zero) is applied in one
// transaction, the views opened before see it, and each refusal names the first offending
// line and leaves every record as it was.
void TstServerTool::npwp16_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("prefixZero");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");     // part of the one error line; empty when applied
    QTest::addColumn<QStringList>("npwps"); // stored afterwards, in key order
    const QStringList before{"012345678901000", "098765432109876", "3201234567890001"};
    for (const bool server : {false, true}) {
        const QByteArray on = server ? "server: " : "file: ";
        QTest::newRow(on + "a mapping, printed and plain, with a header")
            << server << false << "NPWP lama,NPWP baru\r\n01.234.567.8-901.000,0012345678901000\r\n098765432109876;3175012345678901\r\n"
            << QString() << QStringList{"0012345678901000", "3175012345678901", "3201234567890001"};
        QTest::newRow(on + "a leading zero") << server << true << "012345678901000\n\n098765432109876\n"
                                             << QString() << QStringList{"0012345678901000", "0098765432109876", "3201234567890001"};
        QTest::newRow(on + "an old NPWP not stored")
            << server << false << "012345678901000,0012345678901000\n011111111111111,0011111111111111\n"
            << "line 2: no taxpayer has the old NPWP '011111111111111'" << before;
        QTest::newRow(on + "a new NPWP already stored")
            << server << false << "098765432109876,3201234567890001\n"
            << "line 1: a taxpayer with the new NPWP '3201234567890001' is already stored" << before;
        QTest::newRow(on + "a new NPWP that is none") << server << false << "012345678901000,0012345678901000\n098765432109876,ABC\n"
                                                      << "line 2: the new NPWP 'ABC'" << before;
        QTest::newRow(on + "a new NPWP twice") << server << false << "012345678901000,0012345678901000\n098765432109876,0012345678901000\n"
                                               << "line 2: the new NPWP '0012345678901000' is in the file twice" << before;
        QTest::newRow(on + "an old NPWP twice") << server << false << "012345678901000,0012345678901000\n012345678901000,0012345678901001\n"
                                                << "line 2: the old NPWP '012345678901000' is in the file twice" << before;
        QTest::newRow(on + "three fields") << server << false << "012345678901000,0012345678901000,x\n"
                                           << "line 1: expected two fields" << before;
        QTest::newRow(on + "a leading zero for a 16-digit NPWP") << server << true << "012345678901000\n3201234567890001\n"
                                                                 << "line 2: '3201234567890001' is not an NPWP of 15 digits" << before;
    }
}

void TstServerTool::npwp16()
{
    QFETCH(bool, server);
    QFETCH(bool, prefixZero);
    QFETCH(QString, file);
    QFETCH(QString, error);
    QFETCH(QStringList, npwps);
    Home home;
    const QString dir = home.tmp.filePath("ZR");
    QCOMPARE(tool({"init", server ? home.uri : dir}).code, 0);
    const QString rows = "('012345678901000', 'Toko', '1'), ('098765432109876', 'Ani', '2'), ('3201234567890001', 'Budi', '3')";
    if (server)
        home.sql("INSERT INTO \"tWajibPajak\" VALUES " + rows);
    else
        QCOMPARE(fixture::exec(dir + "/tWajibPajak.db", "INSERT INTO tWajibPajak VALUES " + rows), QString());
    // A list open meanwhile, as at a desk.
    pajak::TTable view;
    fixture::openTaxpayers(view);
    QCOMPARE(view.RecordCount(), 3);

    const QString path = home.tmp.filePath("npwp.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file.toUtf8());
    f.close();
    const Run r = tool(prefixZero ? QStringList{"npwp16", "--prefix-zero", path} : QStringList{"npwp16", path});
    if (error.isEmpty()) {
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains("changed the NPWP of 2 records"), qPrintable(r.out));
    } else {
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(path + ", " + error) && r.err.contains("nothing was changed") && r.err.count('\n') == 1, qPrintable(r.err));
    }
    const QString select = "SELECT \"NPWP\" FROM \"tWajibPajak\" ORDER BY \"NPWP\"";
    QCOMPARE(server ? home.sql(select) : fixture::query(dir + "/tWajibPajak.db", select), npwps);
    // The open list follows through the change log; the names stay with their records.
    view.Refresh();
    QStringList seen;
    for (const QString& row : fixture::viewRows(view)) seen << row.section('|', 0, 0);
    QCOMPARE(seen, npwps);
    if (error.isEmpty()) QVERIFY(fixture::viewRows(view).contains(npwps[0] + "|Toko|1"));
}

void TstServerTool::backupPointsToServerTools()
{
    Home home;
    QCOMPARE(tool({"init", home.uri}).code, 0);
    const Run b = tool({"backup", home.tmp.filePath("b")});
    QCOMPARE(b.code, 1);
    QVERIFY2(b.err.contains("pg_dump"), qPrintable(b.err));
    const Run r = tool({"restore", home.tmp.filePath("b")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("pg_restore"), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(home.tmp.filePath("b")));
}

// A user stored through a view on the server: the data tool checks the password there.
void TstServerTool::checkPasswordOnServer()
{
    Home home;
    QCOMPARE(tool({"init", home.uri}).code, 0);
    {
        TTable t;
        fixture::addUserFields(t);
        t.setDatabaseName("ZR");
        t.setTableName("tUser.db");
        t.Open();
        t.Append();
        t.FieldByName("Nama")->setAsString("Adi");
        t.FieldByName("Username")->setAsString("adi");
        t.FieldByName("Password")->setAsString("rahasia");
        t.Post();
    }
    const auto check = [](const QString& user, const QByteArray& password) {
        QProcess p;
        p.start(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), {"check-password", user});
        p.waitForStarted();
        p.write(password + "\n");
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return p.exitCode();
    };
    QCOMPARE(check("adi", "rahasia"), 0);
    QCOMPARE(check("adi", "salah"), 1);
    QCOMPARE(check("budi", "rahasia"), 1);
}

// One long transaction (as an import or a copy makes) leaves the change log at its kept size.
void TstServerTool::changeLogStaysBounded()
{
    Home home;
    QCOMPARE(tool({"init", home.uri}).code, 0);
    QVERIFY(cluster().psql(home.db, "INSERT INTO \"tWajibPajak\" SELECT lpad(i::text, 16, '0'), 'Wajib', '1' "
                                    "FROM generate_series(1, 53000) i"));
    QCOMPARE(home.sql("SELECT count(*), min(\"id\"), max(\"id\") FROM pajak_changes"), QStringList("50000|3001|53000"));
}

// A server location whose row trigger is of an earlier kind (it logs a bulk load row by row):
// check says so, and upgrade makes it anew, as init does.
void TstServerTool::upgradeBringsTriggerUpToDate()
{
    Home home;
    QCOMPARE(tool({"init", home.uri}).code, 0);
    QVERIFY(cluster().psql(home.db, "DROP TRIGGER pajak_changes ON \"tWajibPajak\"; CREATE TRIGGER pajak_changes AFTER INSERT OR "
                                    "UPDATE OR DELETE ON \"tWajibPajak\" FOR EACH ROW EXECUTE FUNCTION pajak_note_change('NPWP')"));
    const Run before = tool({"check"});
    QVERIFY2(before.out.contains("tWajibPajak: the change log is of an earlier kind"), qPrintable(before.out));
    const Run r = tool({"upgrade"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("Brought the change trigger of table tWajibPajak up to date"), qPrintable(r.out));
    QVERIFY2(!r.out.contains("table tUser up to date"), qPrintable(r.out));
    QVERIFY2(!tool({"check"}).out.contains("earlier kind"), "still of the earlier kind");
}

// A server holds tables, not table files: the export names the table as the server does.
void TstServerTool::exportNamesTheServersTable()
{
    Home home;
    QCOMPARE(tool({"init", home.uri}).code, 0);
    home.sql("INSERT INTO \"tWajibPajak\" VALUES ('012345678901000', 'Ana', '1'), ('012345678901001', 'Budi', '2')");
    const QString file = home.tmp.filePath("w.csv");
    const Run r = tool({"export", "tWajibPajak", file});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out, QString("tWajibPajak: exported 2 records to %1\n").arg(file));
}

// The report and the export meet a server that hangs in the middle of their read: each gives
// up at its deadline with a clear line and writes nothing, instead of waiting on.
void TstServerTool::readsOnHungServerGiveUp_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("file");
    QTest::newRow("report") << QStringList{"report"} << "r.pdf";
    QTest::newRow("export") << QStringList{"export", "tWajibPajak"} << "w.xlsx";
}

void TstServerTool::readsOnHungServerGiveUp()
{
    QFETCH(QStringList, command);
    QFETCH(QString, file);
    Home home;
    QCOMPARE(tool({"init", home.uri}).code, 0);
    QVERIFY(cluster().psql(home.db, "INSERT INTO \"tWajibPajak\" SELECT lpad(i::text, 16, '0'), 'Wajib', '1' "
                                    "FROM generate_series(1, 300000) i"));
    QProcess reader;
    reader.start(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), command + QStringList{home.tmp.filePath(file)});
    QVERIFY(reader.waitForStarted());
    // Once it reads the table (a command may ask the server other things first, on a session
    // of their own), the whole server is stopped, every session of it, so that nothing answers.
    QStringList pids;
    while (pids.isEmpty() && reader.state() == QProcess::Running) {
        QString out;
        cluster().psql(home.db,
                       "SELECT pid FROM pg_stat_activity WHERE application_name = 'Pajak' AND datname = current_database() "
                       "AND query LIKE '%\"tWajibPajak\"%'",
                       &out);
        pids = out.split('\n', Qt::SkipEmptyParts);
    }
    QVERIFY(!pids.isEmpty());
    cluster().signalAll(SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    const bool ended = reader.waitForFinished(180000);
    const qint64 took = clock.elapsed();
    cluster().signalAll(SIGCONT);
    if (!ended) {
        reader.kill();
        reader.waitForFinished();
    }
    const QString err = QString::fromLocal8Bit(reader.readAllStandardError());
    qInfo("%s on a hung server ended after %lld ms: %s", qPrintable(command[0]), static_cast<long long>(took), qPrintable(err));
    QVERIFY(ended);
    QCOMPARE(reader.exitCode(), 1);
    // The words are looked for in what the line says, not in the paths it names: those are the
    // machine's (its temporary directory may be called /tmp/restored).
    const QString said = QString(err).replace(cluster().socketDir(), "<server>").replace(home.tmp.path(), "<home>");
    QVERIFY2(said.contains("the database server") && (said.contains("no answer within") || said.contains("timeout")), qPrintable(err));
    QVERIFY2(!said.contains("stored"), qPrintable(err)); // a read has nothing to lose
    QVERIFY(!QFileInfo::exists(home.tmp.filePath(file)));
}

// check says which server it reached and whether it is the primary, and warns of what would
// lose a stored record at a failover, or keep the desks from the promoted standby: a location
// naming one server of several, standbys that follow asynchronously, a role's
// synchronous_commit that waits for none, a synchronous standby that is not there, and a
// location that leads to a standby.
void TstServerTool::checkTellsWhatAFailoverWouldLose()
{
    Home home;
    QCOMPARE(tool({"init", home.uri}).code, 0);
    const QString primary = cluster().socketDir() + ":5432";
    const auto warnings = [](const Run& r) { return QStringList(r.out.split('\n').filter("Warning: ")); };
    Run c = tool({"check"});
    QCOMPARE(c.code, 0);
    QVERIFY2(c.out.contains("Reached the database server " + primary + ", the primary\n"), qPrintable(c.out));
    QCOMPARE(warnings(c), QStringList());

    auto standby = std::make_unique<PgCluster>(cluster(), "cadangan");
    QVERIFY2(standby->ok(), qPrintable(standby->error()));
    const auto reset = qScopeGuard([&] { cluster().setSystem("synchronous_standby_names", ""); });
    QVERIFY(cluster().waitForStandby("cadangan", "async"));
    c = tool({"check"});
    QCOMPARE(c.code, 0);
    QVERIFY2(c.out.contains("Reached the database server " + primary + ", the primary; standbys streaming from it: 1"), qPrintable(c.out));
    QCOMPARE(warnings(c).size(), 2);
    QVERIFY2(c.out.contains("Warning: the location names one server while standbys stream from it (1)"), qPrintable(c.out));
    QVERIFY2(c.out.contains("Warning: synchronous_standby_names is empty while standbys stream from the primary (1)"), qPrintable(c.out));

    // As the administrator's guide sets a desk up: both servers named, the standby synchronous. Nothing to warn of.
    const QString both = QStringLiteral("postgresql:///%1?host=%2,%3&user=pajak&target_session_attrs=read-write")
                             .arg(home.db, cluster().socketDir(), standby->socketDir());
    QCOMPARE(tool({"alias", "set", "ZR", both}).code, 0);
    QVERIFY(cluster().setSystem("synchronous_standby_names", "cadangan"));
    QVERIFY(cluster().waitForStandby("cadangan", "sync"));
    c = tool({"check"});
    QCOMPARE(c.code, 0);
    QVERIFY2(c.out.contains("Reached the database server " + primary + ", the primary; standbys streaming from it: 1"), qPrintable(c.out));
    QCOMPARE(warnings(c), QStringList());
    QVERIFY2(c.out.contains("tWajibPajak: 0 records, ok"), qPrintable(c.out));

    // The database's default lets a commit return before the standby has it.
    for (const QString& level : QStringList{"local", "off"}) {
        home.sql(QStringLiteral("ALTER DATABASE %1 SET synchronous_commit = '%2'").arg(home.db, level));
        c = tool({"check"});
        QCOMPARE(warnings(c), QStringList("Warning: synchronous_commit is " + level
                                          + " for this role and database: a store "
                                            "reported as stored may be lost at a failover; set it to on"));
    }
    home.sql(QStringLiteral("ALTER DATABASE %1 RESET synchronous_commit").arg(home.db));

    // A location that leads to the standby: the desks could read, never store.
    QCOMPARE(tool({"alias", "set", "ZR", QStringLiteral("postgresql:///%1?host=%2&user=pajak").arg(home.db, standby->socketDir())}).code, 0);
    c = tool({"check"});
    QVERIFY2(c.out.contains("Warning: reached the database server " + standby->socketDir() + ":5432, a standby: it takes no stores"),
             qPrintable(c.out));

    // The synchronous standby gone: every store would wait for it.
    QCOMPARE(tool({"alias", "set", "ZR", both}).code, 0);
    standby.reset();
    c = tool({"check"});
    QCOMPARE(c.code, 0);
    QCOMPARE(warnings(c), QStringList("Warning: synchronous_standby_names names standbys, yet none is connected to the primary: "
                                      "every store waits until one is"));
}

QTEST_GUILESS_MAIN(TstServerTool)
#include "tst_servertool.moc"
