#include "records/Unit4.h"

#include "data/Exception.h"
#include "forms/Application.h"
#include "forms/EntryDialog.h"
#include "location/Rights.h"
#include "records/Riwayat.h"
#include "records/Unit2.h"
#include "records/Unit6.h"
#include "records/Unit7.h"

#include <QShortcut>

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent)
    : TForm(parent), Table1(new pajak::TTable(this)),
      Table1Nama(new pajak::TStringField(Table1, QStringLiteral("Table1Nama"), QStringLiteral("Nama"), 15)),
      Table1Username(new pajak::TStringField(Table1, QStringLiteral("Table1Username"), QStringLiteral("Username"), 10)),
      Table1Password(new pajak::TPasswordField(Table1, QStringLiteral("Table1Password"), QStringLiteral("Password"), 10)),
      DataSource1(new pajak::TDataSource(this))
{
    setupUi(this);
    // The name and the typed password are as wide as the location's (40 and 64 on a wide one).
    Table1Nama->setFollowsLocation(true);
    Table1Password->setFollowsLocation(true);
    // The program's data location is the one the data layer's alias "ZR" names.
    pajak::openView(Table1, DataSource1, QStringLiteral("ZR"), QStringLiteral("tUser.db"));
    DBGrid1->setDataSource(DataSource1);
    // Ctrl+H: the current record's history, beside the designed commands.
    auto* history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    connect(history, &QShortcut::activated, this,
            [this] { showRiwayat(this, QStringLiteral("ZR"), QStringLiteral("tUser"), Table1Username->AsString()); });
    finishSetup();
}

void TForm4::showEvent(QShowEvent* event)
{
    // What is stored now, also by other views and programs, keeping the current record.
    Table1->Refresh();
    TForm::showEvent(event);
}

// The dialogs store nothing: the record is stored here, through storeThroughDialog, which
// refuses a text its field's rule refuses or that is longer than its field, stores the texts
// as the rules normalise them, reports only a store that succeeded and brings the dialog
// back after one that failed.

// While the location asks for sign-in, the register is its admins' to keep: a refusal is
// the error box, before any dialog shows.
namespace {
const char* const kOnlyAdminsAdd = "Hanya admin yang dapat menambah user selama login diaktifkan.";
const char* const kOnlyOwnRecord = "Selama login diaktifkan, hanya admin yang dapat mengubah data user lain; "
                                   "Anda hanya dapat mengubah data Anda sendiri.";
const char* const kOwnUsername = "Selama login diaktifkan, hanya admin yang dapat mengganti Username.";
} // namespace

// "&Tambah": a new user.
void TForm4::Button1Click()
{
    if (!pajak::signin::userRights(QStringLiteral("ZR")).addUsers)
        return pajak::TApplication::instance()->ShowException(pajak::EDatabaseError(QString::fromUtf8(kOnlyAdminsAdd)));
    Form6->Edit1->setText(QString());
    Form6->Edit2->setText(QString());
    Form6->Edit3->setText(QString());
    pajak::storeThroughDialog(
        Form6, Table1, {{Table1Nama, Form6->Edit1}, {Table1Username, Form6->Edit2}, {Table1Password, Form6->Edit3}},
        [this](const QStringList& texts) {
            Table1->Append();
            Table1Nama->setAsString(texts[0]);
            Table1Username->setAsString(texts[1]);
            Table1Password->setAsString(texts[2]);
            Table1->Post();
        },
        pajak::EntryTexts{}, this);
}

// "&Edit": the current user as stored now; on an empty table this stores a first user.
// The password box starts empty and never holds the stored password: left empty it keeps
// the password, anything typed becomes the new one.
void TForm4::Button2Click()
{
    Table1->Refresh();
    const pajak::signin::UserRights rights = pajak::signin::userRights(QStringLiteral("ZR"));
    if (!rights.mayEdit(Table1Username->AsString()))
        return pajak::TApplication::instance()->ShowException(pajak::EDatabaseError(QString::fromUtf8(kOnlyOwnRecord)));
    Table1->Edit();
    Form7->Edit1->setText(Table1Nama->AsString());
    Form7->Edit2->setText(Table1Username->AsString());
    Form7->Edit3->setText(QString());
    pajak::storeThroughDialog(
        Form7, Table1, {{Table1Nama, Form7->Edit1}, {Table1Username, Form7->Edit2}, {Table1Password, Form7->Edit3}},
        [this, rights](const QStringList& texts) {
            // Their own name stays theirs: a new one would sign nobody in.
            if (!rights.editEveryone && pajak::TField::cutText(texts[1], Table1Username->Size()) != rights.self)
                throw pajak::EDatabaseError(QString::fromUtf8(kOwnUsername));
            Table1->Edit(); // the change begun above: nothing to do while it is pending
            Table1Nama->setAsString(texts[0]);
            Table1Username->setAsString(texts[1]);
            if (texts[2].isEmpty())
                Table1Password->keep();
            else
                Table1Password->setAsString(texts[2]);
            Table1->Post();
        },
        pajak::EntryTexts{}, this);
}

// "&Display": the user list, above this window.
void TForm4::Button3Click() { Form2->ShowModal(); }

// "&Keluar"
void TForm4::Button4Click() { Close(); }
