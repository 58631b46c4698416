// What the open lists' watch on their table costs and gives, each figure beside its baseline
// from the same run, every measurement in a child process of its own on the offscreen
// platform with the windows made as start-up makes them.
//
// bench_watch LARGE_CONFIG_HOME EMPTY_CONFIG_HOME [SECONDS] [ROUNDS]
//   - processor time of an idle Pajak with its four lists shown (Form2 to Form5) for SECONDS
//     (default 60), against a Qt program idling as long with one empty window shown;
//   - the time from another program's commit (a process of its own writing with plain SQLite,
//     as the sqlite3 shell does) to the list's paint that shows the row, ROUNDS times (default
//     20; an insert and then its delete each round), on the large location against the
//     empty one.

#include "app/Registry.h"
#include "data/Alias.h"
#include "data/Table.h"
#include "forms/Application.h"
#include "records/Unit2.h"
#include "records/Unit3.h"
#include "records/Unit4.h"
#include "records/Unit5.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// A clock that every process on the machine reads alike.
double monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void waitForRowNumbers(pajak::TTable* table)
{
    QElapsedTimer t;
    t.start();
    while (!table->RowNumbersKnown() && t.elapsed() < 600000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs the event loop for `seconds` and returns the processor time it took.
double idleFor(double seconds)
{
    QCoreApplication::processEvents();
    const double before = cpuSeconds();
    QTimer::singleShot(int(seconds * 1000), qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    return cpuSeconds() - before;
}

int idleChild(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", argv[2]);
    const double seconds = std::atof(argv[3]);
    pajak::TApplication app(argc, argv);
    createForms();
    // Shown side by side rather than stacked modally: the idle loop is the same, and every
    // list is live.
    for (QWidget* w :
         {static_cast<QWidget*>(Form2), static_cast<QWidget*>(Form3), static_cast<QWidget*>(Form4), static_cast<QWidget*>(Form5)})
        w->show();
    for (pajak::TTable* t : {Form2->Table1, Form3->Table1, Form4->Table1, Form5->Table1}) waitForRowNumbers(t);
    std::printf("%.6f\n", idleFor(seconds));
    std::fflush(stdout);
    destroyForms();
    return 0;
}

int floorChild(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const double seconds = std::atof(argv[2]);
    QApplication app(argc, argv);
    QWidget w;
    w.resize(427, 350);
    w.show();
    std::printf("%.6f\n", idleFor(seconds));
    std::fflush(stdout);
    return 0;
}

// Another program: one statement on the table file with plain SQLite, then the moment it
// committed.
int writeChild(char** argv)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    sqlite3_busy_timeout(db, 5000);
    const int rc = sqlite3_exec(db, argv[3], nullptr, nullptr, nullptr);
    const double committed = monotonicMs();
    sqlite3_close(db);
    if (rc != SQLITE_OK) return 1;
    std::printf("%.3f\n", committed);
    std::fflush(stdout);
    return 0;
}

// Whether the grid's rows now hold `npwp`.
bool shows(QAbstractItemModel* model, const QString& npwp)
{
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 0).data().toString() == npwp) return true;
    return false;
}

int latencyChild(int argc, char** argv, const char* self)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", argv[2]);
    const int rounds = std::atoi(argv[3]);
    pajak::TApplication app(argc, argv);
    createForms();
    Form3->show();
    waitForRowNumbers(Form3->Table1);
    QAbstractItemModel* model = Form3->DBGrid1->model();
    const QString file = QDir(pajak::aliases::resolve(QStringLiteral("ZR"))).filePath(QStringLiteral("tWajibPajak.db"));
    // Between the first two rows shown, so that it is painted wherever the window stands.
    const QString first = model->index(0, 0).data().toString();
    QString npwp = QStringLiteral("0000000000000001");
    if (!first.isEmpty()) npwp = QStringLiteral("%1").arg(first.toLongLong() + 1, 16, 10, QLatin1Char('0'));

    struct Probe : QObject {
        QAbstractItemModel* model;
        QString npwp;
        bool wanted = true;
        double paintedAt = -1;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && paintedAt < 0 && shows(model, npwp) == wanted) paintedAt = monotonicMs();
            return false;
        }
    } probe;
    probe.model = model;
    probe.npwp = npwp;
    Form3->DBGrid1->viewport()->installEventFilter(&probe);

    std::vector<double> ms;
    for (int i = 0; i < 2 * rounds; ++i) {
        probe.wanted = i % 2 == 0;
        probe.paintedAt = -1;
        const QString sql = probe.wanted ? QStringLiteral("INSERT INTO \"tWajibPajak\" VALUES ('%1', 'Lain', '1')").arg(npwp)
                                         : QStringLiteral("DELETE FROM \"tWajibPajak\" WHERE \"NPWP\" = '%1'").arg(npwp);
        QProcess writer;
        writer.start(QString::fromLocal8Bit(self), {QStringLiteral("--write"), file, sql});
        QElapsedTimer limit;
        limit.start();
        while ((probe.paintedAt < 0 || writer.state() != QProcess::NotRunning) && limit.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double committed = writer.readAllStandardOutput().trimmed().toDouble();
        if (probe.paintedAt < 0 || committed <= 0) {
            std::fprintf(stderr, "round %d: the row was not painted within 30 s\n", i);
            continue;
        }
        ms.push_back(probe.paintedAt - committed);
        // The next round starts from a quiet list, at a random point of the watch's period.
        QElapsedTimer pause;
        pause.start();
        const int wait = 300 + (i * 37) % 250;
        while (pause.elapsed() < wait) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return 1;
    std::printf("%.1f %.1f %.1f\n", ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
    std::fflush(stdout);
    destroyForms();
    return 0;
}

QList<QByteArray> runChild(const char* self, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QString::fromLocal8Bit(self), args);
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().split(' ');
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--idle") return idleChild(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "--floor") return floorChild(argc, argv);
    if (argc >= 4 && QByteArray(argv[1]) == "--write") return writeChild(argv);
    if (argc >= 4 && QByteArray(argv[1]) == "--latency") return latencyChild(argc, argv, argv[0]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LARGE_CONFIG_HOME EMPTY_CONFIG_HOME [SECONDS] [ROUNDS]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString large = QString::fromLocal8Bit(argv[1]), empty = QString::fromLocal8Bit(argv[2]);
    const QString seconds = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("60");
    const QString rounds = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("20");

    const double idle = runChild(argv[0], {QStringLiteral("--idle"), large, seconds}).value(0).toDouble();
    const double floor = runChild(argv[0], {QStringLiteral("--floor"), seconds}).value(0).toDouble();
    const double span = seconds.toDouble();
    std::printf("idle for %.0f s, processor time (user and system)\n", span);
    std::printf("  Pajak, four lists shown on the large location: %.3f s = %.3f%% of one core (goal < 1%%)\n", idle, 100 * idle / span);
    std::printf("  baseline, a Qt program with one empty window: %.3f s = %.3f%% of one core; difference %.3f%%\n", floor,
                100 * floor / span, 100 * (idle - floor) / span);

    const auto l = runChild(argv[0], {QStringLiteral("--latency"), large, rounds});
    const auto e = runChild(argv[0], {QStringLiteral("--latency"), empty, rounds});
    std::printf("another program's commit to the list's paint showing it, %s inserts and as many deletes\n", qPrintable(rounds));
    std::printf("  large location: median %s ms, 90th percentile %s ms, worst %s ms (goal: within 1000 ms)\n", l.value(0).constData(),
                l.value(1).constData(), l.value(2).constData());
    std::printf("  empty location: median %s ms, 90th percentile %s ms, worst %s ms; ratio of medians %.2f\n", e.value(0).constData(),
                e.value(1).constData(), e.value(2).constData(), l.value(0).toDouble() / std::max(0.001, e.value(0).toDouble()));
    return 0;
}
