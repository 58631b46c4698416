#pragma once
// The edit-user dialog: the three texts of a user, to be changed.
// A dialog stores nothing: "Simpan" ends it with mrOk, "Keluar" and the close box with
// mrCancel, and the caller reads the three boxes.

#include "ui_Unit7.h"

#include "forms/Form.h"

class TForm7 : public pajak::TForm, public Ui::Unit7 {
    Q_OBJECT
public:
    explicit TForm7(QWidget* parent = nullptr);

public slots:
    void Button2Click();
};

extern TForm7* Form7;
