// pajak-data import FILE, run as a program: received spreadsheets (workbooks LibreOffice
// wrote, in tests/fixtures/sheets, and CSV files made here) into a location on table files
// and on a server of the test's own, all or nothing; --check, --update and the round trip
// of an exported sheet edited in LibreOffice.

#include "Fixture.h"
#include "PgCluster.h"
#include "RunTool.h"

#include "data/PasswordHash.h"
#include "exchange/sheets/Cells.h"
#include "exchange/sheets/Sheet.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <pwd.h>
#include <unistd.h>
#include <zip.h>

using namespace pajak;
using runtool::Run;
using runtool::tool;

namespace {

const QString kFixtures = QStringLiteral(PAJAK_SOURCE_DIR "/tests/fixtures/sheets/");

PgCluster& cluster()
{
    static PgCluster c;
    return c;
}

// A location of either kind for one case: table files, or a database of its own on the
// test's server; alias ZR either way.
struct Place {
    std::unique_ptr<fixture::Location> files;
    QTemporaryDir home;
    QString db;

    explicit Place(bool server)
    {
        if (!server) {
            files = std::make_unique<fixture::Location>();
            return;
        }
        static int n = 0;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("share")));
        db = QStringLiteral("sheets%1").arg(++n);
        QVERIFY(cluster().psql("postgres", "CREATE DATABASE " + db));
        const Run r = tool({"init", cluster().uri("pajak", db)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    bool server() const { return !files; }
    // The table as the tool's messages name it here.
    QString shown(const QString& table) const { return files ? table + ".db" : table; }
    QStringList rows(const QString& table, const QString& key) const
    {
        const QString sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY \"%2\"").arg(table, key);
        if (files) return fixture::query(files->path(table + ".db"), sql);
        QString out;
        cluster().psql(db, sql, &out);
        return out.split('\n', Qt::SkipEmptyParts);
    }
    QStringList taxpayers() const { return rows("tWajibPajak", "NPWP"); }
    QStringList users() const { return rows("tUser", "Username"); }
};

// The records a sheet holds, as the register would keep them, in key order.
QStringList sheetRecords(const QString& path)
{
    const auto reader = sheets::open(path);
    sheets::Row row;
    reader->next(row);
    const sheets::Columns columns(row, schema::users(), schema::taxpayers(), true);
    QStringList out, texts, problems;
    while (reader->next(row))
        if (columns.record(row, texts, problems)) out << texts.join('|');
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.section('|', 0, 0) < b.section('|', 0, 0); });
    return out;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(f.fileName()));
    f.write(bytes);
    return f.fileName();
}

void addStores()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("table files") << false;
    QTest::newRow("server") << true;
}

} // namespace

class TstSheetImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(cluster().ok(), qPrintable(cluster().error())); }

    // The received list with its bad rows: each is named by line and cell, and nothing comes
    // in, not even the good rows.
    void badRowsChangeNothing_data() { addStores(); }
    void badRowsChangeNothing()
    {
        QFETCH(bool, server);
        Place place(server);
        const Run r = tool({"import", kFixtures + "received.xlsx"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("pajak-data: import refused, nothing was changed: " + kFixtures
                                  + "received.xlsx, sheet 'Diterima' has 7 bad rows\n"),
                 qPrintable(r.err));
        for (const char* line : {"  line 5: cell B5: NPWP stored as a number: its leading zeros are lost; make the NPWP column text\n",
                                 "  line 6: cell A6: Field 'Jumlah Pajak' holds a date or time",
                                 "  line 9: cell A9: Field 'Jumlah Pajak' holds a formula's error",
                                 "  line 11: cell B11: Field 'NPWP' must hold 15 or 16 digits"})
            QVERIFY2(r.err.contains(QLatin1String(line)), qPrintable(r.err));
        QCOMPARE(place.taxpayers(), QStringList());
    }

    // A sheet of the office's real taxpayers and staff: refused at the designed widths, naming
    // each field and its width; taken whole once the location is widened, on both stores.
    void wideLocationTakesLongTexts_data() { addStores(); }
    void wideLocationTakesLongTexts()
    {
        QFETCH(bool, server);
        Place place(server);
        QTemporaryDir dir;
        const QByteArray name = "PT Bank Rakyat Indonesia (Persero) Tbk Kantor Cabang Jakarta";
        const QString taxpayers
            = writeFile(dir, "wp.csv", "NPWP;Nama Wajib Pajak;Jumlah Pajak\n012345678901234;" + name + ";12.500.000.000\n");
        const QString users
            = writeFile(dir, "user.csv", "Nama;Username;Password\nSiti Rahmawati binti Abdul Karim;siti;kata-sandi-yang-panjang\n");
        Run r = tool({"import", taxpayers});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("15"), qPrintable(r.err));
        r = tool({"import", users});
        QCOMPARE(r.code, 1);
        QCOMPARE(place.taxpayers(), QStringList());

        r = tool({"upgrade", "--wide"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = tool({"import", taxpayers});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(place.taxpayers(), QStringList("012345678901234|" + QString::fromUtf8(name) + "|12500000000"));
        r = tool({"import", users});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(tool({"check-password", "siti"}, "kata-sandi-yang-panjang\n").code, 0);
    }

    // More bad rows than are worth reading: the first 50, then how many more.
    void fiftyBadRowsShown()
    {
        Place place(false);
        QTemporaryDir dir;
        QByteArray csv = "NPWP;Nama;Jumlah\n";
        for (int i = 0; i < 80; ++i) csv += QByteArray::number(100000000000000 + i) + ";Nama;" + (i % 2 ? "12,5" : "7") + "\n";
        const Run r = tool({"import", writeFile(dir, "banyak.csv", csv)});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("has 40 bad rows"), qPrintable(r.err));
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + 40);
        QVERIFY(r.err.contains("  line 3: "));
        QVERIFY(!r.err.contains("more"));
        csv.replace(";7\n", ";x\n");
        const Run all = tool({"import", writeFile(dir, "banyak.csv", csv)});
        const QStringList lines2 = all.err.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines2.size(), 1 + 50 + 1);
        QVERIFY2(lines2[1].startsWith("  line 2: "), qPrintable(lines2[1]));
        QVERIFY2(lines2[50].startsWith("  line 51: "), qPrintable(lines2[50]));
        QCOMPARE(lines2[51], QStringLiteral("  ... and 30 more"));
        QCOMPARE(place.taxpayers(), QStringList());
    }

    // --check reads and reports, and the location is left byte for byte.
    void checkWritesNothing()
    {
        Place place(false);
        const QString before = runtool::state(place.files->dir);
        const Run r = tool({"import", kFixtures + "received.ods", "--sheet", "Bersih", "--check"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("tWajibPajak.db: checked " + kFixtures
                                + "received.ods, sheet 'Bersih': 3 records would be imported; nothing was written"),
                 qPrintable(r.out));
        QCOMPARE(runtool::state(place.files->dir), before);
    }

    // Export, two amounts changed and a taxpayer added in LibreOffice, back in: without
    // --update the stored keys refuse the sheet and are named; with it the register equals
    // the sheet, each changed record with an entry of its own.
    void roundTrip_data() { addStores(); }
    void roundTrip()
    {
        QFETCH(bool, server);
        Place place(server);
        Run r = tool({"import", kFixtures + "roundtrip-export.xlsx"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(place.taxpayers(), sheetRecords(kFixtures + "roundtrip-export.xlsx"));
        const QStringList before = place.taxpayers();

        r = tool({"import", kFixtures + "roundtrip-edited.xlsx"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("has 5 bad rows"), qPrintable(r.err));
        QVERIFY2(r.err.contains("  line 2: NPWP '012345678901234' is stored already in table " + place.shown("tWajibPajak")
                                + "; give --update to change the stored record"),
                 qPrintable(r.err));
        QCOMPARE(place.taxpayers(), before);

        r = tool({"import", kFixtures + "roundtrip-edited.xlsx", "--update", "--check"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("1 records would be added, 2 changed and 3 left unchanged; nothing was written"), qPrintable(r.out));
        QCOMPARE(place.taxpayers(), before);

        r = tool({"import", kFixtures + "roundtrip-edited.xlsx", "--update"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(place.shown("tWajibPajak") + ": from " + kFixtures
                                + "roundtrip-edited.xlsx, sheet 'tWajibPajak': 1 records added, 2 changed, 3 left unchanged"),
                 qPrintable(r.out));
        QCOMPARE(place.taxpayers(), sheetRecords(kFixtures + "roundtrip-edited.xlsx"));

        const Run h = tool({"history"});
        QCOMPARE(h.code, 0);
        QVERIFY2(h.out.contains("changed 012345678901234\n    Jumlah Pajak: '1250000' -> '1300000'"), qPrintable(h.out));
        QVERIFY2(h.out.contains("changed 0123456789012346\n    Jumlah Pajak: '2000' -> '2500'"), qPrintable(h.out));
        QCOMPARE(h.out.count("changed "), 2);
        // Who changed them: the tool's user, as for a store through a dialog.
        const passwd* entry = getpwuid(geteuid());
        const QString login = entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
        if (!login.isEmpty())
            QVERIFY2(QRegularExpression(QStringLiteral("\\d  %1( \\[pajak\\])?  tWajibPajak  changed 012345678901234\n").arg(login))
                         .match(h.out)
                         .hasMatch(),
                     qPrintable(h.out));
        QVERIFY2(h.out.contains("import from " + kFixtures + "roundtrip-edited.xlsx, sheet 'tWajibPajak': 1 records"), qPrintable(h.out));

        // Again: nothing left to change, and no entry for it.
        r = tool({"import", kFixtures + "roundtrip-edited.xlsx", "--update"});
        QVERIFY2(r.out.contains("0 records added, 0 changed, 6 left unchanged"), qPrintable(r.out));
        QCOMPARE(tool({"history"}).out, h.out);
    }

    // A key twice in one sheet is named, on both stores, whatever else the rows hold.
    void keyTwice_data() { addStores(); }
    void keyTwice()
    {
        QFETCH(bool, server);
        Place place(server);
        QTemporaryDir dir;
        const QString csv = writeFile(dir, "dua.csv",
                                      "NPWP,Nama,Jumlah\n012345678901234,Budi,1\n012345678901235,Siti,2\n01.234.567.8-901.234,Budi Lagi,3\n");
        for (const char* update : {"", "--update"}) {
            QStringList args{"import", csv};
            if (*update) args << update;
            const Run r = tool(args);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains("has 1 bad rows\n  line 4: NPWP '012345678901234' is in the sheet twice"), qPrintable(r.err));
            QVERIFY2(r.out.contains(csv + ": read as UTF-8; fields separated by \",\""), qPrintable(r.out));
        }
        QCOMPARE(place.taxpayers(), QStringList());
    }

    // Users: each password stored as its hash; an update with the same password changes
    // nothing, a sheet without passwords (as the export writes users) keeps them.
    void users_data() { addStores(); }
    void users()
    {
        QFETCH(bool, server);
        Place place(server);
        Run r = tool({"import", kFixtures + "received.xls", "--sheet", "Pengguna"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QStringList stored = place.users();
        QCOMPARE(stored.size(), 2);
        const QString budiHash = stored[0].section('|', 2);
        QVERIFY(password::verify(budiHash, "rahasia1"));
        QVERIFY(password::verify(stored[1].section('|', 2), "1234"));
        QVERIFY(!place.users().join(' ').contains("rahasia1"));

        r = tool({"import", kFixtures + "received.ods", "--sheet", "pengguna", "--update"});
        QVERIFY2(r.out.contains("0 records added, 0 changed, 2 left unchanged"), qPrintable(r.out + r.err));
        QCOMPARE(place.users(), stored);

        QTemporaryDir dir;
        r = tool({"import", writeFile(dir, "u.csv", "Username;Nama\nbudi;Budi S.\nsiti;Siti Aminah\n"), "--update"});
        QVERIFY2(r.out.contains("0 records added, 1 changed, 1 left unchanged"), qPrintable(r.out + r.err));
        QCOMPARE(place.users().value(0), QStringLiteral("Budi S.|budi|") + budiHash);
    }

    // On a terminal, the reading shows how far it has come; the result line follows.
    void progressOnTerminal()
    {
        Place place(false);
        QTemporaryDir dir;
        QByteArray csv = "NPWP;Nama;Jumlah\n";
        for (int i = 0; i < 30000; ++i) csv += QByteArray::number(100000000000000 + i) + ";Nama;7\n";
        const QString file = writeFile(dir, "besar.csv", csv);
        QProcess p;
        p.start(QStringLiteral("script"), {"-qec", QStringLiteral("'%1' import '%2'").arg(PAJAK_BIN_DIR "/pajak-data", file), "/dev/null"});
        QVERIFY(p.waitForFinished(120000));
        const QString shown = QString::fromLocal8Bit(p.readAllStandardOutput());
        QVERIFY2(shown.contains("Reading besar.csv: 30000 records (100%)"), qPrintable(shown));
        QVERIFY2(shown.contains("tWajibPajak.db: imported 30000 records"), qPrintable(shown));
    }

    // Killed at any write of the import (a Ctrl-C ends it no more gently): the register is
    // as it was, or holds the whole sheet.
    void killedLeavesRegisterWhole()
    {
        QTemporaryDir dir;
        QByteArray csv = "NPWP;Nama;Jumlah\n";
        for (int i = 0; i < 3000; ++i) csv += QByteArray::number(100000000000000 + i) + ";Nama;7\n";
        const QString file = writeFile(dir, "k.csv", csv);
        bool finished = false;
        int k = 1;
        for (; !finished && k <= 60; ++k) {
            fixture::Location loc;
            loc.addTaxpayers({"999999999999999|Sudah Ada|1"});
            QTemporaryDir tmp;
            const Run r = runtool::killedAt({"import", file}, tmp.path(), k);
            finished = r.code != -2;
            QCOMPARE(runtool::killedAt({"check"}, tmp.path(), 0).code, 0);
            const QString count = fixture::query(loc.path(), "SELECT count(*) FROM tWajibPajak").value(0);
            QVERIFY2(count == "1" || count == "3001", qPrintable(QStringLiteral("killed at %1: %2 records").arg(k).arg(count)));
            if (QTest::currentTestFailed()) return;
        }
        QVERIFY(finished);
    }

    // A workbook cut off after its first rows (a download that stopped): the rows before the
    // damage were good, and still none comes in.
    void damagedWorkbookChangesNothing_data() { addStores(); }
    void damagedWorkbookChangesNothing()
    {
        QFETCH(bool, server);
        Place place(server);
        QTemporaryDir dir;
        const QString file = dir.filePath("putus.xlsx");
        QVERIFY(QFile::copy(kFixtures + "roundtrip-edited.xlsx", file));
        zip_t* z = zip_open(QFile::encodeName(file).constData(), 0, nullptr);
        QVERIFY(z);
        const char* part = "xl/worksheets/sheet1.xml";
        zip_stat_t st;
        QCOMPARE(zip_stat(z, part, 0, &st), 0);
        QByteArray xml(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen(z, part, 0);
        QCOMPARE(zip_fread(f, xml.data(), st.size), zip_int64_t(st.size));
        zip_fclose(f);
        const QByteArray cut = xml.left(xml.indexOf("<row r=\"5\"") + 20); // inside row 5
        zip_source_t* src = zip_source_buffer(z, cut.constData(), zip_uint64_t(cut.size()), 0);
        QVERIFY(zip_file_add(z, part, src, ZIP_FL_OVERWRITE) >= 0);
        QCOMPARE(zip_close(z), 0);

        const Run r = tool({"import", file});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("putus.xlsx is damaged: ") && r.err.contains("(in xl/worksheets/sheet1.xml)"), qPrintable(r.err));
        QCOMPARE(place.taxpayers(), QStringList());
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("two files") << QStringList{"import", "a.csv", "b.csv"} << "import takes one file";
        QTest::newRow("sheet without name") << QStringList{"import", "a.xlsx", "--sheet"} << "--sheet needs the sheet's name";
        QTest::newRow("other ending") << QStringList{"import", "daftar.txt", "--check"} << "is not a spreadsheet";
        // A file received under another ending is named as what it is not, also without an
        // option (it was taken for a directory of old table files).
        QTest::newRow("other ending, no option") << QStringList{"import", "%received"} << "daftar.txt is not a spreadsheet";
        QTest::newRow("nothing named") << QStringList{"import"} << "one spreadsheet file (usage: pajak-data import DIR | import FILE.xlsx";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Place place(false);
        QTemporaryDir received;
        args.replaceInStrings("%received", writeFile(received, "daftar.txt", "NPWP;Nama;Jumlah\n"));
        const Run r = tool(args);
        QVERIFY2(r.code != 0 && r.err.contains(message), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TstSheetImport)
#include "tst_sheetimport.moc"
