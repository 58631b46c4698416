// Old Excel workbooks (.xls, BIFF) through libfreexl. The library reads the whole workbook
// when it opens it; an .xls holds at most 65,536 rows, so memory stays bounded all the same.

#include "data/Exception.h"
#include "data/Text.h"
#include "exchange/sheets/Readers.h"

#include <QFile>
#include <QLocale>
#include <QStringList>

#include <freexl.h>

namespace pajak::sheets::detail {

namespace {

// Owns the library's workbook handle, so a throw anywhere in openXls() still closes it. It is
// passed on by unique_ptr and must not be copied: two copies would close the same workbook twice.
class Handle {
public:
    ~Handle()
    {
        if (h) freexl_close(h);
    }
    const void* h = nullptr;
};

// Walks the worksheet that openXls() made active on the handle; the cell calls name no sheet, so
// that selection must stay as it is while reading. Progress is counted in rows.
class XlsReader : public Reader {
public:
    XlsReader(std::unique_ptr<Handle> handle, QString path, QString name, unsigned rows, unsigned short columns)
        : handle_(std::move(handle)), path_(std::move(path)), name_(std::move(name)), rows_(rows), columns_(columns)
    {
    }
    QString origin() const override { return text("%1, sheet '%2'").arg(path_, name_); }
    qint64 done() const override { return row_; }
    qint64 total() const override { return rows_; }

    bool next(Row& row) override
    {
        while (row_ < rows_) {
            row.line = qint64(row_) + 1;
            row.cells.clear();
            row.problem.clear();
            for (unsigned short c = 0; c < columns_; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle_->h, row_, c, &v) != FREEXL_OK)
                    throw EDBEngineError(text("%1 is damaged: cell %2 cannot be read").arg(path_, cellName(c, row.line)));
                row.cells.append(cellOf(v));
            }
            // Moved on before returning, so the next call starts at the following row. A cell that
            // cannot be read throws before this, and another call would meet the same row again.
            ++row_;
            while (!row.cells.isEmpty() && row.cells.last().kind == Cell::Empty) row.cells.removeLast();
            if (!row.isEmpty()) return true;
        }
        return false;
    }

private:
    // Text is converted into a QString of the cell's own, so a Cell does not point into the
    // library's memory.
    static Cell cellOf(const FreeXL_CellValue& v)
    {
        switch (v.type) {
        case FREEXL_CELL_INT: return Cell{Cell::Number, QString::number(v.value.int_value)};
        // The fewest digits that read back as the same double: 0.1 gives "0.1", without a tail of
        // binary rounding.
        case FREEXL_CELL_DOUBLE: return Cell{Cell::Number, QString::number(v.value.double_value, 'g', QLocale::FloatingPointShortest)};
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT: return Cell{Cell::Text, QString::fromUtf8(v.value.text_value)};
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: return Cell{Cell::Date, QString::fromUtf8(v.value.text_value)};
        // Any type not named above, a blank cell's among them, becomes an Empty cell.
        default: return Cell{};
        }
    }

    std::unique_ptr<Handle> handle_;
    QString path_;
    QString name_;
    unsigned rows_;
    unsigned short columns_;
    unsigned row_ = 0;
};

} // namespace

// Every check comes before the reader is made, so a reader exists only for a sheet that was
// selected and measured.
std::unique_ptr<Reader> openXls(const QString& path, const QString& wanted)
{
    auto handle = std::make_unique<Handle>();
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle->h);
    if (rc != FREEXL_OK)
        throw EDBEngineError(text("%1 is not an XLS workbook that can be read (perhaps it is locked by a password, or is another kind "
                                  "of file under that name)")
                                 .arg(path));
    unsigned info = 0;
    if (freexl_get_info(handle->h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw EDBEngineError(text("%1 is locked by a password; save it without one and import it again").arg(path));
    unsigned count = 0;
    // A count that cannot be had becomes 0, which leaves `names` empty and makes pickSheet()
    // throw.
    if (freexl_get_info(handle->h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) count = 0;
    QStringList names;
    // The library takes the index as an unsigned short; the bound keeps the cast below from
    // wrapping round.
    for (unsigned i = 0; i < count && i < 65535; ++i) {
        const char* name = nullptr;
        // A sheet whose name cannot be read still takes a place in the list, because a position in
        // `names` is used as the library's sheet index.
        names << (freexl_get_worksheet_name(handle->h, static_cast<unsigned short>(i), &name) == FREEXL_OK && name ? QString::fromUtf8(name)
                                                                                                                   : QString());
    }
    const int i = pickSheet(names, wanted, path);
    unsigned rows = 0;
    unsigned short columns = 0;
    // The order matters: the dimensions are those of the active worksheet, so it must be selected
    // first.
    if (freexl_select_active_worksheet(handle->h, static_cast<unsigned short>(i)) != FREEXL_OK
        || freexl_worksheet_dimensions(handle->h, &rows, &columns) != FREEXL_OK)
        throw EDBEngineError(text("%1 is damaged: sheet '%2' cannot be read").arg(path, names[i]));
    // The reader takes over the handle, and the workbook stays open until the reader is destroyed.
    return std::make_unique<XlsReader>(std::move(handle), path, names[i], rows, columns);
}

} // namespace pajak::sheets::detail
