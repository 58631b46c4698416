#pragma once

#include "forms/Form.h"
#include "ui_Unit6.h"

class TForm6 : public pajak::TForm, public Ui::Unit6 {
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr);
};

extern TForm6* Form6;
