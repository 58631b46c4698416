/*
 * Runs one table's check through its alias's opened location, turning a thrown Exception into a
 * report.
 */
#include "location/Check.h"

#include "data/Exception.h"

namespace pajak::maintenance {

TableReport check(const QString& alias, const schema::TableDef& def)
{
    try {
        return upkeep::open(alias)->check(def);
    } catch (const Exception& e) {
        // Starts afresh: findings gathered before the throw are lost.
        TableReport report;
        report.fileName = def.fileName;
        report.problems << e.message();
        return report;
    }
}

} // namespace pajak::maintenance
