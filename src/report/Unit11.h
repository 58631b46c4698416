#pragma once
// The taxpayer report window: the report's definition (bands/TaxpayerReport.h) over its own
// view of tWajibPajak.db, drawn as designed, with its print preview.

#include "ui_Unit11.h"

#include "bands/QuickRep.h"
#include "data/DataSource.h"
#include "forms/Form.h"

class QPrinter;

class TForm11 : public pajak::TForm, public Ui::Unit11 {
    Q_OBJECT
public:
    explicit TForm11(QWidget* parent = nullptr);

    pajak::TTable* Table1;
    pajak::TDataSource* DataSource1;

    // Renders the report onto `printer`; a rendering that takes longer than about a second
    // shows a progress dialog that can cancel it.
    pajak::RenderResult printReport(QPrinter* printer);

    // Shows the report as the settings of its data location set it, the definition
    // `pajak-data report` prints (taxpayer_report::definitionFor): a key without a setting
    // keeps the designed text or paper. Throws EDBEngineError, changing nothing, when the
    // settings cannot be read or name a paper there is none of.
    void applyLetterhead();

public slots:
    void Button1Click();
    void Button2Click();
};

extern TForm11* Form11;
