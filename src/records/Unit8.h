#pragma once

#include "forms/Form.h"
#include "ui_Unit8.h"

class TForm8 : public pajak::TForm, public Ui::Unit8 {
    Q_OBJECT
public:
    explicit TForm8(QWidget* parent = nullptr);
};

extern TForm8* Form8;
