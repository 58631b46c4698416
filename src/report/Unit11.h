#pragma once
// The taxpayer report window: the report definition over its own view of tWajibPajak.db,
// drawn as designed, with its print preview.

#include "bands/QuickRep.h"
#include "data/DataSource.h"
#include "forms/Form.h"
#include "ui_Unit11.h"

#include <QMap>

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

    // The office's letterhead settings and the text boxes they fill: line1 ... line4 of the
    // title band, head (the head of office's name) in the summary band.
    struct LetterheadKey {
        const char* key;
        const char* box;
    };
    static const QList<LetterheadKey>& letterheadKeys();
    // The setting naming the paper the report prints on (A4, F4 or Letter).
    static QString paperKey() { return QStringLiteral("paper"); }
    // The texts the report prints without settings, by key, and the designed paper's name
    // under paperKey().
    static QMap<QString, QString> defaultLetterhead();
    // Fills the letterhead boxes and sets the paper from the settings of the report's data
    // location; a key without a setting keeps the designed text or paper. Throws
    // EDBEngineError, changing nothing, when the settings cannot be read or name a paper
    // there is none of.
    void applyLetterhead();

public slots:
    void Button1Click();
    void Button2Click();

private:
    QMap<QString, QString> defaults_;
};

extern TForm11* Form11;
