#include "ReportCommand.h"

#include "data/Exception.h"
#include "forms/Application.h"
#include "report/Unit11.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

void fail(const QString& message)
{
    std::fprintf(stderr, "pajak-data: report: %s\n", message.toLocal8Bit().constData());
}

// A script reads one line on failure; the toolkit's own notes (no runtime directory, font
// fallbacks) are not errors of the report.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "pajak-data: report: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int reportCommand(int argc, char** argv)
{
    // The arguments after the command's own name, whether or not the caller kept the tool's.
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "report") == 0)
        ++first;
    if (argc - first != 1 || argv[first][0] == '\0') {
        std::fprintf(stderr, "pajak-data: report needs one output file (usage: pajak-data report FILE.pdf)\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[first]);

    // Scripts run it without any display: the report needs fonts but no screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    QApplication app(appArgc, appArgv);
    pajak::installQtTranslation(app);

    try {
        // The window is created but never shown: its definition is the report.
        TForm11 form;
        const pajak::RenderResult result = form.QuickRep1->renderToPdf(file);
        std::fprintf(stdout, "%s: %d pages, %d records\n", QFileInfo(file).fileName().toLocal8Bit().constData(),
                     result.pages, result.records);
        return 0;
    } catch (const pajak::Exception& e) {
        fail(e.message());
    } catch (const std::exception& e) {
        fail(QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
