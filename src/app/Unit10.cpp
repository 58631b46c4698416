/*
 * Button1 terminates the whole application through its single instance; Button2 closes only this
 * window.
 */
#include "app/Unit10.h"

TForm10* Form10 = nullptr;

TForm10::TForm10(QWidget* parent) : TForm(parent)
{
    setupUi(this);
    finishSetup();
}

void TForm10::Button1Click() { pajak::TApplication::instance()->Terminate(); }

void TForm10::Button2Click() { Close(); }
