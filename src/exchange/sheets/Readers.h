#pragma once
// Internal: the readers behind sheets::open(), one per format.

#include "exchange/sheets/Sheet.h"

#include <cstddef>

namespace pajak::sheets::detail {

std::unique_ptr<Reader> openXlsx(const QString& path, const QString& sheet);
std::unique_ptr<Reader> openOds(const QString& path, const QString& sheet);
std::unique_ptr<Reader> openXls(const QString& path, const QString& sheet);
std::unique_ptr<Reader> openCsv(const QString& path);

// For tests: an XLSX sheet read through a scanner buffer of `scanBuffer` bytes (by the
// general XML reader alone when 0), and whether a reader of one has handed the sheet over
// from the scanner to the general reader.
std::unique_ptr<Reader> openXlsx(const QString& path, const QString& sheet, std::size_t scanBuffer);
bool handedOver(const Reader& reader);

// The one of `names` that `wanted` names: itself, else the only one that differs in case.
// Throws EDBEngineError naming the sheets of `file` when there is none. An empty `wanted`
// takes the first.
int pickSheet(const QStringList& names, const QString& wanted, const QString& file);

} // namespace pajak::sheets::detail
