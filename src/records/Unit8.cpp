#include "records/Unit8.h"

TForm8* Form8 = nullptr;

TForm8::TForm8(QWidget* parent) : TForm(parent)
{
    setupUi(this);
    finishSetup();
}

// "Kosongkan": the texts of an empty record; the dialog stays open.
void TForm8::Button2Click()
{
    Edit1->setText(QString());
    Edit2->setText(QString());
    Edit3->setText(QStringLiteral("0"));
}
