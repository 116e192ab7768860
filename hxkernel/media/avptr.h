// Owning pointers for FFmpeg and libass objects, each freed with its own function.
#pragma once

#include <memory>

extern "C" {
#include <ass/ass.h>
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace hxk::media {

// One deleter with an overload per type, so AvPtr<T> picks the matching free function at compile
// time. The FFmpeg free functions that take a pointer's address get the local copy p, so only that
// copy is nulled.
struct AvFree {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
    void operator()(AVFrame* p) const { av_frame_free(&p); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(SwsContext* p) const { sws_freeContext(p); }
    void operator()(AVFilterGraph* p) const { avfilter_graph_free(&p); }
    void operator()(AVIOContext* p) const {
        if (!p) return;
        // avio_context_free leaves the I/O buffer alone, so it is freed first, through the
        // context's own field.
        av_freep(&p->buffer);
        avio_context_free(&p);
    }
    void operator()(ASS_Library* p) const { ass_library_done(p); }
    void operator()(ASS_Renderer* p) const { ass_renderer_done(p); }
    void operator()(ASS_Track* p) const { ass_free_track(p); }
};

template <typename T> using AvPtr = std::unique_ptr<T, AvFree>;

} // namespace hxk::media
