// The index parser on its own, behind the authentication it normally sits. Input: the file size (u64,
// little-endian), then the index plaintext. What parses must serialise back to exactly the input, and
// every folder must be found by its name.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint64_t fileSize = 0;
    for (int i = 0; i < 8; ++i)
        fileSize |= uint64_t(data[i]) << (8 * i);
    std::span<const uint8_t> bytes(data + 8, size - 8);
    hxk::Index index;
    if (hxk::parseIndex(bytes, fileSize, index) != NDF_OK) return 0;
    auto again = hxk::serializeIndex(index);
    if (again.size() != bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
    for (const auto& f : index.folders)
        if (index.folder(f.name) != &f) std::abort();
    return 0;
}
