/*
 * Checks and converts H.264 byte streams for the hardware decoder. It reads avcC records and
 * start-code parameter headers, turns length-prefixed units into start-code form, and walks
 * start-code bytes unit by unit. nalunitWithData is the walker: h264_collect_slices calls it
 * repeatedly, feeding each answer back as the next offset. Each unit is rewritten behind a 4-byte
 * length with infalteStartCodeWithNalunitData. The functions share no state; all output goes to
 * the caller's vectors and pointers.
 */
#include "H264Syntax.h"

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

// Needs three bytes left at i, so a start code is never read past size; callers keep i at or below
// size.
bool startCodeAt(const uint8_t* data, size_t size, size_t i) {
    return size - i >= 3 && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1;
}

} // namespace

bool h264_isavcC(const uint8_t* data, size_t size) {
    // The mask on byte 4 refuses a length field of 2, so a 3-byte NAL length never passes.
    return data && size >= 7 && data[0] == 1 && (data[4] & 0xFC) == 0xFC && (data[4] & 3) != 2 &&
           data[5] >= 0xE0;
}

bool h264_avcC_to_AnnexB_NAL(const uint8_t* avcC, size_t size, std::vector<uint8_t>& out, int& lengthSize) {
    out.clear();
    // Worked size: byte 5 of E1 gives one SPS of length 4, then a count byte 01 gives one PPS of
    // length 2; total is (4+4)+(2+4)=14 bytes reserved before the copy.
    if (!avcC || size < 13) return false;
    size_t pos = 5;
    size_t total = 0;
    // Two passes over the same checks: measure, then copy.
    for (int pass = 0; pass < 2; ++pass) {
        pos = 5;
        for (int group = 0; group < 2; ++group) {
            if (pos >= size) return out.clear(), false;
            // The SPS count is the low 5 bits of its byte, while the PPS count uses the whole
            // byte.
            const unsigned count = group == 0 ? (avcC[pos] & 0x1F) : avcC[pos];
            ++pos;
            for (unsigned n = 0; n < count; ++n) {
                if (size - pos < 2) return out.clear(), false;
                const size_t len = size_t(avcC[pos]) << 8 | avcC[pos + 1];
                pos += 2;
                if (len > size - pos) return out.clear(), false;
                if (pass == 0) {
                    total += len + 4;
                } else {
                    out.insert(out.end(), kStartCode, kStartCode + 4);
                    out.insert(out.end(), avcC + pos, avcC + pos + len);
                }
                pos += len;
            }
        }
        if (pass == 0) {
            if (total == 0) return false;
            out.reserve(total);
        }
    }
    // For example, byte 4 of FF gives a length size of 4.
    lengthSize = (avcC[4] & 3) + 1;
    return true;
}

int h264_get_spspps(const uint8_t* data, size_t size, const uint8_t** sps, size_t* spsSize,
                    const uint8_t** pps, size_t* ppsSize) {
    if (!data) return -1;
    size_t spsAt = 0, spsLen = 0, ppsAt = 0, ppsLen = 0;
    bool haveSps = false, havePps = false;
    int open = -1; // 7 or 8 while the first SPS or PPS is the open unit, else -1 once a unit began
    bool started = false;
    size_t i = 0;
    // Trace: 00 00 00 01 67 AA 00 00 00 01 68 BB gives type 7 at i=1 with spsAt=0, then type 8 at
    // i=7 with spsLen=6-0=6 and ppsAt=6, and the end of the bytes sets ppsLen=12-6=6.
    while (i < size) {
        if (size - i >= 4 && startCodeAt(data, size, i)) {
            // The zero before the found 00 00 01 makes this a 4-byte code; a set's length stops
            // before that zero, so it leaves out the next unit's start.
            const bool fourByte = i > 0 && data[i - 1] == 0;
            const size_t end = fourByte ? i - 1 : i;
            if (open == 7 && spsLen == 0) spsLen = end - spsAt;
            if (open == 8 && ppsLen == 0) ppsLen = end - ppsAt;
            if (spsLen > 0 && ppsLen > 0) break;
            const unsigned type = data[i + 3] & 0x1F;
            // Before the first unit and for any SPS or PPS, only a 4-byte start code is accepted;
            // that is why spsAt and ppsAt can safely be i - 1.
            if ((!started || type == 7 || type == 8) && !fourByte) return -1;
            // Types above 18 and types 10 to 12 mark the bytes as not a parameter header; a unit
            // of type 1 to 5 ends the scan instead.
            if (type > 18 || (type >= 10 && type <= 12)) return -1;
            started = true;
            open = -1;
            if (type == 7 && !haveSps) {
                haveSps = true;
                spsAt = i - 1;
                open = 7;
            } else if (type == 8 && !havePps) {
                havePps = true;
                ppsAt = i - 1;
                open = 8;
            } else if (type >= 1 && type <= 5) {
                break;
            }
            i += 4;
            continue;
        }
        // Before the first start code, any nonzero byte refuses the whole input.
        if (!started && data[i] != 0) return -1;
        ++i;
    }
    // A set still open when the bytes run out reaches to the end of the data.
    if (i >= size) {
        if (open == 7 && spsLen == 0) spsLen = size - spsAt;
        if (open == 8 && ppsLen == 0) ppsLen = size - ppsAt;
    }
    if (spsLen == 0 && ppsLen == 0) return -1;
    *sps = spsLen ? data + spsAt : nullptr;
    *spsSize = spsLen;
    *pps = ppsLen ? data + ppsAt : nullptr;
    *ppsSize = ppsLen;
    return 0;
}

int64_t get_avc_nalsize(int lengthSize, const uint8_t* data, size_t size, size_t* pos) {
    if (!data || !pos || lengthSize < 1 || lengthSize > 4 || *pos >= size || size - *pos < size_t(lengthSize))
        return -1;
    uint32_t len = 0;
    for (int k = 0; k < lengthSize; ++k)
        len = len << 8 | data[*pos + size_t(k)];
    *pos += size_t(lengthSize);
    // Worked case: lengthSize 4 over 00 00 01 00 reads 256, and it is refused unless 256 bytes
    // follow.
    if (len == 0 || len > size - *pos) return -1;
    return len;
}

void h264_AVC_to_AnnexB(const uint8_t* data, size_t size, int lengthSize, std::vector<uint8_t>& out) {
    if (!data || lengthSize < 1 || lengthSize > 4) return;
    size_t pos = 0;
    while (size - pos >= size_t(lengthSize)) {
        uint32_t len = 0;
        for (int k = 0; k < lengthSize; ++k)
            len = len << 8 | data[pos + size_t(k)];
        pos += size_t(lengthSize);
        // Refusing a set top bit keeps len within 31 bits; a length of 0 only advances past its
        // prefix.
        if ((len & 0x80000000u) || len > size - pos) return;
        if (len == 0) continue;
        out.insert(out.end(), kStartCode, kStartCode + 4);
        out.insert(out.end(), data + pos, data + pos + len);
        pos += len;
    }
}

size_t nalunitWithData(const uint8_t* data, size_t dataLen, size_t offset, _NALUnit* unit) {
    *unit = _NALUnit{};
    if (!data || offset >= dataLen) return dataLen;
    size_t i = offset;
    while (i < dataLen && !startCodeAt(data, dataLen, i))
        ++i;
    // A start code with nothing behind it begins no unit.
    if (i >= dataLen || dataLen - i < 4) return dataLen;
    // The zero before 00 00 01 joins the unit only when it lies at or after offset. Trace over 00
    // 00 01 65 AA 00 00 00 01 41 BB: the next code is found at 6, trailing zero 5 is trimmed,
    // size=5, type=5. The call answers 5, and the next call then sees a 4-byte code at 5.
    const size_t begin = i > offset && data[i - 1] == 0 ? i - 1 : i;
    const size_t payload = i + 3;
    size_t next = payload;
    while (next < dataLen && !startCodeAt(data, dataLen, next))
        ++next;
    size_t end = next < dataLen ? next : dataLen;
    // Trimming stops one byte past the start code, so a unit always keeps its header byte.
    while (end > payload + 1 && data[end - 1] == 0)
        --end;
    unit->type = data[payload] & 0x1F;
    unit->data = data + begin;
    unit->startCodeSize = uint32_t(payload - begin);
    unit->size = uint32_t(end - begin);
    if (next >= dataLen) return dataLen;
    // The zero before a 4-byte start code belongs to the next unit.
    return data[next - 1] == 0 && next - 1 > payload ? next - 1 : next;
}

void infalteStartCodeWithNalunitData(const _NALUnit& unit, uint8_t* out) {
    // The length excludes the start code but still counts the header byte.
    const uint32_t len = unit.size - unit.startCodeSize;
    out[0] = static_cast<uint8_t>(len >> 24);
    out[1] = static_cast<uint8_t>(len >> 16);
    out[2] = static_cast<uint8_t>(len >> 8);
    out[3] = static_cast<uint8_t>(len);
}

void h264_collect_slices(const uint8_t* data, size_t size, H264AccessUnit& au) {
    au.slices.clear();
    au.parameterSets.clear();
    // sps and pps point into data, so they are valid only as long as the caller's bytes live; a
    // later set overwrites an earlier one.
    au.sps = au.pps = nullptr;
    au.spsSize = au.ppsSize = 0;
    size_t offset = 0;
    while (offset < size) {
        _NALUnit unit;
        offset = nalunitWithData(data, size, offset, &unit);
        if (unit.size == 0) break;
        const uint8_t* payload = unit.data + unit.startCodeSize;
        const size_t len = unit.size - unit.startCodeSize;
        const auto append = [&](std::vector<uint8_t>& to) {
            uint8_t length[4];
            infalteStartCodeWithNalunitData(unit, length);
            to.insert(to.end(), length, length + 4);
            to.insert(to.end(), payload, payload + len);
        };
        switch (unit.type) {
        case 1:
        case 5:
            append(au.slices);
            break;
        case 7:
            au.sps = payload;
            au.spsSize = len;
            append(au.parameterSets);
            break;
        case 8:
            au.pps = payload;
            au.ppsSize = len;
            append(au.parameterSets);
            break;
        default:
            break;
        }
    }
}
