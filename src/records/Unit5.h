#pragma once

#include "data/DataSource.h"
#include "forms/Form.h"
#include "ui_Unit5.h"

class TForm5 : public pajak::TForm, public Ui::Unit5 {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    pajak::TTable* Table1;
    pajak::TDataSource* DataSource1;
};

extern TForm5* Form5;
