#pragma once

#include "forms/Form.h"
#include "ui_Unit9.h"

class TForm9 : public pajak::TForm, public Ui::Unit9 {
    Q_OBJECT
public:
    explicit TForm9(QWidget* parent = nullptr);
};

extern TForm9* Form9;
