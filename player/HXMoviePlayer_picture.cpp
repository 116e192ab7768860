/* Picture hand-over: the decode thread copies a list into the cache without waiting; a 20 ms timer on
 * the main thread shows a waiting list. decodeLock guards the cache and is only ever tried, except by
 * closePlayer once no callback can come. */
#include <cstring>
#include <new>

#include <QTimer>

#include "GLES2View.h"
#include "HXMoviePlayer.h"
#include "Log.h"
#include "VideoFrame.h"

namespace {

constexpr int kPollMilliseconds = 20;

bool ownsBytes(const PLAYER_VIDEO_FRAME& node) {
    return node.pix_fmt != PIX_FMT_HW_BUFFER;
}

/* A copy of node: its own bytes for ordinary pictures; a hardware reference is not kept (this engine has
 * no hardware picture path), so the cache never holds one. False when memory runs out. */
bool copyNode(PLAYER_VIDEO_FRAME& dst, const PLAYER_VIDEO_FRAME& src) {
    dst = src;
    dst.next = nullptr;
    dst.buff = nullptr;
    if (!ownsBytes(src) || !src.buff || src.size <= 0) return true;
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

void HXMoviePlayer::schedulePicture() {
    _pictActionQueue = std::make_unique<QTimer>();
    _pictActionQueue->setInterval(kPollMilliseconds);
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
        return 1;
    }
    std::unique_lock<std::mutex> lock(decodeLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        PLAYER_LOG("decode video: discard");
        return 0;
    }
    if (bQuit) return 0;
    freeCacheLocked();
    PLAYER_VIDEO_FRAME* tail = &cacheVideoFrame;
    if (!copyNode(cacheVideoFrame, *frames)) return 0;
    for (const PLAYER_VIDEO_FRAME* in = frames->next; in; in = in->next) {
        auto* node = new (std::nothrow) PLAYER_VIDEO_FRAME{};
        if (!node) return 0;
        tail->next = node;
        tail = node;
        if (!copyNode(*node, *in)) return 0;
    }
    decodeIsStarted = 1;
    return 0;
}

void HXMoviePlayer::refreshPicture() {
    if (bQuit) return;
    std::unique_lock<std::mutex> lock(decodeLock, std::try_to_lock);
    if (lock.owns_lock()) {
        for (const PLAYER_VIDEO_FRAME* node = &cacheVideoFrame; node && node->width > 0; node = node->next)
            videoDecodeOneFrame(node);
        /* Cleared only when the list was taken, so a list is never lost to a busy lock. */
        decodeIsStarted = 0;
    }
    if (_renderView) renderView()->displayRenderView();
}

void HXMoviePlayer::videoDecodeOneFrame(const PLAYER_VIDEO_FRAME* node) {
    std::unique_ptr<VideoFrame> frame = makeVideoFrame(*node);
    if (!frame) return;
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
        if (node != &cacheVideoFrame) delete node;
        node = next;
    }
    cacheVideoFrame = PLAYER_VIDEO_FRAME{};
}
