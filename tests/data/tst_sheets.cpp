// The readers of received spreadsheets and what their cells mean for the register: workbooks
// that LibreOffice itself wrote (tests/fixtures/sheets, made by make.py there) beside files
// generated here for what a peer's files show less plainly (shared against inline strings,
// repeated rows, CSV quoting and encodings).

#include "data/Exception.h"
#include "data/Schema.h"
#include "exchange/sheets/Cells.h"
#include "exchange/sheets/Sheet.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>
#include <zip.h>

using namespace pajak;

namespace {

const QString kFixtures = QStringLiteral(PAJAK_SOURCE_DIR "/tests/fixtures/sheets/");

// One data row as the import sees it: "OK a|b|c", or its message.
struct Read {
    QString note;
    QStringList lines;
    QString table;
};

Read readAll(const QString& path, const QString& sheet = {})
{
    Read out;
    const auto reader = sheets::open(path, sheet);
    out.note = reader->note();
    sheets::Row row;
    std::unique_ptr<sheets::Columns> columns;
    while (reader->next(row)) {
        if (!columns) {
            columns = std::make_unique<sheets::Columns>(row, schema::users(), schema::taxpayers(), reader->namedCells());
            out.table = columns->table().fileName;
            continue;
        }
        QStringList texts, problems;
        if (columns->record(row, texts, problems))
            out.lines << QStringLiteral("%1 OK %2").arg(row.line).arg(texts.join(QLatin1Char('|')));
        else
            out.lines << sheets::Columns::rowMessage(row.line, problems);
    }
    return out;
}

QString write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

// A zip of `parts` (name, content), as an ODS or XLSX is.
QString writeZip(const QString& path, const QList<std::pair<QString, QByteArray>>& parts)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) qFatal("zip_open");
    std::vector<QByteArray> keep;
    for (const auto& [name, content] : parts) {
        keep.push_back(content);
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
    }
    if (zip_close(z) != 0) qFatal("zip_close");
    return path;
}

} // namespace

class TestSheets : public QObject {
    Q_OBJECT
private slots:
    // The same received list, saved by LibreOffice in every format: a workbook keeps the
    // cells' kinds (a number, a date, a formula's result, an error), a CSV keeps only texts;
    // either way every good row comes in the same and every bad one is named.
    void libreOfficeFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        const QString ok2 = QStringLiteral("2 OK 012345678901234|Budi Santoso|1250000");
        const QString ok3 = QStringLiteral("3 OK 012345678901235|Siti Aminah|1250000");
        const QString ok4 = QStringLiteral("4 OK 0123456789012346|André|2000");
        const QString amountRule
            = QStringLiteral("Field 'Jumlah Pajak' must hold whole rupiah in digits, at most 7 of them (no sign, no decimal comma)");
        const QString npwpRule = QStringLiteral("Field 'NPWP' must hold 15 or 16 digits (spaces, dots and dashes aside)");
        const QString noName = QStringLiteral("Field 'Nama Wajib Pajak' must not be empty");
        const QString numberNpwp = QStringLiteral("NPWP stored as a number: its leading zeros are lost; make the NPWP column text");
        const QString line11
            = QStringLiteral("line 11: cell B11: %1 (it holds '0123'); cell A11: %2 (it holds 'Rp 5.000')").arg(npwpRule, amountRule);
        const QStringList workbook{
            ok2,
            ok3,
            ok4,
            QStringLiteral("line 5: cell B5: ") + numberNpwp,
            QStringLiteral("line 6: cell A6: Field 'Jumlah Pajak' holds a date or time (2024-01-15), not a text or an amount"),
            QStringLiteral("line 7: cell A7: Field 'Jumlah Pajak' holds the number 0.5, which is not whole rupiah"),
            QStringLiteral("line 8: cell A8: %1 (it holds '12,50')").arg(amountRule),
            QStringLiteral("line 9: cell A9: Field 'Jumlah Pajak' holds a formula's error (#DIV/0!)"),
            QStringLiteral("line 10: cell C10: ") + noName,
            line11,
        };
        QTest::newRow("xlsx") << QStringLiteral("received.xlsx") << workbook;
        QTest::newRow("ods") << QStringLiteral("received.ods") << workbook;
        // libfreexl gives no formula's result: such a cell reads as empty, and is refused
        // as one (never stored as a guess).
        QStringList xls = workbook;
        xls[2] = QStringLiteral("line 4: cell A4: ") + amountRule;
        xls[7] = QStringLiteral("line 9: cell A9: ") + amountRule;
        QTest::newRow("xls") << QStringLiteral("received.xls") << xls;
        const QStringList csv{
            ok2,
            ok3,
            ok4,
            QStringLiteral("line 5: ") + npwpRule,
            QStringLiteral("line 6: %1 (it holds '2024-01-15')").arg(amountRule),
            QStringLiteral("line 7: ") + amountRule,
            QStringLiteral("line 8: %1 (it holds '12,50')").arg(amountRule),
            QStringLiteral("line 9: %1 (it holds '#DIV/0!')").arg(amountRule),
            QStringLiteral("line 10: ") + noName,
            QStringLiteral("line 11: %1 (it holds '0123'); %2 (it holds 'Rp 5.000')").arg(npwpRule, amountRule),
        };
        QTest::newRow("csv ; UTF-8, numbers shown") << QStringLiteral("received-semicolon.csv") << csv;
        QTest::newRow("csv , Windows-1252") << QStringLiteral("received-1252.csv") << csv;
    }
    void libreOfficeFiles()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        const Read read = readAll(kFixtures + file);
        QCOMPARE(read.table, QStringLiteral("tWajibPajak.db"));
        QCOMPARE(read.lines.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(read.lines[i].startsWith(expected[i]), qPrintable(read.lines[i] + QStringLiteral("\n  expected ") + expected[i]));
    }

    // --sheet: by its name, in any case; a name not there lists those that are. The users'
    // sheet has its columns in another order and a password typed as a number.
    void chosenSheet()
    {
        for (const QString& file : {QStringLiteral("received.xlsx"), QStringLiteral("received.ods"), QStringLiteral("received.xls")}) {
            const Read users = readAll(kFixtures + file, QStringLiteral("pengguna"));
            QCOMPARE(users.table, QStringLiteral("tUser.db"));
            QCOMPARE(users.lines,
                     QStringList({QStringLiteral("2 OK Budi Santoso|budi|rahasia1"), QStringLiteral("3 OK Siti Aminah|siti|1234")}));
            const Read clean = readAll(kFixtures + file, QStringLiteral("Bersih"));
            QCOMPARE(clean.lines.size(), 3);
            try {
                readAll(kFixtures + file, QStringLiteral("Lain"));
                QFAIL("a sheet that is not there was read");
            } catch (const Exception& e) {
                QVERIFY2(e.message().endsWith(QStringLiteral("has no sheet 'Lain'; its sheets are 'Diterima', 'Bersih', 'Pengguna'")),
                         qPrintable(e.message()));
            }
        }
        try {
            sheets::open(kFixtures + QStringLiteral("received-1252.csv"), QStringLiteral("Bersih"));
            QFAIL("a CSV file gave a sheet");
        } catch (const Exception& e) {
            QVERIFY(e.message().contains(QStringLiteral("it has no sheets")));
        }
    }

    void encodingIsNamed()
    {
        QCOMPARE(readAll(kFixtures + QStringLiteral("received-semicolon.csv")).note,
                 QStringLiteral("read as UTF-8; fields separated by \";\""));
        QCOMPARE(readAll(kFixtures + QStringLiteral("received-1252.csv")).note,
                 QStringLiteral("not UTF-8, read as Windows-1252; fields separated by \",\""));
    }

    // CSV as RFC 4180 quotes it, and as spreadsheets save it otherwise.
    void csvQuoting_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("note");
        const QByteArray head = "NPWP;Nama Wajib Pajak;Jumlah Pajak\r\n";
        QTest::newRow("BOM, CRLF, quoted separator") << QByteArray("\xEF\xBB\xBF" + head + "012345678901234;\"Budi; S\";\"1.000\"\r\n")
                                                     << QStringList{QStringLiteral("2 OK 012345678901234|Budi; S|1000")}
                                                     << QStringLiteral("read as UTF-8 (with a byte order mark); fields separated by \";\"");
        QTest::newRow("doubled quotes, LF only")
            << QByteArray("NPWP,Nama,Jumlah\n012345678901234,\"A \"\"B\"\"\",5\n")
            << QStringList{QStringLiteral("2 OK 012345678901234|A \"B\"|5")} << QStringLiteral("read as UTF-8; fields separated by \",\"");
        QTest::newRow("tab, blank lines skipped, no final line break")
            << QByteArray("NPWP\tNama\tJumlah\n\n012345678901234\tBudi\t7") << QStringList{QStringLiteral("3 OK 012345678901234|Budi|7")}
            << QStringLiteral("read as UTF-8; fields separated by tab");
        // A line break inside quotes is kept in the field (and refused there as a control
        // character); the next record's line counts it.
        QTest::newRow("line break in quotes") << QByteArray(head + "012345678901234;\"Budi\nS\";1\n012345678901235;Siti;2\n")
                                              << QStringList{QStringLiteral("line 2: Field 'Nama Wajib Pajak' contains a control character"),
                                                             QStringLiteral("4 OK 012345678901235|Siti|2")}
                                              << QStringLiteral("read as UTF-8; fields separated by \";\"");
        QTest::newRow("stray quote, text after a closing one")
            << QByteArray(head + "012345678901234;Bu\"di;1\n012345678901235;\"Siti\"x;2\n")
            << QStringList{QStringLiteral("line 2: a quotation mark inside a field that does not start with one"),
                           QStringLiteral("line 3: text after the closing quotation mark of a field")}
            << QStringLiteral("read as UTF-8; fields separated by \";\"");
        QTest::newRow("quote never closed") << QByteArray(head + "012345678901234;\"Budi;1\n012345678901235;Siti;2\n")
                                            << QStringList{QStringLiteral("line 2: a quotation mark opened in line 2 is never closed")}
                                            << QStringLiteral("read as UTF-8; fields separated by \";\"");
        // One byte that is not UTF-8 anywhere makes the whole file Windows-1252.
        QTest::newRow("Windows-1252") << QByteArray(head + "012345678901234;Ren\xE9;1\n012345678901235;\x80uro;2\n")
                                      << QStringList{QStringLiteral("2 OK 012345678901234|René|1"),
                                                     QStringLiteral("3 OK 012345678901235|€uro|2")}
                                      << QStringLiteral("not UTF-8, read as Windows-1252; fields separated by \";\"");
        QTest::newRow("a value beyond the header")
            << QByteArray(head + "012345678901234;Budi;1;lagi\n")
            << QStringList{QStringLiteral("line 2: field 4 holds 'lagi' under no heading; it would be lost")}
            << QStringLiteral("read as UTF-8; fields separated by \";\"");
    }
    void csvQuoting()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QFETCH(QString, note);
        QTemporaryDir dir;
        const Read read = readAll(write(dir.filePath(QStringLiteral("in.csv")), bytes));
        QCOMPARE(read.note, note);
        QCOMPARE(read.lines.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(read.lines[i].startsWith(expected[i]), qPrintable(read.lines[i] + QStringLiteral("\n  expected ") + expected[i]));
    }

    // The header names the table and its columns in any order and case, the short names too;
    // what it lacks or holds too much refuses the sheet before any row.
    void header_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("short names, any case") << QByteArray("jumlah,nama,npwp") << QStringLiteral("tWajibPajak.db");
        QTest::newRow("full names, blanks") << QByteArray(" NPWP , Nama  Wajib Pajak,JUMLAH PAJAK") << QStringLiteral("tWajibPajak.db");
        QTest::newRow("users without password") << QByteArray("Username,Nama") << QStringLiteral("tUser.db");
        QTest::newRow("both keys") << QByteArray("NPWP,Username,Nama") << QStringLiteral("names both NPWP and Username");
        QTest::newRow("neither") << QByteArray("Kode,Nama") << QStringLiteral("names neither NPWP");
        QTest::newRow("missing") << QByteArray("NPWP,Nama") << QStringLiteral("has no column for 'Jumlah Pajak'");
        QTest::newRow("unknown") << QByteArray("NPWP,Nama,Jumlah,Alamat")
                                 << QStringLiteral("'Alamat', which is no field of table tWajibPajak.db");
        QTest::newRow("twice") << QByteArray("NPWP,Nama,Nama Wajib Pajak,Jumlah")
                               << QStringLiteral("two columns are headed for field 'Nama Wajib Pajak'");
    }
    void header()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        const QString path = write(dir.filePath(QStringLiteral("h.csv")), header + "\n");
        try {
            QCOMPARE(readAll(path).table, outcome);
        } catch (const Exception& e) {
            QVERIFY2(e.message().contains(outcome), qPrintable(e.message()));
        }
    }

    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("digits"); // empty: refused
        QTest::newRow("integer") << "12500000"
                                 << "12500000";
        QTest::newRow("whole with .0") << "12500000.0"
                                       << "12500000";
        QTest::newRow("exponent") << "1.25E7"
                                  << "12500000";
        QTest::newRow("exponent, small e") << "1.25e+7"
                                           << "12500000";
        QTest::newRow("zero") << "0"
                              << "0";
        QTest::newRow("minus zero") << "-0"
                                    << "0";
        QTest::newRow("fraction") << "0.5"
                                  << "";
        QTest::newRow("not whole exponent") << "1.255E2"
                                            << "";
        QTest::newRow("negative") << "-5"
                                  << "";
        QTest::newRow("not a number") << "12a"
                                      << "";
        QTest::newRow("huge exponent") << "1E300"
                                       << "";
        QTest::newRow("tiny") << "5E-3"
                              << "";
    }
    void wholeNumbers()
    {
        QFETCH(QString, number);
        QFETCH(QString, digits);
        QCOMPARE(sheets::wholeDigits(number).value_or(QString()), digits);
    }

    // What libxlsxwriter writes (as other programs do): shared strings, or inline ones in its
    // constant-memory mode as our own export writes them; a date format; a formula with its
    // stored result; a truth value.
    void generatedXlsx()
    {
        for (const bool constantMemory : {false, true}) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("g.xlsx"));
            lxw_workbook_options options{};
            options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
            lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
            workbook_add_worksheet(book, "Kosong"); // the first sheet is empty: a header is needed
            lxw_worksheet* sheet = workbook_add_worksheet(book, "Data");
            lxw_format* date = workbook_add_format(book);
            format_set_num_format(date, "dd/mm/yyyy");
            worksheet_write_string(sheet, 0, 0, "NPWP", nullptr);
            worksheet_write_string(sheet, 0, 1, "Nama", nullptr);
            worksheet_write_string(sheet, 0, 2, "Jumlah", nullptr);
            worksheet_write_string(sheet, 1, 0, "012345678901234", nullptr);
            worksheet_write_string(sheet, 1, 1, "Budi", nullptr);
            worksheet_write_formula_num(sheet, 1, 2, "=500*2", nullptr, 1000);
            worksheet_write_string(sheet, 2, 0, "012345678901235", nullptr);
            worksheet_write_boolean(sheet, 2, 1, 1, nullptr);
            worksheet_write_number(sheet, 2, 2, 45306, date);
            // Row 4 left out; row 5 sparse: its name in column B alone.
            worksheet_write_string(sheet, 4, 1, "Siti", nullptr);
            QCOMPARE(workbook_close(book), LXW_NO_ERROR);

            // The first sheet is read unless another is named; this one has no rows at all.
            QVERIFY(readAll(path).lines.isEmpty());
            QVERIFY(readAll(path).table.isEmpty());
            const Read read = readAll(path, QStringLiteral("data"));
            QCOMPARE(read.lines.size(), 3);
            QCOMPARE(read.lines[0], QStringLiteral("2 OK 012345678901234|Budi|1000"));
            QVERIFY2(read.lines[1].startsWith(QStringLiteral("line 3: cell B3: Field 'Nama Wajib Pajak' holds a truth value (TRUE); "
                                                             "cell C3: Field 'Jumlah Pajak' holds a date or time")),
                     qPrintable(read.lines[1]));
            QVERIFY2(read.lines[2].startsWith(QStringLiteral("line 5: cell A5: Field 'NPWP' must hold")), qPrintable(read.lines[2]));
        }
    }

    // ODS repeats: a row repeated holds as many records, a cell repeated fills as many
    // columns, and the empty rows a sheet ends with (a million of them) cost nothing.
    void odsRepeats()
    {
        QTemporaryDir dir;
        const QByteArray content = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>
<table:table table:name="S"><table:table-column table:number-columns-repeated="3"/>
<table:table-row><table:table-cell office:value-type="string"><text:p>Nama</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Username</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Password</text:p></table:table-cell></table:table-row>
<table:table-row table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="2" office:value-type="string"><text:p>sama<text:s text:c="2"/>x</text:p></table:table-cell><table:table-cell/></table:table-row>
<table:table-row table:number-rows-repeated="1048000"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>
<table:table-row><table:table-cell table:number-columns-repeated="2"/><table:table-cell office:value-type="float" office:value="7"><text:p>7</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document-content>)";
        const QString path = writeZip(dir.filePath(QStringLiteral("r.ods")), {{QStringLiteral("content.xml"), content}});
        const Read read = readAll(path);
        QCOMPARE(read.table, QStringLiteral("tUser.db"));
        QCOMPARE(read.lines.size(), 3);
        QCOMPARE(read.lines[0], QStringLiteral("2 OK sama  x|sama  x|"));
        QCOMPARE(read.lines[1], QStringLiteral("3 OK sama  x|sama  x|"));
        QVERIFY2(read.lines[2].startsWith(QStringLiteral("line 1048004: cell A1048004: Field 'Nama' must not be empty")),
                 qPrintable(read.lines[2]));
    }

    // A damaged or misnamed file is refused with its name, never read as an empty sheet.
    void damagedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("text as xlsx") << "a.xlsx" << QByteArray("NPWP,Nama\n") << "is not an XLSX workbook";
        QTest::newRow("text as ods") << "a.ods" << QByteArray("NPWP,Nama\n") << "is not an ODS spreadsheet";
        QTest::newRow("text as xls") << "a.xls" << QByteArray("NPWP,Nama\n") << "is not an XLS workbook";
        QTest::newRow("other ending") << "a.txt" << QByteArray("NPWP,Nama\n") << "is not a spreadsheet";
    }
    void damagedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        try {
            readAll(write(dir.filePath(name), bytes));
            QFAIL("a damaged file was read");
        } catch (const Exception& e) {
            QVERIFY2(e.message().contains(message) && e.message().contains(name), qPrintable(e.message()));
        }
    }

    // A sheet's XML cut off in the middle is damage, not the end of the rows.
    void truncatedSheetXml()
    {
        QTemporaryDir dir;
        const QByteArray content
            = R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet><table:table table:name="S"><table:table-row><table:table-cell office:value-type="string"><text:p>NPWP</text:p></table:table-cell>)";
        const QString path = writeZip(dir.filePath(QStringLiteral("t.ods")), {{QStringLiteral("content.xml"), content}});
        try {
            readAll(path);
            QFAIL("a cut-off sheet was read to its end");
        } catch (const Exception& e) {
            QVERIFY2(e.message().contains(QStringLiteral("is damaged")), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestSheets)
#include "tst_sheets.moc"
