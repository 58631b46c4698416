#include "records/Unit9.h"

TForm9* Form9 = nullptr;

TForm9::TForm9(QWidget* parent) : TForm(parent)
{
    setupUi(this);
    finishSetup();
}

// "Kosongkan": the texts of an empty record; the dialog stays open.
void TForm9::Button2Click()
{
    Edit1->setText(QString());
    Edit2->setText(QString());
    Edit3->setText(QStringLiteral("0"));
}
