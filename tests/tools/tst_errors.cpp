// Every error of pajak-data and of opening a view names its real cause in one line: a
// damaged, binary or unreadable alias file, a duplicate key in it (fuzzed as well), refused
// alias names and directories, a damaged table, permissions (as the files' owner without root's
// privileges, or as another user when the test runs as root).

#include "Fixture.h"
#include "RunTool.h"

#include <QRandomGenerator>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace pajak;
using runtool::tool;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Opens the path from / down to `path` for user nobody: the temporary directories are
// owner-only.
void openUpTo(const QString& path)
{
    QString p = path;
    while (!p.isEmpty() && p != "/") {
        struct stat st {};
        if (::stat(QFile::encodeName(p).constData(), &st) == 0 && S_ISDIR(st.st_mode) && !(st.st_mode & S_IXOTH))
            ::chmod(QFile::encodeName(p).constData(), st.st_mode | 0755);
        p = QFileInfo(p).absolutePath() == p ? QString() : QFileInfo(p).absolutePath();
    }
}

void chmodAll(const QString& dir, mode_t dirMode, mode_t fileMode)
{
    for (const QFileInfo& i : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        ::chmod(QFile::encodeName(i.filePath()).constData(), i.isDir() ? dirMode : fileMode);
    ::chmod(QFile::encodeName(dir).constData(), dirMode);
}

} // namespace

class TstErrors : public QObject {
    Q_OBJECT
private slots:
    void aliasFileUnusable_data();
    void aliasFileUnusable();
    void aliasFileFuzzed();
    void aliasSetRefuses_data();
    void aliasSetRefuses();
    void aliasErrorReportedOnce();
    void aliasFileNotWritable();
    void damagedTableInCheck();
    void permissionDenied_data();
    void permissionDenied();
    void noCoreDumps();
};

void TstErrors::aliasFileUnusable_data()
{
    QTest::addColumn<QByteArray>("content"); // "<dir>" makes a directory
    QTest::addColumn<QString>("expected");   // after "pajak-data: "; %F the alias file
    QTest::newRow("a directory") << QByteArray("<dir>") << "Cannot read the alias file %F: it is a directory";
    QTest::newRow("binary") << QByteArray("\x7f"
                                          "ELF\x02\x01\x01\0\0\0\0",
                                          11)
                            << "Cannot read the alias file %F: it is not a text file";
    QTest::newRow("not UTF-8") << QByteArray("[ZR]\nDirectory=/tmp/\xff\xfe\n") << "Cannot read the alias file %F: it is not a text file";
    QTest::newRow("line without key") << QByteArray("[ZR]\nDriver=sqlite\n/home/pajak/data\n")
                                      << "Cannot read the alias file %F: line 3 is neither [NAME] nor KEY=VALUE";
    QTest::newRow("duplicate key") << QByteArray("[ZR]\nDriver=sqlite\nDirectory=/a\n\nDirectory=/b\n")
                                   << "The alias file %F gives Directory of alias 'ZR' twice: on line 3 and again on line 5";
    QTest::newRow("escape in a group") << QByteArray("[ZR\x1b[2J]\nDirectory=/a\n")
                                       << "Cannot read the alias file %F: line 1 is neither [NAME] nor KEY=VALUE";
    QTest::newRow("group given twice") << QByteArray("[ZR]\nDirectory=/a\n[zr]\nDirectory=/b\n")
                                       << "The alias file %F gives Directory of alias 'zr' twice: on line 2 and again on line 4";
}

// Not "alias 'ZR' is not defined": the alias file is named and the reason given, by every
// command that reads it, and a command that writes it leaves it as it was.
void TstErrors::aliasFileUnusable()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    fixture::Location loc;
    const QString file = aliases::configFile();
    QFile::remove(file);
    if (content == "<dir>")
        QVERIFY(QDir().mkpath(file));
    else
        writeFile(file, content);
    expected = "pajak-data: " + expected.replace("%F", file) + "\n";
    for (const QStringList& args : {QStringList{"check"}, QStringList{"alias", "list"}, QStringList{"alias", "show", "ZR"},
                                    QStringList{"alias", "set", "ARSIP", "/tmp/a"}, QStringList{"alias", "remove", "ZR"},
                                    QStringList{"backup", loc.tmp.filePath("b")}}) {
        const runtool::Run r = tool(args);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, expected);
    }
    if (content != "<dir>") QCOMPARE(fixture::fileBytes(file), content);
}

// Random damage to a valid alias file: never a crash or a hang, each failure one line, and
// an answer that is either right or names the alias file.
void TstErrors::aliasFileFuzzed()
{
    fixture::Location loc;
    const QString file = aliases::configFile();
    const QByteArray good = fixture::fileBytes(file);
    QVERIFY(good.contains("[ZR]"));
    QRandomGenerator random(20261220);
    for (int round = 0; round < 60; ++round) {
        QByteArray bad = good;
        const int edits = 1 + int(random.bounded(4));
        for (int e = 0; e < edits; ++e) {
            const int at = int(random.bounded(bad.size()));
            switch (random.bounded(3)) {
            case 0: bad[at] = char(random.bounded(256)); break;
            case 1: bad.insert(at, char(random.bounded(256))); break;
            default: bad.remove(at, 1 + int(random.bounded(8)));
            }
        }
        writeFile(file, bad);
        const runtool::Run r = tool({"alias", "show", "ZR"});
        QVERIFY2(r.code == 0 || r.code == 1, qPrintable(QString("round %1: exit %2").arg(round).arg(r.code)));
        if (r.code == 1) {
            QCOMPARE(r.err.count('\n'), 1);
            QVERIFY2(r.err.contains(file) && (r.err.contains("alias file") || r.err.contains("is not defined")),
                     qPrintable(QString("round %1: %2").arg(round).arg(r.err)));
        }
    }
}

void TstErrors::aliasSetRefuses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty directory") << QStringList{"alias", "set", "ZR", ""} << "empty one is not allowed";
    QTest::newRow("blank directory") << QStringList{"alias", "set", "ZR", "  "} << "empty one is not allowed";
    QTest::newRow("empty name") << QStringList{"alias", "set", "", "/tmp/x"} << "cannot be empty";
    QTest::newRow("newline in name") << QStringList{"alias", "set", "Z\nR", "/tmp/x"} << "control character";
    QTest::newRow("escape in name") << QStringList{"alias", "set", "ZR\x1b[2J", "/tmp/x"} << "control character";
    QTest::newRow("override in name") << QStringList{"alias", "set", QString::fromUtf16(u"Z\u202eR"), "/tmp/x"} << "control character";
    QTest::newRow("group bracket in name") << QStringList{"alias", "set", "Z]R", "/tmp/x"} << "may not contain";
    QTest::newRow("newline in directory") << QStringList{"alias", "set", "ZR", "/tmp/a\nb"} << "control character";
}

void TstErrors::aliasSetRefuses()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    fixture::Location loc;
    const QByteArray before = fixture::fileBytes(aliases::configFile());
    const runtool::Run r = tool(args);
    QCOMPARE(r.code, 2);
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    QCOMPARE(fixture::fileBytes(aliases::configFile()), before);
}

void TstErrors::aliasErrorReportedOnce()
{
    fixture::Location loc;
    QVERIFY(QDir(loc.dir).removeRecursively());
    runtool::Run r = tool({"check"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err, "pajak-data: Directory " + loc.dir + " of alias 'ZR' does not exist\n");
    aliases::remove("ZR");
    r = tool({"check"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err, "pajak-data: Alias 'ZR' is not defined (looked in " + aliases::configFile() + ")\n");
}

// A configuration directory or alias file the user may not write (left owned by root, say):
// init and alias set say so, and leave the file as it was.
void TstErrors::aliasFileNotWritable()
{
    if (::geteuid() != 0) QSKIP("needs root, to run the tool as another user");
    fixture::Location loc;
    QVERIFY(aliases::remove("ZR"));
    aliases::set(Alias{"LAMA", "sqlite", loc.dir});
    openUpTo(loc.dir);
    openUpTo(aliases::configFile());
    const QString configDir = QFileInfo(aliases::configFile()).absolutePath();
    const QByteArray before = fixture::fileBytes(aliases::configFile());
    for (const bool dirWritable : {false, true}) {
        chmodAll(configDir, dirWritable ? 0777 : 0755, 0644);
        // init into the location that is there: it keeps the tables, then writes the alias.
        const QList<QPair<QStringList, QString>> cases{{{"alias", "set", "ARSIP", "/tmp/arsip"}, "ARSIP"}, {{"init", loc.dir}, "ZR"}};
        for (const auto& [args, name] : cases) {
            const runtool::Run r = runtool::tool(args, {}, true);
            QCOMPARE(r.code, 1);
            QCOMPARE(r.err.count('\n'), 1);
            QVERIFY2(r.err.endsWith("Cannot write alias '" + name + "' to " + aliases::configFile() + ": permission denied\n"),
                     qPrintable(r.err));
            QCOMPARE(fixture::fileBytes(aliases::configFile()), before);
        }
    }
    chmodAll(configDir, 0700, 0600);
}

// The integrity check's findings on standard output, one line on standard error.
void TstErrors::damagedTableInCheck()
{
    fixture::Location loc;
    QStringList many;
    for (int i = 0; i < 400; ++i) many << QStringLiteral("%1|Nama panjang %1|%1").arg(i);
    loc.addTaxpayers(many);
    QCOMPARE(fixture::exec(loc.path(), "PRAGMA wal_checkpoint(TRUNCATE)"), QString());
    {
        // The table's root page, past its header: whatever else the file holds.
        const int root = fixture::query(loc.path(), "SELECT rootpage FROM sqlite_master WHERE name = 'tWajibPajak'").value(0).toInt();
        QVERIFY(root > 0);
        QFile f(loc.path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek((root - 1) * 4096 + 16);
        f.write(QByteArray(4096 - 16, '\xff'));
    }
    const runtool::Run r = tool({"check"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.contains("tWajibPajak.db: damaged: the integrity check found"), qPrintable(r.err));
    QVERIFY2(r.out.contains("tUser.db: 0 records, ok\n"), qPrintable(r.out));
    QVERIFY2(r.out.count("\ntWajibPajak.db: ") >= 1, qPrintable(r.out));
}

void TstErrors::permissionDenied_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("tool"); // pajak-data's error line after "pajak-data: "
    QTest::addColumn<QString>("view"); // a view's error on opening, from another program
    // %D the location, %C the alias file
    QTest::newRow("table file unreadable") << "file"
                                           << "Cannot open table file %D/tUser.db: permission denied"
                                           << "Cannot open table file %D/tWajibPajak.db: permission denied";
    QTest::newRow("table read-only, directory not writable")
        << "readonly"
        << ""
        << "Permission denied: cannot create the journal of table file %D/tWajibPajak.db in directory %D";
    QTest::newRow("directory not searchable") << "dir"
                                              << "Permission denied: directory %D of alias 'ZR' cannot be searched"
                                              << "Permission denied: directory %D of alias 'ZR' cannot be searched";
    QTest::newRow("alias file unreadable") << "config"
                                           << "Cannot read the alias file %C: permission denied"
                                           << "Cannot read the alias file %C: permission denied";
}

// As the files' owner whose modes refuse it: a mode that leaves the owner out applies to any
// other user too. Root runs the programs without its privileges, so that the verdicts are the
// same wherever and as whoever the test runs.
void TstErrors::permissionDenied()
{
    QFETCH(QString, what);
    QFETCH(QString, tool);
    QFETCH(QString, view);
    fixture::Location loc;
    if (what == "file") {
        chmodAll(loc.dir, 0700, 0000);
    } else if (what == "readonly") {
        chmodAll(loc.dir, 0500, 0400);
    } else if (what == "dir") {
        ::chmod(QFile::encodeName(loc.dir).constData(), 0000);
    } else {
        ::chmod(QFile::encodeName(aliases::configFile()).constData(), 0000);
    }
    auto fill = [&](QString s) { return s.replace("%D", loc.dir).replace("%C", aliases::configFile()); };
    const runtool::Run r = runtool::runAsOwner(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), {"check"});
    if (tool.isEmpty()) {
        // Checking only reads: it works where a view cannot open.
        QVERIFY2(r.code == 0, qPrintable(r.err));
    } else {
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.section('\n', 0, 0).section("; ", 0, 0), "pajak-data: " + fill(tool));
        QCOMPARE(r.err.count('\n'), 1);
    }
    const runtool::Run v = runtool::runAsOwner(QStringLiteral(PAJAK_BIN_DIR "/table_helper"), {"store", "1", "A"});
    QCOMPARE(v.out.trimmed(), "error: " + fill(view));
    ::chmod(QFile::encodeName(loc.dir).constData(), 0700);
    chmodAll(loc.dir, 0700, 0600);
}

// The tool switches core dumps off for itself, whatever limit it was started with: a dump
// would hold a typed password.
void TstErrors::noCoreDumps()
{
    fixture::Location loc;
    QProcess p;
    p.start("sh", {"-c", "ulimit -S -c \"$(ulimit -H -c)\"; exec \"$0\" check-password ana", PAJAK_BIN_DIR "/pajak-data"});
    QVERIFY(p.waitForStarted());
    // It waits for the password on standard input; its limits are read meanwhile.
    auto read = [&](const char* what) {
        QFile f(QStringLiteral("/proc/%1/%2").arg(p.processId()).arg(what));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    QString line;
    for (int i = 0; i < 200 && line != "0 0 bytes"; ++i) {
        if (read("comm").trimmed() == "pajak-data")
            line = read("limits").section("Max core file size", 1, 1).section('\n', 0, 0).simplified();
        if (line != "0 0 bytes") QTest::qWait(20);
    }
    p.write("x\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished());
    QCOMPARE(line, QString("0 0 bytes"));
}

QTEST_GUILESS_MAIN(TstErrors)
#include "tst_errors.moc"
