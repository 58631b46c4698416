#pragma once
// The taxpayer report window (shell: caption, geometry and its view; the report comes next).

#include "data/DataSource.h"
#include "forms/Form.h"

class TForm11 : public pajak::TForm {
    Q_OBJECT
public:
    explicit TForm11(QWidget* parent = nullptr);

    pajak::TTable* Table1;
    pajak::TDataSource* DataSource1;
};

extern TForm11* Form11;
