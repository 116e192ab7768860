/* H.264 stream syntax for the engine's decoder: parameter sets out of avcC or start-code extradata,
 * length-prefixed NAL units to start-code form, NAL walking. Plain functions over byte ranges; every
 * read is checked against the byte count given. Any thread. */
#ifndef KIV_PLAYER_H264SYNTAX_H
#define KIV_PLAYER_H264SYNTAX_H

#include <cstddef>
#include <cstdint>
#include <vector>

/* One NAL unit inside a byte range. */
struct _NALUnit {
    uint32_t type = 0;             /* low 5 bits of the byte after the start code */
    uint32_t size = 0;             /* bytes from the start code to the unit's last nonzero byte; 0: none */
    const uint8_t* data = nullptr; /* at the start code */
    uint32_t startCodeSize = 0;    /* 3 or 4 */
};

/* True for an avcC record: at least 7 bytes, version 1, reserved bits of bytes 4 and 5 set, length
 * size 1, 2 or 4. */
bool h264_isavcC(const uint8_t* data, size_t size);

/* The parameter sets of an avcC record in start-code form (00 00 00 01 before each, every SPS first)
 * into out, and the record's NAL-length size (1 to 4) into lengthSize. False (out empty) when the
 * record is shorter than 13 bytes, a set runs past its end, or it holds no set. */
bool h264_avcC_to_AnnexB_NAL(const uint8_t* avcC, size_t size, std::vector<uint8_t>& out, int& lengthSize);

/* Scans start-code bytes for the first SPS and the first PPS, each answered from its 4-byte start
 * code on (a set preceded by a 3-byte start code only is refused). 0, or -1 (outputs untouched)
 * when the bytes are not a parameter-set header or hold neither set. */
int h264_get_spspps(const uint8_t* data, size_t size, const uint8_t** sps, size_t* spsSize,
                    const uint8_t** pps, size_t* ppsSize);

/* The big-endian length of lengthSize bytes at *pos (which then advances past them); -1 when those
 * bytes are not all inside, lengthSize is outside 1..4, or the length is 0 or longer than what follows. */
int64_t get_avc_nalsize(int lengthSize, const uint8_t* data, size_t size, size_t* pos);

/* Length-prefixed NAL units (lengthSize 1 to 4) to start-code form, appended to out. Stops at a length
 * that runs past the bytes (or has its top bit set) and when fewer than lengthSize bytes are left;
 * units of length 0 are skipped. */
void h264_AVC_to_AnnexB(const uint8_t* data, size_t size, int lengthSize, std::vector<uint8_t>& out);

/* The first NAL unit at or after offset: 4-byte (00 00 00 01) and 3-byte (00 00 01) start codes both
 * count; the unit ends before the next start code or at the end of the bytes, its trailing zero bytes
 * left out. Answers where the next search starts (size when no unit is left; then unit->size is 0). */
size_t nalunitWithData(const uint8_t* data, size_t dataLen, size_t offset, _NALUnit* unit);

/* Writes the unit's payload length (size less its start code) as 4 big-endian bytes at out. */
void infalteStartCodeWithNalunitData(const _NALUnit& unit, uint8_t* out);

/* What FileDecodeVideo takes from one access unit in start-code form. */
struct H264AccessUnit {
    std::vector<uint8_t> slices; /* slices (types 1 and 5), each behind a 4-byte big-endian length */
    /* Every SPS and PPS (types 7 and 8) in the order they came, each behind a 4-byte length. */
    std::vector<uint8_t> parameterSets;
    const uint8_t* sps = nullptr; /* last SPS and PPS payloads inside the walked bytes, or NULL */
    size_t spsSize = 0;
    const uint8_t* pps = nullptr;
    size_t ppsSize = 0;
};

/* Walks start-code bytes into au (cleared first). Other unit types are left out. */
void h264_collect_slices(const uint8_t* data, size_t size, H264AccessUnit& au);

#endif
