#pragma once
// The user management window: its own view of tUser.db in a read-only grid, and the add,
// edit and display commands.

#include "ui_Unit4.h"

#include "data/DataSource.h"
#include "forms/Form.h"

class TForm4 : public pajak::TForm, public Ui::Unit4 {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    pajak::TTable* Table1;
    pajak::TStringField* Table1Nama;
    pajak::TStringField* Table1Username;
    pajak::TPasswordField* Table1Password;
    pajak::TDataSource* DataSource1;

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TForm4* Form4;
