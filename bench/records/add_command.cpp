// The add command of the taxpayer management window, from pressing "Simpan" in Form9 to the
// grid of Form5 showing the stored record as its current one (stored, taken into the grid,
// selected and painted), on N taxpayers vs on an empty table. Beside it, its two parts that
// could grow with the table: the store alone, through a view with no window, and the grid's
// intake of a changed table (model reset, selection, one paint).
//
// bench_add_command [N] [RUNS] [--keep DIR]
//   N defaults to 1,000,000 and RUNS to 40. The data locations are made in a temporary
//   directory under the current directory, or in DIR, where the location of N taxpayers is
//   kept for the next run (the records a run adds are taken out again). Put it on the disk
//   the program uses: a store waits for the disk's sync. Large and empty alternate one by
//   one, so that both see the same disk; the first three of each are dropped.

#include "Generate.h"

#include "data/Alias.h"
#include "forms/Application.h"
#include "records/Unit5.h"
#include "records/Unit9.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr int kWarmUp = 3;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// A free NPWP: the generator uses the even numbers.
QString freshNpwp()
{
    static std::set<qint64> used;
    qint64 k;
    do {
        k = 2 * QRandomGenerator::global()->bounded(qint64(1), qint64(500'000'000'000'000)) + 1;
    } while (!used.insert(k).second);
    return pajak::bench::npwp(k);
}

void pointAlias(const QString& location)
{
    pajak::aliases::set({QStringLiteral("ZR"), QStringLiteral("sqlite"), location + QStringLiteral("/ZR")});
}

// Answers the add dialog and the message box as they appear, and takes the time from
// "Simpan" to the moment the view is back in browse with the record painted in the grid.
class Operator : public QObject {
public:
    QString npwp;
    QElapsedTimer clock;
    double elapsed = -1;
    bool shownAsCurrent = true;

    void watch(TForm5* form)
    {
        // Post ends by telling that the view is back in browse, after the grid has taken in
        // the changed table.
        connect(form->Table1, &pajak::TTable::stateChanged, this, [this, form] {
            if (elapsed >= 0 || !clock.isValid() || form->Table1->State() != pajak::TDataSetState::dsBrowse) return;
            auto* grid = form->DBGrid1;
            grid->viewport()->repaint();
            elapsed = ms(clock);
            // The grid's selected row shows the stored record.
            const int row = grid->currentIndex().row();
            if (row < 0 || grid->model()->index(row, 0).data().toString() != npwp || form->Table1->FieldText(0) != npwp)
                shownAsCurrent = false;
        });
    }

    double add(TForm5* form)
    {
        npwp = freshNpwp();
        elapsed = -1;
        clock.invalidate();
        form->Button1->click();
        return elapsed;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        if (watched == Form9) {
            QTimer::singleShot(0, this, [this] {
                Form9->Edit1->setText(npwp);
                Form9->Edit2->setText(QStringLiteral("Wajib Baru")); // within the 15 the dialog takes
                Form9->Edit3->setText(QStringLiteral("125000"));
                clock.start();
                Form9->Button1->click();
            });
        } else if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            QTimer::singleShot(0, box, [box] { box->accept(); });
        }
        return false;
    }
};

struct Side {
    QString location;
    std::unique_ptr<TForm5> form;
    std::unique_ptr<pajak::TTable> view; // the store alone
    std::vector<double> adds, stores, intakes;
    std::vector<QString> added;
};

void open(Side& side)
{
    pointAlias(side.location);
    side.form = std::make_unique<TForm5>();
    side.form->show();
    while (!side.form->DBGrid1->isVisible()) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void addOnce(Side& side, Operator& op, bool keep)
{
    const double add = op.add(side.form.get());
    side.added.push_back(op.npwp);
    if (add < 0) op.shownAsCurrent = false;

    QElapsedTimer t;
    t.start();
    emit side.form->DataSource1->recordsChanged();
    side.form->DBGrid1->viewport()->repaint();
    const double intake = ms(t);
    if (keep) {
        side.adds.push_back(add);
        side.intakes.push_back(intake);
    }
}

// The store alone, through a view with no window and its row order read, as Form5's is once
// its grid has been shown. Run after the windows are gone: a store from another connection
// would be something more for the view to take in, which is a different thing to measure.
void openView(Side& side)
{
    pointAlias(side.location);
    side.view = std::make_unique<pajak::TTable>(nullptr, QStringLiteral("Table1"));
    new pajak::TStringField(side.view.get(), QStringLiteral("Table1NPWP"), QStringLiteral("NPWP"), 16);
    new pajak::TStringField(side.view.get(), QStringLiteral("Table1NamaWajibPajak"), QStringLiteral("Nama Wajib Pajak"), 15);
    new pajak::TStringField(side.view.get(), QStringLiteral("Table1JumlahPajak"), QStringLiteral("Jumlah Pajak"), 7);
    side.view->setDatabaseName(QStringLiteral("ZR"));
    side.view->setTableName(QStringLiteral("tWajibPajak.db"));
    side.view->Open();
    side.view->RecordCount();
}

void storeOnce(Side& side, bool keep)
{
    const QString npwp = freshNpwp();
    QElapsedTimer t;
    t.start();
    side.view->Append();
    side.view->Fields(0)->setAsString(npwp);
    side.view->Fields(1)->setAsString(QStringLiteral("Wajib Baru"));
    side.view->Fields(2)->setAsString(QStringLiteral("125000"));
    side.view->Post();
    const double store = ms(t);
    side.added.push_back(npwp);
    if (keep) side.stores.push_back(store);
}

// Takes the records a run added out of a kept location again.
void removeAdded(const Side& side)
{
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(side.location + QStringLiteral("/ZR/tWajibPajak.db"));
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "DELETE FROM \"tWajibPajak\" WHERE \"NPWP\" = ?", -1, &stmt, nullptr);
        for (const QString& npwp : side.added) {
            const QByteArray key = npwp.toUtf8();
            sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
}

void line(const char* what, const Side& large, const Side& empty, const std::vector<double> Side::*figure, const char* goal)
{
    const double l = median(large.*figure), e = median(empty.*figure);
    std::printf("%-44s %9.3f ms %9.3f ms %7.2f  %s\n", what, l, e, e > 0 ? l / e : 0.0, goal);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    pajak::TApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString keep;
    if (const auto i = args.indexOf(QStringLiteral("--keep")); i >= 0 && i + 1 < args.size()) {
        keep = args[i + 1];
        args.remove(i, 2);
    }
    const qint64 n = args.value(0, QStringLiteral("1000000")).toLongLong();
    const int runs = args.value(1, QStringLiteral("40")).toInt();

    QTemporaryDir tmp(QDir::current().filePath(QStringLiteral("bench_add_XXXXXX")));
    const QString root = keep.isEmpty() ? tmp.path() : QDir(keep).absolutePath();
    Side large{root + QStringLiteral("/large-%1").arg(n), {}, {}, {}, {}, {}, {}};
    Side empty{root + QStringLiteral("/empty"), {}, {}, {}, {}, {}, {}};
    try {
        if (!QFile::exists(large.location + QStringLiteral("/ZR/tWajibPajak.db"))) {
            std::printf("generating %lld taxpayers...\n", n);
            std::fflush(stdout);
            pajak::bench::generate(large.location + QStringLiteral("/ZR"), 0, n);
        }
        QDir(empty.location).removeRecursively();
        pajak::bench::generate(empty.location + QStringLiteral("/ZR"), 0, 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_add_command: %s\n", e.what());
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));

    Form9 = new TForm9;
    open(empty);
    open(large);
    Operator op;
    op.watch(empty.form.get());
    op.watch(large.form.get());
    qApp->installEventFilter(&op);
    for (int run = 0; run < runs + kWarmUp; ++run) {
        addOnce(large, op, run >= kWarmUp);
        addOnce(empty, op, run >= kWarmUp);
    }
    qApp->removeEventFilter(&op);
    const int rows = large.form->Table1->RecordCount();
    large.form.reset();
    empty.form.reset();
    delete Form9;
    Form9 = nullptr;

    openView(large);
    openView(empty);
    for (int run = 0; run < runs + kWarmUp; ++run) {
        storeOnce(large, run >= kWarmUp);
        storeOnce(empty, run >= kWarmUp);
    }
    large.view.reset();
    empty.view.reset();
    removeAdded(large);

    std::printf("median of %d, on %d taxpayers vs on an empty table (alternating)\n", runs, rows);
    std::printf("%-44s %12s %12s %7s\n", "", "large", "empty", "ratio");
    line("add: \"Simpan\" to the grid showing the record", large, empty, &Side::adds, "goal <= 1.5");
    line("  the store alone (view, no window)", large, empty, &Side::stores, "");
    line("  the grid's intake (reset, select, paint)", large, empty, &Side::intakes, "");
    if (!op.shownAsCurrent) {
        std::printf("ERROR: a stored record was not shown as the grid's current record\n");
        return 1;
    }
    return 0;
}
