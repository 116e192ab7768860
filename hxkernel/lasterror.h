// The per-thread failure code that NDF_GetLastError() reports, for the library's own modules.
#pragma once

#include <cstdint>

namespace hxk {

// Sets the calling thread's code (a value of kernel/NDFErrors.h).
void setLastError(uint32_t code);

} // namespace hxk
