#include "location/Leftovers.h"

#include "data/Exception.h"
#include "data/Upkeep.h"
#include "data/files/Leftovers.h"

namespace pajak::maintenance {

void removeLeftovers(const QString& alias)
{
    std::unique_ptr<upkeep::Upkeep> location;
    try {
        location = upkeep::open(alias);
    } catch (const Exception&) {
        // No location to look in: the temporary directory still is.
    }
    files::removeLeftovers(location ? location->directories() : QStringList());
    if (location) location->recoverInterrupted();
}

} // namespace pajak::maintenance
