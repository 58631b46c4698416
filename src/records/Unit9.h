#pragma once
// The add-taxpayer dialog: three texts for a new taxpayer.
// A dialog stores nothing: "Simpan" ends it with mrOk, "Keluar" and the close box with
// mrCancel, and the caller reads the three boxes.

#include "ui_Unit9.h"

#include "forms/Form.h"

class TForm9 : public pajak::TForm, public Ui::Unit9 {
    Q_OBJECT
public:
    explicit TForm9(QWidget* parent = nullptr);

public slots:
    void Button2Click();
};

extern TForm9* Form9;
