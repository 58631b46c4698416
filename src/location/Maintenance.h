#pragma once
// The data tool's upkeep of a location beyond the views, one room each: check
// (location/Check.h), backup (location/Backup.h), restore (location/Restore.h) and the
// leftovers of ended processes (location/Leftovers.h); this header brings them together for
// the callers that use several.

#include "location/Backup.h"
#include "location/Check.h"
#include "location/Leftovers.h"
#include "location/Restore.h"
