#pragma once
// Giving taxpayers registered with a 15-digit NPWP their 16-digit one: a list of changes
// (old NPWP, new NPWP) applied to the taxpayers' table in one transaction, through ordinary
// updates, so that the change log carries them to every open list, on either kind of location.

#include <QList>
#include <QString>

namespace pajak::npwpchange {

struct Change {
    QString oldNpwp; // as the file gives it
    QString newNpwp;
    int line = 0; // in the file, for messages
};

// Reads `path`: a two-column CSV (old NPWP, new NPWP; a comma or a semicolon between, fields
// may be quoted; a first line without any digit is a header), or, with `prefixZero`, one
// NPWP per line whose new form is a leading 0 before its 15 digits. Empty lines are skipped.
// Throws EDBEngineError naming the file and the line that cannot be read.
QList<Change> read(const QString& path, bool prefixZero);

// Applies `changes` to the taxpayers of `alias` in one transaction. Every old NPWP must be
// stored, every new one must pass the NPWP rule, fit the field and not be stored already, and
// neither may appear twice in the list; the first line that fails refuses the whole list with
// one EDBEngineError naming it (`origin` is the file), and nothing changes. Returns how many
// records changed.
qint64 apply(const QString& alias, const QList<Change>& changes, const QString& origin);

} // namespace pajak::npwpchange
