#include "report/Unit11.h"

TForm11* Form11 = nullptr;

TForm11::TForm11(QWidget* parent)
    : TForm(parent)
    , Table1(new pajak::TTable(this))
    , DataSource1(new pajak::TDataSource(this))
{
    setObjectName(QStringLiteral("Form11"));
    setWindowTitle(QStringLiteral("Laporan Tambah Data Wajib Pajak"));
    Table1->setDatabaseName(QStringLiteral("ZR"));
    Table1->setTableName(QStringLiteral("tWajibPajak.db"));
    DataSource1->setDataSet(Table1);
    Table1->Open();
    pajak::setDesignedGeometry(this, 122, 124, 901, 480);
}
