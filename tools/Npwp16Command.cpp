/*
 * Reads the whole list of changes from one file before handing it to a single apply call, then
 * prints the count that call returns.
 */
#include "Npwp16Command.h"

#include "Tool.h"

#include "data/Text.h"
#include "location/NpwpChange.h"

using namespace pajak;

int npwp16Command(const QString& alias, const QStringList& args)
{
    const char* synopsis = "npwp16 [--prefix-zero] FILE";
    QStringList rest = args;
    // removeAll both detects the option and takes it out, wherever and however often it was given,
    // so what is left must be the file alone.
    const bool prefixZero = rest.removeAll(QStringLiteral("--prefix-zero")) > 0;
    if (rest.size() != 1) return tool::usage(text("npwp16 needs one FILE"), synopsis);
    const QString file = rest.first();
    const QList<npwpchange::Change> changes = npwpchange::read(file, prefixZero);
    const qint64 changed = npwpchange::apply(alias, changes, file);
    tool::out(text("tWajibPajak.db: changed the NPWP of %1 records").arg(changed));
    return tool::kOk;
}
