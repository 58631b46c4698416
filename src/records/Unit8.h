#pragma once
// The edit-taxpayer dialog: the three texts of a taxpayer, to be changed. The buttons come
// first in tab order, so the focus starts on "Simpan".
// A dialog stores nothing: "Simpan" ends it with mrOk, "Keluar" and the close box with
// mrCancel, and the caller reads the three boxes.

#include "ui_Unit8.h"

#include "forms/Form.h"

class TForm8 : public pajak::TForm, public Ui::Unit8 {
    Q_OBJECT
public:
    explicit TForm8(QWidget* parent = nullptr);

public slots:
    void Button2Click();
};

extern TForm8* Form8;
