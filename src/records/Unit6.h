#pragma once
// The add-user dialog: three texts for a new user.
// A dialog stores nothing: "Simpan" ends it with mrOk, "Keluar" and the close box with
// mrCancel, and the caller reads the three boxes.

#include "ui_Unit6.h"

#include "forms/Form.h"

class TForm6 : public pajak::TForm, public Ui::Unit6 {
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr);

public slots:
    void Button2Click();
    void Button3Click();
};

extern TForm6* Form6;
