#pragma once
// A progress line on standard error for the long commands, shown only on a terminal so that
// scripts and logs get the result lines alone.

#include "data/Text.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

class ProgressLine {
public:
    // `minimum`: fewer records than this show no progress at all.
    explicit ProgressLine(qint64 minimum = 20000) : minimum_(minimum), tty_(::isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() { finish(); }

    void show(const QString& what, qint64 done, qint64 total)
    {
        if (!tty_ || total < minimum_) return;
        const int percent = total > 0 ? int(done * 100 / total) : 0;
        if (shown_ && percent == percent_ && what == what_) return;
        percent_ = percent;
        what_ = what;
        shown_ = true;
        const QString line = pajak::text("%1: %2 of %3 records (%4%)").arg(what).arg(done).arg(total).arg(percent);
        std::fprintf(stderr, "\r%s\033[K", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    // For work whose record count is known only at its end (a spreadsheet read row by row):
    // the records so far, and the share of the way by the file's own measure (`done` of
    // `total`, bytes of the sheet).
    void showShare(const QString& what, qint64 records, qint64 done, qint64 total)
    {
        if (!tty_ || total <= 0 || (records < minimum_ && !shown_)) return;
        const int percent = int(std::clamp<qint64>(done * 100 / total, 0, 100));
        if (shown_ && percent == percent_ && what == what_) return;
        percent_ = percent;
        what_ = what;
        shown_ = true;
        const QString line = pajak::text("%1: %2 records (%3%)").arg(what).arg(records).arg(percent);
        std::fprintf(stderr, "\r%s\033[K", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    // Ends the line, so that what follows starts on its own.
    void finish()
    {
        if (!shown_) return;
        std::fprintf(stderr, "\n");
        shown_ = false;
    }

private:
    qint64 minimum_;
    bool tty_;
    bool shown_ = false;
    int percent_ = -1;
    QString what_;
};
