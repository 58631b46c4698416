#include "records/Unit6.h"

TForm6* Form6 = nullptr;

TForm6::TForm6(QWidget* parent) : TForm(parent)
{
    setupUi(this);
    finishSetup();
}

// "Kosongkan": the texts of an empty record; the dialog stays open.
void TForm6::Button2Click()
{
    Edit1->setText(QString());
    Edit2->setText(QString());
    Edit3->setText(QString());
}

// "Keluar" carries mrCancel already; closing gives the same result.
void TForm6::Button3Click() { Close(); }
