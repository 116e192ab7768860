// The header parser on its own. Input: the file size (u64, little-endian), then the header bytes. Each
// input is parsed as it is and once more with its digest made right, so mutations reach the checks
// behind the digest. What parses must serialise back to the same bytes (the zero field made zero).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint64_t fileSize = 0;
    for (int i = 0; i < 8; ++i)
        fileSize |= uint64_t(data[i]) << (8 * i);
    std::vector<uint8_t> bytes(data + 8, data + size);
    hxk::Header h;
    hxk::parseHeader(bytes, fileSize, h);
    if (bytes.size() < hxk::kHeaderSize) return 0;

    constexpr size_t kZeroField = 144;
    std::memset(bytes.data() + kZeroField, 0, hxk::kFixedHeaderSize - kZeroField);
    auto d = hxk::sha256({bytes.data(), hxk::kDigestOffset});
    std::memcpy(bytes.data() + hxk::kDigestOffset, d.data(), d.size());
    if (hxk::parseHeader(bytes, fileSize, h) != NDF_OK) return 0;
    auto again = hxk::serializeHeader(h);
    if (std::memcmp(again.data(), bytes.data(), hxk::kHeaderSize) != 0) std::abort();
    return 0;
}
