#pragma once
// The taxpayer management window: its own view of tWajibPajak.db in a read-only grid, and
// the add, edit and display commands.

#include "ui_Unit5.h"

#include "data/DataSource.h"
#include "forms/Form.h"

class TForm5 : public pajak::TForm, public Ui::Unit5 {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    pajak::TTable* Table1;
    pajak::TStringField* Table1NPWP;
    pajak::TStringField* Table1NamaWajibPajak;
    pajak::TStringField* Table1JumlahPajak;
    pajak::TDataSource* DataSource1;

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TForm5* Form5;
