// Picture hand-over from the library's decode thread to the layer, and the picture records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <QTest>

#include "GLES2View.h"
#include "HXMoviePlayer.h"
#include "VideoFrame.h"
#include "fake_media.h"
#include "test_picture.h"

namespace {

/* A packed picture of one colour (bytes B, G, R, A) that owns its bytes. */
struct Picture {
    // Owns the bytes node.buff points at, so the node stays valid for the Picture's lifetime.
    std::vector<unsigned char> bytes;
    PLAYER_VIDEO_FRAME node{};
    // Fills w*h four-byte pixels with bgra; rtShow 1,2,11,22 comes back from makeVideoFrame as the
    // rectangle at 1,2 sized 10x20, so it holds left, top, right, bottom.
    Picture(int w, int h, uint32_t bgra, int pixFmt = PIX_FMT_RGB32) : bytes(size_t(w) * h * 4) {
        for (size_t i = 0; i < bytes.size(); i += 4)
            std::memcpy(&bytes[i], &bgra, 4);
        node.width = w;
        node.height = h;
        node.pix_fmt = pixFmt;
        node.buff = bytes.data();
        node.size = int(bytes.size());
        node.rtShow = {1, 2, 11, 22};
    }
};

// shownColour reads the first pixel back with the same memcpy, so comparisons against these words
// hold whatever the byte order.
constexpr uint32_t kRed = 0xffff0000u; // as a little-endian word: bytes 00 00 ff ff
constexpr uint32_t kBlue = 0xff0000ffu;

// Returns the first four bytes of the RGB plane of the frame the view shows, as one word, or 0
// when nothing is shown.
uint32_t shownColour(HXMoviePlayer& player) {
    const VideoFrame* frame = player.renderView()->showFrame();
    if (!frame) return 0;
    uint32_t v;
    std::memcpy(&v, frame->pRGB()->data(), 4);
    return v;
}

class HandOverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        // reset clears the stored callbacks, so it must run before the player registers its own;
        // otherwise deliverFrames would answer -1.
        player = HXMoviePlayer::initWithString("/clip.mp4", QRectF(0, 0, 320, 240));
        ASSERT_TRUE(player);
    }
    std::unique_ptr<HXMoviePlayer> player;
};

TEST_F(HandOverTest, ASecondListIsRefusedUntilTheFirstWasShown) {
    Picture red(4, 4, kRed), blue(4, 4, kBlue);
    // The first list is accepted with 0; a second one while the first still waits is refused with
    // 1.
    EXPECT_EQ(fake::deliverFrames(&red.node), 0);
    EXPECT_EQ(fake::deliverFrames(&blue.node), 1);
    // Zeroing red's bytes after the hand-over checks that the player already copied them: red must
    // still be shown.
    red.bytes.assign(red.bytes.size(), 0); // the library may reuse its buffer at once
    player->refreshPicture();
    EXPECT_EQ(shownColour(*player), kRed);
    EXPECT_EQ(player->videoStreamColorFormat(), kVideoColorFormatRGB);

    // Once refreshPicture has shown the waiting list, a new list is accepted again.
    EXPECT_EQ(fake::deliverFrames(&blue.node), 0);
    player->refreshPicture();
    EXPECT_EQ(shownColour(*player), kBlue);
}

TEST_F(HandOverTest, ANodeWithoutWidthEndsTheWalk) {
    Picture red(4, 4, kRed), empty(0, 4, kBlue), blue(4, 4, kBlue);
    // The zero-width node stops the walk, so blue behind it is never shown.
    red.node.next = &empty.node;
    empty.node.next = &blue.node;
    EXPECT_EQ(fake::deliverFrames(&red.node), 0);
    player->refreshPicture();
    EXPECT_EQ(shownColour(*player), kRed);
}

TEST_F(HandOverTest, ThePollingTimerShowsAWaitingList) {
    constexpr int kWaitMs = 30000; // the timer may be held up on a busy machine; the waits end when it ran
    Picture red(4, 4, kRed), blue(4, 4, kBlue);
    ASSERT_EQ(fake::deliverFrames(&red.node), 0);
    // No refreshPicture here: only the player's own timer can show the list, and the waits keep
    // the event loop running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownColour(*player) == kRed; }, kWaitMs));
    // Retried until accepted, since lists stay refused until the timer has shown red.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake::deliverFrames(&blue.node) == 0; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownColour(*player) == kBlue; }, kWaitMs));
}

TEST_F(HandOverTest, AfterClosingEveryListIsRefused) {
    Picture red(4, 4, kRed);
    player->closePlayer();
    // After closePlayer a non-null list is refused with 1, while a null list answers 0.
    EXPECT_EQ(player->videoDecode(&red.node), 1);
    EXPECT_EQ(player->videoDecode(nullptr), 0);
}

TEST_F(HandOverTest, PicturesOfANewSizeReplaceTheShownOne) {
    Picture small(640, 360, kRed), large(1280, 720, kBlue);
    fake::deliverFrames(&small.node);
    player->refreshPicture();
    fake::deliverFrames(&large.node);
    player->refreshPicture();
    const VideoFrame* shown = player->renderView()->showFrame();
    ASSERT_TRUE(shown);
    // The shown frame takes the new 1280x720 size instead of keeping the first picture's
    // dimensions.
    EXPECT_EQ(shown->width, 1280);
    EXPECT_EQ(shown->height, 720);
    EXPECT_EQ(shownColour(*player), kBlue);
}

TEST_F(HandOverTest, EachHardwarePictureIsReleasedExactlyOnce) {
    // live counts hardware pictures not yet released; each step compares against this baseline.
    const int before = TestPicture::live();
    // Shown: the layer keeps its own reference until the next picture replaces it.
    HW_PICTURE* shown = TestPicture::make(8, 6, 76, 85, 255);
    PLAYER_VIDEO_FRAME a = TestPicture::node(shown);
    ASSERT_EQ(fake::deliverFrames(&a), 0);
    player->refreshPicture();
    EXPECT_EQ(player->renderView()->pixelBuffer(), shown);
    // The layer holds exactly one reference to the shown picture.
    EXPECT_EQ(TestPicture::refsOf(shown), 1);

    // Refused while a list waits: released at once.
    HW_PICTURE* first = TestPicture::make(8, 6, 0, 128, 128);
    HW_PICTURE* refused1 = TestPicture::make(8, 6, 0, 128, 128);
    HW_PICTURE* refused2 = TestPicture::make(8, 6, 0, 128, 128);
    PLAYER_VIDEO_FRAME b = TestPicture::node(first), c = TestPicture::node(refused1),
                       d = TestPicture::node(refused2);
    c.next = &d;
    ASSERT_EQ(fake::deliverFrames(&b), 0);
    // shown, first, refused1 and refused2 are all live.
    EXPECT_EQ(TestPicture::live(), before + 4);
    ASSERT_EQ(fake::deliverFrames(&c), 1);
    // The refused list is released as soon as it is refused, leaving shown and first.
    EXPECT_EQ(TestPicture::live(), before + 2);

    // Behind a node without width: never shown, released with the cache.
    player->refreshPicture();
    EXPECT_EQ(TestPicture::live(), before + 1); // shown replaced by first
    HW_PICTURE* front = TestPicture::make(8, 6, 0, 128, 128);
    HW_PICTURE* hidden = TestPicture::make(8, 6, 0, 128, 128);
    PLAYER_VIDEO_FRAME e = TestPicture::node(front), stop{}, f = TestPicture::node(hidden);
    e.next = &stop;
    stop.next = &f;
    ASSERT_EQ(fake::deliverFrames(&e), 0);
    player->refreshPicture();
    player->refreshPicture(); // a second step finds the shown node emptied
    EXPECT_EQ(player->renderView()->pixelBuffer(), front);
    // front is shown and first is gone; hidden, behind the zero-width node, stays live until the
    // cache is released.
    EXPECT_EQ(TestPicture::live(), before + 2);

    // Waiting when the player closes, and arriving after: released.
    HW_PICTURE* waiting = TestPicture::make(8, 6, 0, 128, 128);
    PLAYER_VIDEO_FRAME g = TestPicture::node(waiting);
    ASSERT_EQ(fake::deliverFrames(&g), 0);
    player->closePlayer();
    HW_PICTURE* late = TestPicture::make(8, 6, 0, 128, 128);
    PLAYER_VIDEO_FRAME h = TestPicture::node(late);
    EXPECT_EQ(player->videoDecode(&h), 1);
    // Closing releases front, hidden and waiting, and late is released when refused, so the count
    // returns to the baseline.
    EXPECT_EQ(TestPicture::live(), before);
}

TEST_F(HandOverTest, APackedPictureAfterAHardwareOneIsShown) {
    PLAYER_VIDEO_FRAME hw = TestPicture::node(TestPicture::make(4, 4, 76, 85, 255));
    ASSERT_EQ(fake::deliverFrames(&hw), 0);
    player->refreshPicture();
    ASSERT_TRUE(player->renderView()->pixelBuffer());
    Picture blue(4, 4, kBlue);
    ASSERT_EQ(fake::deliverFrames(&blue.node), 0);
    player->refreshPicture();
    // The packed picture clears the hardware buffer and shows its own bytes, and the view has
    // counted both pictures.
    EXPECT_FALSE(player->renderView()->pixelBuffer());
    EXPECT_EQ(shownColour(*player), kBlue);
    EXPECT_EQ(player->renderView()->pictureCount(), 2);
}

TEST(VideoFrameTest, PackedPicturesBecomeOnePlaneOrAreDropped) {
    struct Case {
        int w, h, pixFmt, size; // size -1: width * height * 4
        bool made;
    };
    // Only well-formed packed pictures make a frame: a size short of w*h*4, an unlisted format, a
    // hardware buffer, width 16385 or a negative width give none.
    for (const Case& c : {Case{2, 2, PIX_FMT_RGB32, -1, true}, Case{2, 2, PIX_FMT_RGB32_ALT, -1, true},
                          Case{2, 2, PIX_FMT_RGB32, 15, false}, Case{2, 2, 1005, -1, false},
                          Case{2, 2, PIX_FMT_HW_BUFFER, -1, false}, Case{16385, 1, PIX_FMT_RGB32, -1, false},
                          Case{-2, 2, PIX_FMT_RGB32, 16, false}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " fmt " << c.pixFmt << " size " << c.size);
        // The buffer is built with a non-negative width so it can be allocated; node.width then
        // takes the case's value.
        Picture p(std::max(c.w, 0), c.h, kRed, c.pixFmt);
        p.node.width = c.w;
        if (c.size >= 0) p.node.size = c.size;
        auto frame = makeVideoFrame(p.node);
        ASSERT_EQ(bool(frame), c.made);
        if (!frame) continue;
        EXPECT_EQ(frame->colorFormat(), kVideoColorFormatRGB);
        // Two by two pixels at four bytes each give 16 bytes, copied unchanged.
        EXPECT_EQ(frame->pRGB()->size(), 16);
        EXPECT_EQ(std::memcmp(frame->pRGB()->data(), p.bytes.data(), 16), 0);
        EXPECT_EQ(frame->rect(), QRectF(1, 2, 10, 20));
        EXPECT_EQ(frame->pixelFormat(), c.pixFmt);
    }
}

TEST(VideoFrameTest, PlanarPicturesNeedAllThreePlanes) {
    const int w = 640, h = 480, luma = w * h;
    // 4:2:0 needs w*h luma bytes and two quarter-size chroma planes: 640*480*3/2 = 460800 bytes.
    std::vector<unsigned char> bytes(size_t(luma) * 3 / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i / 320);
    PLAYER_VIDEO_FRAME node{};
    node.width = w;
    node.height = h;
    node.pix_fmt = PIX_FMT_YUV420P;
    node.buff = bytes.data();

    // One byte short of 460800 leaves the last chroma plane incomplete, so no frame is made.
    node.size = 460799;
    EXPECT_FALSE(makeVideoFrame(node));

    node.size = 460800;
    auto frame = makeVideoFrame(node);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->colorFormat(), kVideoColorFormatYUV);
    EXPECT_EQ(frame->pLuma()->size(), 307200);
    EXPECT_EQ(frame->pChromaB()->size(), 153600);
    EXPECT_EQ(frame->pChromaR()->size(), 153600);
    // Chroma rows are 320 bytes: row 1 of U starts 320 bytes after its start in both buffers.
    EXPECT_EQ(frame->pChromaB()->data()[320], bytes[size_t(luma) + 320]);
    // The V plane starts after luma and the quarter-size U plane, at luma + luma/4.
    EXPECT_EQ(frame->pChromaR()->data()[320], bytes[size_t(luma) + luma / 4 + 320]);
    EXPECT_EQ(frame->pLuma()->data()[luma - 1], bytes[size_t(luma) - 1]);
}

TEST(VideoFrameTest, CopiesOwnTheirBytes) {
    VideoFrame frame(kVideoColorFormatYUV);
    frame.width = 8;
    ASSERT_TRUE(frame.pLuma()->allocate(4));
    frame.pLuma()->data()[0] = 7;
    auto copy = frame.copy();
    EXPECT_EQ(copy->width, 8);
    // A YUV frame has no RGB plane, and its copy has none either.
    EXPECT_FALSE(copy->pRGB());
    // The copy duplicates the plane bytes rather than sharing the pointer.
    EXPECT_NE(copy->pLuma()->data(), frame.pLuma()->data());
    EXPECT_EQ(copy->pLuma()->data()[0], 7);
    auto plane = frame.pLuma()->copy();
    EXPECT_EQ(plane->size(), 4);
    EXPECT_NE(plane->data(), frame.pLuma()->data());
}

} // namespace
