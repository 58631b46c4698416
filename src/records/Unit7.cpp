#include "records/Unit7.h"

TForm7* Form7 = nullptr;

TForm7::TForm7(QWidget* parent) : TForm(parent)
{
    setupUi(this);
    finishSetup();
}

// "Kosongkan": the texts of an empty record; the dialog stays open.
void TForm7::Button2Click()
{
    Edit1->setText(QString());
    Edit2->setText(QString());
    Edit3->setText(QString());
}
