// The engine's H.264 decoder: the stream syntax, and the five exported functions on streams made by
// libx264 at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "H264Syntax.h"
#include "HWCoder.h"
#include "WTH264.h"
#include "fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Concatenates byte vectors in the order given, so a test input can be spelled out as start codes,
// length prefixes and units side by side.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Makes an n-byte unit whose first byte is the given H.264 unit header and whose remaining bytes
// are filler 0x5A; for example, filled(0x67, 25) is a 25-byte SPS with its header byte included.
Bytes filled(uint8_t first, size_t n) {
    Bytes b(n, 0x5A);
    b[0] = first;
    return b;
}

// ---- stream syntax ----

TEST(H264SyntaxTest, AvcCRecordsBecomeStartCodeParameterSets) {
    const Bytes sps = filled(0x67, 25), pps = filled(0x68, 4);
    // The avcC record is version 1 and three profile and level bytes, then 0xFF, whose low two
    // bits give a length size of 3 + 1 = 4. Next comes 0xE1, whose low five bits count one SPS,
    // then the SPS length 0x0019 = 25 and the SPS, then one PPS of length 4 and the PPS: 8 + 25 +
    // 3 + 4 = 40 bytes.
    const Bytes avcC = cat({{1, 0x64, 0x00, 0x1F, 0xFF, 0xE1, 0x00, 0x19}, sps, {1, 0x00, 0x04}, pps});
    ASSERT_EQ(avcC.size(), 40u);
    EXPECT_TRUE(h264_isavcC(avcC.data(), avcC.size()));
    Bytes out;
    int lengthSize = 0;
    ASSERT_TRUE(h264_avcC_to_AnnexB_NAL(avcC.data(), avcC.size(), out, lengthSize));
    // Each parameter set comes out behind a four-byte start code, whatever the record's own length
    // size is.
    EXPECT_EQ(out, cat({{0, 0, 0, 1}, sps, {0, 0, 0, 1}, pps}));
    EXPECT_EQ(lengthSize, 4);

    struct Case {
        const char* what;
        Bytes avcC;
        bool converts;
        int lengthSize;
    };
    // The length-size byte works the same way here: 0xFD gives (0xFD & 3) + 1 = 2 and 0xFC gives
    // 1. Every failing case must leave lengthSize at 0 and the output empty.
    const Case cases[] = {
        {"12 bytes", {1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 2, 0x67, 0x64, 1, 0}, false, 0},
        {"length size 2",
         cat({{1, 0x64, 0, 0x1F, 0xFD, 0xE1, 0, 5}, filled(0x67, 5), {1, 0, 2}, filled(0x68, 2)}), true, 2},
        {"length size 1",
         cat({{1, 0x64, 0, 0x1F, 0xFC, 0xE1, 0, 5}, filled(0x67, 5), {1, 0, 2}, filled(0x68, 2)}), true, 1},
        {"SPS runs past the end", cat({{1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 40}, filled(0x67, 8)}), false, 0},
        {"PPS count missing", cat({{1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 6}, filled(0x67, 6)}), false, 0},
        {"PPS length cut", cat({{1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 5}, filled(0x67, 5), {1, 0}}), false, 0},
        {"no sets", {1, 0x64, 0, 0x1F, 0xFF, 0xE0, 0, 0, 0, 0, 0, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset on each pass, so a failing case cannot meet its expected 0 through a value left
        // over from an earlier successful case.
        lengthSize = 0;
        EXPECT_EQ(h264_avcC_to_AnnexB_NAL(c.avcC.data(), c.avcC.size(), out, lengthSize), c.converts);
        EXPECT_EQ(lengthSize, c.lengthSize);
        if (!c.converts) {
            // out is shared across cases, so this checks that a failed conversion empties it
            // instead of keeping the previous case's bytes.
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST(H264SyntaxTest, ParameterSetSearchNeedsFourByteStartCodes) {
    const Bytes sps = filled(0x67, 9), pps = filled(0x68, 3), idr = filled(0x65, 6);
    struct Case {
        const char* what;
        Bytes bytes;
        int answer;
        size_t spsSize, ppsSize; // with their start codes
    };
    // Sizes include the start code: 4 + 9 = 13 for the SPS and 4 + 3 = 7 for the PPS. In the
    // second case the stray zero before the PPS start code counts toward the SPS, giving 14. A
    // three-byte start code, leading garbage, a reserved type, a lone slice or empty input answer
    // -1, while an SPS alone answers 0 with no PPS.
    const Case cases[] = {
        {"SPS and PPS", cat({{0, 0, 0, 1}, sps, {0, 0, 0, 1}, pps}), 0, 13, 7},
        {"trailing zero before the PPS", cat({{0, 0, 0, 1}, sps, {0, 0, 0, 0, 1}, pps}), 0, 14, 7},
        {"slice ends the scan", cat({{0, 0, 0, 1}, sps, {0, 0, 0, 1}, pps, {0, 0, 0, 1}, idr}), 0, 13, 7},
        {"SPS behind a 3-byte start code", cat({{0, 0, 1}, sps, {0, 0, 0, 1}, pps}), -1, 0, 0},
        {"PPS behind a 3-byte start code", cat({{0, 0, 0, 1}, sps, {0, 0, 1}, pps}), -1, 0, 0},
        {"garbage first", cat({{7, 0, 0, 0, 1}, sps}), -1, 0, 0},
        {"reserved unit type", cat({{0, 0, 0, 1, 0x7F, 1}}), -1, 0, 0},
        {"only a slice", cat({{0, 0, 0, 1}, idr}), -1, 0, 0},
        {"SPS only", cat({{0, 0, 0, 1}, sps}), 0, 13, 0},
        {"start code at the very end", {0, 0, 0, 1}, -1, 0, 0},
        {"empty", {}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t *s = nullptr, *p = nullptr;
        size_t sn = 0, pn = 0;
        ASSERT_EQ(h264_get_spspps(c.bytes.data(), c.bytes.size(), &s, &sn, &p, &pn), c.answer);
        // Only a successful search is checked for what it wrote to the out-parameters.
        if (c.answer != 0) continue;
        EXPECT_EQ(sn, c.spsSize);
        EXPECT_EQ(pn, c.ppsSize);
        // s and p point at the start code in the input, so byte 4 is the unit header.
        if (sn) {
            EXPECT_EQ(s[4], 0x67);
        }
        if (pn) {
            EXPECT_EQ(p[4], 0x68);
        }
    }
}

TEST(H264SyntaxTest, OnlySlicesReachTheDecoderBehindFourByteLengths) {
    const Bytes aud = {0x09, 0xF0}, sei = filled(0x06, 7), idr = filled(0x65, 12), slice = filled(0x41, 5);
    struct Case {
        const char* what;
        Bytes bytes;
        Bytes slices;
    };
    // Only slice units survive, here IDR 0x65 and non-IDR 0x41, while AUD and SEI are dropped.
    // Each kept slice gets a four-byte big-endian length, so the 12-byte IDR becomes 0, 0, 0, 12
    // followed by its bytes. Unlike the parameter-set search, three-byte start codes are accepted
    // here.
    const Case cases[] = {
        {"AUD, SEI, IDR", cat({{0, 0, 0, 1}, aud, {0, 0, 0, 1}, sei, {0, 0, 0, 1}, idr}),
         cat({{0, 0, 0, 12}, idr})},
        {"3-byte start codes", cat({{0, 0, 0, 1}, aud, {0, 0, 1}, sei, {0, 0, 1}, idr, {0, 0, 1}, slice}),
         cat({{0, 0, 0, 12}, idr, {0, 0, 0, 5}, slice})},
        {"trailing zeros", cat({{0, 0, 1}, idr, {0, 0, 0, 0, 0}}), cat({{0, 0, 0, 12}, idr})},
        {"garbage before the first unit", cat({{7, 7, 0, 0, 1}, slice}), cat({{0, 0, 0, 5}, slice})},
        {"start code at the end", cat({{0, 0, 1}, slice, {0, 0, 1}}), cat({{0, 0, 0, 5}, slice})},
        {"no start code", filled(0x65, 30), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H264AccessUnit au;
        // au is fresh for each case, so slices from one case cannot carry into the next.
        h264_collect_slices(c.bytes.data(), c.bytes.size(), au);
        EXPECT_EQ(au.slices, c.slices);
    }

    // In-band parameter sets are found.
    const Bytes withSets = cat({{0, 0, 0, 1}, filled(0x67, 9), {0, 0, 1}, filled(0x68, 3), {0, 0, 1}, idr});
    H264AccessUnit au;
    h264_collect_slices(withSets.data(), withSets.size(), au);
    // In-band parameter sets are recorded as pointers and sizes without their start codes, giving
    // 9 and 3 rather than 13 and 7.
    ASSERT_TRUE(au.sps && au.pps);
    EXPECT_EQ(au.spsSize, 9u);
    EXPECT_EQ(au.ppsSize, 3u);
}

TEST(H264SyntaxTest, LengthPrefixedUnitsOfEveryLengthSizeAreConverted) {
    const Bytes a = filled(0x65, 3), b = filled(0x41, 2);
    struct Case {
        const char* what;
        int lengthSize;
        Bytes bytes;
        Bytes annexB;
    };
    const Bytes both = cat({{0, 0, 0, 1}, a, {0, 0, 0, 1}, b});
    // Length sizes 4, 2 and 1 each read the same two units, of 3 and 2 bytes, into four-byte
    // start-code form. A zero length is skipped, and a length past the end stops the conversion
    // after the units already read. A length with its top bit set, a cut length and a length size
    // of 5 produce nothing.
    const Case cases[] = {
        {"4", 4, cat({{0, 0, 0, 3}, a, {0, 0, 0, 2}, b}), both},
        {"2", 2, cat({{0, 3}, a, {0, 2}, b}), both},
        {"1", 1, cat({{3}, a, {2}, b}), both},
        {"zero length skipped", 2, cat({{0, 0}, {0, 3}, a}), cat({{0, 0, 0, 1}, a})},
        {"length past the end", 4, cat({{0, 0, 0, 3}, a, {0, 0, 0, 9}, b}), cat({{0, 0, 0, 1}, a})},
        {"top bit set", 4, cat({{0x80, 0, 0, 3}, a}), {}},
        {"length cut", 4, {0, 0}, {}},
        {"bad length size", 3 + 2, cat({{0, 0, 0, 3}, a}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        h264_AVC_to_AnnexB(c.bytes.data(), c.bytes.size(), c.lengthSize, out);
        EXPECT_EQ(out, c.annexB);
    }

    const Bytes two = cat({{0, 3}, a, {0, 9}, b});
    size_t pos = 0;
    // Reads the two-byte big-endian length 0x0003 at pos 0 and moves pos past the prefix to 2,
    // where the unit starts.
    EXPECT_EQ(get_avc_nalsize(2, two.data(), two.size(), &pos), 3);
    EXPECT_EQ(pos, 2u);
    // pos 5 is the second prefix, 0x0009, after 2 + 3 bytes, but only 2 bytes follow it.
    pos = 5;
    EXPECT_EQ(get_avc_nalsize(2, two.data(), two.size(), &pos), -1); // 9 bytes do not follow
    pos = two.size() - 1;
    EXPECT_EQ(get_avc_nalsize(2, two.data(), two.size(), &pos), -1); // the length itself is cut
    pos = 0;
    // A length size of 0 is refused outright.
    EXPECT_EQ(get_avc_nalsize(0, two.data(), two.size(), &pos), -1);
}

// ---- the exported functions ----

struct Coder {
    // Owns one coder for a test's lifetime: the constructor opens it and the destructor closes it,
    // so a test that returns early at a failed ASSERT still closes the coder.
    HW_CODER* c = nullptr;
    Coder() { EXPECT_EQ(FileOpenHWCoder(nullptr, nullptr, &c), 0); }
    ~Coder() { FileCloseHWCoder(c); }
    // The record's decoder pointer is cast to WTH264 so that tests can read its stored parameter
    // sets, refs and held-picture count.
    WTH264& decoder() const { return *static_cast<WTH264*>(c->decoder); }
    // Starts the coder with the stream's extradata and only refs set; every other parameter stays
    // zero from value-initialisation.
    uint32_t start(const kivfixtures::H264Stream& s, int refs) const {
        HW_CODER_PARAMS params{};
        params.refs = refs;
        return SetParamAndStart(c, &params, s.extradata.data(), unsigned(s.extradata.size()));
    }
};

// What a test keeps of an output picture after releasing it: its time, its marker index and its
// width.
struct Shown {
    int64_t pts;
    int marker;
    int width;
};

// The marker of a picture: its top-left block, back in video range.
int markerOf(const HW_PICTURE* p) {
    // Sums the 8 x 8 block of luma from (4, 4) to (11, 11), an inner part of the top-left block,
    // stepping rows by the plane's stride.
    int sum = 0;
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            sum += p->planes[0][y * p->strides[0] + x];
    const double full = sum / 64.0;
    // Converts the full-range mean back to video range: a mean of 28 gives 28 * 219 / 255 + 16 =
    // 40.05, which rounds to 40 before markerIndex maps it to a marker number.
    return kivfixtures::markerIndex(int(std::lround(full * 219.0 / 255.0 + 16)));
}

// Wraps one fixture packet, with its times, as an HW_VIDEO_PACKET. The default flag asks for a
// picture, while flags 0 decode without handing one out.
HW_DECODE_RESULT* decodePacket(HW_CODER* c, const kivfixtures::H264Packet& p,
                               uint32_t flags = HW_PACKET_FLAG_OUTPUT) {
    HW_VIDEO_PACKET packet{};
    packet.data = p.data.data();
    packet.size = int32_t(p.data.size());
    packet.flags = flags;
    packet.pts = p.pts;
    packet.dts = p.dts;
    return FileDecodeVideo(c, &packet);
}

void take(HW_DECODE_RESULT* r, std::vector<Shown>& shown) {
    // A null result, or a result without a picture, adds nothing. Otherwise the picture is
    // recorded and then released, so TearDown's live count stays balanced.
    if (!r || !r->pixelBuffer) return;
    HW_PICTURE* p = r->pixelBuffer;
    shown.push_back({p->pts, markerOf(p), p->width});
    HWPictureRelease(p);
}

// Every packet, then the end of the stream.
std::vector<Shown> decodeAll(HW_CODER* c, const std::vector<kivfixtures::H264Packet>& packets) {
    std::vector<Shown> shown;
    for (const auto& p : packets)
        take(decodePacket(c, p), shown);
    // An empty packet with the output flag drains the decoder, and the loop keeps asking until no
    // result comes back.
    HW_VIDEO_PACKET end{};
    end.flags = HW_PACKET_FLAG_OUTPUT;
    while (HW_DECODE_RESULT* r = FileDecodeVideo(c, &end))
        take(r, shown);
    return shown;
}

class HWCoderTest : public ::testing::Test {
  protected:
    // Each test must release every picture it was given, and any leftover shows up here as a
    // nonzero live count.
    void TearDown() override { EXPECT_EQ(HWPicture_DebugLiveCount(), 0) << "a picture was not released"; }

    static kivfixtures::H264Stream encode(kivfixtures::H264Options o) {
        kivfixtures::H264Stream s;
        // encodeH264 answers an empty string on success and an error text otherwise, which the
        // check prints.
        const std::string e = kivfixtures::encodeH264(o, s);
        EXPECT_EQ(e, "");
        return s;
    }
};

TEST_F(HWCoderTest, TheRecordIsZeroedAndStartsFromEitherExtradata) {
    Coder coder;
    ASSERT_TRUE(coder.c);
    // Reads the record as raw bytes to check that two ranges start zeroed: the first 40 bytes and
    // bytes 72 to 87.
    const auto* raw = reinterpret_cast<const uint8_t*>(coder.c);
    EXPECT_TRUE(std::all_of(raw, raw + 40, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(raw + 72, raw + 88, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(coder.c->errorCode, 0);
    // The record carries pointers to the three exported entry points, which are compared against
    // the functions themselves.
    EXPECT_EQ(coder.c->setParamAndStart, &SetParamAndStart);
    EXPECT_EQ(coder.c->decodeVideo, &FileDecodeVideo);
    EXPECT_EQ(coder.c->flushBuffer, &FileFlushBuffer);

    const Bytes sps = filled(0x67, 25), pps = filled(0x68, 4);
    const Bytes avcC = cat({{1, 0x64, 0x00, 0x1F, 0xFF, 0xE1, 0x00, 0x19}, sps, {1, 0x00, 0x04}, pps});
    HW_CODER_PARAMS params{};
    // This is the 40-byte avcC record from the syntax test. Its SPS and PPS are stored without
    // start codes, and its length size of 4 is kept.
    SetParamAndStart(coder.c, &params, avcC.data(), unsigned(avcC.size()));
    EXPECT_EQ(coder.decoder().sps(), sps);
    EXPECT_EQ(coder.decoder().pps(), pps);
    EXPECT_EQ(coder.decoder().nalLengthSize, 4);

    struct Case {
        const char* what;
        int lengthSize;
        int refs, clamped;
        uint32_t answer;
    };
    // refs are clamped: 2 stays 2, -5 becomes 0 and 1000 becomes 16. A lengthSize of 0 means
    // start-code extradata, for which nalLengthSize stays 0.
    for (const Case& c : {Case{"avcC", 4, 2, 2, 0u}, Case{"start codes", 0, -5, 0, 0u},
                          Case{"avcC, 2-byte lengths", 2, 1000, 16, 0u}}) {
        SCOPED_TRACE(c.what);
        kivfixtures::H264Options o;
        o.frames = 2;
        o.lengthSize = c.lengthSize;
        const auto s = encode(o);
        // A fresh coder for each case, so every start sees an unused record.
        Coder fresh;
        EXPECT_EQ(fresh.start(s, c.refs), c.answer);
        EXPECT_EQ(fresh.decoder().refs(), c.clamped);
        EXPECT_EQ(fresh.decoder().nalLengthSize, c.lengthSize);
    }

    // Both are refused: the short avcC record, and start-code extradata whose SPS sits behind a
    // three-byte start code that the parameter-set search rejects.
    const Bytes short12 = {1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 2, 0x67, 0x64, 1, 0};
    const Bytes threeByte = cat({{0, 0, 1}, filled(0x67, 9), {0, 0, 0, 1}, filled(0x68, 3)});
    for (const Bytes* extradata : {&short12, &threeByte}) {
        Coder fresh;
        EXPECT_EQ(SetParamAndStart(fresh.c, &params, extradata->data(), unsigned(extradata->size())),
                  uint32_t(HW_ERR_INIT_FAILED));
    }
    Coder fresh;
    // Null extradata fails too.
    EXPECT_EQ(SetParamAndStart(fresh.c, &params, nullptr, 0), uint32_t(HW_ERR_INIT_FAILED));
}

TEST_F(HWCoderTest, PicturesLeaveInDisplayOrderWithTheirTimes) {
    struct Case {
        const char* what;
        int lengthSize;
        bool aud;
    };
    for (const Case& c : {Case{"avcC", 4, false}, Case{"start codes with delimiters", 0, true},
                          Case{"avcC, 2-byte lengths", 2, true}}) {
        SCOPED_TRACE(c.what);
        kivfixtures::H264Options o;
        o.lengthSize = c.lengthSize;
        o.aud = c.aud;
        const auto s = encode(o);
        // Decode order differs from display order.
        ASSERT_FALSE(std::is_sorted(s.packets.begin(), s.packets.end(),
                                    [](const auto& a, const auto& b) { return a.pts < b.pts; }));
        Coder coder;
        ASSERT_EQ(coder.start(s, 2), 0u);
        // Copies of each packet's bytes, compared after decoding to check that the decoder did not
        // write into the caller's buffers.
        std::vector<Bytes> before;
        for (const auto& p : s.packets)
            before.push_back(p.data);
        const auto shown = decodeAll(coder.c, s.packets);
        ASSERT_EQ(shown.size(), size_t(o.frames));
        for (size_t i = 0; i < shown.size(); ++i) {
            // Pictures leave sorted by time, 40000 apart, with marker i on the i-th shown picture,
            // so both order and content follow display order.
            EXPECT_EQ(shown[i].pts, int64_t(i) * 40000) << i;
            EXPECT_EQ(shown[i].marker, int(i)) << i;
            EXPECT_EQ(shown[i].width, o.width);
        }
        // The caller's bytes were only read.
        for (size_t i = 0; i < s.packets.size(); ++i)
            EXPECT_EQ(s.packets[i].data, before[i]) << i;
    }
}

// Two streams of different sizes one after the other, the second one's parameter sets in-band ahead of
// its first picture (two recordings joined): each picture comes out at its own size and content.
TEST_F(HWCoderTest, InBandParameterSetsChangeThePictureSize) {
    for (const int lengthSize : {4, 0}) {
        SCOPED_TRACE(lengthSize);
        kivfixtures::H264Options o;
        o.lengthSize = lengthSize;
        o.frames = 10;
        const auto first = encode(o);
        // The second stream is 96 x 80, against the first stream's width of 64 checked below.
        o.width = 96;
        o.height = 80;
        auto second = encode(o);
        // The second stream's sets in the form of its packets, its times after the first's.
        Bytes sets;
        // Start-code extradata is already in the form of packets, while avcC extradata is
        // converted first so that splitAnnexB can cut it into units.
        Bytes annexB = second.extradata;
        int unused = 0;
        if (lengthSize) {
            ASSERT_TRUE(
                h264_avcC_to_AnnexB_NAL(second.extradata.data(), second.extradata.size(), annexB, unused));
        }
        for (const Bytes& unit : kivfixtures::splitAnnexB(annexB)) {
            // Each set gets either a four-byte big-endian length whose top two bytes are zero,
            // which holds for units under 65536 bytes, or a four-byte start code, matching how the
            // packets carry their units.
            if (lengthSize)
                sets.insert(sets.end(), {0, 0, uint8_t(unit.size() >> 8), uint8_t(unit.size())});
            else
                sets.insert(sets.end(), {0, 0, 0, 1});
            sets.insert(sets.end(), unit.begin(), unit.end());
        }
        // The sets go ahead of the second stream's first packet, so the decoder meets them in-band
        // just before the first picture of the new size.
        second.packets[0].data.insert(second.packets[0].data.begin(), sets.begin(), sets.end());
        std::vector<kivfixtures::H264Packet> packets = first.packets;
        for (auto p : second.packets) {
            // Shifted by 400000, which is ten pictures at 40000 apart, so the second stream's
            // times continue right after the first's.
            p.pts += 400000;
            p.dts += 400000;
            packets.push_back(std::move(p));
        }
        Coder coder;
        // Only the first stream's extradata is given at start; the second stream's sets arrive
        // only in-band.
        ASSERT_EQ(coder.start(first, 2), 0u);
        const auto shown = decodeAll(coder.c, packets);
        ASSERT_EQ(shown.size(), 20u);
        for (size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(shown[i].pts, int64_t(i) * 40000);
            EXPECT_EQ(shown[i].width, i < 10 ? 64 : 96);
            // Markers restart at 0 with the second stream, hence i % 10.
            EXPECT_EQ(shown[i].marker, int(i % 10));
        }
    }
}

TEST_F(HWCoderTest, RefsHoldPicturesBackAndOrderThem) {
    kivfixtures::H264Options o;
    o.bFrames = 0; // the decoder keeps decode order; times given out of order are put in order by the store
    o.frames = 30;
    auto s = encode(o);
    // Times of neighbours swapped: 33333, 0, 99999, 66666, ...
    for (size_t i = 0; i < s.packets.size(); ++i)
        s.packets[i].pts = s.packets[i].dts = 33333 * int64_t(i % 2 == 0 ? i + 1 : i - 1);

    // With refs 0 each picture leaves as soon as it is decoded, in the swapped order. With refs 2
    // up to two pictures are held and put in time order, so sorted output is expected only for
    // refs == 2.
    for (int refs : {0, 2}) {
        SCOPED_TRACE(refs);
        Coder coder;
        ASSERT_EQ(coder.start(s, refs), 0u);
        std::vector<Shown> shown;
        for (const auto& p : s.packets) {
            // storedCount before and after each call shows how many pictures the store holds while
            // a call gives none out.
            const size_t heldBefore = coder.decoder().storedCount();
            HW_DECODE_RESULT* r = decodePacket(coder.c, p);
            EXPECT_EQ(coder.c->errorCode, 0);
            const size_t heldAfter = coder.decoder().storedCount();
            if (r) {
                EXPECT_GT(heldAfter + 1, size_t(refs)); // a picture leaves only when more than refs were held
            } else {
                // A call that gives no picture leaves at most refs held, and never fewer than
                // before.
                EXPECT_LE(heldAfter, size_t(refs));
                EXPECT_GE(heldAfter, heldBefore);
            }
            take(r, shown);
        }
        HW_VIDEO_PACKET end{};
        end.flags = HW_PACKET_FLAG_OUTPUT;
        while (HW_DECODE_RESULT* r = FileDecodeVideo(coder.c, &end))
            take(r, shown);
        // All 30 pictures appear, counting both the per-packet calls and the drain.
        ASSERT_EQ(shown.size(), 30u);
        const bool sorted = std::is_sorted(shown.begin(), shown.end(),
                                           [](const Shown& a, const Shown& b) { return a.pts < b.pts; });
        EXPECT_EQ(sorted, refs == 2);
    }
}

TEST_F(HWCoderTest, FlagsZeroDecodesWithoutAPicture) {
    kivfixtures::H264Options o;
    o.frames = 12;
    const auto s = encode(o);
    Coder coder;
    ASSERT_EQ(coder.start(s, 0), 0u);
    int answered = 0;
    for (const auto& p : s.packets) {
        // With flags 0 the decoder still answers with results, but none of them carries a picture.
        HW_DECODE_RESULT* r = decodePacket(coder.c, p, 0);
        if (!r) continue;
        ++answered;
        EXPECT_EQ(r->pixelBuffer, nullptr);
        // With no picture handed out, the only live pictures are the ones the store holds.
        EXPECT_EQ(HWPicture_DebugLiveCount(), int(coder.decoder().storedCount()));
    }
    EXPECT_GT(answered, 0);
}

TEST_F(HWCoderTest, FlushAfterASeekDropsEveryHeldPicture) {
    kivfixtures::H264Options o;
    o.fps = 10; // a key picture every 10
    o.frames = 30;
    const auto s = encode(o);
    Coder coder;
    ASSERT_EQ(coder.start(s, 2), 0u);
    std::vector<Shown> shown;
    // Twelve packets are decoded with refs 2, so pictures are held when the flush comes.
    for (size_t i = 0; i < 12; ++i)
        take(decodePacket(coder.c, s.packets[i]), shown);
    // The flush answers 0 and drops every held picture, leaving both the store and the live count
    // empty.
    EXPECT_EQ(FileFlushBuffer(coder.c), 0);
    EXPECT_EQ(coder.decoder().storedCount(), 0u);
    EXPECT_EQ(HWPicture_DebugLiveCount(), 0);

    // Seek to the key picture at 2 s.
    const auto key = std::find_if(s.packets.begin(), s.packets.end(),
                                  [](const auto& p) { return p.key && p.pts == 2'000'000; });
    ASSERT_NE(key, s.packets.end());
    shown.clear();
    // At 10 pictures a second, the key picture at 2 s is picture 20. With refs 2 it is only held,
    // so no picture comes back and no error is set.
    const auto first = decodePacket(coder.c, *key);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(coder.c->errorCode, 0);
    const auto rest = decodeAll(coder.c, std::vector<kivfixtures::H264Packet>(key + 1, s.packets.end()));
    // The ten pictures from the key picture on, markers 20 to 29, come out in order.
    ASSERT_EQ(rest.size(), 10u);
    for (size_t i = 0; i < rest.size(); ++i)
        EXPECT_EQ(rest[i].marker, 20 + int(i));
}

TEST_F(HWCoderTest, TwoCodersWithDifferentLengthSizesRunInterleavedAndAtOnce) {
    kivfixtures::H264Options a, b;
    a.lengthSize = 4;
    b.lengthSize = 2;
    b.width = 96;
    b.height = 64;
    const auto sa = encode(a), sb = encode(b);
    {
        // Two coders with length sizes 4 and 2 are fed one packet each in turn, checking that one
        // coder's packets never disturb the other's output.
        Coder ca, cb;
        ASSERT_EQ(ca.start(sa, 2), 0u);
        ASSERT_EQ(cb.start(sb, 2), 0u);
        std::vector<Shown> shownA, shownB;
        for (size_t i = 0; i < sa.packets.size(); ++i) {
            take(decodePacket(ca.c, sa.packets[i]), shownA);
            take(decodePacket(cb.c, sb.packets[i]), shownB);
        }
        // decodeAll with no packets only drains each coder.
        const auto endA = decodeAll(ca.c, {}), endB = decodeAll(cb.c, {});
        shownA.insert(shownA.end(), endA.begin(), endA.end());
        shownB.insert(shownB.end(), endB.begin(), endB.end());
        ASSERT_EQ(shownA.size(), 20u);
        ASSERT_EQ(shownB.size(), 20u);
        for (size_t i = 0; i < 20; ++i) {
            EXPECT_EQ(shownA[i].marker, int(i));
            EXPECT_EQ(shownB[i].marker, int(i));
            EXPECT_EQ(shownA[i].width, 64);
            EXPECT_EQ(shownB[i].width, 96);
        }
    }
    std::vector<Shown> onA, onB;
    // The same two decodes run again on two threads at once, each thread with its own coder.
    std::thread ta([&] {
        Coder c;
        if (c.start(sa, 2) == 0) onA = decodeAll(c.c, sa.packets);
    });
    std::thread tb([&] {
        Coder c;
        if (c.start(sb, 2) == 0) onB = decodeAll(c.c, sb.packets);
    });
    ta.join();
    tb.join();
    EXPECT_EQ(onA.size(), 20u);
    EXPECT_EQ(onB.size(), 20u);
}

TEST_F(HWCoderTest, ACorruptPacketFailsWithoutACrash) {
    kivfixtures::H264Options o;
    o.frames = 8;
    const auto s = encode(o);
    Coder coder;
    ASSERT_EQ(coder.start(s, 0), 0u);
    std::vector<Shown> shown;
    for (size_t i = 0; i < 3; ++i)
        take(decodePacket(coder.c, s.packets[i]), shown);

    // A slice whose bytes are noise; with frame threads the failure may show a few calls later.
    kivfixtures::H264Packet bad;
    // A 40-byte unit behind a four-byte length of 40: the IDR header 0x65, then 39 bytes of i * 97
    // + 13 wrapped to a byte.
    bad.data = {0, 0, 0, 40, 0x65};
    for (int i = 0; i < 39; ++i)
        bad.data.push_back(uint8_t(i * 97 + 13));
    bool failed = false;
    // Up to 12 tries, each at a later time, stopping at the first call that gives no result and
    // sets HW_ERR_DECODE_FAILED.
    for (int n = 0; n < 12 && !failed; ++n) {
        bad.pts = bad.dts = 1'000'000 + n * 40000;
        HW_DECODE_RESULT* r = decodePacket(coder.c, bad);
        failed = !r && coder.c->errorCode == HW_ERR_DECODE_FAILED;
        take(r, shown);
    }
    EXPECT_TRUE(failed);

    // A length running past the packet carries no slice: no picture, no failure recorded.
    coder.c->errorCode = 0;
    kivfixtures::H264Packet cut;
    // Read as a four-byte length, the prefix is 0x00000100 = 256, but only 3 bytes follow, so no
    // slice is found.
    cut.data = {0, 0, 1, 0, 0x65, 1, 2};
    EXPECT_EQ(decodePacket(coder.c, cut), nullptr);
    EXPECT_EQ(coder.c->errorCode, 0);
    HW_VIDEO_PACKET none{};
    // A negative size, a null packet and a null coder each answer null.
    none.size = -4;
    EXPECT_EQ(FileDecodeVideo(coder.c, &none), nullptr);
    EXPECT_EQ(FileDecodeVideo(coder.c, nullptr), nullptr);
    EXPECT_EQ(FileDecodeVideo(nullptr, &none), nullptr);
}

TEST_F(HWCoderTest, PicturesOutliveTheirCoderAndAreFullRange) {
    kivfixtures::H264Options o;
    o.colorMatrix = 709;
    o.frames = 4;
    o.bFrames = 0;
    const auto s = encode(o);
    HW_PICTURE* kept = nullptr;
    {
        Coder coder;
        ASSERT_EQ(coder.start(s, 0), 0u);
        for (const auto& p : s.packets) {
            HW_DECODE_RESULT* r = decodePacket(coder.c, p);
            // The first picture given out is kept, and every later one is released at once.
            if (r && r->pixelBuffer && !kept)
                kept = r->pixelBuffer;
            else if (r)
                HWPictureRelease(r->pixelBuffer);
        }
        // If no picture came during the packets, a single drain call must yield one.
        if (!kept) {
            HW_VIDEO_PACKET end{};
            end.flags = HW_PACKET_FLAG_OUTPUT;
            HW_DECODE_RESULT* r = FileDecodeVideo(coder.c, &end);
            ASSERT_TRUE(r);
            kept = r->pixelBuffer;
        }
    }
    // The coder is closed by now, yet the kept picture is still live and readable.
    ASSERT_TRUE(kept);
    EXPECT_EQ(HWPicture_DebugLiveCount(), 1);
    // Pictures come out in 420F format, full range, with the stream's 709 matrix.
    EXPECT_EQ(kept->pixelFormat, uint32_t(HW_PICTURE_FORMAT_420F));
    EXPECT_EQ(kept->colorMatrix, 709);
    EXPECT_EQ(kept->fullRange, 1);
    // Video-range marker luma 40 stretched to full range: (40 - 16) * 255 / 219 = 28.
    EXPECT_NEAR(kept->planes[0][8 * kept->strides[0] + 8], 28, 3);
    // A retain and release pair leaves the count unchanged, and the final release drops it to 0
    // for TearDown.
    HWPictureRetain(kept);
    HWPictureRelease(kept);
    EXPECT_EQ(HWPicture_DebugLiveCount(), 1);
    HWPictureRelease(kept);
}

} // namespace
