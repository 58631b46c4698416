#pragma once
// The user list: a read-only grid over its own view of tUser.db.

#include "ui_Unit2.h"

#include "data/DataSource.h"
#include "forms/Form.h"

class TForm2 : public pajak::TForm, public Ui::Unit2 {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    pajak::TTable* Table1;
    pajak::TDataSource* DataSource1;

public slots:
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TForm2* Form2;
