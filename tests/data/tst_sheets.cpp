// The readers of received spreadsheets and what their cells mean for the register: workbooks
// that LibreOffice itself wrote (tests/fixtures/sheets, made by make.py there) beside files
// generated here for what a peer's files show less plainly (shared against inline strings,
// repeated rows, CSV quoting and encodings).

#include "data/Exception.h"
#include "data/Schema.h"
#include "exchange/sheets/Cells.h"
#include "exchange/sheets/Readers.h"
#include "exchange/sheets/Sheet.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>

#include <zip.h>

using namespace pajak;

namespace {

// PAJAK_SOURCE_DIR has to be a string literal given by the build, since the preprocessor joins it
// to the rest of the path. The closing slash lets each test append a bare file name.
const QString kFixtures = QStringLiteral(PAJAK_SOURCE_DIR "/tests/fixtures/sheets/");

// One data row as the import sees it: "OK a|b|c", or its message.
struct Read {
    // Taken as soon as the file is open, before the first row is asked for. The CSV tests expect
    // the encoding and the separator in it.
    QString note;
    QStringList lines;
    // Stays empty when the reader gives no row at all, as no header was there to choose a table.
    QString table;
};

// Runs a file through the same two steps for every format: the reader turns it into rows, then
// Columns, built from the first of them, judges the others. A row's problems become a line of
// text, but an Exception from opening, from reading or from the header passes through to the
// caller, which is why the tests of refused files have their own try block.
Read readAll(const QString& path, const QString& sheet = {})
{
    Read out;
    const auto reader = sheets::open(path, sheet);
    out.note = reader->note();
    sheets::Row row;
    // A pointer, because Columns can be built only when the header row has been read, and a file
    // may have none.
    std::unique_ptr<sheets::Columns> columns;
    while (reader->next(row)) {
        if (!columns) {
            // The first row given is the header, whatever line it stands in. What namedCells()
            // returns goes to Columns with it: the expected messages name a cell such as B11 for a
            // workbook, and none for a CSV file.
            columns = std::make_unique<sheets::Columns>(row, schema::users(), schema::taxpayers(), reader->namedCells());
            out.table = columns->table().fileName;
            continue;
        }
        // Declared inside the loop so that each row starts with empty lists and no text or problem
        // of the row before can show up in its line.
        QStringList texts, problems;
        if (columns->record(row, texts, problems))
            out.lines << QStringLiteral("%1 OK %2").arg(row.line).arg(texts.join(QLatin1Char('|')));
        else
            out.lines << sheets::Columns::rowMessage(row.line, problems);
    }
    // A header with no rows under it also ends here, with the table set and no lines; the header
    // test relies on that.
    return out;
}

// Gives the path back so that a call can stand inside readAll(). The file is closed as the
// function ends, so its bytes are on disk before the caller opens it again.
QString write(const QString& path, const QByteArray& bytes)
{
    // Opened without the Text flag, so line ends go out as given on every platform; the CSV tests
    // depend on their exact CR and LF bytes.
    QFile f(path);
    // Ends the whole run: a test going on without its input would fail later with a message about
    // the reader instead.
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

// A zip of `parts` (name, content), as an ODS or XLSX is.
QString writeZip(const QString& path, const QList<std::pair<QString, QByteArray>>& parts)
{
    int error = 0;
    // ZIP_CREATE allows for a file that does not exist yet, and ZIP_TRUNCATE drops whatever an
    // existing one holds, so the archive has just the given parts.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) qFatal("zip_open");
    // libzip reads a source buffer when the archive is closed, not when it is added, so the bytes
    // have to live until zip_close(). The vector may move its QByteArray objects as it grows, but
    // their heap data stays where it is, and with it the pointers handed to libzip.
    std::vector<QByteArray> keep;
    for (const auto& [name, content] : parts) {
        keep.push_back(content);
        // The last argument, 0, leaves the buffer's ownership here; with 1 libzip would free
        // memory that belongs to a QByteArray.
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
    }
    // The archive is written at this point, while `keep` still holds the contents. An error in
    // writing shows here and not at the calls above.
    if (zip_close(z) != 0) qFatal("zip_close");
    return path;
}

// A workbook of one sheet (part xl/worksheets/sheet1.xml as given), with shared strings
// ("NPWP", a rich one "Rich") and a date style at index 1.
QString writeWorkbook(const QString& path, const QByteArray& sheet, const QByteArray& shared = {})
{
    // Both namespaces are spelled out since XML elements are told apart by namespace and local
    // name; the relationship types below are built on the second.
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The parts hang together by ids: the sheet's r:id "rId1" leads through the relationships to
    // worksheets/sheet1.xml, while rId2 and rId3 lead to the shared texts and the styles. Without
    // `shared` there are texts 0 and 1, so a cell asking for text 2 names one that is missing. A
    // cell with s="1" takes the second xf, whose format 164 is dd/mm/yyyy, and so turns a number
    // into a date.
    return writeZip(
        path,
        {{QStringLiteral("xl/workbook.xml"), "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel
                                                 + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {QStringLiteral("xl/_rels/workbook.xml.rels"), "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                                        "<Relationship Id=\"rId1\" Type=\""
                                                            + rel
                                                            + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                                              "<Relationship Id=\"rId2\" Type=\""
                                                            + rel
                                                            + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                                              "<Relationship Id=\"rId3\" Type=\""
                                                            + rel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
         {QStringLiteral("xl/sharedStrings.xml"),
          shared.isEmpty() ? "<sst xmlns=\"" + main + "\"><si><t>NPWP</t></si><si><r><t>Ri</t></r><r><t>ch</t></r></si></sst>" : shared},
         {QStringLiteral("xl/styles.xml"), "<styleSheet xmlns=\"" + main
                                               + "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
                                                 "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>"},
         {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
}

// Every row a reader gives, its cells' kinds and texts, or the message it stops with.
QStringList rowsOf(sheets::Reader& reader)
{
    QStringList out;
    // Covers the reading alone. The reader is already open when it comes here, so an error in
    // opening it reaches the caller.
    try {
        sheets::Row row;
        while (reader.next(row)) {
            QString line = QString::number(row.line) + QLatin1Char(':');
            // The kind is written as its number in the enumeration, so reordering that would break
            // the expected strings below. As they use it, 0 is an empty cell, 1 a text, 2 a
            // number, 3 a date, 4 a truth value and 5 an error.
            for (const sheets::Cell& c : row.cells) line += QStringLiteral(" %1=[%2]").arg(int(c.kind)).arg(c.text);
            // A row with a problem still shows its cells, so a test can see that the cells beside
            // the refused one were read.
            if (!row.problem.isEmpty()) line += QStringLiteral(" problem: ") + row.problem;
            out << line;
        }
    } catch (const Exception& e) {
        // The rows read before the error stay in the list and the message becomes its last entry.
        // sheetXml() looks for "ERROR" in that place.
        out << QStringLiteral("ERROR ") + e.message();
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and one whose name ends in _data fills the table for
// the slot of the same name. The tests work at two levels: readAll() checks what the import would
// store or refuse, rowsOf() the bare cells of a reader. For XLSX the second level compares
// sheets::open() with detail::openXlsx() at a buffer size of 0, which gives the general XML reader
// alone and serves as the measure. No state is kept between tests; files they generate go to a
// temporary directory of their own.
class TestSheets : public QObject {
    Q_OBJECT
private slots:
    // The same received list, saved by LibreOffice in every format: a workbook keeps the
    // cells' kinds (a number, a date, a formula's result, an error), a CSV keeps only texts;
    // either way every good row comes in the same and every bad one is named.
    void libreOfficeFiles_data()
    {
        // The column names and types have to match the QFETCH lines of the test, which look them
        // up by name when it runs.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        // The texts stand in the table's order (NPWP, name, amount), not the sheet's: the messages
        // below put the amount in column A, the NPWP in B and the name in C.
        const QString ok2 = QStringLiteral("2 OK 012345678901234|Budi Santoso|1250000");
        const QString ok3 = QStringLiteral("3 OK 012345678901235|Siti Aminah|1250000");
        const QString ok4 = QStringLiteral("4 OK 0123456789012346|André|2000");
        // The rule's text alone, without "(it holds ...)", so it can begin a message whatever the
        // cell holds.
        const QString amountRule
            = QStringLiteral("Field 'Jumlah Pajak' must hold whole rupiah in digits, at most 7 of them (no sign, no decimal comma)");
        const QString npwpRule = QStringLiteral("Field 'NPWP' must hold 15 or 16 digits (spaces, dots and dashes aside)");
        const QString noName = QStringLiteral("Field 'Nama Wajib Pajak' must not be empty");
        const QString numberNpwp = QStringLiteral("NPWP stored as a number: its leading zeros are lost; make the NPWP column text");
        // A row with two faults names both, in the table's order again: B11 comes before A11.
        // Giving both texts to one arg() call replaces the two places at once.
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
    // Compares beginnings, so an expected entry may stop before the part that differs between
    // files, such as the text a cell holds.
    void libreOfficeFiles()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        const Read read = readAll(kFixtures + file);
        QCOMPARE(read.table, QStringLiteral("tWajibPajak.db"));
        // Checked before the loop: a failing QCOMPARE leaves the test, so the index below stays
        // inside both lists.
        QCOMPARE(read.lines.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(read.lines[i].startsWith(expected[i]), qPrintable(read.lines[i] + QStringLiteral("\n  expected ") + expected[i]));
    }

    // --sheet: by its name, in any case; a name not there lists those that are. The users'
    // sheet has its columns in another order and a password typed as a number.
    void chosenSheet()
    {
        // The three workbooks have to hold the same sheets in the same order, as one expected text
        // covers them all.
        for (const QString& file : {QStringLiteral("received.xlsx"), QStringLiteral("received.ods"), QStringLiteral("received.xls")}) {
            // Written in small letters while the sheet is 'Pengguna', which tests that case is
            // ignored.
            const Read users = readAll(kFixtures + file, QStringLiteral("pengguna"));
            QCOMPARE(users.table, QStringLiteral("tUser.db"));
            // The columns come back in the order name, user name, password. The number 1234 passes
            // as a password's text, unlike an NPWP, which is refused when it is stored as a
            // number.
            QCOMPARE(users.lines,
                     QStringList({QStringLiteral("2 OK Budi Santoso|budi|rahasia1"), QStringLiteral("3 OK Siti Aminah|siti|1234")}));
            const Read clean = readAll(kFixtures + file, QStringLiteral("Bersih"));
            QCOMPARE(clean.lines.size(), 3);
            try {
                readAll(kFixtures + file, QStringLiteral("Lain"));
                // QFAIL records the failure and returns instead of throwing, so the catch block
                // below does not take it for the expected refusal.
                QFAIL("a sheet that is not there was read");
            } catch (const Exception& e) {
                // Only the end is compared, as what stands before it may differ between the three
                // files.
                QVERIFY2(e.message().endsWith(QStringLiteral("has no sheet 'Lain'; its sheets are 'Diterima', 'Bersih', 'Pengguna'")),
                         qPrintable(e.message()));
            }
        }
        try {
            // Calls open() itself, not readAll(): a sheet asked of a CSV file has to be refused
            // before any row is read.
            sheets::open(kFixtures + QStringLiteral("received-1252.csv"), QStringLiteral("Bersih"));
            QFAIL("a CSV file gave a sheet");
        } catch (const Exception& e) {
            QVERIFY(e.message().contains(QStringLiteral("it has no sheets")));
        }
    }

    void encodingIsNamed()
    {
        // The separator is found from the file, not given: the two fixtures differ in it as well
        // as in their encoding.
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
        // Ends in CRLF while several cases below go on with LF alone, so those files mix both line
        // ends and must still count their lines rightly.
        const QByteArray head = "NPWP;Nama Wajib Pajak;Jumlah Pajak\r\n";
        // The amount "1.000" comes out as 1000: the dot is taken as a mark between thousands. The
        // semicolon inside the quotes stays part of the name, and the three bytes of the mark must
        // not stick to the first heading.
        QTest::newRow("BOM, CRLF, quoted separator") << QByteArray("\xEF\xBB\xBF" + head + "012345678901234;\"Budi; S\";\"1.000\"\r\n")
                                                     << QStringList{QStringLiteral("2 OK 012345678901234|Budi; S|1000")}
                                                     << QStringLiteral("read as UTF-8 (with a byte order mark); fields separated by \";\"");
        // Each doubled quotation mark inside a quoted field stands for one, so "A ""B""" is read
        // as A "B".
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
        // The header has three fields and the record four. The extra value refuses the row rather
        // than being dropped in silence.
        QTest::newRow("a value beyond the header")
            << QByteArray(head + "012345678901234;Budi;1;lagi\n")
            << QStringList{QStringLiteral("line 2: field 4 holds 'lagi' under no heading; it would be lost")}
            << QStringLiteral("read as UTF-8; fields separated by \";\"");
    }
    // Checks the note along with the rows: fields could come out right in a file whose separator
    // or encoding is reported wrongly.
    void csvQuoting()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QFETCH(QString, note);
        // Removed with its contents when the test returns, also by way of a failed check.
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
        // Either the file name of the chosen table, for a header that is accepted, or a part of
        // the message that refuses it.
        QTest::addColumn<QString>("outcome");
        QTest::newRow("short names, any case") << QByteArray("jumlah,nama,npwp") << QStringLiteral("tWajibPajak.db");
        // Blanks around a heading are dropped, and the two inside "Nama  Wajib Pajak" count as
        // one.
        QTest::newRow("full names, blanks") << QByteArray(" NPWP , Nama  Wajib Pajak,JUMLAH PAJAK") << QStringLiteral("tWajibPajak.db");
        // The password is the one column of this table seen to be left out; an NPWP header without
        // its amount is refused below.
        QTest::newRow("users without password") << QByteArray("Username,Nama") << QStringLiteral("tUser.db");
        // The key column chooses the table, so a header with both keys cannot be decided, and one
        // with neither names no table.
        QTest::newRow("both keys") << QByteArray("NPWP,Username,Nama") << QStringLiteral("names both NPWP and Username");
        QTest::newRow("neither") << QByteArray("Kode,Nama") << QStringLiteral("names neither NPWP");
        QTest::newRow("missing") << QByteArray("NPWP,Nama") << QStringLiteral("has no column for 'Jumlah Pajak'");
        QTest::newRow("unknown") << QByteArray("NPWP,Nama,Jumlah,Alamat")
                                 << QStringLiteral("'Alamat', which is no field of table tWajibPajak.db");
        // "Nama" is the short name of "Nama Wajib Pajak", so these two headings claim one field
        // though they are spelled differently.
        QTest::newRow("twice") << QByteArray("NPWP,Nama,Nama Wajib Pajak,Jumlah")
                               << QStringLiteral("two columns are headed for field 'Nama Wajib Pajak'");
    }
    void header()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        // A header line and nothing more: all that can go wrong here is decided while Columns is
        // being built.
        const QString path = write(dir.filePath(QStringLiteral("h.csv")), header + "\n");
        try {
            // Serves both kinds of outcome. If a header that should be refused is accepted, the
            // table's name differs from the expected message and the comparison fails; if it is
            // refused as it should be, the catch block checks the words.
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
        // The exponent moves the point seven places: two use up the digits 25 and the other five
        // add zeros, which gives 12500000.
        QTest::newRow("exponent") << "1.25E7"
                                  << "12500000";
        QTest::newRow("exponent, small e") << "1.25e+7"
                                           << "12500000";
        QTest::newRow("zero") << "0"
                              << "0";
        // The minus sign is accepted before a zero, where it changes nothing; -5 below is refused.
        QTest::newRow("minus zero") << "-0"
                                    << "0";
        QTest::newRow("fraction") << "0.5"
                                  << "";
        // 1.255E2 is 125.5: the exponent takes up two of the three decimals and one is left.
        QTest::newRow("not whole exponent") << "1.255E2"
                                            << "";
        QTest::newRow("negative") << "-5"
                                  << "";
        QTest::newRow("not a number") << "12a"
                                      << "";
        // A whole number by its value, but refused all the same, so an exponent cannot ask for
        // hundreds of digits.
        QTest::newRow("huge exponent") << "1E300"
                                       << "";
        QTest::newRow("tiny") << "5E-3"
                              << "";
    }
    void wholeNumbers()
    {
        QFETCH(QString, number);
        QFETCH(QString, digits);
        // A refusal is an empty optional, shown here as an empty string. QString compares a null
        // and an empty string as equal, so this matches the "" of the table.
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
            // The braces set every other option to zero; the mode has to be chosen before the
            // workbook is made.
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
            // The library stores the 1000 it is given and computes nothing. The amount read back
            // must be that stored result.
            worksheet_write_formula_num(sheet, 1, 2, "=500*2", nullptr, 1000);
            worksheet_write_string(sheet, 2, 0, "012345678901235", nullptr);
            worksheet_write_boolean(sheet, 2, 1, 1, nullptr);
            // A plain number in the file; the format alone makes it a date, and so no amount.
            worksheet_write_number(sheet, 2, 2, 45306, date);
            // Row 4 left out; row 5 sparse: its name in column B alone.
            worksheet_write_string(sheet, 4, 1, "Siti", nullptr);
            // Writes the file and frees the workbook with its sheets and formats, so none of these
            // pointers may be used after it.
            QCOMPARE(workbook_close(book), LXW_NO_ERROR);

            // The first sheet is read unless another is named; this one has no rows at all.
            QVERIFY(readAll(path).lines.isEmpty());
            // With no header there is no table, yet no exception either: an empty sheet is not an
            // error for the reader.
            QVERIFY(readAll(path).table.isEmpty());
            const Read read = readAll(path, QStringLiteral("data"));
            QCOMPARE(read.lines.size(), 3);
            QCOMPARE(read.lines[0], QStringLiteral("2 OK 012345678901234|Budi|1000"));
            // Both faults of the row are named, each with its cell. The NPWP in column A is good
            // and is not mentioned.
            QVERIFY2(read.lines[1].startsWith(QStringLiteral("line 3: cell B3: Field 'Nama Wajib Pajak' holds a truth value (TRUE); "
                                                             "cell C3: Field 'Jumlah Pajak' holds a date or time")),
                     qPrintable(read.lines[1]));
            QVERIFY2(read.lines[2].startsWith(QStringLiteral("line 5: cell A5: Field 'NPWP' must hold")), qPrintable(read.lines[2]));
        }
    }

    // The shared texts are read by the scanner too, the general reader taking over as for a
    // sheet: the cells that name them come the same.
    void sharedTexts_data()
    {
        QTest::addColumn<QByteArray>("sst");
        QTest::addColumn<QString>("shows");
        const QByteArray head = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                "\n<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" uniqueCount=\"3\">";
        // Blanks in a text are kept, and an empty element is still a text: kind 1 with nothing in
        // it, not an empty cell.
        QTest::newRow("plain") << QByteArray(head + "<si><t>a</t></si><si><t xml:space=\"preserve\"> b </t></si><si><t/></si></sst>")
                               << "1=[a] 1=[ b ] 1=[]";
        // The two runs join to "R&B", with &#x42; being B, and the phonetic guide's "x" is left
        // out. A CR LF pair in XML text is read as one LF.
        QTest::newRow("runs, guides, references")
            << QByteArray(head + "<si><r><rPr><b/></rPr><t>R&amp;</t></r><r><t>&#x42;</t></r><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></si>"
                          + "<si><t>\xc3\xa9\r\n</t></si><si><t>c</t></si></sst>")
            << QStringLiteral("1=[R&B] 1=[\u00E9\n] 1=[c]");
        QTest::newRow("a comment") << QByteArray(head + "<si><t>a</t></si><!-- x --><si><t>b</t></si><si><t>c</t></si></sst>")
                                   << "1=[a] 1=[b] 1=[c]";
        QTest::newRow("not well formed") << QByteArray(head + "<si><t>a</t></si><si><t>b</si></sst>") << "is damaged";
        // The sheet asks for texts 0, 1 and 2 and only text 0 is there, so number 1 is the first
        // one missed.
        QTest::newRow("too few") << QByteArray(head + "<si><t>a</t></si></sst>") << "shared text 1, which is not there";
        // 70000 characters against a limit of 65536. The problem names B1, the cell that uses the
        // text, as the text itself has no place in the sheet.
        QTest::newRow("too long") << QByteArray(head + "<si><t>a</t></si><si><t>" + QByteArray(70000, 'x')
                                                + "</t></si><si><t>c</t></si></sst>")
                                  << "problem: cell B1 holds more than 65536 characters";
    }
    void sharedTexts()
    {
        QFETCH(QByteArray, sst);
        QFETCH(QString, shows);
        QTemporaryDir dir;
        // The cells carry no names of their own, so they take columns A, B and C in turn.
        const QString path = writeWorkbook(dir.filePath(QStringLiteral("w.xlsx")),
                                           R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
                                           R"(<row r="1"><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="s"><v>2</v></c></row>)"
                                           R"(</sheetData></worksheet>)",
                                           sst);
        // An error may come while opening or while reading, depending on when the shared texts are
        // read. Catching here what rowsOf() does not see gives both the same form, so the results
        // can be compared.
        const auto read = [&](std::size_t buffer) {
            try {
                // The reader returned by openXlsx() is a temporary and lives until the whole
                // expression is done, which is long enough for rowsOf().
                return rowsOf(*sheets::detail::openXlsx(path, {}, buffer));
            } catch (const Exception& e) {
                return QStringList{QStringLiteral("ERROR ") + e.message()};
            }
        };
        const QStringList expected = read(0);
        // In the first size the whole part fits at once; 97 and 150 bytes are less than the part,
        // so tokens are cut at the buffer's end and must be put together again.
        for (const std::size_t buffer : {std::size_t(1) << 20, std::size_t(97), std::size_t(150)}) {
            const QStringList got = read(buffer);
            QCOMPARE(got, expected);
            QVERIFY2(got.join(QLatin1Char('\n')).contains(shows), qPrintable(got.join(QLatin1Char('\n'))));
        }
    }

    // Workbooks as LibreOffice and libxlsxwriter (as our export) write them are read by the
    // scanner to their end, and come as the general reader gives them.
    void scannedWorkbooks()
    {
        QTemporaryDir dir;
        QStringList paths{kFixtures + QStringLiteral("received.xlsx")};
        for (const bool constantMemory : {false, true}) {
            const QString path = dir.filePath(QStringLiteral("g%1.xlsx").arg(int(constantMemory)));
            lxw_workbook_options options{};
            options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
            lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
            lxw_worksheet* sheet = workbook_add_worksheet(book, "Data");
            for (int r = 0; r < 3000; ++r) {
                // Filled up with zeros to 15 digits: row 7 becomes 000000000000007.
                worksheet_write_string(sheet, lxw_row_t(r), 0, QByteArray::number(r).rightJustified(15, '0').constData(), nullptr);
                // Rows 0, 7, 14 and so on hold a line break; the others hold a letter beyond ASCII
                // and the characters XML has to escape.
                worksheet_write_string(sheet, lxw_row_t(r), 1, r % 7 ? "Andr\xc3\xa9 & <Putri> \"S\"" : "line\none", nullptr);
                // Whole numbers and fractions in turn: 0, 1000.5, 2001, 3001.5.
                worksheet_write_number(sheet, lxw_row_t(r), 2, r * 1000.5, nullptr);
            }
            QCOMPARE(workbook_close(book), LXW_NO_ERROR);
            paths << path;
        }
        for (const QString& path : paths) {
            const auto quick = sheets::open(path);
            const QStringList got = rowsOf(*quick);
            // Asked after the rows are read, since the scanner may hand over at any point up to
            // the end. Without this check the test would pass even if the general reader did all
            // the work.
            QVERIFY2(!sheets::detail::handedOver(*quick), qPrintable(path));
            // Keeps the comparison below from passing on two lists that are both empty or hold
            // nothing but the same error.
            QVERIFY(got.size() >= 3);
            QCOMPARE(got, rowsOf(*sheets::detail::openXlsx(path, {}, 0)));
        }
    }

    // ODS repeats: a row repeated holds as many records, a cell repeated fills as many
    // columns, and the empty rows a sheet ends with (a million of them) cost nothing.
    void odsRepeats()
    {
        QTemporaryDir dir;
        // The lines add up so: the header is 1, the row repeated twice is 2 and 3, the 1048000
        // empty rows are 4 to 1048003, and the last row is 1048004. In the repeated row one cell
        // fills both Nama and Username, and text:s stands for two blanks.
        const QByteArray content = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>
<table:table table:name="S"><table:table-column table:number-columns-repeated="3"/>
<table:table-row><table:table-cell office:value-type="string"><text:p>Nama</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Username</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Password</text:p></table:table-cell></table:table-row>
<table:table-row table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="2" office:value-type="string"><text:p>sama<text:s text:c="2"/>x</text:p></table:table-cell><table:table-cell/></table:table-row>
<table:table-row table:number-rows-repeated="1048000"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>
<table:table-row><table:table-cell table:number-columns-repeated="2"/><table:table-cell office:value-type="float" office:value="7"><text:p>7</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document-content>)";
        // The archive holds content.xml and nothing else.
        const QString path = writeZip(dir.filePath(QStringLiteral("r.ods")), {{QStringLiteral("content.xml"), content}});
        const Read read = readAll(path);
        QCOMPARE(read.table, QStringLiteral("tUser.db"));
        QCOMPARE(read.lines.size(), 3);
        // The third field is empty: a missing password does not refuse a row.
        QCOMPARE(read.lines[0], QStringLiteral("2 OK sama  x|sama  x|"));
        QCOMPARE(read.lines[1], QStringLiteral("3 OK sama  x|sama  x|"));
        // The row has a value in column C alone, so it is judged and not skipped. Its line number
        // shows that the empty rows were counted though they gave no entry.
        QVERIFY2(read.lines[2].startsWith(QStringLiteral("line 1048004: cell A1048004: Field 'Nama' must not be empty")),
                 qPrintable(read.lines[2]));
    }

    // A damaged or misnamed file is refused with its name, never read as an empty sheet.
    void damagedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The same harmless CSV text under each name: the ending chooses the reader, and the
        // reader finds that the content does not fit. A name ending in .txt has no reader at all.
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
            // The name has to be in the message too, so that someone who imports several files
            // knows which one was refused.
            QVERIFY2(e.message().contains(message) && e.message().contains(name), qPrintable(e.message()));
        }
    }

    // An XLSX sheet is read by a scanner of the constructs sheets are written in, the general
    // XML reader taking over for anything else: either way every row comes as the general
    // reader alone gives it, and every damaged sheet stops with its message. `scanned`: whether
    // the scanner reads the sheet to its end; `shows`: what the rows must hold besides.
    void sheetXml_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("scanned");
        QTest::addColumn<QString>("shows");
        const QByteArray decl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
        const QByteArray root = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                                R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
        const auto sheet = [&](const QByteArray& rows) { return decl + "\n" + root + "<sheetData>" + rows + "</sheetData></worksheet>"; };
        // Two good rows put before the row under test, so that the scanner has already given rows
        // when it meets the trouble. They must come neither twice nor go missing when the general
        // reader takes over.
        const QByteArray three = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c></row><row r="2"><c r="A2"><v>2</v></c></row>)";

        // Read by the scanner.
        QTest::newRow("kinds") << sheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>x</t></is></c>)"
                                        R"(<c r="C1"><v>12</v></c><c r="D1" t="s"><v> 1 </v></c><c r="E1" t="str"><v> s </v></c></row>)")
                               << true << "1: 1=[NPWP] 1=[x] 2=[12] 1=[Rich] 1=[ s ]";
        // &#xd; stays a CR: XML turns raw line ends into LF, not those written as references. The
        // ]] is ordinary text as long as no > follows it.
        QTest::newRow("entities and references")
            << sheet(R"(<row r="2"><c t="inlineStr"><is><t>a&amp;b&lt;&gt;&quot;&apos;&#65;&#x42;&#x1F600;&#233;&#xd;]]x]</t></is></c></row>)")
            << true << QStringLiteral("2: 1=[a&b<>\"'AB\U0001F600\u00E9\r]]x]]");
        QTest::newRow("rich text runs, phonetic guide")
            << sheet(R"(<row r="3"><c t="inlineStr"><is><r><rPr><b/><sz val="11"/></rPr><t>Bu</t></r><r><t xml:space="preserve"> di </t></r>)"
                     R"(<rPh sb="0" eb="1"><t>ph</t></rPh><phoneticPr fontId="1"/></is></c></row>)")
            << true << "3: 1=[Bu di ]";
        // A cell without a name comes after the one before it in the file: 1 goes to A, 3 to C, 2
        // to B, and 4 follows B into C, where it replaces the 3. Rows count on in the same way, so
        // the one after row 7 is row 8.
        QTest::newRow("no r, cells out of order") << sheet(
            R"(<row><c><v>1</v></c><c r="C1"><v>3</v></c><c r="B1"><v>2</v></c><c><v>4</v></c></row><row r="7"/><row><c t="str"><v>s</v></c></row>)")
                                                  << true << "1: 2=[1] 2=[2] 2=[4]\n8: 1=[s]";
        // No value element makes an empty cell, but an empty one keeps the cell's kind: a number
        // or a text with nothing in it. Row 3 has no cells and is left out; in row 4 the gap
        // before B4 is filled.
        QTest::newRow("empty cells and rows") << sheet(
            R"(<row r="1"><c r="A1"/><c r="B1" t="inlineStr"/><c r="C1" t="s"/><c r="D1"><v/></c><c r="E1" t="inlineStr"><is/></c></row>)"
            R"(<row r="3"></row><row r="4"><c r="B4"><v>5</v></c></row>)")
                                              << true << "1: 0=[] 0=[] 0=[] 2=[] 1=[]\n4: 0=[] 2=[5]";
        // 45306 under the date style is 2024-01-15, while 0.5 is a time without a day and keeps
        // its digits. A formula with no stored result counts as an error. The workbook has styles
        // 0 and 1, so s="7" names none and the number stays a number.
        QTest::newRow("dates, truth values, errors, formulas")
            << sheet(R"(<row r="1"><c s="1"><v>45306</v></c><c s="1"><v>0.5</v></c><c t="d"><v>2024-01-15</v></c><c t="b"><v>1</v></c>)"
                     R"(<c t="b"><v>0</v></c><c t="e"><v>#DIV/0!</v></c><c><f>1+1</f></c><c><f>2*3</f><v>6</v></c><c s="7"><v>1</v></c></row>)")
            << true
            << "1: 3=[2024-01-15] 3=[0.5] 3=[2024-01-15] 4=[TRUE] 4=[FALSE] 5=[#DIV/0!] 5=[a formula without a stored result] 2=[6] 2=[1]";
        // chopped(1) takes off the > of the root tag so that more attributes can follow. The row
        // inside extLst is given as well, since both readers take a row wherever it stands.
        QTest::newRow("as a spreadsheet program writes it")
            << QByteArray(decl + "\r\n" + root.chopped(1)
                          + R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac" )"
                            R"(xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" x14ac:foo='1'>)"
                            "<dimension ref=\"A1:B2\"/><sheetData>\r\n<row r=\"1\" spans=\"1:2\" x14ac:dyDescent=\"0.25\">"
                            "<c r = 'A1' t= \"inlineStr\" ><is><t xml:space=\"preserve\">line\r\none\rtwo\n</t></is></c></row></sheetData>"
                            "<extLst><ext><row r=\"9\"><c><v>9</v></c></row></ext></extLst></worksheet>\r\n")
            << true << "1: 1=[line\none\ntwo\n]\n9: 2=[9]";
        // Each raw CR LF or lone CR becomes one LF. After the d, &#xD; stays a CR, the LF stays,
        // and the last CR becomes another LF.
        QTest::newRow("line ends") << sheet(three + "<row r=\"3\"><c t=\"inlineStr\"><is><t>a\r\nb\rc\r\n\r\nd&#xD;\n\r</t></is></c></row>")
                                   << true << "3: 1=[a\nb\nc\n\nd\r\n\n]";
        QTest::newRow("UTF-8 beyond ASCII, no declaration") << QByteArray(
            root
            + "<sheetData><row><c t=\"inlineStr\"><is><t>Andr\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80</t></is></c></row></sheetData></worksheet>")
                                                            << true << QStringLiteral("1: 1=[Andr\u00E9 \u65E5 \U0001F600]");
        // Several values of one cell are joined, so 1 and 2 give 12, but of several inline strings
        // the last one counts.
        QTest::newRow("several values and inline strings")
            << sheet(R"(<row><c><v>1</v><v>2</v></c><c t="inlineStr"><is><t>a</t></is><is><t>b</t></is></c></row>)") << true
            << "1: 2=[12] 1=[b]";
        // Zeros before a row's number and small letters in a cell's name are accepted: b5 is
        // column B. The expected text stops before the empty cells that lead up to AA.
        QTest::newRow("row and cell names") << sheet(R"(<row r="0005"><c r="b5"><v>1</v></c><c r="AA5"><v>2</v></c></row>)") << true
                                            << "5: 0=[] 2=[1]";
        // XFD, column 16384, is the last one a sheet can have, and XFE is the next.
        QTest::newRow("a cell beyond XFD") << sheet(three + R"(<row r="3"><c r="XFE3"><v>1</v></c></row>)") << false << "ERROR";
        QTest::newRow("four letters") << sheet(three + R"(<row r="3"><c r="ABCD3"><v>1</v></c></row>)") << false << "'ABCD3'";
        QTest::newRow("a row numbered 0") << sheet(three + R"(<row r="0"><c><v>1</v></c></row>)") << false << "a row numbered '0'";
        QTest::newRow("a row numbered x") << sheet(R"(<row r="x"/>)") << false << "a row numbered 'x'";
        // The workbook has texts 0 and 1, so 2 is the first number that is not there.
        QTest::newRow("shared text not there") << sheet(three + R"(<row r="3"><c t="s"><v>2</v></c></row>)") << false << "shared text 2";
        QTest::newRow("shared text not a number") << sheet(R"(<row r="3"><c t="s"><v>a</v></c></row>)") << false << "shared text a";
        const QByteArray longText(70000, 'x');
        // The long cells come as empty, the ones beside them are still read, and the problem names
        // B3, the first of the two.
        QTest::newRow("a cell too long") << sheet(three + "<row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"B3\" t=\"inlineStr\"><is><t>"
                                                  + longText + "</t></is></c><c r=\"C3\" t=\"str\"><v>" + longText
                                                  + "</v></c><c r=\"D3\"><v>4</v></c></row>")
                                         << true << "3: 2=[1] 0=[] 0=[] 2=[4] problem: cell B3 holds more than 65536 characters";
        // The comment before the first row sends the whole sheet to the general reader, which must
        // hold to the same limit.
        QTest::newRow("a cell too long, by the general reader")
            << sheet("<!-- -->" + three + "<row r=\"3\"><c r=\"C3\" t=\"str\"><v>" + longText + "&amp;" + longText + "</v></c></row>")
            << false << "problem: cell C3 holds more than 65536 characters";
        // 17 << 20 is 17825792 bytes, above the 16777216 in the message. Here the sheet stops with
        // an error; a text that is merely too long for a cell gives a problem in its row.
        QTest::newRow("a text longer than the general reader reads")
            << sheet(three + "<row r=\"3\"><c r=\"C3\" t=\"str\"><v>" + QByteArray(17 << 20, 'z') + "</v></c></row>") << false
            << "is damaged: a text or a tag longer than 16777216 bytes";
        // 65535 letters and one & make 65536 characters, exactly the limit: the reference counts
        // as the one character it stands for, not as its five bytes.
        QTest::newRow("a cell just not too long")
            << sheet("<row r=\"3\"><c r=\"C3\" t=\"str\"><v>" + QByteArray(65535, 'y') + "&amp;</v></c></row>") << true << "y&]";
        // An empty `shows` is found in any text, so for such a case the comparison of the readers
        // is the whole check.
        QTest::newRow("no rows at all") << QByteArray(decl + root + "</worksheet>") << true << "";

        // Left to the general reader, all or from where the scanner stops.
        QTest::newRow("CDATA") << sheet(three + R"(<row r="3"><c t="str"><v><![CDATA[<1>]]></v></c></row>)") << false << "3: 1=[<1>]";
        // Lists all four rows to show the seam: the two scanned ones come once, and the row with
        // the comment comes whole.
        QTest::newRow("comment") << sheet(three + R"(<row r="3"><!-- x --><c><v>3</v></c></row><row r="4"><c><v>4</v></c></row>)") << false
                                 << "1: 1=[a]\n2: 2=[2]\n3: 2=[3]\n4: 2=[4]";
        QTest::newRow("processing instruction") << sheet(three + R"(<?x y?><row r="3"><c><v>3</v></c></row>)") << false << "3: 2=[3]";
        // The entity is declared by the document itself, so its text can be known only by reading
        // the document type.
        QTest::newRow("document type, an entity of its own")
            << QByteArray(decl + R"(<!DOCTYPE worksheet [<!ENTITY nm "Budi">]>)" + root
                          + R"(<sheetData><row><c t="inlineStr"><is><t>&nm;</t></is></c></row></sheetData></worksheet>)")
            << false << "1: 1=[Budi]";
        // The prefix is bound to the same namespace, so these are the same elements as without it.
        QTest::newRow("prefixed elements") << QByteArray(
            decl + R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
            + R"(<x:row><x:c t="inlineStr"><x:is><x:t>p</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>)")
                                           << false << "1: 1=[p]";
        // &#51; is the digit 3, so this is row 3 and cell B3.
        QTest::newRow("reference in an attribute")
            << sheet(three + "<row r=\"&#51;\"><c r=\"B&#51;\"><v>1</v></c></row>") << false << "3: 0=[] 2=[1]";
        // XML turns a tab in an attribute's value into a blank, so the value that counts is not
        // the bytes in the file.
        QTest::newRow("tab in an attribute") << sheet(three + "<row r=\"3\"><c r=\"B3\" t=\"inlineStr\tx\"><is><t>t</t></is></c></row>")
                                             << false << "2: 2=[2]";
        QTest::newRow("another encoding") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + root
            + "<sheetData><row><c t=\"inlineStr\"><is><t>Andr\xe9</t></is></c></row></sheetData></worksheet>")
                                          << false << QStringLiteral("1: 1=[Andr\u00E9]");
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf" + sheet(three)) << false << "2: 2=[2]";
        // q:r is another attribute than r, and must not make this row 4.
        QTest::newRow("namespace declared on a row")
            << sheet(three + R"(<row r="3" xmlns:q="urn:q" q:r="4"><c><v>3</v></c></row>)") << false << "";
        QTest::newRow("other element in a cell") << sheet(three + R"(<row r="3"><c><extLst/><v>3</v></c></row>)") << false << "3: 2=[3]";
        QTest::newRow("other element in a row") << sheet(three + R"(<row r="3"><x/><c><v>3</v></c></row>)") << false << "3: 2=[3]";
        // An attribute of 3145728 bytes. The tag cannot be held whole by the scanner, but the row
        // is good and must still be read.
        QTest::newRow("a tag longer than the buffer")
            << sheet(three + "<row r=\"3\" x=\"" + QByteArray(3 << 20, 'x') + "\"><c><v>3</v></c></row>") << false << "3: 2=[3]";

        // Not well formed: the general reader's words.
        QTest::newRow("cut off") << sheet(three).chopped(20) << false << "is damaged: Premature end of document";
        QTest::newRow("cut off in a tag") << QByteArray(decl + root + "<sheetData>" + three + "<row r=\"3\"><c r=\"A") << false
                                          << "is damaged";
        QTest::newRow("tags crossed") << sheet(three + R"(<row r="3"><c><v>3</c></v></row>)") << false << "is damaged";
        // The same reference as in the case with a document type, but here nothing declares it.
        QTest::newRow("entity not declared") << sheet(three + R"(<row r="3"><c t="str"><v>&nm;</v></c></row>)") << false << "is damaged";
        QTest::newRow("reference to no character")
            << sheet(three + R"(<row r="3"><c t="str"><v>&#0;</v></c></row>)") << false << "is damaged";
        QTest::newRow("reference cut off") << sheet(three + R"(<row r="3"><c t="str"><v>&amp</v></c></row>)") << false << "is damaged";
        // XML knows hexadecimal references with a small x alone, so &#X41; is an error and not an
        // A.
        QTest::newRow("reference with X") << sheet(three + R"(<row r="3"><c t="str"><v>&#X41;</v></c></row>)") << false << "is damaged";
        QTest::newRow("byte not UTF-8") << sheet(three + "<row r=\"3\"><c t=\"str\"><v>a\xff</v></c></row>") << false << "is damaged";
        // C0 AF would be a slash written in two bytes; UTF-8 allows the shortest form alone, here
        // and in the case of three bytes.
        QTest::newRow("overlong UTF-8") << sheet(three + "<row r=\"3\"><c t=\"str\"><v>a\xc0\xaf</v></c></row>") << false << "is damaged";
        QTest::newRow("overlong UTF-8 of three")
            << sheet(three + "<row r=\"3\"><c t=\"str\"><v>a\xe0\x80\xaf</v></c></row>") << false << "is damaged";
        // The bytes ED A0 80 would be U+D800, half of a surrogate pair, which is no character in
        // UTF-8.
        QTest::newRow("surrogate in UTF-8") << sheet(three + "<row r=\"3\"><c t=\"str\"><v>a\xed\xa0\x80</v></c></row>") << false
                                            << "is damaged";
        QTest::newRow("U+FFFE") << sheet(three + "<row r=\"3\"><c t=\"str\"><v>a\xef\xbf\xbe</v></c></row>") << false << "is damaged";
        // The stray byte comes after the document's end, so the rows are expected, but the scanner
        // may not claim to have read the sheet to its end.
        QTest::newRow("UTF-8 cut off at the end") << QByteArray(sheet(three) + "\xc3") << false << "2: 2=[2]";
        QTest::newRow("control character") << sheet(three + "<row r=\"3\"><c t=\"str\"><v>a\x01</v></c></row>") << false << "is damaged";
        QTest::newRow("attribute twice") << sheet(three + R"(<row r="3" r="4"><c><v>3</v></c></row>)") << false << "is damaged";
        // No blank stands between the two attributes, which XML requires.
        QTest::newRow("attributes not apart") << sheet(three + R"(<row r="3"><c r="A3"t="s"><v>0</v></c></row>)") << false << "is damaged";
        QTest::newRow("]]> in text") << sheet(three + R"(<row r="3"><c t="str"><v>a]]>b</v></c></row>)") << false << "";
        QTest::newRow("text after the end") << QByteArray(sheet(three) + "x") << false << "is damaged";
        QTest::newRow("a second document element") << QByteArray(sheet(three) + "<worksheet/>") << false << "is damaged";
        QTest::newRow("prefix not declared") << sheet(three + R"(<row r="3" foo:bar="1"><c><v>3</v></c></row>)") << false << "is damaged";
        QTest::newRow("< in an attribute") << sheet(three + R"(<row r="3"><c r="<"><v>3</v></c></row>)") << false << "is damaged";
        QTest::newRow("end tag of no element") << QByteArray(decl + root + "</sheetData></worksheet>") << false << "is damaged";
        QTest::newRow("empty") << QByteArray() << false << "is damaged";
    }
    void sheetXml()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, scanned);
        QFETCH(QString, shows);
        QTemporaryDir dir;
        const QString path = writeWorkbook(dir.filePath(QStringLiteral("w.xlsx")), xml);
        // The measure for everything below: a buffer of 0 gives the general reader alone.
        const QStringList expected = rowsOf(*sheets::detail::openXlsx(path, {}, 0));
        const auto quick = sheets::open(path);
        const QStringList got = rowsOf(*quick);
        // Asked after rowsOf(), as a handover happens during the reading.
        QCOMPARE(!sheets::detail::handedOver(*quick), scanned);
        // Through small buffers too, which end inside every kind of token: each size moves
        // where the first one ends (the document element's tag fits from about 200 bytes).
        std::vector<std::size_t> buffers{0, 7, 61};
        for (std::size_t size = 200; size <= 420; ++size)
            if (xml.size() < (1 << 20) || size % 64 == 0) buffers.push_back(size);
        for (const std::size_t buffer : buffers) {
            const QStringList small = buffer == 0 ? got : rowsOf(*sheets::detail::openXlsx(path, {}, buffer));
            // A damaged sheet: the same message; the rows before it, which the import never
            // stores, may be fewer with the general reader, which decodes ahead.
            if (!expected.isEmpty() && expected.last().startsWith(QLatin1String("ERROR")) && small.size() > expected.size())
                QCOMPARE(small.last(), expected.last());
            else
                QCOMPARE(small, expected);
        }
        // Matching the general reader is not enough, as both could be wrong in the same way; this
        // ties the result to a text written by hand.
        QVERIFY2(got.join(QLatin1Char('\n')).contains(shows), qPrintable(got.join(QLatin1Char('\n'))));
    }

    // A sheet's XML cut off in the middle is damage, not the end of the rows.
    void truncatedSheetXml()
    {
        QTemporaryDir dir;
        // Stops after the first cell's end tag, with its row, the table and the document still
        // open.
        const QByteArray content
            = R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet><table:table table:name="S"><table:table-row><table:table-cell office:value-type="string"><text:p>NPWP</text:p></table:table-cell>)";
        const QString path = writeZip(dir.filePath(QStringLiteral("t.ods")), {{QStringLiteral("content.xml"), content}});
        try {
            // A reader that took the end of the data for the end of the table would return a
            // header here and no error.
            readAll(path);
            QFAIL("a cut-off sheet was read to its end");
        } catch (const Exception& e) {
            QVERIFY2(e.message().contains(QStringLiteral("is damaged")), qPrintable(e.message()));
        }
    }
};

// Runs without a GUI application, so no display is needed. The class has Q_OBJECT and is defined
// in this source file, so the moc file has to be included after it.
QTEST_GUILESS_MAIN(TestSheets)
#include "tst_sheets.moc"
