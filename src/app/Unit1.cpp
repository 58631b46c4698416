#include "app/Unit1.h"

#include "app/Registry.h"
#include "app/Unit10.h"
#include "data/Session.h"
#include "records/Unit2.h"
#include "records/Unit3.h"
#include "records/Unit4.h"
#include "records/Unit5.h"
#include "report/Unit11.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : TMainForm(parent)
{
    setupUi(this);
    finishSetup();
    designedTitle_ = windowTitle();
    showSignedInUser();
}

void TForm1::showSignedInUser()
{
    const QString user = pajak::session::signedInUser();
    setWindowTitle(user.isEmpty() ? designedTitle_ : designedTitle_ + QStringLiteral(" \u2014 ") + user);
}

// Each command shows its window and ignores the result with which it closes. The windows
// that start-up leaves until after the first paint are made first if a command comes sooner.

void TForm1::DataUser1Click()
{
    createRemainingForms();
    Form2->ShowModal();
}

void TForm1::DataWajibPajak1Click()
{
    createRemainingForms();
    Form3->ShowModal();
}

void TForm1::PengolahanDataUser1Click()
{
    createRemainingForms();
    Form4->ShowModal();
}

void TForm1::PengolahanDataWajibPajak1Click()
{
    createRemainingForms();
    Form5->ShowModal();
}

void TForm1::LaporanTambahWajibPajak1Click()
{
    createRemainingForms();
    Form11->ShowModal();
}

void TForm1::Ya1Click()
{
    createRemainingForms();
    Form10->ShowModal();
}
