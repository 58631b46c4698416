/*
 * Joins the designed layout of Ui::Unit10 to two slots, reachable through the global Form10
 * pointer.
 */
#pragma once
// The exit confirmation.

#include "ui_Unit10.h"

#include "forms/Form.h"

class TForm10 : public pajak::TForm, public Ui::Unit10 {
    Q_OBJECT
public:
    explicit TForm10(QWidget* parent = nullptr);

public slots:
    void Button1Click();
    void Button2Click();
};

extern TForm10* Form10;
