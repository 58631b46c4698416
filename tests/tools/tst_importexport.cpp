// pajak-data import and export, run as a program: the office's old table files (written here
// with pxlib's own writer) brought into a data location, and tables written out as CSV and
// XLSX.

#include "Fixture.h"
#include "Inputs.h"
#include "PgCluster.h"
#include "RunTool.h"

#include "data/Field.h"
#include "data/OldTableHeader.h"
#include "data/Schema.h"
#include "data/Table.h"
#include "data/sqlite/SqliteStore.h"
#include "exchange/OldFormat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QUtf8StringView>
#include <QXmlStreamReader>

extern "C" {
#include <paradox.h>
}

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace pajak;

namespace {

using runtool::Run;
using runtool::tool;

// --- old-format fixtures, through pxlib's writer ---------------------------------------------

struct OldField {
    QByteArray name;
    int width;
};

const QList<OldField> kOldUsers{{"Nama", 15}, {"Username", 10}, {"Password", 10}};
const QList<OldField> kOldTaxpayers{{"NPWP", 15}, {"Nama Wajib Pajak", 15}, {"Jumlah Pajak", 7}};

void quietErrors(pxdoc_t*, int, const char* msg, void*) { qWarning("pxlib: %s", msg); }

// Writes an old-format table: every field Alpha, each record's texts given as the bytes of
// `codePage`. `password` non-empty writes an encrypted table; `keyed` one whose first field is
// its key, as the old program's tables were.
void writeOld(const QString& path, const QList<OldField>& fields, const QList<QList<QByteArray>>& records, int codePage = 1252,
              const char* password = nullptr, bool keyed = false)
{
    pxdoc_t* px = PX_new3(quietErrors, nullptr, nullptr, nullptr, nullptr);
    QVERIFY(px);
    // pxlib takes the field list and frees it with its own allocator when the file closes.
    auto* list = static_cast<pxfield_t*>(px->malloc(px, sizeof(pxfield_t) * size_t(fields.size()), "fixture"));
    int recordSize = 0;
    for (int i = 0; i < fields.size(); ++i) {
        list[i].px_fname = static_cast<char*>(px->malloc(px, size_t(fields[i].name.size()) + 1, "fixture"));
        std::memcpy(list[i].px_fname, fields[i].name.constData(), size_t(fields[i].name.size()) + 1);
        list[i].px_ftype = pxfAlpha;
        list[i].px_flen = fields[i].width;
        list[i].px_fdc = 0;
        recordSize += fields[i].width;
    }
    QVERIFY(PX_create_file(px, list, int(fields.size()), QFile::encodeName(path).constData(), keyed ? pxfFileTypIndexDB : pxfFileTypNonIndexDB)
            == 0);
    if (keyed) PX_set_value(px, "numprimkeys", 1);
    PX_set_value(px, "codepage", float(codePage));
    if (password) PX_set_parameter(px, "password", password);
    QByteArray rec(recordSize, '\0');
    for (const QList<QByteArray>& r : records) {
        rec.fill('\0');
        int at = 0;
        for (int i = 0; i < fields.size(); ++i) {
            QByteArray value = r.value(i);
            QVERIFY2(value.size() <= fields[i].width, value.constData());
            value.append('\0');
            PX_put_data_alpha(px, rec.data() + at, fields[i].width, value.data());
            at += fields[i].width;
        }
        QVERIFY(PX_put_record(px, rec.data()) >= 0);
    }
    PX_close(px);
    PX_delete(px);
}

// The users every import test brings along: a name with a cp1252 letter, an empty password.
QList<QList<QByteArray>> oldUsers()
{
    return {{"Jos\xe9 Ram\xedrez", "jose", "rahasia"}, {"Ana", "ana", ""}, {"Budi Santoso", "budi", "b1"}};
}

QList<QList<QByteArray>> oldTaxpayers()
{
    return {{"012345678901234", "Toko Sejahtera", "150000"},
            {"000000000000001", "Caf\xe9 Mawar", "7"},
            {"998877665544332", "PT Maju, Tbk", "0"}};
}

struct OldDir {
    QTemporaryDir tmp;
    QString path(const QString& file) const { return tmp.filePath(file); }
    QString dir() const { return tmp.path(); }
};

QByteArray sha1(const QString& path) { return QCryptographicHash::hash(fixture::fileBytes(path), QCryptographicHash::Sha1); }

QStringList users(const fixture::Location& loc)
{
    return fixture::query(loc.path(QStringLiteral("tUser.db")), QStringLiteral("SELECT * FROM \"tUser\" ORDER BY \"Username\""));
}

// --- reading what export wrote ----------------------------------------------------------------

// RFC 4180 records of `bytes` (UTF-8), each a list of fields; `crlf` false when a record
// ends other than in CRLF.
QList<QStringList> parseCsv(const QByteArray& bytes, bool* crlf)
{
    QList<QStringList> rows;
    QStringList row;
    QByteArray field;
    bool quoted = false, inQuotes = false;
    *crlf = true;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"' && field.isEmpty() && !quoted) {
            inQuotes = quoted = true;
        } else if (c == ',') {
            row << QString::fromUtf8(field);
            field.clear();
            quoted = false;
        } else if (c == '\r' || c == '\n') {
            if (c == '\n' || i + 1 >= bytes.size() || bytes[i + 1] != '\n') *crlf = false;
            if (c == '\r') ++i;
            row << QString::fromUtf8(field);
            rows << row;
            row.clear();
            field.clear();
            quoted = false;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        *crlf = false;
        row << QString::fromUtf8(field);
        rows << row;
    }
    return rows;
}

// One member of a zip file, through unzip.
QByteArray unzipMember(const QString& zip, const QString& member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, member});
    if (!p.waitForFinished(30000)) return {};
    return p.readAllStandardOutput();
}

QStringList zipMembers(const QString& zip)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The inline-string texts of a sheet, row by row; a number cell as "#" and its value.
QList<QStringList> sheetTexts(const QByteArray& xml)
{
    QList<QStringList> rows;
    constexpr auto dotAll = QRegularExpression::DotMatchesEverythingOption;
    static const QRegularExpression rowRe(QStringLiteral("<row [^>]*>(.*?)</row>"), dotAll);
    static const QRegularExpression cellRe(QStringLiteral("<c ([^>]*)>(.*?)</c>|<c ([^>]*)/>"), dotAll);
    static const QRegularExpression textRe(QStringLiteral("<t[^>]*>(.*?)</t>"), dotAll);
    const QString s = QString::fromUtf8(xml);
    for (auto r = rowRe.globalMatch(s); r.hasNext();) {
        QStringList cells;
        const QString body = r.next().captured(1);
        for (auto c = cellRe.globalMatch(body); c.hasNext();) {
            const auto m = c.next();
            const QString attrs = m.captured(1);
            static const QRegularExpression valueRe(QStringLiteral("^<v>([^<]*)</v>$"));
            if (!attrs.isEmpty() && !attrs.contains(QLatin1String("t=")) && valueRe.match(m.captured(2)).hasMatch())
                cells << QLatin1Char('#') + valueRe.match(m.captured(2)).captured(1);
            else if (!attrs.isEmpty() && !attrs.contains(QLatin1String("t=\"inlineStr\"")) && !attrs.contains(QLatin1String("t=\"s\"")))
                cells << QStringLiteral("<not text: %1>").arg(attrs);
            else
                cells << textRe.match(m.captured(2))
                             .captured(1)
                             .replace(QLatin1String("&quot;"), QLatin1String("\""))
                             .replace(QLatin1String("&lt;"), QLatin1String("<"))
                             .replace(QLatin1String("&gt;"), QLatin1String(">"))
                             .replace(QLatin1String("_x000D_"), QLatin1String("\r")) // the format's escape for CR
                             .replace(QLatin1String("&amp;"), QLatin1String("&"));
        }
        rows << cells;
    }
    return rows;
}

QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name); }

// The taxpayers export tests use: awkward texts, put in with raw SQL as an older program
// (or another tool) may have stored them.
void addAwkwardTaxpayers(const fixture::Location& loc)
{
    QCOMPARE(fixture::exec(loc.path(),
                           QStringLiteral(
                               "INSERT INTO \"tWajibPajak\" VALUES ('0012345678901234', 'Toko \"Baru\"', '007'),"
                               " ('0100000000000000', 'Maju, Tbk', '1,5'), ('0200000000000000', 'José Müller', ''),"
                               " ('0300000000000000', 'dua' || char(13) || char(10) || 'baris', '12'), ('0400000000000000', '=1+2', '3')")),
             QString());
}

// --- a server location ---------------------------------------------------------------------------

PgCluster& cluster()
{
    static PgCluster c;
    return c;
}

// A home whose ZR is a database of its own on the test's server, made by `pajak-data init`.
struct ServerLocation {
    QTemporaryDir tmp;
    QString db;
    ServerLocation()
    {
        static int n = 0;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath("share")));
        db = QStringLiteral("io%1").arg(++n);
        QVERIFY(cluster().psql("postgres", "CREATE DATABASE " + db));
        const Run r = tool({"init", cluster().uri("pajak", db)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    QStringList sql(const QString& text) const
    {
        QString out;
        cluster().psql(db, text, &out);
        return out.isEmpty() ? QStringList() : out.split('\n');
    }
    QStringList taxpayersInOrder() const { return sql("SELECT * FROM \"tWajibPajak\" ORDER BY \"NPWP\""); }
    QStringList users() const { return sql("SELECT * FROM \"tUser\" ORDER BY \"Username\""); }
};

} // namespace

class TstImportExport : public QObject {
    Q_OBJECT
private slots:
    void importBothTables();
    void importOneTableOnly();
    void importEncryptedOldFile();
    void importCodePages_data();
    void importCodePages();
    void importRefusedWhole_data();
    void importRefusedWhole();
    void importInputTable_data();
    void importInputTable();
    void importRefusesDataLocationItself();
    void importKilledLeavesNoProcess();
    void damagedEncryptedFileGivenUp();
    void importKilledAtEachFlush();
    void importOntoFullDisk();
    void backupLeavesOldFilesAlone();
    void importLargeFileInBlocks();
    void importKeepsChangeLogShort();
    void importIndexesAsTheTriggers_data();
    void importIndexesAsTheTriggers();
    void importLargeKilledAtEachFlush();
    void importLargeInterrupted();
    void progressOnTerminalOnly();
    void oldFileInDataLocation();
    void exportCsv();
    void exportXlsx();
    void exportTextsNotUtf8_data();
    void exportTextsNotUtf8();
    void exportUsersCarriesNoPassword_data();
    void exportUsersCarriesNoPassword();
    void exportHistoryInTheLocalesLanguage_data();
    void exportHistoryInTheLocalesLanguage();
    void exportFailureLeavesNoFile_data();
    void exportFailureLeavesNoFile();
    void exportOntoFullDisk_data();
    void exportOntoFullDisk();
    void exportUsageErrors_data();
    void exportUsageErrors();
    void interruptedExportLeavesNoFile_data();
    void interruptedExportLeavesNoFile();
    void importIntoServer();
    void importIntoServerRefusedWhole_data();
    void importIntoServerRefusedWhole();
    void exportFromServer();
};

void TstImportExport::importBothTables()
{
    fixture::Location loc;
    OldDir old;
    writeOld(old.path("tUser.db"), kOldUsers, oldUsers());
    writeOld(old.path("tWajibPajak.db"), kOldTaxpayers, oldTaxpayers(), 1252, nullptr, true);
    QCOMPARE(int(fixture::fileBytes(old.path("tWajibPajak.db")).at(4)), 0); // the header's "keyed table"
    const QByteArray before[] = {sha1(old.path("tUser.db")), sha1(old.path("tWajibPajak.db"))};
    const QFileInfo infoBefore(old.path("tUser.db"));

    const Run r = tool({"import", old.dir()});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err)); // no progress lines when not on a terminal
    QVERIFY2(r.out.contains("tUser.db: imported 3 records"), qPrintable(r.out));
    QVERIFY2(r.out.contains("tWajibPajak.db: imported 3 records"), qPrintable(r.out));

    // The old files are only read.
    QCOMPARE(sha1(old.path("tUser.db")), before[0]);
    QCOMPARE(sha1(old.path("tWajibPajak.db")), before[1]);
    QCOMPARE(QFileInfo(old.path("tUser.db")).lastModified(), infoBefore.lastModified());
    QCOMPARE(filesIn(old.dir()), QStringList({"tUser.db", "tWajibPajak.db"}));

    QCOMPARE(loc.taxpayersInOrder(),
             QStringList({"000000000000001|Café Mawar|7", "012345678901234|Toko Sejahtera|150000", "998877665544332|PT Maju, Tbk|0"}));
    const QStringList u
        = fixture::query(loc.path("tUser.db"), "SELECT \"Nama\", \"Username\", \"Password\" FROM \"tUser\" ORDER BY \"Username\"");
    QCOMPARE(u.size(), 3);
    QCOMPARE(u[0], QStringLiteral("Ana|ana|")); // an empty password stays empty
    QVERIFY2(u[1].startsWith("Budi Santoso|budi|$argon2id$"), qPrintable(u[1]));
    QVERIFY2(u[2].startsWith(QStringLiteral("José Ramírez|jose|$argon2id$")), qPrintable(u[2]));
    // Hashed as the program hashes: the old passwords match, others do not.
    QVERIFY(TPasswordField::matches(u[2].section('|', 2), "rahasia", 10));
    QVERIFY(!TPasswordField::matches(u[2].section('|', 2), "rahasia2", 10));
    QVERIFY(TPasswordField::matches(u[1].section('|', 2), "b1", 10));
    QVERIFY(TPasswordField::matches(u[0].section('|', 2), "", 10));

    // The location is sound afterwards, and the views see the records.
    const Run check = tool({"check"});
    QVERIFY2(check.code == 0, qPrintable(check.err));
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), 3);
}

void TstImportExport::importOneTableOnly()
{
    fixture::Location loc;
    OldDir old;
    // Named as the old program's platform had it: case does not matter there.
    writeOld(old.path("TWAJIBPAJAK.DB"), kOldTaxpayers, oldTaxpayers());
    const Run r = tool({"import", old.dir()});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("tWajibPajak.db: imported 3 records"), qPrintable(r.out));
    QVERIFY2(r.out.contains("tUser.db: no old table file"), qPrintable(r.out));
    QCOMPARE(loc.taxpayersInOrder().size(), 3);
    QCOMPARE(users(loc), QStringList());

    // A directory without either file is refused.
    OldDir empty;
    const Run none = tool({"import", empty.dir()});
    QCOMPARE(none.code, 1);
    QVERIFY2(none.err.contains("no old table file"), qPrintable(none.err));
    QCOMPARE(tool({"import"}).code, 2);
    QCOMPARE(tool({"import", old.dir(), "more"}).code, 2);
}

void TstImportExport::importEncryptedOldFile()
{
    // A password-protected old table: its blocks are read through pxlib, which decrypts them.
    fixture::Location loc;
    OldDir old;
    writeOld(old.path("tWajibPajak.db"), kOldTaxpayers, oldTaxpayers(), 1252, "kunci");
    const Run r = tool({"import", old.dir()});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(loc.taxpayersInOrder(),
             QStringList({"000000000000001|Café Mawar|7", "012345678901234|Toko Sejahtera|150000", "998877665544332|PT Maju, Tbk|0"}));
}

void TstImportExport::importCodePages_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("name"); // in the code page's bytes
    QTest::addColumn<QString>("expected");
    QTest::newRow("cp1252 e-acute") << 1252 << QByteArray("Caf\xe9") << QStringLiteral("Café");
    QTest::newRow("cp1252 euro, u-umlaut") << 1252 << QByteArray("\x80 M\xfcller") << QStringLiteral("€ Müller");
    QTest::newRow("cp437 e-acute") << 437 << QByteArray("Caf\x82") << QStringLiteral("Café");
    QTest::newRow("cp437 U-umlaut, box") << 437 << QByteArray("\x9a\xc4") << QStringLiteral("Ü─");
    QTest::newRow("cp850 n-tilde") << 850
                                   << QByteArray("Pe\xa4"
                                                 "a")
                                   << QStringLiteral("Peña");
}

void TstImportExport::importCodePages()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, name);
    QFETCH(QString, expected);
    fixture::Location loc;
    OldDir old;
    writeOld(old.path("tWajibPajak.db"), kOldTaxpayers, {{"000000000000001", name, "5"}}, codePage);
    const Run r = tool({"import", old.dir()});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(loc.taxpayersInOrder(), QStringList(QStringLiteral("000000000000001|%1|5").arg(expected)));
}

void TstImportExport::importRefusedWhole_data()
{
    // Each case: the users import well, the taxpayers do not; nothing of either may remain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // part of the one error line
    QTest::newRow("key already in the location") << "existing"
                                                 << "NPWP '012345678901234' (";
    QTest::newRow("key twice in the file") << "twice"
                                           << "NPWP '000000000000001' is in ";
    QTest::newRow("a newline and an escape in the key")
        << "controlkey"
        << "record 2 (NPWP '12<U+000A>34<U+001B>[2J'): Field 'NPWP' contains a control character";
    QTest::newRow("file cut short") << "truncated"
                                    << "was cut short";
    QTest::newRow("not an old table at all") << "garbage"
                                             << "is not a table file of the old format";
    QTest::newRow("blocks chained in a circle") << "circle"
                                                << "its chain of blocks runs in a circle";
    QTest::newRow("plain blocks, header says encrypted") << "notencrypted"
                                                         << "says it is encrypted, but its blocks are not";
    QTest::newRow("encrypted, header counts more records") << "encryptedcount"
                                                           << "is damaged";
    QTest::newRow("name wider than ours") << "wide"
                                          << "Field 'Nama Wajib Pajak' is 20 characters long; in table tWajibPajak.db it holds 15";
    QTest::newRow("control character") << "control"
                                       << "Field 'Nama Wajib Pajak' contains a control character";
    QTest::newRow("byte the code page leaves undefined") << "undefined"
                                                         << "holds byte 0x81, which code page 1252 does not define";
    QTest::newRow("field missing") << "missing"
                                   << "has no field 'Jumlah Pajak'";
    QTest::newRow("field we have no place for") << "extra"
                                                << "has a field 'Alamat' that table tWajibPajak.db has not";
}

void TstImportExport::importRefusedWhole()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    fixture::Location loc;
    loc.addTaxpayers({"012345678901234|Sudah Ada|1"});
    const QByteArray locationBefore[] = {fixture::fileBytes(loc.path("tUser.db")), fixture::fileBytes(loc.path())};
    const QStringList taxpayersBefore = loc.taxpayersInOrder();

    OldDir old;
    writeOld(old.path("tUser.db"), kOldUsers, oldUsers());
    const QString file = old.path("tWajibPajak.db");
    QList<QList<QByteArray>> records = oldTaxpayers();
    QList<OldField> fields = kOldTaxpayers;
    if (kind == "existing") {
        records = {{"000000000000111", "Baru", "1"}, {"012345678901234", "Lagi", "2"}};
    } else if (kind == "twice") {
        records = {{"000000000000001", "Satu", "1"}, {"000000000000002", "Dua", "2"}, {"000000000000001", "Satu lagi", "3"}};
    } else if (kind == "wide") {
        fields[1].width = 25;
        records = {{"000000000000001", "Nama Yang Sangat Pan", "1"}};
    } else if (kind == "encryptedcount") {
        records = {{"000000000000111", "Satu", "1"}, {"000000000000222", "Dua", "2"}, {"000000000000333", "Tiga", "3"}};
    } else if (kind == "controlkey") {
        records = {{"000000000000001", "Satu", "1"}, {"12\n34\x1b[2J", "Dua", "2"}};
    } else if (kind == "control") {
        records = {{"000000000000001", "Tab\tdi tengah", "1"}};
    } else if (kind == "undefined") {
        records = {{"000000000000001", "Bad\x81", "1"}};
    } else if (kind == "missing") {
        fields.removeLast();
        for (auto& r : records) r.removeLast();
    } else if (kind == "extra") {
        fields << OldField{"Alamat", 20};
        for (auto& r : records) r << "Jl. Merdeka 1";
    }
    if (kind == "truncated" || kind == "circle" || kind == "notencrypted") {
        // Enough records for several blocks of 2 KiB after a 2 KiB header.
        records.clear();
        for (int i = 0; i < 500; ++i) records << QList<QByteArray>{QByteArray::number(1000 + i).rightJustified(15, '0'), "Nama", "1"};
    }
    writeOld(file, fields, records, 1252, kind == "encryptedcount" ? "kunci" : nullptr);
    if (kind == "encryptedcount") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(0x06)); // the header's record count
        f.write(QByteArray("\x05\x00\x00\x00", 4));
    }
    if (kind == "truncated") {
        const qint64 size = QFileInfo(file).size();
        QVERIFY(size > 3 * 2048);
        QVERIFY(::truncate(QFile::encodeName(file).constData(), off_t(size - 2048)) == 0);
    } else if (kind == "circle" || kind == "notencrypted") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(kind == "circle" ? 2 * 2048 : 0x5e)); // block 2's next block; the key's third byte
        f.write(kind == "circle" ? QByteArray("\x01\x00", 2) : QByteArray("\xbe"));
    } else if (kind == "garbage") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(4096, 'x'));
    }
    const QByteArray oldBefore = sha1(file);

    const Run r = tool({"import", old.dir()});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith("pajak-data: import refused, nothing was changed: "), qPrintable(r.err));
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    QVERIFY2(r.err.count('\n') == 1, qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // Nothing changed: not the users that came first, not the taxpayers.
    QCOMPARE(users(loc), QStringList());
    QCOMPARE(loc.taxpayersInOrder(), taxpayersBefore);
    QCOMPARE(fixture::fileBytes(loc.path("tUser.db")), locationBefore[0]);
    QCOMPARE(sha1(file), oldBefore);
}

void TstImportExport::importRefusesDataLocationItself()
{
    fixture::Location loc;
    const Run r = tool({"import", loc.dir});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("is the data location of alias 'ZR' itself"), qPrintable(r.err));
}

// The processes whose parent is `parent`.
QList<pid_t> childrenOf(pid_t parent)
{
    QList<pid_t> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number) continue;
        const QByteArray stat = fixture::fileBytes("/proc/" + entry + "/stat");
        // pid (name) state ppid ...: the name may hold spaces, the last ')' ends it.
        const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1].toInt() == parent) found << pid;
    }
    return found;
}

// A damaged encrypted old file is first opened in a child process with a time limit, since
// pxlib's walk of its blocks may not end. When the command is killed meanwhile (a script's
// time limit), that child ends with it instead of spinning on.
void TstImportExport::importKilledLeavesNoProcess()
{
    fixture::Location loc;
    OldDir old;
    const QString file = old.path("tUser.db");
    writeOld(file, kOldUsers, oldUsers());
    QByteArray bytes = fixture::fileBytes(file);
    bytes[0x5e] = char(0xc1);               // the header says "encrypted"
    bytes.insert(604, QByteArray(35, 'A')); // and the blocks are shifted out of place
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();

    QProcess p;
    p.start(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), {"import", old.dir()});
    QVERIFY(p.waitForStarted());
    const pid_t tool = pid_t(p.processId());
    QList<pid_t> probe;
    for (int i = 0; i < 2000 && probe.isEmpty() && p.state() == QProcess::Running; ++i) {
        probe = childrenOf(tool);
        QThread::msleep(5);
    }
    QVERIFY2(!probe.isEmpty(), "the old file was opened without a child process");
    ::kill(tool, SIGKILL);
    QVERIFY(p.waitForFinished());
    bool gone = false;
    for (int i = 0; i < 400 && !gone; ++i) {
        gone = ::kill(probe[0], 0) != 0 || fixture::fileBytes(QStringLiteral("/proc/%1/stat").arg(probe[0])).contains(") Z ");
        if (!gone) QThread::msleep(5);
    }
    if (!gone) ::kill(probe[0], SIGKILL);
    QVERIFY2(gone, "the child process outlived the command");
    QCOMPARE(users(loc), QStringList());
}

// The old files are only read, by every command: a backup into their directory (a slip of
// the administrator's) refuses rather than putting table files in their place.
void TstImportExport::backupLeavesOldFilesAlone()
{
    fixture::Location loc;
    OldDir old;
    writeOld(old.path("tUser.db"), kOldUsers, oldUsers());
    writeOld(old.path("tWajibPajak.db"), kOldTaxpayers, oldTaxpayers());
    const QString before = runtool::state(old.dir());
    const Run r = tool({"backup", old.dir()});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("is a table file of the old format (Paradox), not a backup"), qPrintable(r.err));
    QCOMPARE(runtool::state(old.dir()), before);
    const Run imported = tool({"import", old.dir()});
    QVERIFY2(imported.code == 0, qPrintable(imported.err));
    QVERIFY2(imported.out.contains("tWajibPajak.db: imported 3 records"), qPrintable(imported.out));
}

void TstImportExport::importLargeFileInBlocks()
{
    // Many blocks, records in no key order: every one arrives, in the key order of the table.
    fixture::Location loc;
    OldDir old;
    QList<QList<QByteArray>> records;
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        records << QList<QByteArray>{QByteArray::number(qint64(i) * 7919 % n).rightJustified(15, '0'), "Wajib " + QByteArray::number(i), "9"};
    writeOld(old.path("tWajibPajak.db"), kOldTaxpayers, records);
    const Run r = tool({"import", old.dir()});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(fixture::query(loc.path(), "SELECT count(*), count(DISTINCT \"NPWP\"), min(\"NPWP\"), max(\"NPWP\") FROM \"tWajibPajak\""),
             QStringList("20000|20000|000000000000000|000000000019999"));
    QCOMPARE(fixture::query(loc.path(), "SELECT \"Nama Wajib Pajak\" FROM \"tWajibPajak\" WHERE \"NPWP\" = '000000000007919'"),
             QStringList("Wajib 1"));
}

// More records than the tables' change log keeps: the log holds the latest only (the views
// read the order again when they are further behind), and goes on from there.
void TstImportExport::importKeepsChangeLogShort()
{
    fixture::Location loc;
    OldDir old;
    QList<QList<QByteArray>> records;
    const int n = int(sqlite::kChangeLogKept) + 500;
    for (int i = 0; i < n; ++i) records << QList<QByteArray>{QByteArray::number(i).rightJustified(15, '0'), "W", "0"};
    writeOld(old.path("tWajibPajak.db"), kOldTaxpayers, records);
    const Run r = tool({"import", old.dir()});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(fixture::query(loc.path(), "SELECT count(*), min(seq), max(seq) FROM pajak_changes"),
             QStringList(QStringLiteral("%1|%2|%3").arg(sqlite::kChangeLogKept).arg(n - sqlite::kChangeLogKept + 1).arg(n)));
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), n);
    loc.addTaxpayers({"999999999999999|Z|"});
    t.Refresh();
    QCOMPARE(t.RecordCount(), n + 1);
}

void TstImportExport::importIndexesAsTheTriggers_data()
{
    QTest::addColumn<bool>("inOrder");
    QTest::addColumn<bool>("holding");   // the table holds a record already
    QTest::addColumn<bool>("tuned");     // the name index has a setting of its own
    QTest::addColumn<bool>("withUsers"); // the users come first, the taxpayers' file attached
    QTest::newRow("empty, keys in order") << true << false << false << false;
    QTest::newRow("empty, keys in no order") << false << false << false << false;
    QTest::newRow("empty, the index's own setting") << true << false << true << false;
    QTest::newRow("empty, with the users") << true << false << false << true;
    QTest::newRow("holding a record") << true << true << false << false;
}

// More records than the change log keeps, into a table that held none (they go in with the
// triggers off but for the last, the index filled once) or one that held some (through the
// triggers): either way the name index holds every record, the change log its newest
// entries in key order, and the triggers and the index's settings are as they were.
void TstImportExport::importIndexesAsTheTriggers()
{
    QFETCH(bool, inOrder);
    QFETCH(bool, holding);
    QFETCH(bool, tuned);
    QFETCH(bool, withUsers);
    fixture::Location loc;
    if (holding) loc.addTaxpayers({"999999999999999|Sudah Ada|1"});
    if (tuned) QCOMPARE(fixture::exec(loc.path(), "INSERT INTO pajak_find (pajak_find, rank) VALUES ('automerge', 8)"), QString());
    const int n = int(sqlite::kChangeLogKept) + 500;
    QList<QList<QByteArray>> records;
    QStringList keys;
    for (int i = 0; i < n; ++i) {
        const QByteArray key = QByteArray::number(inOrder ? i : qint64(i) * 7919 % n).rightJustified(15, '0');
        records << QList<QByteArray>{key, "Wajib " + key.right(6), "9"};
        keys << QString::fromLatin1(key);
    }
    keys.sort();
    OldDir old;
    writeOld(old.path("tWajibPajak.db"), kOldTaxpayers, records);
    if (withUsers) writeOld(old.path("tUser.db"), kOldUsers, oldUsers());
    const char* triggers = "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name";
    const char* settings = "SELECT k, v FROM pajak_find_config ORDER BY k";
    const QStringList triggersBefore = fixture::query(loc.path(), triggers), settingsBefore = fixture::query(loc.path(), settings);
    const qint64 logged = fixture::query(loc.path(), "SELECT ifnull(max(seq), 0) FROM pajak_changes").value(0).toLongLong();

    const Run r = tool({"import", old.dir()});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const int all = n + (holding ? 1 : 0);
    // check runs FTS5's own check of the index against the records, and counts its entries.
    const Run checked = tool({"check"});
    QVERIFY2(checked.code == 0, qPrintable(checked.out + checked.err));
    QVERIFY2(checked.out.contains(QStringLiteral("tWajibPajak.db: %1 records, ok").arg(all)), qPrintable(checked.out));
    QCOMPARE(users(loc).size(), withUsers ? 3 : 0);
    QCOMPARE(fixture::query(loc.path(), triggers), triggersBefore);
    QCOMPARE(fixture::query(loc.path(), settings), settingsBefore);
    // Records of the first and the last that went in are found, in key order of the table.
    for (const QString& key : {keys.first(), keys.value(n / 2), keys.last()}) {
        const QString name = QStringLiteral("Wajib ") + key.right(6);
        QCOMPARE(fixture::query(loc.path(), QStringLiteral("SELECT t.\"NPWP\" FROM pajak_find('\"%1\"') AS f JOIN \"tWajibPajak\" AS t "
                                                           "ON t.rowid = f.rowid")
                                                .arg(name)),
                 QStringList(key));
    }
    QCOMPARE(fixture::query(loc.path(), "SELECT count(*) FROM pajak_find_docsize"), QStringList(QString::number(all)));
    // The log as the triggers write it: the newest entries, numbered on from before.
    const qint64 kept = sqlite::kChangeLogKept;
    QCOMPARE(fixture::query(loc.path(), "SELECT count(*), min(seq), max(seq) FROM pajak_changes"),
             QStringList(QStringLiteral("%1|%2|%3").arg(kept).arg(logged + n - kept + 1).arg(logged + n)));
    QCOMPARE(fixture::query(loc.path(), "SELECT kind, k1 FROM pajak_changes WHERE seq IN ((SELECT min(seq) FROM pajak_changes), "
                                        "(SELECT max(seq) FROM pajak_changes)) ORDER BY seq"),
             QStringList({"0|" + keys.value(n - int(kept)), "0|" + keys.last()}));
    // A record stored after it is indexed by the triggers.
    loc.addTaxpayers({"888888888888888|Sesudah|1"});
    QCOMPARE(fixture::query(loc.path(),
                            "SELECT t.\"NPWP\" FROM pajak_find('\"Sesudah\"') AS f JOIN \"tWajibPajak\" AS t ON t.rowid = f.rowid"),
             QStringList("888888888888888"));
}

// Killed at each flush while a load goes into an empty table with its triggers off: the next
// command finds the location as it was or with every record, its index in step either way.
void TstImportExport::importLargeKilledAtEachFlush()
{
    OldDir old;
    const int n = int(sqlite::kChangeLogKept) + 100;
    QList<QList<QByteArray>> records;
    for (int i = 0; i < n; ++i)
        records << QList<QByteArray>{QByteArray::number(i).rightJustified(15, '0'), "Wajib " + QByteArray::number(i), "9"};
    writeOld(old.path("tWajibPajak.db"), kOldTaxpayers, records);
    bool finished = false;
    int k = 1;
    for (; !finished && k <= 80; ++k) {
        fixture::Location loc;
        QTemporaryDir tmp;
        const Run r = runtool::killedAt({"import", old.dir()}, tmp.path(), k);
        finished = r.code != -2;
        const QString where = QStringLiteral("import killed at flush or rename %1").arg(k);
        if (finished) QVERIFY2(r.code == 0, qPrintable(r.err));
        // The next command rolls back what was cut short; check finds nothing wrong.
        const Run checked = runtool::killedAt({"check"}, tmp.path(), 0);
        QVERIFY2(checked.code == 0, qPrintable(where + ": " + checked.out + checked.err));
        const QString count = fixture::query(loc.path(), "SELECT count(*) FROM tWajibPajak").value(0);
        QVERIFY2(count == "0" || count == QString::number(n), qPrintable(where + ": " + count));
        QCOMPARE(fixture::query(loc.path(), "SELECT count(*) FROM pajak_find_docsize"), QStringList(count));
        const QStringList left = runtool::namesIn(loc.dir, "*-journal") + runtool::namesIn(loc.dir, "*-mj*") + runtool::namesIn(tmp.path());
        QVERIFY2(left.isEmpty(), qPrintable(where + ": left " + left.join(' ')));
        if (QTest::currentTestFailed()) return;
    }
    QVERIFY2(finished, "the import was still being killed after 80 flushes and renames");
    QVERIFY2(k > 3, "the import flushed nothing: no point to kill it at");
}

// Ctrl-C while a load goes into an empty table with its triggers off: rolled back before the
// process ends, the table as empty as it was, its index and triggers in step, nothing beside.
void TstImportExport::importLargeInterrupted()
{
    fixture::Location loc;
    OldDir old;
    const int n = int(sqlite::kChangeLogKept) + 10000;
    QList<QList<QByteArray>> records;
    for (int i = 0; i < n; ++i)
        records << QList<QByteArray>{QByteArray::number(i).rightJustified(15, '0'), "Wajib " + QByteArray::number(i), "9"};
    writeOld(old.path("tWajibPajak.db"), kOldTaxpayers, records);
    const QStringList triggersBefore = fixture::query(loc.path(), "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
    QTemporaryDir tmp;
    // The journal is there once the one transaction over the table files has begun.
    const runtool::Interrupted r = runtool::interruptWhen({"import", old.dir()}, tmp.path(),
                                                          [&] { return !runtool::namesIn(loc.dir, "tWajibPajak.db-journal").isEmpty(); });
    QVERIFY2(r.beforeTheEnd, qPrintable("the import ended before it could be interrupted: " + r.err));
    QVERIFY2(r.bySignal, qPrintable(r.err));
    QCOMPARE(runtool::namesIn(loc.dir), QStringList({"tUser.db", "tWajibPajak.db"}));
    QCOMPARE(runtool::namesIn(tmp.path()), QStringList());
    QCOMPARE(fixture::query(loc.path(), "SELECT count(*) FROM tWajibPajak"), QStringList("0"));
    QCOMPARE(fixture::query(loc.path(), "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name"), triggersBefore);
    const Run checked = tool({"check"});
    QVERIFY2(checked.code == 0, qPrintable(checked.out + checked.err));
    // And the same import then goes in whole.
    const Run again = tool({"import", old.dir()});
    QVERIFY2(again.code == 0, qPrintable(again.err));
    QCOMPARE(fixture::query(loc.path(), "SELECT count(*) FROM pajak_find_docsize"), QStringList(QString::number(n)));
}

void TstImportExport::progressOnTerminalOnly()
{
    fixture::Location loc;
    OldDir old;
    QList<QList<QByteArray>> records;
    for (int i = 0; i < 30000; ++i) records << QList<QByteArray>{QByteArray::number(i).rightJustified(15, '0'), "Nama", "1"};
    writeOld(old.path("tWajibPajak.db"), kOldTaxpayers, records);
    QTemporaryDir out;

    // On a terminal (script(1) gives the tool one), a progress line that ends at 100%.
    const auto onTerminal = [](const QStringList& args) {
        QStringList quoted;
        for (const QString& a : args) quoted << QLatin1Char('\'') + a + QLatin1Char('\'');
        QProcess p;
        p.start(QStringLiteral("script"), {"-qec", quoted.join(' '), "/dev/null"});
        p.waitForFinished(120000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    };
    const QString imported = onTerminal({PAJAK_BIN_DIR "/pajak-data", "import", old.dir()});
    QVERIFY2(imported.contains("Importing tWajibPajak.db: 30000 of 30000 records (100%)"), qPrintable(imported));
    QVERIFY2(imported.contains("tWajibPajak.db: imported 30000 records"), qPrintable(imported));
    const QString exported = onTerminal({PAJAK_BIN_DIR "/pajak-data", "export", "tWajibPajak", out.filePath("w.csv")});
    QVERIFY2(exported.contains("Exporting tWajibPajak.db: 30000 of 30000 records (100%)"), qPrintable(exported));

    // Not on a terminal: the result lines alone.
    const Run r = tool({"export", "tWajibPajak", out.filePath("w.xlsx")});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
}

void TstImportExport::oldFileInDataLocation()
{
    // The office copied its old files into the data location: both the views (the start-up
    // error box shows their open error) and check name the file and the command.
    fixture::Location loc;
    QVERIFY(QFile::remove(loc.path()));
    writeOld(loc.path(), kOldTaxpayers, oldTaxpayers());
    QVERIFY(oldformat::isParadoxTable(loc.path()));
    QVERIFY(!oldformat::isParadoxTable(loc.path("tUser.db")));
    const QByteArray before = sha1(loc.path());

    TTable t;
    const QString error = fixture::errorOf([&] { fixture::openTaxpayers(t); });
    QVERIFY2(error.contains(QStringLiteral("File %1 is a table file of the old format (Paradox)").arg(loc.path())), qPrintable(error));
    QVERIFY2(error.contains("pajak-data import DIR"), qPrintable(error));

    const Run check = tool({"check"});
    QCOMPARE(check.code, 1);
    QVERIFY2(check.err.contains("old format (Paradox)"), qPrintable(check.err));
    QVERIFY2(check.err.contains("pajak-data import DIR"), qPrintable(check.err));
    QVERIFY2(check.err.count('\n') == 1, qPrintable(check.err));

    // Opening and checking left the old file as it was.
    QCOMPARE(sha1(loc.path()), before);

    // Any other file that is not a database keeps the plain message.
    QFile f(loc.path("tUser.db"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 'x'));
    f.close();
    QCOMPARE(oldformat::notADatabaseMessage(loc.path("tUser.db")),
             QStringLiteral("File %1 is not a table file: it is not an SQLite database").arg(loc.path("tUser.db")));
}

void TstImportExport::exportCsv()
{
    fixture::Location loc;
    addAwkwardTaxpayers(loc);
    const QStringList files = filesIn(loc.dir);
    const QByteArray tableBefore = fixture::fileBytes(loc.path());
    QTemporaryDir out;
    const QString file = out.filePath("wajib pajak.csv");

    const Run r = tool({"export", "tWajibPajak", file});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("exported 5 records"), qPrintable(r.out));
    bool crlf = false;
    const QList<QStringList> rows = parseCsv(fixture::fileBytes(file), &crlf);
    QVERIFY(crlf);
    QCOMPARE(rows.value(0), QStringList({"NPWP", "Nama Wajib Pajak", "Jumlah Pajak"}));
    QCOMPARE(rows.mid(1), (QList<QStringList>{{"0012345678901234", "Toko \"Baru\"", "007"},
                                              {"0100000000000000", "Maju, Tbk", "1,5"},
                                              {"0200000000000000", "José Müller", ""},
                                              {"0300000000000000", "dua\r\nbaris", "12"},
                                              {"0400000000000000", "=1+2", "3"}}));
    QCOMPARE(fixture::fileBytes(file).left(5), QByteArray("NPWP,")); // no byte-order mark
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(filesIn(out.path()), QStringList("wajib pajak.csv"));

    // Reading the table wrote nothing into the location: not a byte, not a file.
    QCOMPARE(fixture::fileBytes(loc.path()), tableBefore);
    QCOMPARE(filesIn(loc.dir), files);

    // An existing file is replaced whole.
    QVERIFY(fixture::exec(loc.path(), "DELETE FROM \"tWajibPajak\" WHERE \"NPWP\" <> '0012345678901234'").isEmpty());
    QCOMPARE(tool({"export", "tWajibPajak", file}).code, 0);
    QCOMPARE(fixture::fileBytes(file), QByteArray("NPWP,Nama Wajib Pajak,Jumlah Pajak\r\n0012345678901234,\"Toko \"\"Baru\"\"\",007\r\n"));

    // A lone carriage return ends a line for many readers, so its field is quoted too.
    QVERIFY(fixture::exec(loc.path(), "UPDATE \"tWajibPajak\" SET \"Nama Wajib Pajak\" = 'a' || char(13) || 'b'").isEmpty());
    QCOMPARE(tool({"export", "tWajibPajak", file}).code, 0);
    QCOMPARE(fixture::fileBytes(file), QByteArray("NPWP,Nama Wajib Pajak,Jumlah Pajak\r\n0012345678901234,\"a\rb\",007\r\n"));
}

void TstImportExport::exportXlsx()
{
    fixture::Location loc;
    addAwkwardTaxpayers(loc);
    // Amounts that are not digits alone, or more digits than a sheet's number holds exactly.
    QCOMPARE(fixture::exec(loc.path(),
                           QStringLiteral(
                               "INSERT INTO \"tWajibPajak\" VALUES ('0500000000000000', 'Minus', '-500'), ('0600000000000000', 'Spasi', ' 12 '),"
                               " ('0700000000000000', 'Besar', '1234567890123456'), ('0800000000000000', 'Titik', '1.250'),"
                               " ('0900000000000000', 'Juta', '9999999')")),
             QString());
    QTemporaryDir out;
    const QString file = out.filePath("wajib.xlsx");
    const Run r = tool({"export", "tWajibPajak", file});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(filesIn(out.path()), QStringList("wajib.xlsx")); // no temporary files left

    const QStringList members = zipMembers(file);
    QVERIFY2(members.contains("xl/worksheets/sheet1.xml"), qPrintable(members.join(' ')));
    QVERIFY2(!members.contains("xl/worksheets/sheet2.xml"), qPrintable(members.join(' ')));
    const QByteArray workbook = unzipMember(file, "xl/workbook.xml");
    QCOMPARE(workbook.count("<sheet "), 1);
    QVERIFY(workbook.contains("name=\"tWajibPajak\""));

    const QByteArray sheet = unzipMember(file, "xl/worksheets/sheet1.xml");
    // Every cell text, the NPWP's leading zeros kept; amounts of digits are numbers, so that a
    // sum over them adds up, the others text as stored.
    QCOMPARE(sheetTexts(sheet), (QList<QStringList>{{"NPWP", "Nama Wajib Pajak", "Jumlah Pajak"},
                                                    {"0012345678901234", "Toko \"Baru\"", "#7"},
                                                    {"0100000000000000", "Maju, Tbk", "1,5"},
                                                    {"0200000000000000", "José Müller", ""},
                                                    {"0300000000000000", "dua\r\nbaris", "#12"},
                                                    {"0400000000000000", "=1+2", "#3"},
                                                    {"0500000000000000", "Minus", "-500"},
                                                    {"0600000000000000", "Spasi", " 12 "},
                                                    {"0700000000000000", "Besar", "1234567890123456"},
                                                    {"0800000000000000", "Titik", "1.250"},
                                                    {"0900000000000000", "Juta", "#9999999"}}));
    QVERIFY2(!sheet.contains("<f>"), "no cell is a formula");
    QCOMPARE(sheet.count("<v>"), 4);
    // The first row frozen.
    QVERIFY2(sheet.contains("ySplit=\"1\"") && sheet.contains("state=\"frozen\""), sheet.constData());

    // Column widths follow the field widths (16, 15 and 7; the names are wider for two).
    static const QRegularExpression colRe(QStringLiteral("<col min=\"(\\d+)\" max=\"\\d+\" width=\"([0-9.]+)\" style=\"(\\d+)\""));
    QList<double> widths;
    QStringList columnStyles;
    for (auto m = colRe.globalMatch(QString::fromUtf8(sheet)); m.hasNext();) {
        const auto c = m.next();
        widths << c.captured(2).toDouble();
        columnStyles << c.captured(3);
    }
    const QString textStyle = columnStyles.value(0);
    QCOMPARE(widths.size(), 3);
    QVERIFY2(widths[0] >= 16 && widths[0] < 22, qPrintable(QString::number(widths[0])));
    QVERIFY2(widths[1] >= 16 && widths[1] < 22, qPrintable(QString::number(widths[1])));
    QVERIFY2(widths[2] >= 12 && widths[2] < 18, qPrintable(QString::number(widths[2])));

    // Field names bold; the columns formatted as text ("@", format 49).
    static const QRegularExpression headStyleRe(QStringLiteral("<c r=\"A1\" s=\"(\\d+)\""));
    const int headStyle = headStyleRe.match(QString::fromUtf8(sheet)).captured(1).toInt();
    const QString styles = QString::fromUtf8(unzipMember(file, "xl/styles.xml"));
    static const QRegularExpression fontsRe(QStringLiteral("<fonts [^>]*>(.*?)</fonts>"));
    static const QRegularExpression xfsRe(QStringLiteral("<cellXfs [^>]*>(.*?)</cellXfs>"));
    static const QRegularExpression xfRe(QStringLiteral("<xf ([^>]*?)/?>"));
    static const QRegularExpression fontRe(QStringLiteral("<font>(.*?)</font>|<font/>"));
    QStringList fonts;
    for (auto m = fontRe.globalMatch(fontsRe.match(styles).captured(1)); m.hasNext();) fonts << m.next().captured(1);
    QStringList xfs;
    for (auto m = xfRe.globalMatch(xfsRe.match(styles).captured(1)); m.hasNext();) xfs << m.next().captured(1);
    QVERIFY2(headStyle > 0 && headStyle < xfs.size(), qPrintable(styles));
    static const QRegularExpression fontIdRe(QStringLiteral("fontId=\"(\\d+)\""));
    const int headFont = fontIdRe.match(xfs[headStyle]).captured(1).toInt();
    QVERIFY2(fonts.value(headFont).contains("<b/>"), qPrintable(styles));
    QVERIFY2(xfs[headStyle].contains("numFmtId=\"49\""), qPrintable(xfs[headStyle]));
    QVERIFY2(xfs.value(textStyle.toInt()).contains("numFmtId=\"49\""), qPrintable(styles));
    QVERIFY2(!fonts.value(fontIdRe.match(xfs.value(textStyle.toInt())).captured(1).toInt()).contains("<b/>"), qPrintable(styles));
    QCOMPARE(columnStyles.value(1), textStyle);

    // The amounts' column and its number cells with a thousands format; its texts as text.
    static const QRegularExpression numFmtRe(QStringLiteral("<numFmt numFmtId=\"(\\d+)\" formatCode=\"#,##0\"/>"));
    const QString thousands = numFmtRe.match(styles).captured(1);
    QVERIFY2(!thousands.isEmpty(), qPrintable(styles));
    const QString amountStyle = columnStyles.value(2);
    QVERIFY2(xfs.value(amountStyle.toInt()).contains(QStringLiteral("numFmtId=\"%1\"").arg(thousands)), qPrintable(styles));
    static const QRegularExpression amountCellRe(QStringLiteral("<c r=\"C(\\d+)\" s=\"(\\d+)\"( t=\"[a-zA-Z]+\")?(><v>)?"));
    int numbers = 0;
    for (auto m = amountCellRe.globalMatch(QString::fromUtf8(sheet)); m.hasNext();) {
        const auto c = m.next();
        if (c.captured(1) == QLatin1String("1")) continue; // the field name
        const bool number = !c.captured(4).isEmpty();
        numbers += number;
        QCOMPARE(c.captured(2), number ? amountStyle : textStyle);
    }
    QCOMPARE(numbers, 4);
}

void TstImportExport::exportTextsNotUtf8_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("stored"); // the bytes another program stored, in SQL
    QTest::addColumn<QString>("expected");  // the text in the file
    const QString replaced = QStringLiteral("Caf\uFFFD");
    QTest::newRow("csv, a cp1252 letter") << "out.csv" << QByteArray("CAST(X'436166E9' AS TEXT)") << replaced;
    QTest::newRow("xlsx, a cp1252 letter") << "out.xlsx" << QByteArray("CAST(X'436166E9' AS TEXT)") << replaced;
    QTest::newRow("xlsx, an encoded surrogate")
        << "out.xlsx" << QByteArray("CAST(X'436166EDA080' AS TEXT)") << QStringLiteral("Caf\uFFFD\uFFFD\uFFFD");
    QTest::newRow("csv, U+FFFF") << "out.csv" << QByteArray("'Caf' || char(65535)") << QStringLiteral("Caf\uFFFF");
    QTest::newRow("xlsx, U+FFFF") << "out.xlsx" << QByteArray("'Caf' || char(65535)") << replaced;
}

// A text that another program stored not as UTF-8 is written as the lists show it (U+FFFD
// where it is not UTF-8), so that the CSV is UTF-8 and the workbook well-formed XML: a sheet
// with one stray byte, or a character XML cannot hold, is refused whole by a spreadsheet.
void TstImportExport::exportTextsNotUtf8()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);
    fixture::Location loc;
    QCOMPARE(fixture::exec(loc.path(), "INSERT INTO \"tWajibPajak\" VALUES ('0000000000000001', " + QString::fromLatin1(stored)
                                           + ", '1'), ('0000000000000002', 'Toko', '2')"),
             QString());
    QTemporaryDir out;
    const QString file = out.filePath(name);
    const Run r = tool({"export", "tWajibPajak", file});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QByteArray bytes = name.endsWith(".csv") ? fixture::fileBytes(file) : unzipMember(file, "xl/worksheets/sheet1.xml");
    QVERIFY2(QUtf8StringView(bytes).isValidUtf8(), bytes.constData());
    QList<QStringList> rows;
    if (name.endsWith(".csv")) {
        bool crlf = false;
        rows = parseCsv(bytes, &crlf);
    } else {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        rows = sheetTexts(bytes);
    }
    // A sheet's amounts are number cells.
    const QString one = name.endsWith(".csv") ? QStringLiteral("1") : QStringLiteral("#1");
    const QString two = name.endsWith(".csv") ? QStringLiteral("2") : QStringLiteral("#2");
    QCOMPARE(rows.value(1), QStringList({"0000000000000001", expected, one}));
    QCOMPARE(rows.value(2), QStringList({"0000000000000002", "Toko", two}));
    // The CSV carries what the lists show.
    TTable t;
    fixture::openTaxpayers(t);
    if (name.endsWith(".csv")) QCOMPARE(rows.value(1).join(QLatin1Char('|')), fixture::viewRows(t).value(0));
}

void TstImportExport::exportUsersCarriesNoPassword_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("csv") << "users.csv";
    QTest::newRow("xlsx") << "users.xlsx";
}

void TstImportExport::exportHistoryInTheLocalesLanguage_data()
{
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("password"); // the password's line, the time left out
    QTest::newRow("en") << QByteArray("C.UTF-8") << QByteArray("When,Who,Table,Key,Kind,Field,Before,After")
                        << QByteArray(",(another program),tUser,sari,added,Password,,changed");
    QTest::newRow("id") << QByteArray("id_ID.UTF-8") << QByteArray("Waktu,Oleh,Tabel,Kunci,Jenis,Kolom,Sebelum,Sesudah")
                        << QByteArray(",(program lain),tUser,sari,ditambahkan,Password,,diubah");
}

// The history's export is in one language, the locale's, titles and texts alike; a
// password only as changed, never its hash.
void TstImportExport::exportHistoryInTheLocalesLanguage()
{
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, password);
    fixture::Location loc;
    const QByteArray hash = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g";
    QVERIFY(
        fixture::exec(loc.path("tUser.db"), "INSERT INTO \"tUser\" VALUES ('Sari', 'sari', '" + QString::fromLatin1(hash) + "')").isEmpty());
    QTemporaryDir out;
    const QString file = out.filePath("riwayat.csv");
    const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LANG")};
    qputenv("LC_ALL", "");
    qputenv("LANG", lang);
    const Run r = tool({"export", "history", file});
    qputenv("LC_ALL", saved[0]);
    qputenv("LANG", saved[1]);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QList<QByteArray> lines = fixture::fileBytes(file).split('\n');
    QCOMPARE(lines.value(0), header + '\r');
    QCOMPARE(lines.size(), 5); // three fields, and the end of the last line
    QCOMPARE(lines.value(3).mid(19), password + '\r');
    QVERIFY(!fixture::fileBytes(file).contains("argon2"));
}

void TstImportExport::exportUsersCarriesNoPassword()
{
    QFETCH(QString, name);
    fixture::Location loc;
    // Stored through a view: a real hash, and one clear text left from before hashing.
    {
        TTable t;
        fixture::addUserFields(t);
        fixture::point(t, "tUser.db");
        t.Open();
        t.Append();
        t.SetFieldText(0, "Sari");
        t.SetFieldText(1, "sari");
        t.SetFieldText(2, "geheim77");
        t.Post();
    }
    QVERIFY(fixture::exec(loc.path("tUser.db"), "INSERT INTO \"tUser\" VALUES ('Lama', 'lama', 'kata-lama')").isEmpty());
    QTemporaryDir out;
    const QString file = out.filePath(name);
    const Run r = tool({"export", "tUser", file});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QByteArray content = fixture::fileBytes(file);
    if (name.endsWith(".xlsx")) {
        content.clear();
        for (const QString& m : zipMembers(file)) content += unzipMember(file, m);
        QCOMPARE(sheetTexts(unzipMember(file, "xl/worksheets/sheet1.xml")),
                 (QList<QStringList>{{"Nama", "Username"}, {"Lama", "lama"}, {"Sari", "sari"}}));
    } else {
        QCOMPARE(content, QByteArray("Nama,Username\r\nLama,lama\r\nSari,sari\r\n"));
    }
    QVERIFY(!content.contains("Password"));
    QVERIFY(!content.contains("argon2"));
    QVERIFY(!content.contains("kata-lama"));
    QVERIFY(!content.contains("geheim77"));
}

void TstImportExport::exportFailureLeavesNoFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");
    QTest::newRow("csv, disk full") << "out.csv"
                                    << "full"
                                    << "Cannot write";
    QTest::newRow("xlsx, disk full") << "out.xlsx"
                                     << "full"
                                     << "Cannot write";
    QTest::newRow("csv, table missing") << "out.csv"
                                        << "missing"
                                        << "not found";
    QTest::newRow("xlsx, old file in place of the table") << "out.xlsx"
                                                          << "oldformat"
                                                          << "old format (Paradox)";
    QTest::newRow("csv, no such directory") << "nowhere/out.csv"
                                            << ""
                                            << "does not exist";
}

void TstImportExport::exportFailureLeavesNoFile()
{
    QFETCH(QString, name);
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    fixture::Location loc;
    QStringList items;
    for (int i = 0; i < 3000; ++i) items << QStringLiteral("%1|Wajib Pajak %2|%3").arg(i, 16, 10, QLatin1Char('0')).arg(i).arg(i);
    loc.addTaxpayers(items);
    if (fault == "missing") QVERIFY(QFile::remove(loc.path()));
    if (fault == "oldformat") {
        QVERIFY(QFile::remove(loc.path()));
        writeOld(loc.path(), kOldTaxpayers, oldTaxpayers());
    }
    QTemporaryDir out;
    const QString file = out.filePath(name);
    // An earlier export of the same name stays as it was.
    const bool earlier = !name.contains('/');
    if (earlier) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier export\n");
    }
    const Run r = tool({"export", "tWajibPajak", file}, {}, false, fault == "full" ? 65536 : 0);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith("pajak-data: export: "), qPrintable(r.err));
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    QVERIFY2(r.err.count('\n') == 1, qPrintable(r.err));
    QCOMPARE(filesIn(out.path()), earlier ? QStringList(name) : QStringList());
    if (earlier) QCOMPARE(fixture::fileBytes(file), QByteArray("earlier export\n"));
}

void TstImportExport::exportOntoFullDisk_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("csv") << "out.csv";
    QTest::newRow("xlsx") << "out.xlsx";
}

// A real full disk (a small file system of the test's own, so that every file written there
// runs out of room, the workbook's own temporary one and its zip included): one line naming
// the cause, and nothing left on the disk but the earlier export.
void TstImportExport::exportOntoFullDisk()
{
    QFETCH(QString, name);
    if (::geteuid() != 0) QSKIP("needs root to mount a small file system");
    fixture::Location loc;
    QCOMPARE(fixture::exec(loc.path(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                                       "INSERT INTO \"tWajibPajak\" SELECT printf('%016d', i), 'Wajib Pajak ' || i, i % 1000 FROM n"),
             QString());
    QTemporaryDir out;
    const QString disk = out.filePath("disk");
    QVERIFY(QDir().mkpath(disk));
    QCOMPARE(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m,mode=0700", "tmpfs", disk}), 0);
    struct Unmount {
        QString dir;
        ~Unmount() { QProcess::execute("umount", {"-l", dir}); }
    } unmount{disk};
    const QString file = disk + "/" + name;
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier export\n");
    }
    const Run r = tool({"export", "tWajibPajak", file});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith("pajak-data: export: Cannot write " + file + ": "), qPrintable(r.err));
    QVERIFY2(r.err.count('\n') == 1, qPrintable(r.err));
    QCOMPARE(runtool::namesIn(disk), QStringList(name));
    QCOMPARE(fixture::fileBytes(file), QByteArray("earlier export\n"));
}

void TstImportExport::exportUsageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{"export"};
    QTest::newRow("no file") << QStringList{"export", "tUser"};
    QTest::newRow("unknown table") << QStringList{"export", "tPajak", "x.csv"};
    QTest::newRow("unknown format") << QStringList{"export", "tUser", "x.txt"};
    QTest::newRow("too many") << QStringList{"export", "tUser", "x.csv", "y.csv"};
}

void TstImportExport::exportUsageErrors()
{
    QFETCH(QStringList, args);
    fixture::Location loc;
    QTemporaryDir out;
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(out.path()));
    const Run r = tool(args);
    QDir::setCurrent(cwd);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.count('\n') == 1, qPrintable(r.err));
    QCOMPARE(filesIn(out.path()), QStringList());
}

void TstImportExport::interruptedExportLeavesNoFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("csv") << "out.csv";
    QTest::newRow("xlsx") << "out.xlsx";
}

// Ctrl-C half-way through a long export: neither the file being written beside the target
// nor the copy of the table in the temporary directory outlives it, and an earlier export
// of the same name stays as it was.
void TstImportExport::interruptedExportLeavesNoFile()
{
    QFETCH(QString, name);
    fixture::Location loc;
    QCOMPARE(fixture::exec(loc.path(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
                                       "INSERT INTO \"tWajibPajak\" SELECT printf('%016d', i), 'Wajib Pajak ' || i, i % 1000 FROM n"),
             QString());
    QTemporaryDir out, tmp;
    const QString file = out.filePath(name);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier export\n");
    }
    const QString before = runtool::state(loc.dir);
    const runtool::Interrupted r = runtool::interruptWhen({"export", "tWajibPajak", file}, tmp.path(),
                                                          [&] { return runtool::namesIn(out.path(), "." + name + ".*").size() == 1; });
    QVERIFY2(r.beforeTheEnd, "the export ended before it could be interrupted");
    QVERIFY2(r.bySignal, qPrintable(r.err));
    QVERIFY2(runtool::namesIn(out.path()) == QStringList(name),
             qPrintable(runtool::namesIn(out.path()).join(QLatin1Char(' ')) + QLatin1Char(' ') + r.err));
    QCOMPARE(fixture::fileBytes(file), QByteArray("earlier export\n"));
    QCOMPARE(runtool::namesIn(tmp.path()), QStringList());
    QCOMPARE(runtool::state(loc.dir), before);
}

// On a server location: the same records, checks and hashes as in an embedded one, in
// batches across several statements (more records than one statement carries).
// The register's table of NPWPs and amounts in an old file whose fields are wide enough for
// the printed forms, into table files and into a server: an accepted one is stored as its
// digits, a refused one refuses the whole import with one line naming the record and the rule.
void TstImportExport::importInputTable_data()
{
    QTest::addColumn<inputs::Case>("c");
    QTest::addColumn<bool>("server");
    for (const bool server : {false, true})
        for (const inputs::Case& c : inputs::cases()) {
            // The old files hold a single-byte code page: a full-width digit cannot be in one.
            if (c.text.toLatin1() != c.text.toUtf8()) continue;
            QTest::addRow("%s: %s", server ? "server" : "file", c.name) << c << server;
        }
}

void TstImportExport::importInputTable()
{
    QFETCH(inputs::Case, c);
    QFETCH(bool, server);
    if (server) QVERIFY2(cluster().ok(), qPrintable(cluster().error()));
    std::unique_ptr<fixture::Location> file;
    std::unique_ptr<ServerLocation> onServer;
    if (server)
        onServer = std::make_unique<ServerLocation>();
    else
        file = std::make_unique<fixture::Location>();
    const auto stored = [&] { return server ? onServer->taxpayersInOrder() : file->taxpayersInOrder(); };

    OldDir old;
    QList<QByteArray> record{inputs::kNpwp.toLatin1(), "Budi", inputs::kAmount.toLatin1()};
    record[c.npwp ? 0 : 2] = c.text.toLatin1();
    writeOld(old.path("tWajibPajak.db"), {{"NPWP", 25}, {"Nama Wajib Pajak", 15}, {"Jumlah Pajak", 12}}, {record});
    const Run r = tool({"import", old.dir()});
    if (c.accepted()) {
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString npwp = c.npwp ? c.stored : inputs::kNpwp;
        const QString amount = c.npwp ? inputs::kAmount : c.stored;
        QCOMPARE(stored(), QStringList(npwp + "|Budi|" + amount));
    } else {
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("record 1")
                     && r.err.contains(c.npwp ? "Field 'NPWP' must hold 15 or 16 digits" : "Field 'Jumlah Pajak' must hold whole rupiah")
                     && r.err.count('\n') == 1,
                 qPrintable(r.err));
        QCOMPARE(stored(), QStringList());
    }
}

void TstImportExport::importIntoServer()
{
    QVERIFY2(cluster().ok(), qPrintable(cluster().error()));
    ServerLocation loc;
    OldDir old;
    writeOld(old.path("tUser.db"), kOldUsers, oldUsers());
    QList<QList<QByteArray>> records = oldTaxpayers();
    for (int i = 0; i < 1203; ++i)
        records << QList<QByteArray>{"5" + QByteArray::number(i * 7 % 1203).rightJustified(14, '0'), "Wajib", "1"};
    writeOld(old.path("tWajibPajak.db"), kOldTaxpayers, records, 1252, nullptr, true);
    // A list open at a desk meanwhile.
    TTable list;
    fixture::openTaxpayers(list);
    QCOMPARE(list.RecordCount(), 0);

    const Run r = tool({"import", old.dir()});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("tUser.db: imported 3 records"), qPrintable(r.out));
    QVERIFY2(r.out.contains("tWajibPajak.db: imported 1206 records"), qPrintable(r.out));

    const QStringList t = loc.taxpayersInOrder();
    QCOMPARE(t.size(), 1206);
    QCOMPARE(t.mid(0, 2), QStringList({"000000000000001|Café Mawar|7", "012345678901234|Toko Sejahtera|150000"}));
    QCOMPARE(t.value(2), QStringLiteral("500000000000000|Wajib|1"));
    QCOMPARE(t.last(), QStringLiteral("998877665544332|PT Maju, Tbk|0"));
    const QStringList u = loc.users();
    QCOMPARE(u.size(), 3);
    QCOMPARE(u[0], QStringLiteral("Ana|ana|"));
    QVERIFY2(u[2].startsWith(QStringLiteral("José Ramírez|jose|$argon2id$")), qPrintable(u[2]));
    QVERIFY(TPasswordField::matches(u[2].section('|', 2), "rahasia", 10));
    QVERIFY(!TPasswordField::matches(u[2].section('|', 2), "rahasia2", 10));

    // The views on the server see them: the open list reads its order again for the bulk load,
    // which the change log holds as one entry a table, not one a record.
    QTRY_COMPARE_WITH_TIMEOUT(list.KnownRecordCount(), 1206, 5000);
    QCOMPARE(loc.sql("SELECT table_name, kind, count(*) FROM pajak_changes GROUP BY 1, 2 ORDER BY 1"),
             QStringList({"tUser|L|1", "tWajibPajak|L|1"}));
    TTable view;
    fixture::openTaxpayers(view);
    QCOMPARE(view.RecordCount(), 1206);
}

void TstImportExport::importIntoServerRefusedWhole_data()
{
    // The offending record sits after several whole statements' worth of good ones.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("key already on the server") << "existing"
                                               << "NPWP '012345678901234' (";
    QTest::newRow("key twice in the file") << "twice"
                                           << "NPWP '400000000000003' is in ";
    QTest::newRow("name wider than ours") << "wide"
                                          << "Field 'Nama Wajib Pajak' is 20 characters long";
    // Another desk meanwhile: in the middle of a store (of a taxpayer: the users go in, and
    // the taxpayers wait for it), or holding the table.
    QTest::newRow("a desk storing meanwhile") << "storing"
                                              << "Table tWajibPajak is locked by another user on ";
    QTest::newRow("a desk holding the table") << "holding"
                                              << "Table tUser is locked by another user on ";
}

void TstImportExport::importIntoServerRefusedWhole()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QVERIFY2(cluster().ok(), qPrintable(cluster().error()));
    ServerLocation loc;
    QVERIFY(cluster().psql(loc.db, "INSERT INTO \"tWajibPajak\" VALUES ('012345678901234', 'Sudah Ada', '1')"));
    const QStringList before = loc.taxpayersInOrder();

    OldDir old;
    writeOld(old.path("tUser.db"), kOldUsers, oldUsers());
    QList<OldField> fields = kOldTaxpayers;
    QList<QList<QByteArray>> records;
    for (int i = 0; i < 1300; ++i) records << QList<QByteArray>{"4" + QByteArray::number(i).rightJustified(14, '0'), "Wajib", "1"};
    if (kind == "existing") records.insert(1100, {"012345678901234", "Lagi", "2"});
    if (kind == "twice") records.insert(1150, {"400000000000003", "Dua kali", "2"});
    if (kind == "wide") {
        fields[1].width = 25;
        records.insert(1250, {"900000000000009", "Nama Yang Sangat Pan", "1"});
    }
    writeOld(old.path("tWajibPajak.db"), fields, records);

    // The other desk's open transaction, held until the import has answered.
    QProcess desk;
    if (kind == "storing" || kind == "holding") {
        desk.start(QStringLiteral("psql"), {"-X", "-q", "-h", cluster().socketDir(), "-U", "pajak", "-d", loc.db});
        QVERIFY(desk.waitForStarted());
        desk.write(kind == "storing" ? "BEGIN; INSERT INTO \"tWajibPajak\" VALUES ('7', 'Meja dua', '1');\n"
                                     : "BEGIN; LOCK TABLE \"tUser\" IN SHARE MODE;\n");
        QVERIFY(desk.waitForBytesWritten());
        QString held;
        for (int i = 0; i < 500 && held != "1"; ++i) {
            QThread::msleep(10);
            cluster().psql(loc.db,
                           "SELECT 1 FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                           "WHERE c.relname IN ('tUser', 'tWajibPajak') AND l.granted AND l.pid <> pg_backend_pid() LIMIT 1",
                           &held);
        }
        QVERIFY2(held == QStringLiteral("1"), qPrintable(held + desk.readAll()));
    }
    // The refusal after a lock wait is the same after a short one.
    if (desk.state() == QProcess::Running) qputenv("PAJAK_DATA_LOCK_WAIT_MS", "300");
    const Run r = tool({"import", old.dir()});
    qunsetenv("PAJAK_DATA_LOCK_WAIT_MS");
    if (desk.state() == QProcess::Running) {
        desk.write("ROLLBACK;\n");
        desk.closeWriteChannel();
        QVERIFY(desk.waitForFinished());
    }
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith("pajak-data: import refused, nothing was changed: "), qPrintable(r.err));
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    QVERIFY2(r.err.count('\n') == 1, qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // Nothing stored: neither the users that came first, nor the good taxpayers.
    QCOMPARE(loc.users(), QStringList());
    QCOMPARE(loc.taxpayersInOrder(), before);
    // And the server is left open for the desks: nothing is locked.
    QVERIFY(cluster().psql(loc.db, "SET lock_timeout = '1s'; INSERT INTO \"tUser\" VALUES ('A', 'a', '')"));
}

// From a server location: the same CSV, in key order, read in batches across the cursor's
// fetches; the users' export carries no password there either.
void TstImportExport::exportFromServer()
{
    QVERIFY2(cluster().ok(), qPrintable(cluster().error()));
    ServerLocation loc;
    QVERIFY(
        cluster().psql(loc.db,
                       QStringLiteral(
                           "INSERT INTO \"tWajibPajak\" VALUES ('0400000000000000', '=1+2', '3'), ('0012345678901234', 'Toko \"Baru\"', '007'),"
                           " ('0100000000000000', 'Maju, Tbk', '1,5'), ('0200000000000000', 'José Müller', ''),"
                           " ('0300000000000000', 'dua' || chr(13) || chr(10) || 'baris', '12');"
                           "INSERT INTO \"tWajibPajak\" SELECT '5' || lpad(i::text, 15, '0'), 'Wajib ' || i, '9' FROM generate_series(1, 12000) i;"
                           "INSERT INTO \"tUser\" VALUES ('Ana, S.E.', 'ana', '$argon2id$rahasia')")));
    QTemporaryDir out;
    const QString file = out.filePath("wajib pajak.csv");
    const Run r = tool({"export", "tWajibPajak", file});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("exported 12005 records"), qPrintable(r.out));
    bool crlf = false;
    const QList<QStringList> rows = parseCsv(fixture::fileBytes(file), &crlf);
    QVERIFY(crlf);
    QCOMPARE(rows.size(), 12006);
    QCOMPARE(rows.value(0), QStringList({"NPWP", "Nama Wajib Pajak", "Jumlah Pajak"}));
    QCOMPARE(rows.mid(1, 5), (QList<QStringList>{{"0012345678901234", "Toko \"Baru\"", "007"},
                                                 {"0100000000000000", "Maju, Tbk", "1,5"},
                                                 {"0200000000000000", "José Müller", ""},
                                                 {"0300000000000000", "dua\r\nbaris", "12"},
                                                 {"0400000000000000", "=1+2", "3"}}));
    for (int i = 1; i <= 12000; ++i) {
        const QStringList expectedRow{"5" + QString::number(i).rightJustified(15, '0'), "Wajib " + QString::number(i), "9"};
        if (rows[5 + i] != expectedRow) QFAIL(qPrintable(rows[5 + i].join('|')));
    }
    QCOMPARE(filesIn(out.path()), QStringList("wajib pajak.csv"));

    const QString users = out.filePath("users.csv");
    QVERIFY2(tool({"export", "tUser", users}).code == 0, "users");
    QCOMPARE(fixture::fileBytes(users), QByteArray("Nama,Username\r\n\"Ana, S.E.\",ana\r\n"));

    // A table missing on the server: refused in one line, no file left.
    QVERIFY(cluster().psql(loc.db, "DROP TABLE \"tUser\""));
    const Run gone = tool({"export", "tUser", out.filePath("gone.csv")});
    QCOMPARE(gone.code, 1);
    QVERIFY2(gone.err.contains("Table tUser not found on"), qPrintable(gone.err));
    QCOMPARE(filesIn(out.path()), QStringList({"users.csv", "wajib pajak.csv"}));
}

// An encrypted old file whose blocks pxlib walks without end: the import gives it up (after a
// few seconds of the probe, not half a minute) and refuses with one line, changing nothing.
void TstImportExport::damagedEncryptedFileGivenUp()
{
    fixture::Location loc;
    OldDir old;
    const QString file = old.path("tUser.db");
    writeOld(file, kOldUsers, oldUsers());
    QByteArray bytes = fixture::fileBytes(file);
    bytes[0x5e] = char(0xc1);
    bytes.insert(604, QByteArray(35, 'A'));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    const QString before = runtool::state(loc.dir);
    const Run r = tool({"import", old.dir()});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith("pajak-data: import refused, nothing was changed: ") && r.err.count('\n') == 1, qPrintable(r.err));
    QCOMPARE(runtool::state(loc.dir), before);
}

// SIGKILL at each flush and rename of an import in turn: both tables are as before or both
// imported, never users without taxpayers; the next import then either brings all in or
// finds them there, and nothing of the killed one is left.
void TstImportExport::importKilledAtEachFlush()
{
    OldDir old;
    writeOld(old.path("tUser.db"), kOldUsers, oldUsers());
    writeOld(old.path("tWajibPajak.db"), kOldTaxpayers, oldTaxpayers());
    bool finished = false;
    int k = 1;
    for (; !finished && k <= 80; ++k) {
        fixture::Location loc;
        loc.addTaxpayers({"111|Sudah Ada|1"});
        const auto counts = [&] {
            return QStringLiteral("%1 users, %2 taxpayers")
                .arg(fixture::query(loc.path("tUser.db"), "SELECT count(*) FROM tUser").value(0),
                     fixture::query(loc.path(), "SELECT count(*) FROM tWajibPajak").value(0));
        };
        QTemporaryDir tmp;
        const Run r = runtool::killedAt({"import", old.dir()}, tmp.path(), k);
        finished = r.code != -2;
        const QString where = QStringLiteral("import killed at flush or rename %1").arg(k);
        if (finished) QVERIFY2(r.code == 0, qPrintable(r.err));
        // The next command rolls back what was cut short, before any reader looks.
        QCOMPARE(runtool::killedAt({"check"}, tmp.path(), 0).code, 0);
        const QString now = counts();
        QVERIFY2(now == "0 users, 1 taxpayers" || now == "3 users, 4 taxpayers", qPrintable(where + ": " + now));
        const Run again = runtool::killedAt({"import", old.dir()}, tmp.path(), 0);
        QVERIFY2(again.code == 0 || again.err.contains("is already in table"), qPrintable(where + ": " + again.err));
        QCOMPARE(counts(), QStringLiteral("3 users, 4 taxpayers"));
        const QStringList left = runtool::namesIn(loc.dir, ".*") + runtool::namesIn(loc.dir, "*-journal")
                                 + runtool::namesIn(loc.dir, "*-mj*") + runtool::namesIn(tmp.path());
        QVERIFY2(left.isEmpty(), qPrintable(where + ": left " + left.join(' ')));
        if (QTest::currentTestFailed()) return;
    }
    QVERIFY2(finished, "the import was still being killed after 80 flushes and renames");
    QVERIFY2(k > 3, "the import flushed nothing: no point to kill it at");
}

// The location on a disk too small for the import (a tmpfs of its own, so this needs root):
// refused as a full disk, and truly nothing was changed, in either table.
void TstImportExport::importOntoFullDisk()
{
    if (::geteuid() != 0) QSKIP("mounting a small disk needs root");
    fixture::Location loc(false);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(loc.tmp.filePath("fresh-config")));
    OldDir old;
    writeOld(old.path("tUser.db"), kOldUsers, oldUsers());
    QList<QList<QByteArray>> records;
    for (int i = 0; i < 20000; ++i)
        records << QList<QByteArray>{QByteArray::number(i).rightJustified(15, '0'), "Wajib " + QByteArray::number(i), "9"};
    writeOld(old.path("tWajibPajak.db"), kOldTaxpayers, records);
    const QString disk = loc.tmp.filePath("disk");
    QDir().mkpath(disk);
    const QString script
        = QStringLiteral(
              "mount -t tmpfs -o size=512k tmpfs '%1' || exit 3; '%2/pajak-data' init '%1/ZR' >/dev/null || exit 4; "
              "'%2/pajak-data' import '%3'; echo \"import=$?\"; "
              "sqlite3 '%1/ZR/tUser.db' 'SELECT count(*) FROM tUser'; sqlite3 '%1/ZR/tWajibPajak.db' 'SELECT count(*) FROM tWajibPajak'; "
              "ls -a '%1/ZR'")
              .arg(disk, QStringLiteral(PAJAK_BIN_DIR), old.dir());
    QProcess p;
    p.start(QStringLiteral("unshare"), {"-m", "sh", "-c", script});
    QVERIFY(p.waitForFinished(120000));
    if (p.exitCode() == 3) QSKIP("no small disk to be had here");
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput()), err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(out.contains("import=1"), qPrintable(out + err));
    QVERIFY2(err.startsWith("pajak-data: import refused, nothing was changed: ") && err.contains("disk full"), qPrintable(err));
    QVERIFY2(out.contains("import=1\n0\n0\n"), qPrintable(out));
    QVERIFY2(!out.contains("-journal") && !out.contains("-mj"), qPrintable(out));
}

QTEST_GUILESS_MAIN(TstImportExport)
#include "tst_importexport.moc"
