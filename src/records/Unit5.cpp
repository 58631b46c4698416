#include "records/Unit5.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent)
    : TForm(parent)
    , Table1(new pajak::TTable(this))
    , DataSource1(new pajak::TDataSource(this))
{
    setupUi(this);
    Table1->setDatabaseName(QStringLiteral("ZR"));
    Table1->setTableName(QStringLiteral("tWajibPajak.db"));
    new pajak::TStringField(Table1, QStringLiteral("Table1NPWP"), QStringLiteral("NPWP"), 15);
    new pajak::TStringField(Table1, QStringLiteral("Table1NamaWajibPajak"), QStringLiteral("Nama Wajib Pajak"), 15);
    new pajak::TStringField(Table1, QStringLiteral("Table1JumlahPajak"), QStringLiteral("Jumlah Pajak"), 7);
    DataSource1->setDataSet(Table1);
    Table1->Open();
    finishSetup();
}
