#pragma once
// The taxpayer list: a read-only grid over its own view of tWajibPajak.db.

#include "ui_Unit3.h"

#include "data/DataSource.h"
#include "forms/Form.h"

class TForm3 : public pajak::TForm, public Ui::Unit3 {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    pajak::TTable* Table1;
    pajak::TDataSource* DataSource1;

public slots:
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TForm3* Form3;
