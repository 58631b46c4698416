/*
 * Loads old table files from a directory into the location, or hands the arguments to the
 * spreadsheet import when they ask for a sheet. For a directory, each table's file is looked up,
 * its fields are matched to ours, and the reader is wrapped as a row source. Only when every file
 * found has passed does a single addRecords call take all the sources. A table without an old file
 * is skipped and reported, yet at least one file must be there.
 */
#include "ImportCommand.h"

#include "Progress.h"
#include "SheetImportCommand.h"
#include "Tool.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Schema.h"
#include "data/Text.h"
#include "data/Upkeep.h"
#include "exchange/Import.h"
#include "exchange/OldFormat.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace pajak;

// The old file's records with the fields in our table's order.
class OldTableSource : public bulk::RowSource {
public:
    // columns holds, for each of our fields in order, the index of the old field that feeds it, as
    // matchFields returns it.
    OldTableSource(std::unique_ptr<oldformat::ParadoxReader> reader, QList<int> columns)
        : reader_(std::move(reader)), columns_(std::move(columns))
    {
    }
    QString origin() const override { return reader_->path(); }
    qint64 count() const override { return reader_->recordCount(); }
    bool next(QStringList& row) override
    {
        if (!reader_->next(raw_)) return false;
        row.resize(columns_.size());
        // With columns_ {2, 0, 1}, our first field takes the old record's third value.
        for (int i = 0; i < columns_.size(); ++i) row[i] = raw_[columns_[i]];
        return true;
    }

private:
    std::unique_ptr<oldformat::ParadoxReader> reader_;
    QList<int> columns_;
    QStringList raw_;
};

// The old file for `fileName` in `dir`: the exact name, else the one name that differs only
// in case (the old program ran where "TUSER.DB" and "tUser.db" are the same file).
QString findOldFile(const QDir& dir, const QString& fileName)
{
    if (QFileInfo(dir.filePath(fileName)).isFile()) return dir.filePath(fileName);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return {};
}

// Which field of the old file feeds each of ours; throws when the two do not match.
QList<int> matchFields(const oldformat::ParadoxReader& reader, const schema::TableDef& def)
{
    const QList<oldformat::Field>& old = reader.fields();
    QList<int> columns;
    for (const schema::FieldDef& f : def.fields) {
        int found = -1;
        // There is no early exit: of two old names that differ only in case the last is taken, and
        // the other then fails the leftover check below instead of being dropped.
        for (int i = 0; i < old.size(); ++i)
            if (old[i].name.compare(f.name, Qt::CaseInsensitive) == 0) found = i;
        if (found < 0) throw EDBEngineError(pajak::text("old table file %1 has no field '%2'").arg(reader.path(), f.name));
        if (!old[found].text)
            throw EDBEngineError(pajak::text("field '%1' of old table file %2 is of type %3, not Alpha (text)")
                                     .arg(old[found].name, reader.path(), old[found].typeName));
        columns << found;
    }
    // A field we have no place for would be lost without a word.
    for (int i = 0; i < old.size(); ++i)
        if (!columns.contains(i))
            throw EDBEngineError(pajak::text("old table file %1 has a field '%2' that table %3 has not; its values would be lost")
                                     .arg(reader.path(), old[i].name, def.fileName));
    return columns;
}

// Fits only while nothing has been written: before addRecords, or when addRecords throws with the
// tables left as they were.
int refuse(const QString& line) { return tool::fail(pajak::text("import refused, nothing was changed: ") + line); }

} // namespace

int importCommand(const QString& alias, const QStringList& args)
{
    if (asksForSheet(args)) return sheetImportCommand(alias, args);
    if (args.size() != 1 || args[0].isEmpty())
        return tool::usage(pajak::text("import needs a directory of old table files or one spreadsheet file"),
                           "import DIR | import FILE.xlsx|FILE.ods|FILE.xls|FILE.csv [--sheet NAME] [--check] [--update]");
    const QString dirPath = tool::absolute(args[0]);
    try {
        if (!QFileInfo(dirPath).isDir()) return refuse(pajak::text("%1 is not a directory").arg(dirPath));
        const QString location = upkeep::open(alias)->directories().value(0);
        // Canonical paths make a symbolic link or a ".." detour to the location count as the
        // location itself. Where upkeep names no directory, location is empty and the test is
        // skipped.
        if (!location.isEmpty() && QFileInfo(location).exists()
            && QFileInfo(location).canonicalFilePath() == QFileInfo(dirPath).canonicalFilePath())
            return refuse(pajak::text("%1 is the data location of alias '%2' itself; move the old files into a "
                                      "directory of their own and import them from there")
                              .arg(dirPath, alias));
        const QDir dir(dirPath);

        // Owns the sources; loads keeps plain pointers to them, so sources must live until the
        // results are printed. Growing the vector moves the unique_ptrs, not the objects they
        // point to.
        std::vector<std::unique_ptr<OldTableSource>> sources;
        QList<bulk::Load> loads;
        QStringList absent;
        for (const schema::TableDef& def : schema::all()) {
            const QString file = findOldFile(dir, def.fileName);
            if (file.isEmpty()) {
                absent << def.fileName;
                continue;
            }
            auto reader = std::make_unique<oldformat::ParadoxReader>(file);
            // Matched before the reader is moved into its source, as the pointer is null
            // afterwards.
            QList<int> columns = matchFields(*reader, def);
            sources.push_back(std::make_unique<OldTableSource>(std::move(reader), std::move(columns)));
            // The pointer is taken from users() or taxpayers(), not from def, which belongs to the
            // list this loop walks.
            loads << bulk::Load{&(def.fileName == schema::users().fileName ? schema::users() : schema::taxpayers()), sources.back().get()};
        }
        if (loads.isEmpty()) return refuse(pajak::text("no old table file (%1) in %2").arg(absent.join(QStringLiteral(", ")), dirPath));

        ProgressLine line;
        // counts runs parallel to loads, not to schema::all(), since an absent table has no load.
        const QList<qint64> counts = bulk::addRecords(alias, loads, [&](const schema::TableDef& def, qint64 done, qint64 total) {
            line.show(pajak::text("Importing %1").arg(def.fileName), done, total);
        });
        line.finish();
        for (int i = 0; i < loads.size(); ++i)
            tool::out(
                pajak::text("%1: imported %2 records from %3").arg(loads[i].table->fileName).arg(counts[i]).arg(loads[i].rows->origin()));
        for (const QString& name : absent) tool::out(pajak::text("%1: no old table file in %2, nothing imported").arg(name, dirPath));
        return 0;
    } catch (const Exception& e) {
        return refuse(e.message());
    }
}
