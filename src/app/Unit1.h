#pragma once
// The main window: nothing but the menu bar through which every other window is reached.

#include "ui_Unit1.h"

#include "forms/Form.h"

class TForm1 : public pajak::TMainForm, public Ui::Unit1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    // The designed title, then the signed-in user's name when somebody signed in.
    void showSignedInUser();

public slots:
    void DataUser1Click();
    void DataWajibPajak1Click();
    void PengolahanDataUser1Click();
    void PengolahanDataWajibPajak1Click();
    void LaporanTambahWajibPajak1Click();
    void Ya1Click();

private:
    QString designedTitle_;
};

extern TForm1* Form1;
