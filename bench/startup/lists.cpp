// The taxpayer list on a large table: showing it, returning to it, moving to its end and its
// middle, and the memory its windows hold, each figure beside its baseline from the same run.
// Every measurement runs in a child process of its own on the offscreen platform, with the
// windows made as start-up makes them.
//
// bench_lists LARGE_CONFIG_HOME EMPTY_CONFIG_HOME [RUNS]
// bench_lists --server SERVER_CONFIG_HOME EMBEDDED_CONFIG_HOME [RUNS]: the same list on the
// server against the same records in embedded files (both large), with the answers waited
// for from the server at start-up, at the first showing and for the first rows.

#include "Generate.h"

#include "app/Registry.h"
#include "data/Table.h"
#include "data/postgres/Pg.h"
#include "forms/Application.h"
#include "records/Unit3.h"
#include "records/Unit5.h"

#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Shows `form` modally and returns the time from ShowModal to the first paint of `grid`;
// `whileShown` runs right after that paint, then the window is closed.
template <typename Form>
double showTimed(Form* form, QWidget* grid, const std::function<void()>& whileShown = {})
{
    struct Probe : QObject {
        QElapsedTimer clock;
        double ms = -1;
        std::function<void()> then;
        QWidget* window = nullptr;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && ms < 0) {
                ms = msSince(clock);
                // A timer, not a posted call: a wait for the row numbers inside the handler of a
                // posted call would not hear the row order's own posted word when it came before
                // that call (it is delivered once the handler returns), and would wait for ever.
                QTimer::singleShot(1, window, [this] {
                    if (then) then();
                    window->close();
                });
            }
            return false;
        }
    } probe;
    probe.then = whileShown;
    probe.window = form;
    grid->installEventFilter(&probe);
    probe.clock.start();
    form->ShowModal();
    grid->removeEventFilter(&probe);
    return probe.ms;
}

// Waits, answering events, until the list's view knows its row numbers; the time it took.
double waitForRowNumbers(pajak::TTable* table)
{
    QElapsedTimer t;
    t.start();
    while (!table->RowNumbersKnown() && t.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return msSince(t);
}

// The time for `act` and the grid's repaint of the rows it then shows.
double timedMove(pajak::TDBGrid* grid, const std::function<void()>& act)
{
    QElapsedTimer t;
    t.start();
    act();
    grid->viewport()->repaint();
    return msSince(t);
}

void keyTo(QWidget* w, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(w, &release);
}

// Another program opens the taxpayers and stores one (or, for the baseline, stores none):
// this executable in a process of its own. Both baselines wait for it alike.
void runElsewhere(const char* self, const char* config, bool store)
{
    const qint64 n = 2 * qint64(QRandomGenerator::global()->bounded(1u << 30)) + 1; // odd: free
    QProcess p;
    p.start(QString::fromLocal8Bit(self),
            {QStringLiteral("--store"), QString::fromLocal8Bit(config), store ? pajak::bench::npwp(n) : QString()});
    p.waitForFinished(-1);
}

int storeChild(char** argv)
{
    qputenv("XDG_CONFIG_HOME", argv[2]);
    pajak::TTable t;
    t.setDatabaseName(QStringLiteral("ZR"));
    t.setTableName(QStringLiteral("tWajibPajak.db"));
    t.Open();
    if (!*argv[3]) return 0;
    t.Append();
    t.Fields(0)->setAsString(QString::fromLocal8Bit(argv[3]));
    t.Fields(1)->setAsString(QStringLiteral("Lain"));
    t.Post();
    return 0;
}

// First showing, the moves, and the memory after Form3 and Form5.
int openChild(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", argv[2]);
    pajak::TApplication app(argc, argv);
    createForms();
    const quint64 atStart = pajak::pg::roundTrips();
    quint64 atPaint = 0;
    pajak::TDBGrid* grid = Form3->DBGrid1;
    double endBefore = -1, endAfter = -1, middle = -1, known = -1, homeAfter = -1, wheel = -1;
    quint64 dragTrips = 0, wheelTrips = 0;
    bool knownAtEnd = false;
    QElapsedTimer sinceShow;
    sinceShow.start();
    const double shown = showTimed(Form3, grid->viewport(), [&] {
        atPaint = pajak::pg::roundTrips();
        // Ctrl+End before the row numbers are in (on a large table), then a drag to the middle
        // once they are.
        knownAtEnd = Form3->Table1->RowNumbersKnown();
        endBefore = timedMove(grid, [&] { keyTo(grid, Qt::Key_End, Qt::ControlModifier); });
        waitForRowNumbers(Form3->Table1);
        known = msSince(sinceShow);
        QScrollBar* bar = grid->verticalScrollBar();
        const quint64 beforeDrag = pajak::pg::roundTrips();
        middle = timedMove(grid, [&] { bar->setValue(bar->maximum() / 2); });
        dragTrips = pajak::pg::roundTrips() - beforeDrag;
        homeAfter = timedMove(grid, [&] { keyTo(grid, Qt::Key_Home, Qt::ControlModifier); });
        endAfter = timedMove(grid, [&] { keyTo(grid, Qt::Key_End, Qt::ControlModifier); });
        // The wheel from the middle: twenty notches down, each to its rows painted.
        bar->setValue(bar->maximum() / 2);
        grid->viewport()->repaint();
        std::vector<double> notches;
        const QPointF at(grid->viewport()->width() / 2.0, grid->viewport()->height() / 2.0);
        const quint64 beforeWheel = pajak::pg::roundTrips();
        for (int i = 0; i < 20; ++i)
            notches.push_back(timedMove(grid, [&] {
                QWheelEvent turn(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                 Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(grid->viewport(), &turn);
            }));
        wheelTrips = pajak::pg::roundTrips() - beforeWheel;
        std::sort(notches.begin(), notches.end());
        wheel = notches[notches.size() / 2];
    });
    const double shown5 = showTimed(Form5, Form5->DBGrid1->viewport());
    const long rss = statusKb("VmRSS:");
    std::printf("%.3f %.3f %.3f %.3f %.3f %.3f %ld %.3f %d %llu %llu %.3f %llu %llu\n", shown, endBefore, middle, homeAfter, endAfter, known,
                rss, shown5, knownAtEnd ? 1 : 0, static_cast<unsigned long long>(atStart), static_cast<unsigned long long>(atPaint - atStart),
                wheel, static_cast<unsigned long long>(dragTrips), static_cast<unsigned long long>(wheelTrips));
    std::fflush(stdout);
    destroyForms();
    return 0;
}

// Returns to Form3: after another program stored a record, and after it ran and stored
// nothing (so that both returns come after the same wait for another process).
int returnChild(int argc, char** argv, const char* self)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", argv[2]);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    pajak::TApplication app(argc, argv);
    createForms();
    QWidget* grid = Form3->DBGrid1->viewport();
    showTimed(Form3, grid);
    waitForRowNumbers(Form3->Table1);
    // The first store by any view gives an older table file its change log; until then the
    // list reads its order again after another program's store.
    runElsewhere(self, argv[2], true);
    showTimed(Form3, grid);
    waitForRowNumbers(Form3->Table1);
    std::vector<double> same, stored, trips;
    for (int i = 0; i < rounds; ++i) {
        runElsewhere(self, argv[2], false);
        same.push_back(showTimed(Form3, grid));
        runElsewhere(self, argv[2], true);
        const quint64 before = pajak::pg::roundTrips();
        stored.push_back(showTimed(Form3, grid));
        trips.push_back(double(pajak::pg::roundTrips() - before));
        if (!Form3->Table1->RowNumbersKnown()) std::fprintf(stderr, "the order was read again after a store\n");
    }
    std::sort(same.begin(), same.end());
    std::sort(stored.begin(), stored.end());
    std::sort(trips.begin(), trips.end());
    std::printf("%.3f %.3f %.0f\n", same[same.size() / 2], stored[stored.size() / 2], trips[trips.size() / 2]);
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--store") return storeChild(argv);
    if (argc >= 3 && QByteArray(argv[1]) == "--open") return openChild(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "--return") return returnChild(argc, argv, argv[0]);
    const bool server = argc > 1 && QByteArray(argv[1]) == "--server";
    const int at = server ? 2 : 1; // the first location's argument
    if (argc < at + 2) {
        std::fprintf(stderr, "usage: %s [--server] LARGE_CONFIG_HOME EMPTY_CONFIG_HOME [RUNS]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > at + 2 ? std::atoi(argv[at + 2]) : 5;
    const QString large = QString::fromLocal8Bit(argv[at]), empty = QString::fromLocal8Bit(argv[at + 1]);
    // With --server the second location is the same records in embedded files, the figure
    // the server's list is held to.
    const char* baseline = server ? "embedded" : "empty";
    std::vector<double> tripsStart, tripsShow, tripsDrag, tripsWheel;

    std::vector<double> showL, showE, endBefore, middle, homeAfter, endAfter, known, rssL, rssE, show5L, show5E, wheelL, middleE, wheelE;
    int knownEarly = 0;
    for (int i = 0; i < runs; ++i) {
        const auto l = runChild(argv[0], {QStringLiteral("--open"), large});
        const auto e = runChild(argv[0], {QStringLiteral("--open"), empty});
        showL.push_back(l.value(0).toDouble());
        endBefore.push_back(l.value(1).toDouble());
        middle.push_back(l.value(2).toDouble());
        homeAfter.push_back(l.value(3).toDouble());
        endAfter.push_back(l.value(4).toDouble());
        known.push_back(l.value(5).toDouble());
        rssL.push_back(l.value(6).toDouble() / 1024);
        show5L.push_back(l.value(7).toDouble());
        knownEarly += l.value(8).toInt();
        tripsStart.push_back(l.value(9).toDouble());
        tripsShow.push_back(l.value(10).toDouble());
        showE.push_back(e.value(0).toDouble());
        rssE.push_back(e.value(6).toDouble() / 1024);
        show5E.push_back(e.value(7).toDouble());
        wheelL.push_back(l.value(11).toDouble());
        middleE.push_back(e.value(2).toDouble());
        wheelE.push_back(e.value(11).toDouble());
        tripsDrag.push_back(l.value(12).toDouble());
        tripsWheel.push_back(l.value(13).toDouble());
    }
    const auto ret = runChild(argv[0], {QStringLiteral("--return"), large, QString::number(std::max(runs, 5))});
    // On a server, the same return on the embedded files is what it is held to.
    const auto retE = server ? runChild(argv[0], {QStringLiteral("--return"), empty, QString::number(std::max(runs, 5))}) : QList<QByteArray>();

    std::printf("taxpayer list, medians of %d runs (%s, each run a fresh process)\n", runs,
                server ? "the server vs embedded files holding the same records" : "large vs empty location");
    std::printf("  Form3 shown and painted: %.1f ms vs %.1f ms %s: ratio %.2f (goal <= %s)\n", median(showL), median(showE), baseline,
                median(showL) / std::max(0.001, median(showE)), server ? "1.5" : "2");
    if (server)
        std::printf("  answers waited for from the server: %.0f making the windows, %.0f from ShowModal to the first paint\n",
                    median(tripsStart), median(tripsShow));
    std::printf("  Form5 shown and painted after it: %.1f ms vs %.1f ms %s\n", median(show5L), median(show5E), baseline);
    std::printf("  row numbers known %.0f ms after the first showing (in the background)%s\n", median(known),
                knownEarly ? "; known before Ctrl+End in some runs" : "");
    std::printf("  Ctrl+End before they are known: %.2f ms to the rows painted (goal <= 100)\n", median(endBefore));
    std::printf("  after: drag to the middle %.2f ms, Ctrl+Home %.2f ms, Ctrl+End %.2f ms (goal <= 100)\n", median(middle),
                median(homeAfter), median(endAfter));
    std::printf("  the wheel, one notch down from the middle: %.2f ms to the rows painted\n", median(wheelL));
    if (server)
        std::printf("  scrolling at the server vs the embedded files: drag to the middle %.2f vs %.2f ms (ratio %.2f), the wheel %.2f vs "
                    "%.2f ms (ratio %.2f) (goal <= 1.3)\n",
                    median(middle), median(middleE), median(middle) / std::max(0.001, median(middleE)), median(wheelL), median(wheelE),
                    median(wheelL) / std::max(0.001, median(wheelE)));
    if (server)
        std::printf("    answers waited for from the server: %.0f on the drag, %.0f on the twenty notches of the wheel\n",
                    median(tripsDrag), median(tripsWheel));
    std::printf("  resident after Form3 and Form5: %.1f MB vs %.1f MB %s: +%.1f MB (goal <= +100)\n", median(rssL), median(rssE), baseline,
                median(rssL) - median(rssE));
    const double same = ret.value(0).toDouble(), stored = ret.value(1).toDouble();
    std::printf("  back to Form3 after another program stored one record: %.2f ms vs %.2f ms with no change: ratio %.2f "
                "(goal <= 2)\n",
                stored, same, stored / std::max(0.001, same));
    if (server) {
        std::printf("    answers waited for from the server on that return: %s\n", ret.value(2).constData());
        const double storedE = retE.value(1).toDouble();
        std::printf("  the same return on the embedded files: %.2f ms; the server's against it: ratio %.2f (goal <= 2)\n", storedE,
                    stored / std::max(0.001, storedE));
    }
    return 0;
}
