#include "records/Unit4.h"

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent)
    : TForm(parent)
    , Table1(new pajak::TTable(this))
    , DataSource1(new pajak::TDataSource(this))
{
    setupUi(this);
    Table1->setDatabaseName(QStringLiteral("ZR"));
    Table1->setTableName(QStringLiteral("tUser.db"));
    new pajak::TStringField(Table1, QStringLiteral("Table1Nama"), QStringLiteral("Nama"), 15);
    new pajak::TStringField(Table1, QStringLiteral("Table1Username"), QStringLiteral("Username"), 10);
    new pajak::TPasswordField(Table1, QStringLiteral("Table1Password"), QStringLiteral("Password"), 10);
    DataSource1->setDataSet(Table1);
    Table1->Open();
    finishSetup();
}
