// Feeds arbitrary bytes to the H.264 stream syntax of the engine's decoder: avcC records, parameter-set
// search, length-prefixed to start-code conversion with every length size, NAL walking.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "H264Syntax.h"

namespace {

void inside(const uint8_t* p, size_t n, const uint8_t* data, size_t size) {
    if (p && (p < data || n > size || p + n > data + size)) std::abort();
}

void search(const uint8_t* data, size_t size) {
    const uint8_t *sps = nullptr, *pps = nullptr;
    size_t spsSize = 0, ppsSize = 0;
    if (h264_get_spspps(data, size, &sps, &spsSize, &pps, &ppsSize) != 0) return;
    inside(sps, spsSize, data, size);
    inside(pps, ppsSize, data, size);
}

void collect(const uint8_t* data, size_t size) {
    H264AccessUnit au;
    h264_collect_slices(data, size, au);
    inside(au.sps, au.spsSize, data, size);
    inside(au.pps, au.ppsSize, data, size);
    // Every slice is one 4-byte length and its bytes, taken from the input.
    for (size_t pos = 0; pos < au.slices.size();) {
        if (au.slices.size() - pos < 4) std::abort();
        const size_t len = size_t(au.slices[pos]) << 24 | size_t(au.slices[pos + 1]) << 16 |
                           size_t(au.slices[pos + 2]) << 8 | au.slices[pos + 3];
        if (len == 0 || len > size || len > au.slices.size() - pos - 4) std::abort();
        pos += 4 + len;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    h264_isavcC(data, size);
    std::vector<uint8_t> out;
    int lengthSize = 0;
    if (h264_avcC_to_AnnexB_NAL(data, size, out, lengthSize)) {
        if (lengthSize < 1 || lengthSize > 4) std::abort();
        search(out.data(), out.size());
    }
    search(data, size);
    collect(data, size);
    for (int n = 1; n <= 4; ++n) {
        out.clear();
        h264_AVC_to_AnnexB(data, size, n, out);
        collect(out.data(), out.size());
        size_t pos = 0;
        while (get_avc_nalsize(n, data, size, &pos) > 0 && pos <= size) {
        }
    }
    return 0;
}
