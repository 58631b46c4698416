#include "records/Unit4.h"

#include "forms/EntryDialog.h"

#include "records/Unit2.h"
#include "records/Unit6.h"
#include "records/Unit7.h"

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent)
    : TForm(parent)
    , Table1(new pajak::TTable(this))
    , Table1Nama(new pajak::TStringField(Table1, QStringLiteral("Table1Nama"), QStringLiteral("Nama"), 15))
    , Table1Username(new pajak::TStringField(Table1, QStringLiteral("Table1Username"), QStringLiteral("Username"), 10))
    , Table1Password(new pajak::TPasswordField(Table1, QStringLiteral("Table1Password"), QStringLiteral("Password"), 10))
    , DataSource1(new pajak::TDataSource(this))
{
    setupUi(this);
    pajak::openView(Table1, DataSource1, QStringLiteral("tUser.db"));
    DBGrid1->setDataSource(DataSource1);
    finishSetup();
}

// The dialogs store nothing: the record is stored here, through storeThroughDialog, which
// reports only a store that succeeded and brings the dialog back after one that failed.

// "&Tambah": a new user.
void TForm4::Button1Click()
{
    Form6->Edit1->setText(QString());
    Form6->Edit2->setText(QString());
    Form6->Edit3->setText(QString());
    pajak::storeThroughDialog(Form6, Table1, [this] {
        Table1->Append();
        Table1Nama->setAsString(Form6->Edit1->text());
        Table1Username->setAsString(Form6->Edit2->text());
        Table1Password->setAsString(Form6->Edit3->text());
        Table1->Post();
    }, this);
}

// "&Edit": the current user; on an empty table this stores a first user. The password box
// receives the stored hash, which the field keeps when it comes back unchanged.
void TForm4::Button2Click()
{
    Form7->Edit1->setText(Table1Nama->AsString());
    Form7->Edit2->setText(Table1Username->AsString());
    Form7->Edit3->setText(Table1Password->AsString());
    pajak::storeThroughDialog(Form7, Table1, [this] {
        Table1->Edit();
        Table1Nama->setAsString(Form7->Edit1->text());
        Table1Username->setAsString(Form7->Edit2->text());
        Table1Password->setAsString(Form7->Edit3->text());
        Table1->Post();
    }, this);
}

// "&Display": the user list, above this window.
void TForm4::Button3Click()
{
    Form2->ShowModal();
}

// "&Keluar"
void TForm4::Button4Click()
{
    Close();
}
