#include "records/Unit3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : TForm(parent), Table1(new pajak::TTable(this)), DataSource1(new pajak::TDataSource(this))
{
    setupUi(this);
    pajak::openView(Table1, DataSource1, QStringLiteral("ZR"), QStringLiteral("tWajibPajak.db"));
    DBGrid1->setDataSource(DataSource1);
    finishSetup();
}

void TForm3::showEvent(QShowEvent* event)
{
    // A list shows what is stored now, also what other views or programs stored.
    Table1->Refresh();
    TForm::showEvent(event);
}

void TForm3::Button1Click() { Close(); }
