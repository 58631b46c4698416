#pragma once

#include "forms/Form.h"
#include "ui_Unit7.h"

class TForm7 : public pajak::TForm, public Ui::Unit7 {
    Q_OBJECT
public:
    explicit TForm7(QWidget* parent = nullptr);
};

extern TForm7* Form7;
