#pragma once
// The office's old table files: Paradox tables, as the program's first data layer kept them.
// Reading one, read-only, for the import (recognising one: data/OldTableHeader.h).

#include <QString>
#include <QStringList>

#include <memory>

namespace pajak::oldformat {

struct Field {
    QString name;
    bool text = false; // an alpha field; the import takes nothing else
    QString typeName;  // for messages: "Alpha", "Number", ...
    int width = 0;     // in bytes, which for the single-byte code pages is characters
};

// One old table file opened for reading. Opening checks the header and that the file holds
// every block the header names, so that a damaged or cut file is refused before any record
// is read. Throws EDBEngineError naming the file.
class ParadoxReader {
public:
    explicit ParadoxReader(const QString& path);
    ~ParadoxReader();
    ParadoxReader(const ParadoxReader&) = delete;
    ParadoxReader& operator=(const ParadoxReader&) = delete;

    const QString& path() const;
    const QList<Field>& fields() const;
    qint64 recordCount() const; // as the header says; next() delivers exactly that many
    int codePage() const;       // as the header says (437 when it names none)

    // The next record's texts, converted to Unicode, in the file's field order; false after
    // the last. Throws EDBEngineError when the file turns out damaged.
    bool next(QStringList& texts);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace pajak::oldformat
