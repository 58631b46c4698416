#pragma once
// The server side of the bulk interface (data/Bulk.h): reads through a cursor in one
// read-only snapshot, rows written with COPY in one transaction, the table tSetting.

#include "data/Alias.h"
#include "data/Bulk.h"

namespace pajak::postgres {

std::unique_ptr<bulk::Reader> openReader(const Alias& location, const QString& what);
std::unique_ptr<bulk::Writer> openWriter(const Alias& location, const QList<bulk::Target>& targets, const QString& what,
                                         const bulk::Told& made);
bulk::StoredSettings readSettings(const Alias& location);
void writeSettings(const Alias& location, const QMap<QString, QString>& changes, const QStringList& removed);

} // namespace pajak::postgres
