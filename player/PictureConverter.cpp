/*
 * Converts hardware NV12 pictures to RGB images on one worker thread, with one request slot each
 * for the waiting, running and finished conversion, all guarded by _lock. submit fills the waiting
 * slot and starts the thread on first use. run moves the waiting request to running, converts it
 * with the lock released, publishes the result, wakes wait() and calls the ready callback. stop
 * ends the thread; only after the join are the result slots cleared.
 */
#include "PictureConverter.h"

#include <algorithm>

#include <QTransform>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "Cores.h"

namespace {

// Caps the scaler's slice threads; 4K (3840x2160) gives 8294400 / 2073600 = 4 slices, so 4 threads
// on a machine with at least 4 cores.
constexpr int kMaxScaleThreads = 4;

/* Frees nothing: for buffers over memory that belongs to something else. */
void keepBytes(void*, uint8_t*) {}

} // namespace

PictureConverter::PictureConverter(std::function<void(int64_t)> ready) : _ready(std::move(ready)) {}

PictureConverter::~PictureConverter() {
    stop();
    sws_freeContext(_sws);
}

void PictureConverter::submit(HW_PICTURE* picture, int64_t serial, QSize size, int turns) {
    if (!picture) return;
    // The request holds a reference of its own, so the caller keeps and releases its own
    // independently.
    HWPictureRetain(picture);
    HW_PICTURE* dropped = nullptr;
    {
        std::lock_guard l(_lock);
        // A request still waiting is overwritten; its picture's reference is released at the end,
        // after the lock is dropped.
        dropped = _waiting.picture;
        _waiting = Request{picture, serial, size, turns};
        // _quit is reset so a converter that was stopped can start a thread again on the next
        // submit.
        if (!_thread.joinable()) {
            _quit = false;
            try {
                _thread = std::thread(&PictureConverter::run, this);
            } catch (...) {
                // Thread creation threw: the new reference is released at the end and the slot
                // emptied, so pending() answers false.
                dropped = picture; /* no thread: nothing is converted, the layer shows black */
                _waiting = Request{};
            }
        }
    }
    _work.notify_one();
    HWPictureRelease(dropped);
}

bool PictureConverter::pending(int64_t serial, QSize size, int turns) const {
    std::lock_guard l(_lock);
    // Both slots are checked: a request counts as pending from submit until its result is
    // published.
    return _waiting.same(serial, size, turns) || _running.same(serial, size, turns);
}

bool PictureConverter::take(int64_t serial, QSize size, int turns, QImage& out) const {
    std::lock_guard l(_lock);
    if (!_result.same(serial, size, turns)) return false;
    // out shares the result's pixels (QImage implicit sharing), which keeps that spare from
    // counting as detached while the caller holds it.
    out = _resultImage;
    return true;
}

void PictureConverter::wait() {
    std::unique_lock l(_lock);
    // Also returns when there is no thread, so waiting before the first submit or after a failed
    // start cannot block.
    _idle.wait(l, [&] { return (_waiting.serial < 0 && _running.serial < 0) || !_thread.joinable(); });
}

void PictureConverter::stop() {
    HW_PICTURE* dropped = nullptr;
    {
        std::lock_guard l(_lock);
        dropped = _waiting.picture;
        _waiting = Request{};
        _quit = true;
    }
    _work.notify_one();
    HWPictureRelease(dropped);
    // Joined without the lock, since run needs the lock to see _quit.
    if (_thread.joinable()) _thread.join();
    std::lock_guard l(_lock);
    // Cleared after the join, so a conversion that ended during stop cannot leave a result behind.
    _result = Request{};
    _resultImage = QImage();
}

void PictureConverter::run() {
    std::unique_lock l(_lock);
    for (;;) {
        _work.wait(l, [&] { return _quit || _waiting.serial >= 0; });
        if (_quit) break;
        // The running slot keeps pending() true during conversion and frees the waiting slot for a
        // newer submit.
        _running = _waiting;
        _waiting = Request{};
        const Request job = _running;
        l.unlock();
        QImage image;
        const bool ok = convert(job, image);
        HWPictureRelease(job.picture);
        l.lock();
        // A failed conversion leaves serial -1, so take() answers false for every request.
        _result = ok ? Request{nullptr, job.serial, job.size, job.turns} : Request{};
        _resultImage = ok ? image : QImage();
        _running = Request{};
        _idle.notify_all();
        l.unlock();
        // Dropping the local reference leaves the spare shared only by the result and its takers,
        // as spare() checks.
        image = QImage(); /* only the result keeps it */
        // Called without the lock, so the callback may call take() or pending() without
        // deadlocking.
        _ready(job.serial);
        l.lock();
    }
    _running = Request{};
    _idle.notify_all();
}

// Reuses an unshared image of the right size first, then any empty or unshared slot; with both
// slots shared, slot 0 gets new memory and the old image stays with whoever holds it.
QImage& PictureConverter::spare(QSize size) {
    for (QImage& image : _spare)
        if (image.size() == size && image.isDetached()) return image;
    for (QImage& image : _spare)
        if (image.isNull() || image.isDetached()) return image = QImage(size, QImage::Format_RGB32);
    return _spare[0] = QImage(size, QImage::Format_RGB32);
}

bool PictureConverter::convert(const Request& r, QImage& out) {
    const HW_PICTURE* p = r.picture;
    if (p->pixelFormat != HW_PICTURE_FORMAT_420F || p->width <= 0 || p->height <= 0 || r.size.isEmpty())
        return false;
    /* Scaled to the drawn size before the turn, then turned. */
    const QSize size = r.turns % 2 ? r.size.transposed() : r.size;
    QImage& target = spare(size);
    if (target.isNull()) return false;
    /* One scaler per picture and drawn size; pictures larger than 1080p are scaled in slices on up to
     * four threads. */
    const int key[4] = {p->width, p->height, size.width(), size.height()};
    // The scaler is rebuilt only when source or target size changes.
    if (!_sws || !std::equal(key, key + 4, _swsKey)) {
        sws_freeContext(_sws);
        _sws = sws_alloc_context();
        if (!_sws) return false;
        av_opt_set_int(_sws, "srcw", p->width, 0);
        av_opt_set_int(_sws, "srch", p->height, 0);
        av_opt_set_int(_sws, "src_format", AV_PIX_FMT_NV12, 0);
        av_opt_set_int(_sws, "dstw", size.width(), 0);
        av_opt_set_int(_sws, "dsth", size.height(), 0);
        av_opt_set_int(_sws, "dst_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(_sws, "sws_flags", SWS_BILINEAR, 0);
        // 1280x720 gives 0 slices, clamped to one thread.
        const int64_t slices = int64_t(p->width) * p->height / (1920 * 1080);
        av_opt_set_int(_sws, "threads",
                       std::clamp<int64_t>(std::min<int64_t>(slices, countCores()), 1, kMaxScaleThreads), 0);
        if (sws_init_context(_sws, nullptr, nullptr) < 0) {
            sws_freeContext(_sws);
            _sws = nullptr;
            return false;
        }
        std::copy(key, key + 4, _swsKey);
    }
    /* Full-range Y'CbCr of the picture's matrix to full-range RGB. */
    const int matrix = p->colorMatrix == 709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    // Source range follows the picture's flag; output is full range with default brightness,
    // contrast and saturation.
    sws_setColorspaceDetails(_sws, sws_getCoefficients(matrix), p->fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    /* The scaler wants reference-counted frames: both wrap memory owned elsewhere. */
    AVFrame* src = av_frame_alloc();
    AVFrame* dst = av_frame_alloc();
    bool done = false;
    if (src && dst) {
        src->format = AV_PIX_FMT_NV12;
        src->width = p->width;
        src->height = p->height;
        src->data[0] = p->planes[0];
        src->data[1] = p->planes[1];
        src->linesize[0] = p->strides[0];
        src->linesize[1] = p->strides[1];
        src->buf[0] = av_buffer_create(p->planes[0], 1, keepBytes, nullptr, AV_BUFFER_FLAG_READONLY);
        dst->format = AV_PIX_FMT_BGRA;
        dst->width = size.width();
        dst->height = size.height();
        dst->data[0] = target.bits();
        dst->linesize[0] = int(target.bytesPerLine());
        dst->buf[0] = av_buffer_create(target.bits(), 1, keepBytes, nullptr, 0);
        done = src->buf[0] && dst->buf[0] && sws_scale_frame(_sws, dst, src) >= 0;
    }
    // Freed on every path; keepBytes leaves the picture's and the spare's memory alone.
    av_frame_free(&src);
    av_frame_free(&dst);
    if (!done) return false;
    // Without a turn the spare itself is answered, shared with out.
    out = r.turns ? target.transformed(QTransform().rotate(90.0 * r.turns)) : target;
    return true;
}
