#pragma once
// The server side of the upkeep interface (data/Upkeep.h): check through one connection
// (where it landed among the servers, each table against its definition, the register's
// rules over the records), the history read through the owner's functions, the name
// indexes, init's making of what is missing, the NPWP change in one locked transaction, and
// sign-in's lookup in a read-only one.

#include "data/Alias.h"
#include "data/Upkeep.h"

namespace pajak::postgres {

std::unique_ptr<upkeep::Upkeep> openUpkeep(const Alias& location);

} // namespace pajak::postgres
