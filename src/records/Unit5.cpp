#include "records/Unit5.h"

#include "records/Unit3.h"
#include "records/Unit8.h"
#include "records/Unit9.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent)
    : TForm(parent)
    , Table1(new pajak::TTable(this))
    , Table1NPWP(new pajak::TStringField(Table1, QStringLiteral("Table1NPWP"), QStringLiteral("NPWP"), 15))
    , Table1NamaWajibPajak(new pajak::TStringField(Table1, QStringLiteral("Table1NamaWajibPajak"), QStringLiteral("Nama Wajib Pajak"), 15))
    , Table1JumlahPajak(new pajak::TStringField(Table1, QStringLiteral("Table1JumlahPajak"), QStringLiteral("Jumlah Pajak"), 7))
    , DataSource1(new pajak::TDataSource(this))
{
    setupUi(this);
    Table1->setDatabaseName(QStringLiteral("ZR"));
    Table1->setTableName(QStringLiteral("tWajibPajak.db"));
    DataSource1->setDataSet(Table1);
    Table1->Open();
    DBGrid1->setDataSource(DataSource1);
    finishSetup();
}

// The dialogs store nothing. The record is stored here, and only a store that succeeded is
// reported as saved. A store that fails is cancelled at once, so that no record is left
// pending, and the dialog comes back with the texts as typed, to be corrected or abandoned.

// "&Tambah": a new taxpayer.
void TForm5::Button1Click()
{
    Form9->Edit1->setText(QString());
    Form9->Edit2->setText(QString());
    Form9->Edit3->setText(QStringLiteral("0"));
    while (Form9->ShowModal() == pajak::mrOk) {
        try {
            Table1->Append();
            Table1NPWP->setAsString(Form9->Edit1->text());
            Table1NamaWajibPajak->setAsString(Form9->Edit2->text());
            Table1JumlahPajak->setAsString(Form9->Edit3->text());
            Table1->Post();
        } catch (const std::exception& error) {
            Table1->Cancel();
            pajak::TApplication::instance()->ShowException(error);
            continue;
        }
        pajak::ShowMessage(QStringLiteral("Data Berhasil Disimpan"), this);
        return;
    }
}

// "&Edit": the current taxpayer; on an empty table this stores a first taxpayer.
void TForm5::Button2Click()
{
    Form8->Edit1->setText(Table1NPWP->AsString());
    Form8->Edit2->setText(Table1NamaWajibPajak->AsString());
    Form8->Edit3->setText(Table1JumlahPajak->AsString());
    while (Form8->ShowModal() == pajak::mrOk) {
        try {
            Table1->Edit();
            Table1NPWP->setAsString(Form8->Edit1->text());
            Table1NamaWajibPajak->setAsString(Form8->Edit2->text());
            Table1JumlahPajak->setAsString(Form8->Edit3->text());
            Table1->Post();
        } catch (const std::exception& error) {
            Table1->Cancel();
            pajak::TApplication::instance()->ShowException(error);
            continue;
        }
        pajak::ShowMessage(QStringLiteral("Data Berhasil Disimpan"), this);
        return;
    }
}

// "&Display": the taxpayer list, above this window.
void TForm5::Button3Click()
{
    Form3->ShowModal();
}

// "&Keluar"
void TForm5::Button4Click()
{
    Close();
}
