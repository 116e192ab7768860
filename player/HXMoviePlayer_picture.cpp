/* Picture hand-over: the decode thread copies a list into the cache without waiting; a timer on the main
 * thread (every 20 ms, or twice per picture for media above 30 pictures a second) shows a waiting list.
 * decodeLock guards the cache and is only ever tried, except by closePlayer once no callback can come. Each
 * hardware picture that arrives with a list is released exactly once: when the list is refused, after the
 * layer took its own reference, or with the cache. */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <QTimer>

#ifdef KIV_BENCH_PROBES
#include "AvSyncProbe.h"
#endif
#include "GLES2View.h"
#include "HWCoder.h"
#include "HXMoviePlayer.h"
#include "Log.h"
#include "VideoFrame.h"

namespace {

bool ownsBytes(const PLAYER_VIDEO_FRAME& node) {
    return node.pix_fmt != PIX_FMT_HW_BUFFER;
}

HW_PICTURE* hardwarePicture(const PLAYER_VIDEO_FRAME& node) {
    return node.pix_fmt == PIX_FMT_HW_BUFFER ? static_cast<HW_PICTURE*>(node.buff) : nullptr;
}

/* Releases the hardware pictures of the incoming nodes from node on (their references came with them). */
void releaseHardwarePictures(const PLAYER_VIDEO_FRAME* node) {
    for (; node; node = node->next)
        HWPictureRelease(hardwarePicture(*node));
}

/* A copy of node: its own bytes for ordinary pictures; a hardware node keeps the reference that came
 * with it. False when memory runs out. */
bool copyNode(PLAYER_VIDEO_FRAME& dst, const PLAYER_VIDEO_FRAME& src) {
    dst = src;
    dst.next = nullptr;
    if (!ownsBytes(src)) return true;
    dst.buff = nullptr;
    if (!src.buff || src.size <= 0) return true;
    auto* bytes = new (std::nothrow) unsigned char[size_t(src.size)];
    if (!bytes) {
        dst.size = 0;
        return false;
    }
    std::memcpy(bytes, src.buff, size_t(src.size));
    dst.buff = bytes;
    return true;
}

} // namespace

int HXMoviePlayer::pollInterval(double fps) {
    /* Up to 30 pictures a second a picture waits at most 20 ms. Faster media is polled twice per picture,
     * so no picture is refused while the one before still waits (at 20 ms no more than 50 pictures a second
     * could be shown). */
    constexpr int kPoll = 20, kShortest = 4;
    if (!(std::isfinite(fps) && fps > 30.0)) return kPoll;
    return std::max(kShortest, static_cast<int>(500.0 / fps));
}

void HXMoviePlayer::schedulePicture() {
    _pictActionQueue = std::make_unique<QTimer>();
    _pictActionQueue->setInterval(_pollMilliseconds);
    QObject::connect(_pictActionQueue.get(), &QTimer::timeout, [this] {
        if (bQuit) {
            _pictActionQueue->stop();
            return;
        }
        if (decodeIsStarted) refreshPicture();
    });
    _pictActionQueue->start();
}

int HXMoviePlayer::videoDecode(PLAYER_VIDEO_FRAME* frames) {
    if (!frames) return 0;
    if (decodeIsStarted || bQuit) {
        PLAYER_LOG("videoDecode: decodeIsStarted discard");
        releaseHardwarePictures(frames);
        return 1;
    }
    std::unique_lock<std::mutex> lock(decodeLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        PLAYER_LOG("decode video: discard");
        releaseHardwarePictures(frames);
        return 0;
    }
    if (bQuit) {
        releaseHardwarePictures(frames);
        return 0;
    }
    freeCacheLocked();
    PLAYER_VIDEO_FRAME* tail = &cacheVideoFrame;
    /* A copy that stops early leaves what it copied in the cache (freed with it); the hardware pictures
     * not copied are released here. */
    if (!copyNode(cacheVideoFrame, *frames)) {
        releaseHardwarePictures(frames->next);
        return 0;
    }
    for (const PLAYER_VIDEO_FRAME* in = frames->next; in; in = in->next) {
        auto* node = new (std::nothrow) PLAYER_VIDEO_FRAME{};
        if (!node) {
            releaseHardwarePictures(in);
            return 0;
        }
        tail->next = node;
        tail = node;
        if (!copyNode(*node, *in)) {
            releaseHardwarePictures(in->next);
            return 0;
        }
    }
    decodeIsStarted = 1;
    return 0;
}

void HXMoviePlayer::refreshPicture() {
    if (bQuit) return;
    std::unique_lock<std::mutex> lock(decodeLock, std::try_to_lock);
    if (lock.owns_lock()) {
        for (PLAYER_VIDEO_FRAME* node = &cacheVideoFrame; node && node->width > 0; node = node->next)
            videoDecodeOneFrame(node);
        /* Cleared only when the list was taken, so a list is never lost to a busy lock. */
        decodeIsStarted = 0;
    }
    if (_renderView) renderView()->displayRenderView();
}

void HXMoviePlayer::videoDecodeOneFrame(PLAYER_VIDEO_FRAME* node) {
#ifdef KIV_BENCH_PROBES
    /* The media library gives each picture's media time as its resource id. */
    if (isPlaying) _avSync->taken(AvSyncProbe::monoNowUs(), node->resourceId);
#endif
    if (HW_PICTURE* picture = hardwarePicture(*node)) {
        followPictureSize(picture->width, picture->height, node->angle);
        /* The layer keeps a reference of its own; the node's is released once, here. */
        if (_renderView) renderView()->renderPixelBuffer(picture, node->angle);
        HWPictureRelease(picture);
        node->buff = nullptr;
        return;
    }
    std::unique_ptr<VideoFrame> frame = makeVideoFrame(*node);
    if (!frame) return;
    followPictureSize(frame->width, frame->height, node->angle);
    _videoStreamColorFormat = frame->colorFormat();
    if (_renderView) renderView()->updateScreenWithFrame(frame.get());
}

void HXMoviePlayer::freeCacheLocked() {
    PLAYER_VIDEO_FRAME* node = &cacheVideoFrame;
    while (node) {
        PLAYER_VIDEO_FRAME* next = node->next;
        if (ownsBytes(*node) && node->buff) {
            PLAYER_LOG("WTMoviePlayer closePlayer free buff");
            delete[] static_cast<unsigned char*>(node->buff);
        }
        /* A hardware picture that was never shown. */
        HWPictureRelease(hardwarePicture(*node));
        if (node != &cacheVideoFrame) delete node;
        node = next;
    }
    cacheVideoFrame = PLAYER_VIDEO_FRAME{};
}
