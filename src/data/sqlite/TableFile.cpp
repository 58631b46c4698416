#include "data/sqlite/TableFile.h"

#include "data/Table.h"

#include <QDir>
#include <QFile>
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

} // namespace pajak::sqlite
