#pragma once
// What every command of pajak-data shares: the alias it works on, its exit codes and its way
// of writing output and errors (each error one line on standard error).

#include <QDir>
#include <QString>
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

// A usage error of one command, with what it takes.
inline int usage(const QString& line, const char* synopsis)
{
    std::fprintf(stderr, "pajak-data: %s (usage: pajak-data %s)\n", line.toLocal8Bit().constData(), synopsis);
    return kUsageError;
}

inline QString absolute(const QString& dir) { return QDir::cleanPath(QDir::current().absoluteFilePath(dir)); }

} // namespace tool
