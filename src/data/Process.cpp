/*
 * Lowers the core-file limit to zero, which child processes inherit.
 */
#include "data/Process.h"

#include <sys/resource.h>

namespace pajak::process {

void disableCoreDumps()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

} // namespace pajak::process
