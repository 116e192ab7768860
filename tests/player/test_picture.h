/* NV12 full-range pictures made by the tests, standing in for the engine decoder's: one colour, a plain
 * reference count, and a count of the pictures alive. */
#ifndef KIV_TESTS_TEST_PICTURE_H
#define KIV_TESTS_TEST_PICTURE_H

#include <atomic>
#include <cstring>
#include <vector>

#include "HWCoder.h"
#include "MediaPlayer.h"

struct TestPicture {
    HW_PICTURE pub{};
    std::atomic<int> refs{1};
    std::vector<uint8_t> bytes;

    static std::atomic<int>& live() {
        static std::atomic<int> n{0};
        return n;
    }
    /* A width x height picture of one colour; the caller owns its one reference. */
    static HW_PICTURE* make(int width, int height, uint8_t y, uint8_t cb, uint8_t cr, int matrix = 601) {
        auto* p = new TestPicture;
        const int stride = width + (width & 1);
        p->bytes.assign(size_t(stride) * size_t(height + (height + 1) / 2), y);
        for (size_t i = size_t(stride) * size_t(height); i + 1 < p->bytes.size(); i += 2) {
            p->bytes[i] = cb;
            p->bytes[i + 1] = cr;
        }
        HW_PICTURE& h = p->pub;
        h.retain = [](HW_PICTURE* q) { static_cast<TestPicture*>(q->opaque)->refs++; };
        h.release = [](HW_PICTURE* q) {
            auto* t = static_cast<TestPicture*>(q->opaque);
            if (--t->refs == 0) {
                delete t;
                --live();
            }
        };
        h.pixelFormat = HW_PICTURE_FORMAT_420F;
        h.width = width;
        h.height = height;
        h.colorMatrix = matrix;
        h.fullRange = 1;
        h.planes[0] = p->bytes.data();
        h.planes[1] = p->bytes.data() + size_t(stride) * size_t(height);
        h.strides[0] = h.strides[1] = stride;
        h.opaque = p;
        ++live();
        return &h;
    }
    static int refsOf(const HW_PICTURE* p) { return static_cast<TestPicture*>(p->opaque)->refs; }
    /* A node carrying picture. */
    static PLAYER_VIDEO_FRAME node(HW_PICTURE* picture) {
        PLAYER_VIDEO_FRAME n{};
        n.width = picture->width;
        n.height = picture->height;
        n.pix_fmt = PIX_FMT_HW_BUFFER;
        n.buff = picture;
        return n;
    }
};

#endif
