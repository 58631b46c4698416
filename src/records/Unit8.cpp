#include "records/Unit8.h"

TForm8* Form8 = nullptr;

TForm8::TForm8(QWidget* parent)
    : TForm(parent)
{
    setupUi(this);
    finishSetup();
}
