// The data tool pajak-data, run as a program on good and bad data locations.

#include "Fixture.h"
#include "RunTool.h"

#include "data/Alias.h"
#include "data/Schema.h"
#include "data/Table.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using namespace pajak;

namespace {

using runtool::Run;
using runtool::tool;

// A temporary home with nothing defined yet.
struct Home {
    // Goes away with the Home object, directory and contents together, so a Home must outlive the
    // tool runs that use it. The two variables set below are not put back; the next Home
    // overwrites them.
    QTemporaryDir tmp;
    Home()
    {
        // The tool runs as a child process and inherits these variables, while calls in this
        // process such as aliases::configFile() see the same ones. Neither directory is created
        // here, so a test can tell from their mere existence whether the tool wrote something.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath("share")));
    }
    // Where init without a directory is expected to put the tables and point the alias ZR. The
    // path is only computed; nothing here makes it.
    QString defaultDir() const { return tmp.filePath("share/pajak/ZR"); }
};

// The permission bits of a file or directory.
int mode(const QString& path)
{
    // stat's st_mode also holds the file type, which the mask removes: a regular file with 0100600
    // gives 0600, while set-uid, set-gid and sticky bits stay visible. A path that cannot be read
    // gives -1, which equals no real mode, so a comparison fails instead of passing by chance. The
    // word struct is needed because a function has the same name.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// Qt Test runs these private slots in the order declared, and calls a slot named with _data first
// to fill the rows for its partner. Tests build their own Home or fixture::Location as a local
// object, so they share no data and may be reordered or run singly. A new slot must be declared
// here to be run.
class TstDataTool : public QObject {
    Q_OBJECT
private slots:
    void findPrintsMatches();
    void initCreatesLocation();
    void initTwiceIsHarmless();
    void initKeepsExistingTableFile();
    void initIntoGivenDirectory();
    void initDoesNotMoveExistingAlias();
    void aliasCommands();
    void usageErrors_data();
    void usageErrors();
    void helpAfterCommandCreatesNothing_data();
    void helpAfterCommandCreatesNothing();
    void checkGoodLocation();
    void checkWarnsOfRecordsFailingRules();
    void npwp16FindsAnOldNpwpStoredWithItsDots();
    void checkBadLocations_data();
    void checkBadLocations();
    void checkPassword_data();
    void checkPassword();
    void localeChoosesTheLanguage_data();
    void localeChoosesTheLanguage();
    void letterheadShowFollowsTheLocale();
    void helpAndUsageFollowTheLocale_data();
    void helpAndUsageFollowTheLocale();
};

// Runs init on an empty home and then inspects the result from three sides: the tool's own alias
// command, the file system with its modes, and SQL put directly to each table file.
void TstDataTool::initCreatesLocation()
{
    Home home;
    // Shows that the alias is really absent beforehand, so the success after init can only come
    // from init.
    QCOMPARE(tool({"alias", "show", "ZR"}).code, 1);
    const Run r = tool({"init"});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    const QString dir = home.defaultDir();
    QCOMPARE(tool({"alias", "show", "ZR"}).out.trimmed(), dir);
    // Compared exactly, not as a minimum: the directory is open to its owner alone, and the table
    // files below are 0600 likewise.
    QCOMPARE(mode(dir), 0700);
    // Driven by the schema list, so a table added there is covered here without a change to this
    // loop.
    for (const auto& def : schema::all()) {
        const QString path = QDir(dir).filePath(def.fileName);
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(mode(path), 0600);
        // SQLite keeps WAL mode in the database file itself, so a later connection such as this
        // one still reports it.
        QCOMPARE(fixture::query(path, "PRAGMA journal_mode"), QStringList("wal"));
        // The change log is there from the start, empty, with a trigger for each kind of change.
        QCOMPARE(fixture::query(path, "SELECT type, name, tbl_name FROM sqlite_master WHERE name LIKE 'pajak_changes%' ORDER BY name"),
                 QStringList({"table|pajak_changes|pajak_changes", "trigger|pajak_changes_delete|" + def.tableName(),
                              "trigger|pajak_changes_insert|" + def.tableName(), "trigger|pajak_changes_update|" + def.tableName()}));
        // Making the tables must not itself count as a change.
        QCOMPARE(fixture::query(path, "SELECT count(*) FROM pajak_changes"), QStringList("0"));
    }
    QCOMPARE(fixture::query(QDir(dir).filePath("tUser.db"), "SELECT name, type, pk FROM pragma_table_info('tUser')"),
             QStringList({"Nama|VARCHAR(15)|0", "Username|VARCHAR(10)|1", "Password|VARCHAR(10)|0"}));
    QCOMPARE(fixture::query(QDir(dir).filePath("tWajibPajak.db"), "SELECT name, type, pk FROM pragma_table_info('tWajibPajak')"),
             QStringList({"NPWP|VARCHAR(16)|1", "Nama Wajib Pajak|VARCHAR(15)|0", "Jumlah Pajak|VARCHAR(7)|0"}));
    // What init made, a view opens with its fixed field list.
    TTable t;
    fixture::openTaxpayers(t);
    QVERIFY(t.IsEmpty());
}

void TstDataTool::initTwiceIsHarmless()
{
    Home home;
    QCOMPARE(tool({"init"}).code, 0);
    const QString path = QDir(home.defaultDir()).filePath("tWajibPajak.db");
    // The fixture answers with an empty string on success, so comparing with QString() both checks
    // the insert and shows the text if there is one.
    QCOMPARE(fixture::exec(path, "INSERT INTO tWajibPajak VALUES ('1', 'Ana', '5')"), QString());
    // Read before the second run and compared byte for byte after it: a rewrite that changed the
    // layout would fail even if the alias stayed the same.
    const QByteArray config = fixture::fileBytes(aliases::configFile());
    const Run again = tool({"init"});
    QCOMPARE(again.code, 0);
    QVERIFY(again.out.contains("Kept alias ZR"));
    QVERIFY(again.out.contains("Kept table file " + path));
    QCOMPARE(fixture::query(path, "SELECT * FROM tWajibPajak"), QStringList("1|Ana|5"));
    QCOMPARE(fixture::fileBytes(aliases::configFile()), config);
}

void TstDataTool::initKeepsExistingTableFile()
{
    Home home;
    // Makes the directory by hand with no alias defined, so init meets a directory and one file it
    // did not create.
    QDir().mkpath(home.defaultDir());
    const QString users = QDir(home.defaultDir()).filePath("tUser.db");
    {
        // The inner block destroys the QFile, which flushes and closes it, before the tool starts.
        // Without that the child process could find the file still empty.
        QFile f(users);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a table");
    }
    const Run r = tool({"init"});
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.contains("Kept table file " + users));
    // init keeps a file by its name without judging its content, and still creates the other table
    // beside it. Finding the damage is left to check.
    QCOMPARE(fixture::fileBytes(users), QByteArray("not a table"));
    QVERIFY(QFileInfo::exists(QDir(home.defaultDir()).filePath("tWajibPajak.db")));
    // check then tells what is wrong with it.
    const Run c = tool({"check"});
    QCOMPARE(c.code, 1);
    QVERIFY2(c.err.contains("is not a table file"), qPrintable(c.err));
}

void TstDataTool::initIntoGivenDirectory()
{
    Home home;
    // Neither kantor nor data inside it exists yet, so init has to create both levels.
    const QString dir = home.tmp.filePath("kantor/data");
    const Run r = tool({"init", dir});
    QCOMPARE(r.code, 0);
    QCOMPARE(tool({"alias", "show", "ZR"}).out.trimmed(), dir);
    QVERIFY(QFileInfo::exists(dir + "/tUser.db"));
    // Naming the directory the alias already points to is accepted. A different one is refused, as
    // initDoesNotMoveExistingAlias shows.
    QCOMPARE(tool({"init", dir}).code, 0);
}

void TstDataTool::initDoesNotMoveExistingAlias()
{
    Home home;
    QCOMPARE(tool({"init"}).code, 0);
    // The space in the name is deliberate: without the quotes in the suggested command the shell
    // would split it into two arguments.
    const QString elsewhere = home.tmp.filePath("lain tempat");
    const Run r = tool({"init", elsewhere});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY(r.err.contains("already points to " + home.defaultDir()));
    QCOMPARE(tool({"alias", "show", "ZR"}).out.trimmed(), home.defaultDir());
    // The refusal comes before anything is created, so no half-made location is left behind.
    QVERIFY(!QFileInfo::exists(elsewhere));
    // The command it names works as written, quoted for the shell.
    const QString named = "pajak-data alias set ZR '" + elsewhere + "'";
    QVERIFY2(r.err.contains(named), qPrintable(r.err));
    QProcess shell;
    // The suggested command goes through a real shell, which is what tests its quoting. The
    // program name is replaced with the full path of the built binary because it need not be on
    // PATH; QString(named) makes a copy, as replace changes its object.
    shell.start("sh", {"-c", QString(named).replace("pajak-data", QStringLiteral(PAJAK_BIN_DIR "/pajak-data"))});
    QVERIFY(shell.waitForFinished(30000));
    QCOMPARE(shell.exitCode(), 0);
    // The alias now points at the new place, which proves the command was run as intended and not
    // merely accepted.
    QCOMPARE(tool({"alias", "show", "ZR"}).out.trimmed(), elsewhere);
}

void TstDataTool::aliasCommands()
{
    Home home;
    // An empty list prints nothing at all, neither a heading nor a message.
    QCOMPARE(tool({"alias", "list"}).out, QString());
    const QString dir = home.tmp.filePath("x");
    // The directory x does not exist at this point, and setting the alias succeeds all the same.
    QCOMPARE(tool({"alias", "set", "ARSIP", dir}).code, 0);
    QCOMPARE(tool({"alias", "show", "ARSIP"}).out.trimmed(), dir);
    // One line per alias with tabs between name, kind and directory. The whole output is compared,
    // so a script may split it on tabs.
    QCOMPARE(tool({"alias", "list"}).out, "ARSIP\tsqlite\t" + dir + "\n");
    // Setting a name that is already defined replaces its directory; unlike init, it does not
    // refuse.
    QCOMPARE(tool({"alias", "set", "ARSIP", dir + "2"}).code, 0);
    QCOMPARE(tool({"alias", "show", "ARSIP"}).out.trimmed(), dir + "2");
    QCOMPARE(tool({"alias", "remove", "ARSIP"}).code, 0);
    const Run gone = tool({"alias", "show", "ARSIP"});
    QCOMPARE(gone.code, 1);
    // Compared whole, including the config file path, so the test must ask aliases::configFile()
    // under the same environment as the tool.
    QCOMPARE(gone.err, "pajak-data: alias 'ARSIP' is not defined (looked in " + aliases::configFile() + ")\n");
    // Removing a name that is no longer there is a failure with code 1, not a silent success.
    QCOMPARE(tool({"alias", "remove", "ARSIP"}).code, 1);
}

void TstDataTool::usageErrors_data()
{
    // Each row is a command line that must be refused before any work is done; usageErrors holds
    // the common expectations. Among them are too few arguments, too many, and words beginning
    // with a dash.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList({"hapus"});
    QTest::newRow("init with two directories") << QStringList({"init", "a", "b"});
    QTest::newRow("alias without subcommand") << QStringList({"alias"});
    QTest::newRow("alias set without directory") << QStringList({"alias", "set", "ZR"});
    QTest::newRow("alias show without name") << QStringList({"alias", "show"});
    QTest::newRow("check with argument") << QStringList({"check", "x"});
    QTest::newRow("check-password without user") << QStringList({"check-password"});
    // No command takes options: a mistyped one is refused, not taken for a directory or file.
    QTest::newRow("init with an option") << QStringList({"init", "--force"});
    QTest::newRow("backup with an option") << QStringList({"backup", "-n"});
    QTest::newRow("export with an option") << QStringList({"export", "tUser", "--csv"});
    QTest::newRow("report with an option") << QStringList({"report", "--output"});
    QTest::newRow("alias set with an option") << QStringList({"alias", "set", "ZR", "--dir"});
}

void TstDataTool::usageErrors()
{
    QFETCH(QStringList, args);
    Home home;
    const Run r = tool(args);
    // Code 2 means the command line was wrong; code 1, seen in the alias and check tests, means a
    // well-formed command failed.
    QCOMPARE(r.code, 2);
    // One newline means one line: error and usage together must not spread over several. Nothing
    // may go to standard output, where a script could take it for a result.
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY(r.err.startsWith("pajak-data: "));
    QVERIFY(r.out.isEmpty());
}

void TstDataTool::helpAfterCommandCreatesNothing_data()
{
    // Some rows put the option after an operand, as in export tWajibPajak --help, so the tool must
    // look beyond the word right after the command.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("init --help") << QStringList({"init", "--help"});
    QTest::newRow("init -h") << QStringList({"init", "-h"});
    QTest::newRow("backup --help") << QStringList({"backup", "--help"});
    QTest::newRow("restore --help") << QStringList({"restore", "--help"});
    QTest::newRow("report --help") << QStringList({"report", "--help"});
    QTest::newRow("export --help") << QStringList({"export", "tWajibPajak", "--help"});
    QTest::newRow("alias set --help") << QStringList({"alias", "set", "ZR", "--help"});
    QTest::newRow("letterhead --help") << QStringList({"letterhead", "--help"});
}

// Asking a command for its usage answers with the usage, and sets up, writes or defines
// nothing: not a data location, a backup or a report named "--help", not an alias.
void TstDataTool::helpAfterCommandCreatesNothing()
{
    QFETCH(QStringList, args);
    Home home;
    // A separate working directory catches relative output: a backup or report named "--help"
    // would land here and show up in the listing below.
    QTemporaryDir cwd;
    QProcess p;
    p.setWorkingDirectory(cwd.path());
    // Started with QProcess directly because the test has to set the working directory of the
    // child.
    p.start(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), args);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardOutput().startsWith("usage: pajak-data "));
    QCOMPARE(p.readAllStandardError(), QByteArray());
    // Hidden is included so that a file starting with a dot counts too; the two entries . and ..
    // are left out, since they are always present.
    QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QVERIFY(!QFileInfo::exists(home.tmp.filePath("config")));
    QVERIFY(!QFileInfo::exists(home.tmp.filePath("share")));
}

// The administrator's find: the same rules as the find bar, in key order, 50 lines and then
// how many more; the table file untouched.
void TstDataTool::findPrintsMatches()
{
    fixture::Location loc;
    // Makes 80 records whose keys are 0123 and the number padded to 12 digits, 16 characters in
    // all: i = 1 gives 0123000000000001. The extra record with key 9 does not match 0123 and holds
    // double quotes in its name for the later searches.
    QCOMPARE(fixture::exec(loc.path(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80) "
                                       "INSERT INTO \"tWajibPajak\" SELECT printf('0123%012d', i), 'Wajib ' || i, i FROM n; "
                                       "INSERT INTO \"tWajibPajak\" VALUES ('9', 'Budi \"Santoso\"', '5')"),
             QString());
    const QByteArray before = fixture::fileBytes(loc.path());
    // The dot typed in the number does not count: 01.23 finds the stored keys starting with 0123.
    Run r = tool({"find", "01.23"});
    QCOMPARE(r.code, 0);
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Of 80 matches 50 are printed, and one more line tells of the other 80 - 50 = 30.
    QCOMPARE(lines.size(), 51);
    // Columns are padded to the field widths with two spaces between: 16 + 2 for the key, then 15
    // + 2 for the name. "Wajib 1" has 7 characters, so 10 spaces follow it. The amount comes last
    // and is not padded.
    QCOMPARE(lines.first(), QString("0123000000000001  Wajib 1          1"));
    QCOMPARE(lines.last(), QString("... and 30 more"));
    // Capitals match the mixed-case name, and the quote is taken as part of the text sought.
    r = tool({"find", "SANTOSO\""});
    QCOMPARE(r.out, QString("9                 Budi \"Santoso\"   5\n"));
    // Reads like a quoted search expression with an OR in it. It must be taken as plain text,
    // which matches nothing; finding nothing is still exit code 0.
    r = tool({"find", "x\" OR \""});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString("Not found: x\" OR \"\n"));
    // A find without any words is a usage error, not a request for every record.
    QCOMPARE(tool({"find"}).code, 2);
    QCOMPARE(fixture::fileBytes(loc.path()), before);
}

void TstDataTool::checkGoodLocation()
{
    // As init makes the tables (with their change log), and as older programs made them
    // (without one): both are sound.
    for (const bool withLog : {true, false}) {
        fixture::Location loc(withLog);
        // Without the log the test creates the tables itself from the bare create statement, so
        // they get neither change log nor name index. WAL is switched on first, as init would have
        // it.
        if (!withLog)
            for (const auto& def : schema::all())
                QCOMPARE(fixture::exec(loc.path(def.fileName), "PRAGMA journal_mode=WAL; " + schema::createStatement(def)), QString());
        loc.addTaxpayers({"000000000000001|A|1", "000000000000002|B|2"});
        const Run r = tool({"check"});
        QCOMPARE(r.code, 0);
        // The older ones lack the name index for finding: said, and still sound.
        const auto note = [&](const QString& file) {
            // The lambda returns an empty string for tables made like init's, so one expected text
            // below serves both rounds.
            return withLog ? QString() : file + QStringLiteral(": no name index for finding; add it with: pajak-data upgrade\n");
        };
        // The records added behind the program's back: in the record history, to be sealed by
        // its next store; the older ones keep none yet.
        const QString history = withLog ? "tWajibPajak.db: 2 record history entries written by another program are not sealed yet; "
                                          "the next store of Pajak seals them\n"
                                        : QString();
        const QString without = withLog ? QString() : QStringLiteral(": keeps no record history; add it with: pajak-data upgrade\n");
        // First the widths the location's tables declare, the designed ones here.
        const QString widths = "Widths: Nama 15, Nama Wajib Pajak 15, Jumlah Pajak 7 digits, passwords typed up to 10 characters (as designed)\n";
        // Fixes the order as well as the words: widths, then for each table the index note, the
        // history note and the record count, with tUser before tWajibPajak.
        QCOMPARE(r.out, widths + note("tUser.db") + (withLog ? QString() : "tUser.db" + without) + "tUser.db: 0 records, ok\n"
                            + note("tWajibPajak.db") + (withLog ? history : "tWajibPajak.db" + without) + "tWajibPajak.db: 2 records, ok\n");
    }
}

// Records stored before the register's rules (or by another program) are warned of on
// standard output, per rule with the first ten keys, and the check still passes: every
// program shows them as they are, and nothing is changed.
void TstDataTool::checkWarnsOfRecordsFailingRules()
{
    fixture::Location loc;
    QStringList records{"X\n13|Nama|1"}; // a key another program stored with a newline: the warning stays one line
    // The number is padded to two digits with zeros, giving X01 to X12.
    for (int i = 1; i <= 12; ++i) records << QStringLiteral("X%1|Nama|1").arg(i, 2, 10, QLatin1Char('0'));
    // One fault each for the amount: spaces around 12, a minus sign, and a letter in 12a50. The
    // third also has an empty name. The last record, Baik, breaks no rule.
    records << "012345678901000|Rudi| 12 "
            << "012345678901001|Sari|-500"
            << "012345678901002||12a50"
            << "01.234.567.8-90|Lama|5"
            << "3201234567890001|Baik|1250000";
    loc.addTaxpayers(records);
    // Fields are Nama, Username, Password: the first user has an empty key, the second an empty
    // name, so each sets off a different rule.
    QCOMPARE(fixture::exec(loc.path("tUser.db"), "INSERT INTO tUser VALUES ('Ani', '', ''), ('', 'budi', '')"), QString());
    const QByteArray before = fixture::fileBytes(loc.path());

    const Run r = tool({"check"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Finds the first warning that mentions the part, or gives an empty string, which fails the
    // contains checks that follow. Parts such as "Field 'Nama'" include the closing quote so that
    // they do not match 'Nama Wajib Pajak'.
    const auto line = [&](const QString& part) {
        for (const QString& l : lines)
            if (l.startsWith("Warning: ") && l.contains(part)) return l;
        return QString();
    };
    const QString npwp = line("Field 'NPWP'");
    // 14 is the key with a newline, X01 to X12 and the dotted key: 1 + 12 + 1. Ten are named, the
    // newline key and X01 to X09, so X10 and the dotted key must be missing from the line. The
    // newline is written as <U+000A>.
    QVERIFY2(npwp.contains("tWajibPajak.db: 14 records") && npwp.contains("'X<U+000A>13', 'X01', 'X02'") && npwp.contains("'X09'")
                 && !npwp.contains("'X10'") && !npwp.contains("01.234"),
             qPrintable(npwp));
    const QString amount = line("Field 'Jumlah Pajak'");
    QVERIFY2(amount.contains("3 records") && amount.contains("'012345678901000', '012345678901001', '012345678901002'"), qPrintable(amount));
    QVERIFY2(line("Field 'Nama Wajib Pajak'").contains("1 records"), qPrintable(r.out));
    // The record is named by its key, so the user with an empty name appears as 'budi'; in the
    // next check the empty key itself appears as ''.
    QVERIFY2(line("Field 'Nama'").contains("tUser.db: 1 records") && line("Field 'Nama'").contains("'budi'"), qPrintable(r.out));
    QVERIFY2(line("Field 'Username'").contains("tUser.db: 1 records") && line("Field 'Username'").contains("''"), qPrintable(r.out));
    // The two counts agree only when no line is blank and the last one ends in a newline. The
    // totals include the warned records: 1 + 12 + 5 = 18.
    QVERIFY2(r.out.count('\n') == lines.size() && r.out.contains("tWajibPajak.db: 18 records, ok")
                 && r.out.contains("tUser.db: 2 records, ok"),
             qPrintable(r.out));
    QCOMPARE(fixture::fileBytes(loc.path()), before);
}

// An NPWP an older program stored with its dots is found as the file writes it, and gets
// its new NPWP as digits.
void TstDataTool::npwp16FindsAnOldNpwpStoredWithItsDots()
{
    fixture::Location loc;
    // Without its dot, 0123456789012.34 has 13 + 2 = 15 digits, the length of an old NPWP; with
    // it, it fills the 16 characters of the field.
    loc.addTaxpayers({"0123456789012.34|Lama|5", "098765432109876|Ani|2"});
    const QString list = loc.tmp.filePath("npwp.csv");
    QFile f(list);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // One line per taxpayer, the stored number and then the new one. The file is closed before the
    // run so that the tool can read the text.
    f.write("0123456789012.34,3175012345678901\n");
    f.close();
    const Run r = tool({"npwp16", list});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The result is in key order, so Lama moves from first to second place with the new number.
    // Name and amount are unchanged, and Ani, who is not in the list, keeps the old number.
    QCOMPARE(loc.taxpayersInOrder(), QStringList({"098765432109876|Ani|2", "3175012345678901|Lama|5"}));
}

void TstDataTool::checkBadLocations_data()
{
    QTest::addColumn<QString>("sql");      // run on a fresh tUser.db, or special
    QTest::addColumn<QString>("expected"); // part of the error line

    QTest::newRow("alias not defined") << "<no alias>"
                                       << "Alias 'ZR' is not defined (looked in ";
    QTest::newRow("directory missing") << "<no directory>"
                                       << "of alias 'ZR' does not exist";
    QTest::newRow("table file missing") << "<no file>"
                                        << "Table file tUser.db not found in ";
    // The key has to sit on Nama here, since the field that normally carries it is the one left
    // out.
    QTest::newRow("field missing") << "CREATE TABLE tUser (Nama VARCHAR(15), Password VARCHAR(10), PRIMARY KEY (Nama))"
                                   << "tUser: Field 'Username' not found";
    QTest::newRow("field not text") << "CREATE TABLE tUser (Nama VARCHAR(15), Username INTEGER PRIMARY KEY, Password VARCHAR(10))"
                                    << "tUser: Type mismatch for field 'Username', expecting: String actual: Integer";
    // From here on the fields needed are present and are text, so the complaint is about the
    // table's design: a width, the key, or the number of fields.
    QTest::newRow("wrong width") << "CREATE TABLE tUser (Nama VARCHAR(20), Username VARCHAR(10), Password VARCHAR(10), PRIMARY KEY (Username))"
                                 << "tUser.db: field 'Nama' has width 20, expected 15";
    QTest::newRow("no key") << "CREATE TABLE tUser (Nama VARCHAR(15), Username VARCHAR(10), Password VARCHAR(10))"
                            << "tUser.db: primary key is (), expected (Username)";
    QTest::newRow("extra field") << "CREATE TABLE tUser (Nama VARCHAR(15), Username VARCHAR(10), Password VARCHAR(10), X TEXT, PRIMARY KEY (Username))"
                                 << "tUser.db: has 4 fields, expected 3";
}

void TstDataTool::checkBadLocations()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    fixture::Location loc;
    // Values in angle brackets are markers for this branch, not SQL. They damage the location
    // itself, while other rows replace the sound tUser.db by a badly designed one.
    if (sql == "<no alias>") {
        aliases::remove("ZR");
    } else if (sql == "<no directory>") {
        QDir(loc.dir).removeRecursively();
    } else {
        QFile::remove(loc.path("tUser.db"));
        // The old file was just removed, so the statement runs on a fresh database. For the marker
        // <no file> it simply stays missing.
        if (sql != "<no file>") QCOMPARE(fixture::exec(loc.path("tUser.db"), sql), QString());
    }
    const Run r = tool({"check"});
    QCOMPARE(r.code, 1);
    // One fault gives one line of error, with no follow-up messages from the same cause.
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
}

void TstDataTool::checkPassword_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    QTest::newRow("right password") << "ana" << QByteArray("rahasia\n") << 0;
    QTest::newRow("without newline") << "ana" << QByteArray("rahasia") << 0;
    // Both characters of the line end are dropped; a leftover carriage return would make the right
    // password fail.
    QTest::newRow("windows line end") << "ana" << QByteArray("rahasia\r\n") << 0;
    // Cut to the field's 10 characters the input is rahasia123, still not the stored rahasia, so
    // it is refused.
    QTest::newRow("longer text, same cut") << "ana" << QByteArray("rahasia123XYZ\n") << 1;
    QTest::newRow("wrong password") << "ana" << QByteArray("salah\n") << 1;
    QTest::newRow("unknown user") << "siapa" << QByteArray("rahasia\n") << 1;
    // Sign-in's rule: a user without a password cannot sign in, whatever is typed.
    QTest::newRow("empty password") << "budi" << QByteArray("\n") << 1;
}

void TstDataTool::checkPassword()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    fixture::Location loc;
    {
        // The block ends before the tool is run, so the table object is destroyed and the child
        // process does not meet it open.
        TTable t;
        fixture::addUserFields(t);
        fixture::point(t, "tUser.db");
        t.Open();
        for (const auto& [name, password] : {std::pair{"ana", "rahasia"}, std::pair{"budi", ""}}) {
            t.Append();
            // Field 0 is Nama and is left unset; 1 is Username and 2 is Password. Signing in needs
            // just those two.
            t.Fields(1)->setAsString(name);
            t.Fields(2)->setAsString(password);
            t.Post();
        }
    }
    // The password goes in on standard input, not as an argument, where other users could read it
    // in the process list.
    const Run r = tool({"check-password", user}, input);
    QCOMPARE(r.code, code);
    // An unknown user and a wrong password get the same answer: it reveals no user names.
    if (code != 0) QCOMPARE(r.err, QString("pajak-data: the user name or the password does not match\n"));
}

// `letterhead show` words its lines in the locale's language; `--plain` keeps the words a
// script reads ("set", "default") under any locale, as they are without one.
void TstDataTool::letterheadShowFollowsTheLocale()
{
    Home home;
    QCOMPARE(tool({"init"}).code, 0);
    QCOMPARE(tool({"letterhead", "set", "line2", "KPP MADYA DUA"}).code, 0);
    // Copied before the lambda changes them. A variable that was not set comes back as empty,
    // which the locale rules treat alike.
    const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LANG")};
    const auto shown = [](const QByteArray& lang, const QStringList& args) {
        // An empty LC_ALL counts as not set, which lets LANG decide.
        qputenv("LC_ALL", "");
        qputenv("LANG", lang);
        const Run r = tool(args);
        // On failure the error text becomes the one element of the list, so the comparisons below
        // show it instead of a bare mismatch.
        return r.code == 0 ? r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList{r.err};
    };
    const QStringList id = shown("id_ID.UTF-8", {"letterhead", "show"});
    const QStringList c = shown("C.UTF-8", {"letterhead", "show"});
    const QStringList plain = shown("id_ID.UTF-8", {"letterhead", "show", "--plain"});
    // Put back before the first comparison: a failing QCOMPARE or QVERIFY2 returns from the test
    // at once, and the changed locale would otherwise leak into later tests.
    qputenv("LC_ALL", saved[0]);
    qputenv("LANG", saved[1]);
    // One line for each key: line1 to line4, head and paper. Checked first, as the indexing below
    // relies on it.
    QCOMPARE(id.size(), 6);
    QVERIFY2(id[0].startsWith("line1\tbawaan\t"), qPrintable(id[0]));
    QCOMPARE(id[1], QString("line2\tdiatur\tKPP MADYA DUA"));
    QVERIFY2(c[0].startsWith("line1\tdefault\t"), qPrintable(c[0]));
    QCOMPARE(c[1], QString("line2\tset\tKPP MADYA DUA"));
    // The plain output under the Indonesian locale must equal the ordinary output under C, line
    // for line.
    QCOMPARE(plain, c);
}

// --help and every usage line speak the locale's language as the errors do, whether the
// command line is answered before a command's own application object exists or after.
void TstDataTool::helpAndUsageFollowTheLocale_data()
{
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // Both out and err hold the expected beginning of their stream; empty means the stream must be
    // empty. An err that ends in a newline is the whole text.
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString id = QStringLiteral("cara pakai: pajak-data init [--wide] [DIR|URI] | alias list");
    QTest::newRow("id: --help") << QByteArray("id_ID.UTF-8") << QStringList{"--help"} << 0 << id << "";
    QTest::newRow("id: help") << QByteArray("id_ID.UTF-8") << QStringList{"help"} << 0 << id << "";
    QTest::newRow("id: init --help") << QByteArray("id_ID.UTF-8") << QStringList{"init", "--help"} << 0 << id << "";
    QTest::newRow("id: letterhead -h") << QByteArray("id_ID.UTF-8") << QStringList{"letterhead", "-h"} << 0 << id << "";
    QTest::newRow("C: --help") << QByteArray("C.UTF-8") << QStringList{"--help"} << 0 << "usage: pajak-data init [--wide] [DIR|URI] | alias list"
                               << "";
    QTest::newRow("id: an unknown option") << QByteArray("id_ID.UTF-8") << QStringList{"backup", "--fast"} << 2 << ""
                                           << "pajak-data: backup: opsi '--fast' tidak dikenal (nama yang diawali '-' ditulis ./--fast) "
                                              "(cara pakai: pajak-data init";
    // Ends in a newline, so it is compared whole: the translated usage must be complete to its
    // last bracket, not just begin correctly.
    QTest::newRow("id: letterhead's usage, whole") << QByteArray("id_ID.UTF-8") << QStringList{"letterhead", "set"} << 2 << ""
                                                   << "pajak-data: letterhead: memerlukan show, set KEY TEXT atau unset KEY (cara pakai: "
                                                      "pajak-data letterhead show [--plain] | set KEY TEXT | unset KEY (KEY: line1 line2 "
                                                      "line3 line4 head paper; kertasnya: A4, F4 atau Letter))\n";
}

void TstDataTool::helpAndUsageFollowTheLocale()
{
    QFETCH(QByteArray, lang);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    Home home;
    const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LANG")};
    qputenv("LC_ALL", "");
    qputenv("LANG", lang);
    const Run r = tool(args);
    // Restored right after the run and before anything is compared, since a failed check leaves
    // the function.
    qputenv("LC_ALL", saved[0]);
    qputenv("LANG", saved[1]);
    QCOMPARE(r.code, code);
    QVERIFY2(out.isEmpty() ? r.out.isEmpty() : r.out.startsWith(out), qPrintable(r.out));
    // Three cases in one expression: empty expects silence, a final newline expects equality, and
    // anything else expects just a beginning.
    QVERIFY2(err.isEmpty() ? r.err.isEmpty() : err.endsWith(QLatin1Char('\n')) ? r.err == err : r.err.startsWith(err), qPrintable(r.err));
}

// The messages follow the locale (LC_ALL over LC_MESSAGES over LANG), Indonesian or English;
// the exit codes are the same in both. A command that makes its own application object
// (report, letterhead) speaks the locale's language before it too.
void TstDataTool::localeChoosesTheLanguage_data()
{
    // An empty value here stands for LC_ALL not set, so that LANG chooses. The row with both
    // filled in shows LC_ALL winning.
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err");
    const QStringList unknown{"bogus"};
    const QStringList report{"report"};
    const QStringList check{"check"};
    QTest::newRow("id: unknown command") << QByteArray() << QByteArray("id_ID.UTF-8") << unknown << 2
                                         << "pajak-data: perintah 'bogus' tidak dikenal (cara pakai: pajak-data init";
    QTest::newRow("C: unknown command") << QByteArray() << QByteArray("C.UTF-8") << unknown << 2
                                        << "pajak-data: unknown command 'bogus' (usage: pajak-data init";
    QTest::newRow("LC_ALL C over LANG id") << QByteArray("C.UTF-8") << QByteArray("id_ID.UTF-8") << unknown << 2
                                           << "pajak-data: unknown command 'bogus' (usage: pajak-data init";
    QTest::newRow("id: report without a file") << QByteArray() << QByteArray("id_ID.UTF-8") << report << 2
                                               << "pajak-data: report memerlukan satu berkas keluaran (cara pakai: pajak-data report FILE.pdf)";
    QTest::newRow("id: letterhead, unknown key") << QByteArray() << QByteArray("id_ID.UTF-8") << QStringList{"letterhead", "unset", "x"} << 2
                                                 << "pajak-data: letterhead: kunci 'x' tidak dikenal (cara pakai: pajak-data letterhead";
    // An ordinary failure with code 1, unlike the usage errors above: the language changes and the
    // code does not.
    QTest::newRow("id: no alias") << QByteArray() << QByteArray("id_ID.UTF-8") << check << 1
                                  << "pajak-data: Alias 'ZR' belum ditetapkan (dicari di ";
    QTest::newRow("en: no alias") << QByteArray() << QByteArray("en_US.UTF-8") << check << 1
                                  << "pajak-data: Alias 'ZR' is not defined (looked in ";
}

void TstDataTool::localeChoosesTheLanguage()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lang);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, err);
    Home home;
    const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LANG")};
    qputenv("LC_ALL", lcAll);
    qputenv("LANG", lang);
    const Run r = tool(args);
    qputenv("LC_ALL", saved[0]);
    qputenv("LANG", saved[1]);
    QCOMPARE(r.code, code);
    // Just the beginning is compared, because the rest holds the long usage text or the path of a
    // temporary config file that differs from run to run.
    QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
    QCOMPARE(r.err.count('\n'), 1);
}

// Makes a main with a QCoreApplication, so the tests need no display. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstDataTool)
#include "tst_datatool.moc"
