#include "records/Unit2.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : TForm(parent), Table1(new pajak::TTable(this)), DataSource1(new pajak::TDataSource(this))
{
    setupUi(this);
    pajak::openView(Table1, DataSource1, QStringLiteral("ZR"), QStringLiteral("tUser.db"));
    DBGrid1->setDataSource(DataSource1);
    finishSetup();
}

void TForm2::showEvent(QShowEvent* event)
{
    // A list shows what is stored now, also what other views or programs stored.
    Table1->Refresh();
    TForm::showEvent(event);
}

void TForm2::Button1Click() { Close(); }
