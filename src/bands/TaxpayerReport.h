#pragma once
// The taxpayer report ("Laporan Tambah Data Wajib Pajak") as designed: its page, bands, text
// boxes and fonts, and the office's letterhead on it. The report window shows and prints it;
// `pajak-data report` prints the same without a window.

#include "bands/Report.h"
#include "data/Widths.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace pajak {
class TTable;
}

namespace pajak::taxpayer_report {

// The report as designed, over the taxpayers' view (fields NPWP, Nama Wajib Pajak, Jumlah Pajak),
// for a location of `widths`: the designed columns, or on a wide location columns that hold
// a 16-digit NPWP, a name of 60 characters on two lines and an amount of 15 digits.
ReportDefinition definition(const Widths& widths = Widths::designed());
// The widths of the taxpayers' fields as the open view `taxpayers` has them (the others as
// designed): what the report's columns must hold.
Widths widthsOf(const TTable& taxpayers);

// The office's letterhead settings and the text boxes they fill: line1 ... line4 of the
// title band, head (the head of office's name) in the summary band.
struct LetterheadKey {
    const char* key;
    const char* box;
};
const QList<LetterheadKey>& letterheadKeys();
// The setting naming the paper the report prints on (A4, F4 or Letter).
inline QString paperKey() { return QStringLiteral("paper"); }
// A letterhead key or the paper's.
bool isLetterheadKey(const QString& key);
// The texts the report prints without settings, by key, and the designed paper's name
// under paperKey().
QMap<QString, QString> defaultLetterhead();

// What the letterhead settings `stored` (a data location's settings) print: the text of each
// letterhead box by the box's name, the designed one where a key has no setting, and the
// paper set (none: the designed paper). Throws EDBEngineError when the paper set is none
// there is.
struct Letterhead {
    QMap<QString, QString> captions;
    std::optional<Paper> paper;
};
Letterhead letterheadOf(const QMap<QString, QString>& stored);
// `report` with `letterhead`'s texts and paper.
void apply(ReportDefinition& report, const Letterhead& letterhead);

// The report as the data location of `alias` sets it: definition() under the letterhead of
// the location's settings. Throws EDBEngineError when the settings cannot be read or name a
// paper there is none of.
ReportDefinition definitionFor(const QString& alias, const Widths& widths);

} // namespace pajak::taxpayer_report
