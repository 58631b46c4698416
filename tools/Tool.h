#pragma once
// What every command of pajak-data shares: the alias it works on, its exit codes and its way
// of writing output and errors (each error one line on standard error).

#include "data/Text.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace tool {

inline const QString kAlias = QStringLiteral("ZR");

constexpr int kOk = 0;
constexpr int kDataError = 1;
constexpr int kUsageError = 2;

inline void out(const QString& line) { std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData()); }

inline int fail(const QString& line)
{
    std::fprintf(stderr, "pajak-data: %s\n", line.toLocal8Bit().constData());
    return kDataError;
}

// For a command that makes its own application object later: a refusal before it exists
// (a usage error) still speaks the locale's language, through a plain one made for it.
template <typename Refuse>
int beforeApplication(char* program, Refuse refuse)
{
    int argc = 1;
    char* argv[] = {program, nullptr};
    QCoreApplication app(argc, argv);
    if (pajak::localeIsIndonesian()) pajak::installTranslation(app);
    return refuse();
}

// A usage error of one command, with what it takes (its words other than the command's own
// already in the locale's language).
inline int usage(const QString& line, const QString& synopsis)
{
    const QString text = pajak::text("%1 (usage: pajak-data %2)").arg(line, synopsis);
    std::fprintf(stderr, "pajak-data: %s\n", text.toLocal8Bit().constData());
    return kUsageError;
}
inline int usage(const QString& line, const char* synopsis) { return usage(line, QString::fromLatin1(synopsis)); }

// For a command that renders with the toolkit but never shows a window: scripts run it without
// any display, and a script reads one line on failure, so the toolkit's own notes (no runtime
// directory, font fallbacks) stay out and only its errors are printed, as errors of `command`.
// The desktop's platform is taken when one is named and answers; a DISPLAY left over from a
// desktop that has gone (a cron job, an ssh session whose forwarding ended) falls back to no
// screen, where the toolkit would end the command with an abort.
inline void withoutScreen(const char* command)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        QByteArray platforms;
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) platforms += "xcb;";
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) platforms += "wayland;";
        qputenv("QT_QPA_PLATFORM", platforms + "offscreen");
    }
    static const char* name = nullptr;
    name = command;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "pajak-data: %s: %s\n", name, message.toLocal8Bit().constData());
    });
}

inline QString absolute(const QString& dir) { return QDir::cleanPath(QDir::current().absoluteFilePath(dir)); }

} // namespace tool
