#pragma once
// A report printed into a PDF file, the same way from the window and from the data tool:
// never into a data location, where it would take a table file's place, and written beside
// the file it is to be, which it replaces only once it is whole on disk, so that a cancelled
// or failed printing leaves an earlier file of that name as it was.

#include "bands/Report.h"
#include "data/Exception.h"

#include <QString>

namespace pajak {

// The file that printing into `file` replaces: a link followed, made absolute from the
// current directory. Throws EDBEngineError ("refused to write ...") when it lies in the
// directory of a data location.
QString reportFileTarget(const QString& file);

// The report file could not be written: "Cannot write TARGET: the system's reason".
class EReportFileError : public EDBEngineError {
public:
    EReportFileError(const QString& target, const QString& reason);
    const QString& target() const { return target_; }
    const QString& reason() const { return reason_; }

private:
    QString target_;
    QString reason_;
};

// Renders `report` into `target` (as reportFileTarget() gives it, refused again here) through
// a file beside it, created owner-only since the report holds taxpayer data. A rendering
// cancelled by its progress, or with no pages, leaves the target as it was and nothing
// beside it. A write that fails (a full disk) ends the rendering at once and throws
// EReportFileError; what the rendering throws leaves the target as it was too.
RenderResult renderToPdfFile(const ReportDefinition& report, RowSource& source, const QString& target, const RenderProgress& progress = {},
                             const QPageRanges& range = {});

} // namespace pajak
