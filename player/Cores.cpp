/*
 * Returns the configured processor count from sysconf, or 1 when it reports none or fails.
 */
#include "Cores.h"

#include <unistd.h>

extern "C" int countCores() {
    const long n = sysconf(_SC_NPROCESSORS_CONF);
    return n > 0 ? int(n) : 1;
}
