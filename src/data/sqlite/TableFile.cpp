#include "data/sqlite/TableFile.h"

#include "data/Exception.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/files/Causes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace pajak::sqlite {

TableFile::TableFile(const QString& path, int flags, Name name, int busyTimeout) : path_(path)
{
    QByteArray native;
    switch (name) {
    case Name::Path: native = QFile::encodeName(path); break;
    case Name::ReadOnly: native = "file:" + QUrl::toPercentEncoding(QDir::cleanPath(path), "/") + "?mode=ro"; break;
    case Name::Immutable: native = "file:" + QUrl::toPercentEncoding(QDir::cleanPath(path), "/") + "?immutable=1"; break;
    }
    if (name != Name::Path) flags |= SQLITE_OPEN_URI;
    rc_ = sqlite3_open_v2(native.constData(), &db_, flags, nullptr);
    if (rc_ != SQLITE_OK) return;
    sqlite3_extended_result_codes(db_, 1);
    const int timeout = busyTimeout == kViewsTimeout ? TTable::busyTimeout() : busyTimeout;
    if (timeout >= 0) sqlite3_busy_timeout(db_, timeout);
    // A private copy is read once through, usually in key order, which visits the table's
    // pages in no order: mapped, each is a memory read instead of a read call through a small
    // page cache. (The views stay unmapped: theirs would stay resident.)
    if (name == Name::ReadOnly) sqlite3_exec(db_, "PRAGMA mmap_size = 1099511627776", nullptr, nullptr, nullptr);
}

TableFile::~TableFile() { sqlite3_close_v2(db_); }

QString TableFile::error() const { return db_ ? sql::errmsg(db_) : pajak::text("out of memory"); }

int TableFile::close()
{
    const int rc = sqlite3_close(db_);
    if (rc == SQLITE_OK) db_ = nullptr;
    return rc;
}

int TableFile::exec(const QString& statement) { return exec(statement.toUtf8().constData()); }

int TableFile::exec(const char* statement) { return sqlite3_exec(db_, statement, nullptr, nullptr, nullptr); }

CopyConnection::CopyConnection(const QString& path, int flags) : file_(path, flags)
{
    if (!file_.isOpen()) throw EDBEngineError(pajak::text("Cannot open %1: %2").arg(files::shortPath(path), file_.error()));
}

void CopyConnection::close()
{
    if (file_.close() != SQLITE_OK)
        throw EDBEngineError(pajak::text("Cannot close %1: %2").arg(files::shortPath(file_.path()), file_.error()));
}

void CopyConnection::exec(const char* text)
{
    if (file_.exec(text) != SQLITE_OK)
        throw EDBEngineError(pajak::text("Cannot write %1: %2").arg(files::shortPath(file_.path()), file_.error()));
}

} // namespace pajak::sqlite

namespace pajak::files {

// SQLite's own limit, declared in data/files/Causes.h.
void checkPathLength(const QString& directory)
{
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const int limit = vfs ? vfs->mxPathname : 512;
    // The longest name beside a table: its super-journal, "-mj" and nine hexadecimal digits.
    constexpr int kLongestBeside = 12;
    const QString longestTable = QStringLiteral("tWajibPajak.db");
    const qsizetype length = QFile::encodeName(QDir(QFileInfo(directory).absoluteFilePath()).filePath(longestTable)).size() + kLongestBeside;
    if (length >= limit)
        throw EDBEngineError(text("The path of data location %1 is too long: its table files need %2 bytes of path, SQLite takes "
                                  "at most %3; choose a shorter directory")
                                 .arg(shortPath(directory))
                                 .arg(length)
                                 .arg(limit - 1));
}

} // namespace pajak::files
