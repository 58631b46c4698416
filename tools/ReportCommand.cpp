#include "ReportCommand.h"

#include "Tool.h"

#include "bands/PdfFile.h"
#include "bands/RowSource.h"
#include "bands/TaxpayerReport.h"
#include "data/Exception.h"
#include "data/Table.h"
#include "data/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace {

class Refused : public pajak::Exception {
public:
    using pajak::Exception::Exception;
};

// Only a report this tool wrote may be replaced: a PDF whose creator is the program.
void refuseForeignFile(const QString& target)
{
    const QFileInfo info(target);
    if (!info.exists()) return;
    if (!info.isFile()) throw Refused(pajak::text("refused to write %1: it exists and is not a regular file").arg(target));
    if (!info.isWritable()) throw Refused(pajak::text("refused to write %1: it is not writable (permission denied)").arg(target));
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly))
        throw Refused(pajak::text("refused to write %1: it exists and cannot be read (%2)").arg(target, file.errorString()));
    const QByteArray head = file.read(2048);
    static const QByteArray creator = QByteArrayLiteral("/Creator (\xfe\xff\0P\0a\0j\0a\0k)");
    if (!head.startsWith("%PDF-") || !head.contains(creator))
        throw Refused(pajak::text("refused to write %1: it exists and is not a report written by Pajak").arg(target));
}

} // namespace

int reportCommand(int argc, char** argv)
{
    // The arguments after the command's own name, whether or not the caller kept the tool's.
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "report") == 0) ++first;
    if (argc - first != 1 || argv[first][0] == '\0')
        return tool::beforeApplication(argv[0], [] { return tool::usage(pajak::text("report needs one output file"), "report FILE.pdf"); });
    const QString given = QString::fromLocal8Bit(argv[first]);

    // The report needs fonts but no screen, and no window: the window's report is its
    // definition, which this prints as the window does.
    tool::withoutScreen("report");
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    QGuiApplication app(appArgc, appArgv);
    // The Indonesian texts of the toolkit's own messages, as the program loads them.
    pajak::installSharedTranslation(app, QStringLiteral("pajak_qt_id.qm"), "dialogs");
    if (pajak::localeIsIndonesian()) pajak::installTranslation(app);

    try {
        const QString target = pajak::reportFileTarget(given);
        const QFileInfo parent(QFileInfo(target).absolutePath());
        if (!parent.isDir())
            throw pajak::Exception(pajak::text("cannot write %1: directory %2 does not exist").arg(given, parent.filePath()));
        refuseForeignFile(target);

        // The taxpayers' view, as the report window opens it.
        pajak::TTable table;
        table.setDatabaseName(tool::kAlias);
        table.setTableName(QStringLiteral("tWajibPajak.db"));
        table.Open();
        // A letterhead that cannot be read is an error here.
        const pajak::ReportDefinition report =
            pajak::taxpayer_report::definitionFor(tool::kAlias, pajak::taxpayer_report::widthsOf(table));
        pajak::TableRowSource source(&table);
        // On a terminal a long report shows how far it got; a script reads no such lines.
        const bool terminal = ::isatty(STDERR_FILENO);
        bool shown = false;
        const pajak::RenderResult result = pajak::renderToPdfFile(report, source, target, [&](int done, int total) {
            if (terminal && total >= 10000) {
                std::fprintf(stderr, "\r%s", pajak::text("%1 of %2 records").arg(done).arg(total).toLocal8Bit().constData());
                shown = true;
            }
            return true;
        });
        if (shown) std::fprintf(stderr, "\r\033[K");
        const QString done = pajak::text("%1: %2 pages, %3 records").arg(QFileInfo(given).fileName()).arg(result.pages).arg(result.records);
        std::fprintf(stdout, "%s\n", done.toLocal8Bit().constData());
        return 0;
    } catch (const pajak::EReportFileError& e) {
        tool::fail(QStringLiteral("report: ") + pajak::text("cannot write %1: %2").arg(e.target(), e.reason()));
    } catch (const pajak::Exception& e) {
        tool::fail(QStringLiteral("report: ") + e.message());
    } catch (const std::exception& e) {
        tool::fail(QStringLiteral("report: ") + QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
