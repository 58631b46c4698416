// The data grid over a large table: its first rows, the keys and the current record before
// the view's row numbers are known, and the scroll bar once they are.

#include "Fixture.h"

#include "data/Amount.h"
#include "data/DataSource.h"
#include "data/Table.h"
#include "forms/DBGrid.h"
#include "forms/FindBar.h"
#include "records/Unit3.h"
#include "records/Unit5.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

using namespace pajak;

namespace {

QString keyOf(int n) { return QStringLiteral("%1").arg(n, 16, 10, QLatin1Char('0')); }

constexpr int kRows = 5000;

// The current record is the selected row and the one the indicator marks; the row shows
// the current record's texts.
void checkCurrentShown(TDBGrid& grid, TTable& t, int covered = 0)
{
    const int row = grid.currentIndex().row();
    QVERIFY(row >= 0);
    QCOMPARE(grid.model()->index(row, 0).data().toString(), t.Fields(0)->AsString());
    QCOMPARE(grid.model()->headerData(row, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    for (int r = 0; r < grid.model()->rowCount(); ++r)
        if (r != row) QVERIFY(grid.model()->headerData(r, Qt::Vertical).toString().isEmpty());
    // Exactly the current row is highlighted, every cell of it, and no other cell.
    const QModelIndexList selected = grid.selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), grid.model()->columnCount());
    for (const QModelIndex& index : selected) QCOMPARE(index.row(), row);
    // ...and it is shown whole.
    const QRect cell = grid.visualRect(grid.model()->index(row, 0));
    QVERIFY2(cell.top() >= 0 && cell.bottom() < grid.viewport()->height() - covered,
             qPrintable(QStringLiteral("row %1 at %2..%3 of %4").arg(row).arg(cell.top()).arg(cell.bottom()).arg(grid.viewport()->height())));
}

void fill(const QString& path, int rows)
{
    QCOMPARE(fixture::exec(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + QString::number(rows)
                                     + ") INSERT INTO tWajibPajak SELECT printf('%016d', 2 * i), 'Wajib ' || i, i FROM n"),
             QString());
}

QPoint cellCentre(TDBGrid& grid, int row, int column) { return grid.visualRect(grid.model()->index(row, column)).center(); }

} // namespace

class TstGrid : public QObject {
    Q_OBJECT
private slots:
    void beforeAndAfterRowNumbers();
    void anotherProgramsStoreShows();
    void clickThenKeys();
    void findWithoutIndex();
    void clickBelowLastRow();
    void amountsShownWithThousandsDots();
    void modelKeepsItsContract();
    void textsNeverShownInPart_data();
    void textsNeverShownInPart();
    void scrolledSidewaysPaintsCellsWhole();
};

// A click into the empty part below a short table's last row leaves the highlight as it is.
void TstGrid::clickBelowLastRow()
{
    fixture::Location loc;
    fill(loc.path(), 3);
    TTable t;
    fixture::openTaxpayers(t);
    TDataSource source;
    source.setDataSet(&t);
    TDBGrid grid;
    grid.resize(297, 200);
    grid.setDataSource(&source);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(40, grid.viewport()->height() - 5));
    QCOMPARE(t.Fields(0)->AsString(), keyOf(4));
    checkCurrentShown(grid, t);
}

// A location made before the name index: a name find says what the location needs, an NPWP
// find works; one letter reads in the background and says so meanwhile.
void TstGrid::findWithoutIndex()
{
    fixture::Location loc;
    fill(loc.path(), 300);
    QCOMPARE(fixture::exec(loc.path(), "DROP TRIGGER pajak_find_insert; DROP TRIGGER pajak_find_delete; "
                                       "DROP TRIGGER pajak_find_update; DROP TABLE pajak_find"),
             QString());
    TTable t;
    fixture::openTaxpayers(t);
    TDataSource source;
    source.setDataSet(&t);
    TDBGrid grid;
    grid.resize(297, 120);
    grid.setDataSource(&source);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.openFind();
    TFindBar* bar = grid.findBar();
    QVERIFY(bar->isVisible());
    QTest::keyClicks(bar->edit(), "Wajib 7");
    QTRY_COMPARE(bar->stateText(), QStringLiteral("Lokasi data perlu pajak-data upgrade"));
    QCOMPARE(t.Fields(0)->AsString(), keyOf(2));
    bar->edit()->clear();
    QTest::keyClicks(bar->edit(), "0000.0000.0000.0150");
    QTRY_COMPARE(t.Fields(0)->AsString(), keyOf(150));
    QCOMPARE(bar->stateText(), QString());
    checkCurrentShown(grid, t, bar->height());
    bar->edit()->clear();
    QTest::keyClicks(bar->edit(), "j");
    QCOMPARE(bar->stateText(), QStringLiteral("Mencari\u2026"));
    QTRY_VERIFY(!bar->searching());
    QCOMPARE(bar->stateText(), QString());
    QCOMPARE(t.Fields(0)->AsString(), keyOf(2)); // "Wajib 1", the first in key order
    checkCurrentShown(grid, t, bar->height());
    QTest::keyClick(bar->edit(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    checkCurrentShown(grid, t);
}

// A clerk's moves: a click on a cell, the arrows, a click on another row, the page and
// Ctrl+Home/End keys. After each, the one highlighted row is the current record.
void TstGrid::clickThenKeys()
{
    fixture::Location loc;
    fill(loc.path(), 300);
    TTable t;
    fixture::point(t);
    TDataSource source;
    source.setDataSet(&t);
    t.Open();
    TDBGrid grid;
    grid.resize(297, 120);
    grid.setDataSource(&source);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    checkCurrentShown(grid, t);

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 1, 1));
    QCOMPARE(t.Fields(0)->AsString(), keyOf(4));
    checkCurrentShown(grid, t);
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(t.Fields(0)->AsString(), keyOf(8));
    checkCurrentShown(grid, t);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 0, 2));
    QCOMPARE(t.Fields(0)->AsString(), keyOf(2));
    checkCurrentShown(grid, t);
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(&grid, Qt::Key_Down);
        checkCurrentShown(grid, t);
    }
    QCOMPARE(t.Fields(0)->AsString(), keyOf(18));
    QTest::keyClick(&grid, Qt::Key_PageDown);
    checkCurrentShown(grid, t);
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(t.Fields(0)->AsString(), keyOf(2));
    checkCurrentShown(grid, t);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    checkCurrentShown(grid, t);
    QTest::keyClick(&grid, Qt::Key_PageUp);
    checkCurrentShown(grid, t);
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(t.Fields(0)->AsString(), keyOf(2));
    checkCurrentShown(grid, t);

    // A click on the partly shown bottom row makes that record current and brings it up whole.
    const int partly = grid.model()->rowCount() - 1;
    const QString below = grid.model()->index(partly, 0).data().toString();
    QPoint inside = grid.visualRect(grid.model()->index(partly, 1)).topLeft() + QPoint(5, 2);
    QVERIFY(inside.y() < grid.viewport()->height());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, inside);
    QCOMPARE(t.Fields(0)->AsString(), below);
    checkCurrentShown(grid, t);
    QCOMPARE(grid.currentIndex().column(), 1);

    // The wheel and the scroll bar carry the current record along.
    QWheelEvent wheel(QPointF(20, 20), grid.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &wheel);
    checkCurrentShown(grid, t);
    QTRY_VERIFY(grid.verticalScrollBar()->isEnabled());
    grid.verticalScrollBar()->setValue(100);
    checkCurrentShown(grid, t);
    grid.verticalScrollBar()->setValue(0);
    checkCurrentShown(grid, t);

    // A store that moves the current record: its NPWP changed to one far down the order.
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    t.Edit();
    t.Fields(0)->setAsString(keyOf(451));
    t.Post();
    QCOMPARE(t.Fields(0)->AsString(), keyOf(451));
    checkCurrentShown(grid, t);
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(t.Fields(0)->AsString(), keyOf(452));
    checkCurrentShown(grid, t);

    // Another view stores over the current record's place: the current record keeps its
    // highlight.
    TTable other;
    fixture::openTaxpayers(other);
    other.Append();
    other.Fields(0)->setAsString(keyOf(1));
    other.Post();
    t.Refresh();
    checkCurrentShown(grid, t);
}

// Another program stores into the table behind an open list: the row appears in its place
// without a key pressed, and the current record keeps its row's highlight; the top row stays.
void TstGrid::anotherProgramsStoreShows()
{
    fixture::Location loc;
    fill(loc.path(), 40);
    TTable t;
    fixture::point(t);
    TDataSource source;
    source.setDataSet(&t);
    t.Open();
    TDBGrid grid;
    grid.resize(281, 161);
    grid.setDataSource(&source);
    grid.show();
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(t.Fields(0)->AsString(), keyOf(6));
    checkCurrentShown(grid, t);

    QCOMPARE(fixture::exec(loc.path(), "INSERT INTO tWajibPajak VALUES ('" + keyOf(3) + "', 'Baru', '1')"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(grid.model()->index(1, 0).data().toString(), keyOf(3), 15000);
    QCOMPARE(grid.model()->index(0, 0).data().toString(), keyOf(2));
    QCOMPARE(t.Fields(0)->AsString(), keyOf(6));
    QCOMPARE(grid.currentIndex().row(), 3);
    checkCurrentShown(grid, t);
}

void TstGrid::beforeAndAfterRowNumbers()
{
    fixture::Location loc;
    QCOMPARE(fixture::exec(loc.path(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + QString::number(kRows)
                                           + ") INSERT INTO tWajibPajak SELECT printf('%016d', 2 * i), 'Wajib ' || i, i FROM n"),
             QString());
    TTable t;
    fixture::point(t);
    TDataSource source;
    source.setDataSet(&t);
    t.Open();
    TDBGrid grid;
    grid.resize(281, 161);
    grid.setDataSource(&source);

    // Shown: its first rows come from one read by key; the row numbers are read in the
    // background, and until they are in the scroll bar has neither size nor place.
    grid.show();
    const int held = grid.model()->rowCount();
    QVERIFY2(held > 3 && held < 20, qPrintable(QString::number(held)));
    QCOMPARE(grid.model()->index(0, 0).data().toString(), keyOf(2));
    QVERIFY(!grid.verticalScrollBar()->isEnabled());
    QCOMPARE(grid.topRow(), -1);
    checkCurrentShown(grid, t);

    // The keys move the current record by key meanwhile, the window following it.
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(t.Fields(0)->AsString(), keyOf(4));
    checkCurrentShown(grid, t);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(t.Fields(0)->AsString(), keyOf(2 * kRows));
    QCOMPARE(grid.model()->rowCount(), held - 1); // the last record is the bottom row: no partly shown row
    QCOMPARE(grid.currentIndex().row(), held - 2);
    checkCurrentShown(grid, t);
    QTest::keyClick(&grid, Qt::Key_PageUp);
    checkCurrentShown(grid, t);
    QTest::keyClick(&grid, Qt::Key_PageDown);
    QCOMPARE(t.Fields(0)->AsString(), keyOf(2 * kRows));
    checkCurrentShown(grid, t);

    // Once the numbers are in, the scroll bar shows where the window is.
    QTRY_VERIFY(grid.verticalScrollBar()->isEnabled());
    const int visible = held - 1;
    QCOMPARE(grid.verticalScrollBar()->maximum(), kRows - visible);
    QCOMPARE(grid.verticalScrollBar()->value(), kRows - visible);
    QCOMPARE(grid.topRow(), kRows - visible);
    QCOMPARE(t.CurrentRow(), kRows - 1);
    checkCurrentShown(grid, t);

    // A drag to the middle: the window moves there, the current record with it.
    grid.verticalScrollBar()->setValue(kRows / 2);
    QCOMPARE(grid.topRow(), kRows / 2);
    QCOMPARE(grid.model()->index(0, 0).data().toString(), keyOf(2 * (kRows / 2 + 1)));
    QCOMPARE(t.CurrentRow(), kRows / 2 + visible - 1);
    checkCurrentShown(grid, t);

    // Another view of the table stores a record before the window: the window keeps its
    // rows, and its place and the scroll bar's size follow.
    TTable other;
    fixture::openTaxpayers(other);
    other.Append();
    other.Fields(0)->setAsString(keyOf(1));
    other.Post();
    QCOMPARE(grid.verticalScrollBar()->maximum(), kRows + 1 - visible);
    QCOMPARE(grid.topRow(), kRows / 2 + 1);
    QCOMPARE(grid.model()->index(0, 0).data().toString(), keyOf(2 * (kRows / 2 + 1)));
    checkCurrentShown(grid, t);

    // The wheel moves the window by key too.
    const QString top = grid.model()->index(0, 0).data().toString();
    QWheelEvent wheel(QPointF(20, 20), grid.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &wheel);
    const int lines = QApplication::wheelScrollLines();
    QCOMPARE(grid.topRow(), kRows / 2 + 1 + lines);
    QVERIFY(grid.model()->index(0, 0).data().toString() > top);
    checkCurrentShown(grid, t);
}

void TstGrid::amountsShownWithThousandsDots()
{
    // Digits show with thousands dots on the right edge of the column; any other text as it
    // is stored, and the stored texts stay as they were.
    fixture::Location loc;
    const QStringList stored{"1250000", "0000500", "12a50", "-500", "", "7"};
    const QStringList shown{"1.250.000", "500", "12a50", "-500", "", "7"};
    QString values;
    for (int i = 0; i < stored.size(); ++i)
        values += QStringLiteral("%1('%2', 'Wajib %3', '%4')").arg(i ? ", " : "", keyOf(i + 1)).arg(i).arg(stored[i]);
    QCOMPARE(fixture::exec(loc.path(), "INSERT INTO tWajibPajak VALUES " + values), QString());
    TTable t;
    fixture::point(t);
    TDataSource source;
    source.setDataSet(&t);
    t.Open();
    TDBGrid grid;
    grid.resize(281, 161);
    grid.setDataSource(&source);
    grid.show();
    QCOMPARE(grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Jumlah Pajak"));
    QCOMPARE(grid.model()->rowCount(), int(stored.size()));
    for (int r = 0; r < stored.size(); ++r) {
        QCOMPARE(grid.model()->index(r, 2).data().toString(), shown[r]);
        QCOMPARE(grid.model()->index(r, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
        QCOMPARE(grid.model()->index(r, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
        QCOMPARE(grid.model()->index(r, 0).data().toString(), keyOf(r + 1));
    }
    const QVector<QStringList> rows = t.Rows(0, int(stored.size()));
    for (int r = 0; r < stored.size(); ++r) QCOMPARE(rows.value(r).value(2), stored[r]);
}

// The grid's model under Qt's model tester, which checks every signal the model sends against
// what it holds before and after, while a clerk moves, scrolls, resizes and stores, and
// another view stores and deletes meanwhile.
void TstGrid::modelKeepsItsContract()
{
    fixture::Location loc;
    fill(loc.path(), 300);
    TTable t;
    fixture::point(t);
    TDataSource source;
    source.setDataSet(&t);
    t.Open();
    TDBGrid grid;
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.resize(297, 120);
    grid.setDataSource(&source);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // The keys, a click, the wheel and the scroll bar.
    for (const auto& [key, modifiers] : QList<QPair<Qt::Key, Qt::KeyboardModifiers>>{{Qt::Key_Down, {}},
                                                                                     {Qt::Key_Down, {}},
                                                                                     {Qt::Key_PageDown, {}},
                                                                                     {Qt::Key_End, Qt::ControlModifier},
                                                                                     {Qt::Key_Up, {}},
                                                                                     {Qt::Key_PageUp, {}},
                                                                                     {Qt::Key_Home, Qt::ControlModifier}})
        QTest::keyClick(&grid, key, modifiers);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 1, 1));
    QWheelEvent wheel(QPointF(20, 20), grid.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &wheel);
    QTRY_VERIFY(grid.verticalScrollBar()->isEnabled());
    grid.verticalScrollBar()->setValue(150);
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    grid.verticalScrollBar()->setValue(0);

    // A taller window and a shorter one: rows come and go at the bottom.
    grid.resize(297, 300);
    QTRY_VERIFY(grid.model()->rowCount() > 10);
    grid.resize(297, 80);
    QTRY_VERIFY(grid.model()->rowCount() < 6);
    grid.resize(297, 120);

    // Stores of this view: a record moved far down the order, a new one.
    t.Edit();
    t.Fields(0)->setAsString(keyOf(451));
    t.Post();
    t.Append();
    t.Fields(0)->setAsString(keyOf(3));
    t.Post();

    // Another view stores before the window, another program deletes in it; this one takes
    // both in.
    TTable other;
    fixture::openTaxpayers(other);
    other.Append();
    other.Fields(0)->setAsString(keyOf(1));
    other.Post();
    t.Refresh();
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(fixture::exec(loc.path(), "DELETE FROM tWajibPajak WHERE NPWP IN ('" + keyOf(600) + "', '" + keyOf(596) + "')"), QString());
    t.Refresh();
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    checkCurrentShown(grid, t);
}

void TstGrid::textsNeverShownInPart_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("wide");
    QTest::newRow("Form3, designed widths") << "Form3" << false;
    QTest::newRow("Form5, designed widths") << "Form5" << false;
    QTest::newRow("Form3, wide location") << "Form3" << true;
}

void TstGrid::textsNeverShownInPart()
{
    // A cell shows its text whole, or a name cut short with "…" at its end and the whole name
    // in its tooltip; an amount shows whole or as "…" alone, never as digits that read as
    // another amount: at the grid's right edge (the amounts' column shows in part in the
    // list windows as designed), scrolled halfway out on the left, or with its column made
    // narrow by the clerk.
    QFETCH(QString, window);
    QFETCH(bool, wide);
    fixture::Location loc;
    if (wide) QCOMPARE(fixture::widen(loc.dir), QString());
    const QString longName
        = wide ? QStringLiteral("PT Bank Rakyat Indonesia (Persero) Tbk Kantor Cabang Jakarta") : QStringLiteral("WWWWWWWWWWWWWWW");
    const QString big = wide ? QStringLiteral("999999999999999") : QStringLiteral("1300000");
    loc.addTaxpayers({keyOf(1) + "|" + longName + "|" + big, keyOf(2) + "|Budi|9999999", keyOf(3) + "|Siti|5"});
    std::unique_ptr<QWidget> form(window == QLatin1String("Form3") ? static_cast<QWidget*>(new TForm3) : new TForm5);
    auto* grid = form->findChild<TDBGrid*>(QStringLiteral("DBGrid1"));
    QVERIFY(grid);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_COMPARE(grid->model()->rowCount(), 3);
    const int amountColumn = 2, nameColumn = 1;

    const auto checkCells = [&](const char* how) {
        const QFontMetrics fm(grid->font());
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                const QString text = grid->model()->index(r, c).data().toString();
                const QRect cell = grid->visualRect(grid->model()->index(r, c));
                const int room = cell.adjusted(2, 0, -1, 0).intersected(grid->viewport()->rect()).width();
                bool whole = false;
                const QString shown = grid->shownText(r, c, &whole);
                const QString where
                    = QStringLiteral("%1: row %2 column %3 shows '%4' of '%5'").arg(QLatin1String(how)).arg(r).arg(c).arg(shown, text);
                QVERIFY2(fm.horizontalAdvance(shown) <= std::max(room, 0), qPrintable(where));
                QCOMPARE(whole, shown == text);
                if (whole) continue;
                if (c == amountColumn)
                    QVERIFY2(shown.isEmpty() || shown == QStringLiteral("\u2026"), qPrintable(where));
                else
                    QVERIFY2(shown.isEmpty() || (shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1))), qPrintable(where));
            }
    };
    checkCells("as opened");
    // An NPWP of 16 digits fills its column whole.
    QCOMPARE(grid->shownText(0, 0), keyOf(1));
    // As designed, the amounts' column reaches beyond the grid's right edge: what shows of
    // it is too narrow for the amount, which shows as "…" (and whole in its tooltip), while
    // one narrow enough for what shows stands whole at the grid's edge.
    const QRect amountCell = grid->visualRect(grid->model()->index(0, amountColumn));
    QVERIFY(amountCell.right() > grid->viewport()->width());
    if (!wide) { // on a wide location the names' column takes the rest of the grid
        QCOMPARE(grid->shownText(0, amountColumn), QStringLiteral("\u2026"));
        QCOMPARE(grid->shownText(2, amountColumn), QStringLiteral("5"));
        const QPoint at = amountCell.topLeft() + QPoint(4, 4);
        QHelpEvent amountTip(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &amountTip);
        QTRY_COMPARE(QToolTip::text(), amount::display(big));
    }
    // The long name ends in "…" and shows whole in its tooltip.
    bool whole = true;
    grid->shownText(0, nameColumn, &whole);
    QVERIFY(!whole);
    const QRect nameCell = grid->visualRect(grid->model()->index(0, nameColumn));
    QHelpEvent tip(QEvent::ToolTip, nameCell.center(), grid->viewport()->mapToGlobal(nameCell.center()));
    QApplication::sendEvent(grid->viewport(), &tip);
    QTRY_COMPARE(QToolTip::text(), longName);
    // A short one needs no tooltip.
    grid->shownText(1, nameColumn, &whole);
    QVERIFY(whole);

    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    grid->horizontalHeader()->resizeSection(amountColumn, grid->horizontalHeader()->sectionSize(amountColumn));
    checkCells("scrolled to the right");
    QCOMPARE(grid->shownText(0, amountColumn), amount::display(big));
    grid->horizontalScrollBar()->setValue(0);
    grid->horizontalHeader()->resizeSection(amountColumn, QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("\u2026")) + 6);
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    checkCells("the amounts' column made narrow");
    QCOMPARE(grid->shownText(0, amountColumn), QStringLiteral("\u2026"));
}

void TstGrid::scrolledSidewaysPaintsCellsWhole()
{
    // What a cell draws depends on how much of it the grid shows, so pixels moved by a
    // sideways scroll are stale: an amount drawn as "…" at the right edge, moved left and
    // finished by the newly shown strip, read "…000.000". The screen (the window's backing
    // store) must show after each step what a fresh paint of the grid shows.
    fixture::Location loc;
    QCOMPARE(fixture::widen(loc.dir), QString());
    loc.addTaxpayers({keyOf(1) + "|PT Bank Rakyat Indonesia (Persero) Tbk Kantor Cabang Sudirma|12500000000", keyOf(2) + "|Budi|9999999"});
    TForm3 form;
    auto* grid = form.findChild<TDBGrid*>(QStringLiteral("DBGrid1"));
    QVERIFY(grid);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(grid->model()->rowCount(), 2);
    QScrollBar* bar = grid->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const auto onScreen = [&] {
        const QRect r(grid->viewport()->mapTo(&form, QPoint(0, 0)), grid->viewport()->size());
        return form.screen()->grabWindow(form.winId()).toImage().copy(r).convertToFormat(QImage::Format_RGB32);
    };
    const auto painted = [&] { return grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    QApplication::processEvents();
    QCOMPARE(onScreen(), painted());
    for (int step = 1; bar->value() < bar->maximum(); ++step) {
        bar->setValue(bar->value() + bar->singleStep());
        QApplication::processEvents();
        QVERIFY2(onScreen() == painted(), qPrintable(QStringLiteral("step %1, at %2 of %3").arg(step).arg(bar->value()).arg(bar->maximum())));
    }
}

QTEST_MAIN(TstGrid)
#include "tst_grid.moc"
