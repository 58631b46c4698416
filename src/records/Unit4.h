#pragma once

#include "data/DataSource.h"
#include "forms/Form.h"
#include "ui_Unit4.h"

class TForm4 : public pajak::TForm, public Ui::Unit4 {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    pajak::TTable* Table1;
    pajak::TDataSource* DataSource1;
};

extern TForm4* Form4;
