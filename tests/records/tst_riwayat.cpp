// The record history through the windows: a store through each entry dialog (Form6 and Form7
// for users, Form9 and Form8 for taxpayers) is recorded with the signed-in user, and Ctrl+H in
// the management window shows the current record's history in "Riwayat", newest first.

#include "QtWarnings.h"
#include "Records.h"

#include "data/Session.h"
#include "records/Riwayat.h"

#include <QHeaderView>
#include <QTableWidget>

using namespace records;
using Rows = QList<QStringList>;

namespace {

struct Dialog {
    pajak::TForm* form;
    QList<QLineEdit*> edits;
    pajak::TButton* simpan;
};

template <typename T>
Dialog dialog(T* f)
{
    return {f, {f->Edit1, f->Edit2, f->Edit3}, f->Button1};
}

const QString kSaved = QStringLiteral("message: Data Berhasil Disimpan");

// Through the dialog, as a clerk: the boxes typed, "Simpan", the message confirmed.
void storeThrough(pajak::TButton* command, const Dialog& d, const QStringList& typed)
{
    WindowScript script({{d.form->objectName(),
                          [&](QWidget*) {
                              for (int i = 0; i < typed.size(); ++i) retype(d.edits[i], typed[i]);
                              click(d.simpan);
                          }},
                         {kSaved, pressOk}});
    click(command);
    QCOMPARE(script.log, QStringList({d.form->objectName(), kSaved}));
}

// Ctrl+H on `form`: the rows of "Riwayat" as "who|field|before|after" (the time left out), and
// its column titles.
QStringList riwayatRows(QWidget* form, QStringList* titles = nullptr)
{
    QStringList rows;
    WindowScript script({{QStringLiteral("Riwayat"), [&](QWidget* w) {
                              auto* grid = w->findChild<QTableWidget*>(QStringLiteral("Grid"));
                              QVERIFY(grid);
                              QCOMPARE(w->windowTitle(), QString("Riwayat"));
                              QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
                              if (titles)
                                  for (int c = 0; c < grid->columnCount(); ++c) *titles << grid->horizontalHeaderItem(c)->text();
                              for (int r = 0; r < grid->rowCount(); ++r) {
                                  QVERIFY(!grid->item(r, 0)->text().isEmpty());
                                  QStringList cells;
                                  for (int c = 1; c < grid->columnCount(); ++c) cells << grid->item(r, c)->text();
                                  rows << cells.join(QLatin1Char('|'));
                              }
                              click(w->findChild<QAbstractButton*>(QStringLiteral("Tutup")));
                          }}});
    // The window the clerk is at, as after a dialog closed.
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form)) return {QStringLiteral("window not active")};
    QTest::keyClick(form, Qt::Key_H, Qt::ControlModifier);
    if (script.log != QStringList{QStringLiteral("Riwayat")}) rows << QStringLiteral("log: ") + script.log.join(QLatin1Char(','));
    return rows;
}

} // namespace

class TstRiwayat : public QObject {
    Q_OBJECT

    std::unique_ptr<Windows> windows_;

private slots:
    void init() { failOnQtWarnings(); }
    void cleanup()
    {
        windows_.reset();
        pajak::session::setSignedInUser({});
    }

    void taxpayerThroughForm9AndForm8()
    {
        windows_ = std::make_unique<Windows>(Rows{}, Rows{{"800000000000000", "Yuni", "2"}});
        Form5->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form5));
        pajak::session::setSignedInUser(QStringLiteral("budi"));
        storeThrough(Form5->Button1, dialog(Form9), {"900000000000000", "Zaki", "1"});
        pajak::session::setSignedInUser(QStringLiteral("siti"));
        storeThrough(Form5->Button2, dialog(Form8), {"900000000000000", "Zaki", "1500"});
        QCOMPARE(Form5->Table1NPWP->AsString(), QString("900000000000000"));
        QStringList titles;
        QCOMPARE(riwayatRows(Form5, &titles), QStringList({"siti|diubah|Jumlah Pajak|1|1.500", "budi|ditambah|NPWP||900000000000000",
                                                           "budi|ditambah|Nama Wajib Pajak||Zaki", "budi|ditambah|Jumlah Pajak||1"}));
        QCOMPARE(titles, QStringList({"Waktu", "Oleh", "Jenis", "Kolom", "Sebelum", "Sesudah"}));
        // Another record has its own: one written by another program, before the windows.
        Form5->Table1->First();
        QCOMPARE(Form5->Table1NPWP->AsString(), QString("800000000000000"));
        QCOMPARE(riwayatRows(Form5), QStringList({"(program lain)|ditambah|NPWP||800000000000000", "(program lain)|ditambah|Nama Wajib Pajak||Yuni",
                                                  "(program lain)|ditambah|Jumlah Pajak||2"}));
    }

    // Each row says what kind of change it was, amounts read as the report prints them, and a
    // change of NPWP in Form8 keeps the record's earlier entries in its Riwayat.
    void kindsAmountsAndTheTrail()
    {
        windows_ = std::make_unique<Windows>();
        Form5->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form5));
        pajak::session::setSignedInUser(QStringLiteral("budi"));
        storeThrough(Form5->Button1, dialog(Form9), {"900000000000000", "Zaki", "1500000"});
        pajak::session::setSignedInUser(QStringLiteral("siti"));
        storeThrough(Form5->Button2, dialog(Form8), {"910000000000000", "Zaki", "2500000"});
        QCOMPARE(Form5->Table1NPWP->AsString(), QString("910000000000000"));
        QStringList titles;
        QCOMPARE(riwayatRows(Form5, &titles),
                 QStringList({"siti|diubah|NPWP|900000000000000|910000000000000", "siti|diubah|Jumlah Pajak|1.500.000|2.500.000",
                              "budi|ditambah|NPWP||900000000000000", "budi|ditambah|Nama Wajib Pajak||Zaki",
                              "budi|ditambah|Jumlah Pajak||1.500.000"}));
        QCOMPARE(titles, QStringList({"Waktu", "Oleh", "Jenis", "Kolom", "Sebelum", "Sesudah"}));
    }

    void userThroughForm6AndForm7()
    {
        windows_ = std::make_unique<Windows>();
        Form4->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
        pajak::session::setSignedInUser(QStringLiteral("budi"));
        storeThrough(Form4->Button1, dialog(Form6), {"Ani", "ani", "rahasia1"});
        storeThrough(Form4->Button2, dialog(Form7), {"Ani Wijaya", "ani", "rahasia2"});
        // The password: only that it changed.
        QCOMPARE(riwayatRows(Form4), QStringList({"budi|diubah|Nama|Ani|Ani Wijaya", "budi|diubah|Password||diubah", "budi|ditambah|Nama||Ani",
                                                  "budi|ditambah|Username||ani", "budi|ditambah|Password||diubah"}));
    }
};

QTEST_MAIN(TstRiwayat)
#include "tst_riwayat.moc"
