#include "records/Unit5.h"

#include "forms/EntryDialog.h"
#include "records/Riwayat.h"
#include "records/Unit3.h"
#include "records/Unit8.h"
#include "records/Unit9.h"

#include <QShortcut>

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent)
    : TForm(parent), Table1(new pajak::TTable(this)),
      Table1NPWP(new pajak::TStringField(Table1, QStringLiteral("Table1NPWP"), QStringLiteral("NPWP"), 16)),
      Table1NamaWajibPajak(new pajak::TStringField(Table1, QStringLiteral("Table1NamaWajibPajak"), QStringLiteral("Nama Wajib Pajak"), 15)),
      Table1JumlahPajak(new pajak::TStringField(Table1, QStringLiteral("Table1JumlahPajak"), QStringLiteral("Jumlah Pajak"), 7)),
      DataSource1(new pajak::TDataSource(this))
{
    setupUi(this);
    // The name and the amount are as wide as the location's (60 and 15 on a wide one).
    Table1NamaWajibPajak->setFollowsLocation(true);
    Table1JumlahPajak->setFollowsLocation(true);
    // The program's data location is the one the data layer's alias "ZR" names.
    pajak::openView(Table1, DataSource1, QStringLiteral("ZR"), QStringLiteral("tWajibPajak.db"));
    DBGrid1->setDataSource(DataSource1);
    // Ctrl+H: the current record's history, beside the designed commands.
    auto* history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    connect(history, &QShortcut::activated, this,
            [this] { showRiwayat(this, QStringLiteral("ZR"), QStringLiteral("tWajibPajak"), Table1NPWP->AsString()); });
    finishSetup();
}

void TForm5::showEvent(QShowEvent* event)
{
    // What is stored now, also by other views and programs, keeping the current record.
    Table1->Refresh();
    TForm::showEvent(event);
}

// The dialogs store nothing: the record is stored here, through storeThroughDialog, which
// refuses a text its field's rule refuses or that is longer than its field, stores the texts
// as the rules normalise them, reports only a store that succeeded and brings the dialog
// back after one that failed.

// "&Tambah": a new taxpayer.
void TForm5::Button1Click()
{
    Form9->Edit1->setText(QString());
    Form9->Edit2->setText(QString());
    Form9->Edit3->setText(QStringLiteral("0"));
    pajak::storeThroughDialog(
        Form9, Table1, {{Table1NPWP, Form9->Edit1}, {Table1NamaWajibPajak, Form9->Edit2}, {Table1JumlahPajak, Form9->Edit3}},
        [this](const QStringList& texts) {
            Table1->Append();
            Table1NPWP->setAsString(texts[0]);
            Table1NamaWajibPajak->setAsString(texts[1]);
            Table1JumlahPajak->setAsString(texts[2]);
            Table1->Post();
        },
        pajak::EntryTexts{}, this);
}

// "&Edit": the current taxpayer as stored now; on an empty table this stores a first
// taxpayer.
void TForm5::Button2Click()
{
    Table1->Refresh();
    Table1->Edit();
    Form8->Edit1->setText(Table1NPWP->AsString());
    Form8->Edit2->setText(Table1NamaWajibPajak->AsString());
    Form8->Edit3->setText(Table1JumlahPajak->AsString());
    pajak::storeThroughDialog(
        Form8, Table1, {{Table1NPWP, Form8->Edit1}, {Table1NamaWajibPajak, Form8->Edit2}, {Table1JumlahPajak, Form8->Edit3}},
        [this](const QStringList& texts) {
            Table1->Edit(); // the change begun above: nothing to do while it is pending
            Table1NPWP->setAsString(texts[0]);
            Table1NamaWajibPajak->setAsString(texts[1]);
            Table1JumlahPajak->setAsString(texts[2]);
            Table1->Post();
        },
        pajak::EntryTexts{}, this);
}

// "&Display": the taxpayer list, above this window.
void TForm5::Button3Click() { Form3->ShowModal(); }

// "&Keluar"
void TForm5::Button4Click() { Close(); }
