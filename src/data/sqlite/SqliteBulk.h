#pragma once
// The embedded side of the bulk interface (data/Bulk.h): a table file read from a private
// copy, rows written through one exclusive transaction over the location's table files
// (Exclusive.h), the settings file tSetting.db.

#include "data/Bulk.h"

namespace pajak::sqlite {

std::unique_ptr<bulk::Reader> openReader(const QString& alias);
std::unique_ptr<bulk::Writer> openWriter(const QString& alias, const QList<bulk::Target>& targets, const bulk::Told& made);
bulk::StoredSettings readSettings(const QString& alias);
void writeSettings(const QString& alias, const QMap<QString, QString>& changes, const QStringList& removed);

} // namespace pajak::sqlite
