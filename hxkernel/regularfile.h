// Opening a file for reading that must be a regular file: shared by the package reader and the media
// player's plain-file input. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace hxk {

// Opens path read-only without waiting on a pipe or device, and keeps it only when it is a regular
// file. Returns the descriptor (close-on-exec, blocking again) with size set; the caller closes it.
// -1 with err set otherwise: NDF_ERR_NOT_A_FILE for a folder, pipe, device or socket, NDF_ERR_IO when
// it cannot be opened.
int openRegularFile(const std::string& path, uint64_t& size, uint32_t& err);

} // namespace hxk
