#pragma once
// Settings of the process that hold for both executables.

namespace pajak::process {

// Switches core dumps off (RLIMIT_CORE 0, soft and hard): a dump would carry typed
// passwords and taxpayer records into a file anyone debugging the machine may read.
void disableCoreDumps();

} // namespace pajak::process
