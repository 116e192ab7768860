/*
 * Opens an FFmpeg decoder for one audio stream, and builds an FFmpeg filter graph that changes
 * tempo and converts decoded frames to s16 stereo at kOutRate. Helpers make silent or trimmed
 * frames and scale samples. A TempoFilter is configured from a frame it is given. matches tells
 * the caller when a later frame's format, sample rate or layout, or the requested rate, differs,
 * so that configure is called again; configure tears the old graph down first. Frames then go in
 * through push and come out through pull until pull returns EAGAIN or EOF.
 */
#include "audio.h"

#include <cmath>
#include <cstdio>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include "NDFErrors.h"

namespace hxk::media {

// The context is built locally and moved into ctx_ only after avcodec_open2 succeeds, so a failed
// open leaves an earlier decoder and its fields as they were, and AvPtr frees the partial context.
uint32_t AudioDecoder::open(const AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return NDF_ERR_MEDIA_DECODE;
    AvPtr<AVCodecContext> ctx(avcodec_alloc_context3(codec));
    if (!ctx) return NDF_ERR_NO_MEMORY;
    if (avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return NDF_ERR_MEDIA_DECODE;
    ctx->pkt_timebase = st->time_base;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return NDF_ERR_MEDIA_DECODE;
    ctx_ = std::move(ctx);
    timeBase_ = st->time_base;
    streamIndex_ = st->index;
    return NDF_OK;
}

namespace {

// Gives the frame's channel layout in FFmpeg's text form, as abuffer's channel_layout takes it. An
// unspecified order or a missing channel count falls back to the default layout for the count, or
// for 2 channels. Empty when the copy fails, which configure treats as failure.
std::string layoutOf(const AVFrame* f) {
    char buf[128] = {};
    AVChannelLayout layout{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&layout, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 2);
    else if (av_channel_layout_copy(&layout, &f->ch_layout) < 0)
        return {};
    av_channel_layout_describe(&layout, buf, sizeof buf);
    av_channel_layout_uninit(&layout);
    return buf;
}

} // namespace

// atempo steps stay within 0.5 .. 2, so larger or smaller rates are split. 3.0 gives atempo=2 and
// leaves 1.5. 0.2 gives 0.5 twice (0.2 -> 0.4 -> 0.8) and then 0.8, and 0.5 * 0.5 * 0.8 = 0.2.
std::string tempoChain(double rate) {
    std::string chain;
    auto add = [&](double f) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%satempo=%.6f", chain.empty() ? "" : ",", f);
        chain += buf;
    };
    while (rate > 2.0) {
        add(2.0);
        rate /= 2.0;
    }
    while (rate < 0.5) {
        add(0.5);
        rate /= 0.5;
    }
    // A remainder within 1e-9 of 1 adds no step, so rate 1 gives an empty string and configure's
    // chain starts directly at aresample.
    if (std::fabs(rate - 1.0) > 1e-9) add(rate);
    return chain;
}

namespace {

// Allocates a frame with like's sample format, rate and layout and a buffer of its own for count
// samples. The samples are left unset for the caller to fill, and the result is null on any
// failure.
AvPtr<AVFrame> frameLike(const AVFrame* like, int count) {
    AvPtr<AVFrame> f(av_frame_alloc());
    if (!f) return nullptr;
    f->format = like->format;
    f->sample_rate = like->sample_rate;
    if (av_channel_layout_copy(&f->ch_layout, &like->ch_layout) < 0) return nullptr;
    f->nb_samples = count;
    if (av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
    return f;
}

} // namespace

AvPtr<AVFrame> silentFrame(const AVFrame* like, int count) {
    AvPtr<AVFrame> f = frameLike(like, count);
    if (!f) return nullptr;
    // Writes the format's own silence value into every channel, whether the format is planar or
    // interleaved.
    av_samples_set_silence(f->extended_data, 0, count, f->ch_layout.nb_channels,
                           static_cast<AVSampleFormat>(f->format));
    return f;
}

AvPtr<AVFrame> withoutFirst(const AVFrame* frame, int skip) {
    AvPtr<AVFrame> f = frameLike(frame, frame->nb_samples - skip);
    if (!f) return nullptr;
    // Copies from offset skip in the source to offset 0 in the new frame; in planar formats each
    // channel plane shifts the same way.
    av_samples_copy(f->extended_data, frame->extended_data, 0, skip, f->nb_samples, f->ch_layout.nb_channels,
                    static_cast<AVSampleFormat>(f->format));
    return f;
}

void applyVolume(int16_t* s, size_t count, double factor) {
    // A factor of exactly 1 skips the pass and leaves the samples bit for bit as they were.
    if (factor == 1.0) return;
    for (size_t i = 0; i < count; ++i) {
        const long v = std::lround(s[i] * factor);
        // Rounds to nearest, then clamps: 30000 * 1.5 = 45000 becomes 32767 instead of wrapping to
        // a negative value.
        s[i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    }
}

// Without a graph it never matches, so the first frame always leads to configure. The layout is
// compared by its text form and the tempo by exact equality, so any change of rate rebuilds the
// graph.
bool TempoFilter::matches(const AVFrame* f, double rate) const {
    return graph_ && f->format == format_ && f->sample_rate == rate_ && rate == tempo_ &&
           layoutOf(f) == layout_;
}

void TempoFilter::reset() {
    graph_.reset();
    // src_ and sink_ live inside graph_, so they are cleared with it; push and pull then see null
    // instead of freed filters.
    src_ = sink_ = nullptr;
}

bool TempoFilter::configure(const AVFrame* f, double rate) {
    reset();
    const char* fmtName = av_get_sample_fmt_name(static_cast<AVSampleFormat>(f->format));
    const std::string layout = layoutOf(f);
    if (!fmtName || layout.empty() || f->sample_rate <= 0) return false;
    AvPtr<AVFilterGraph> graph(avfilter_graph_alloc());
    if (!graph) return false;
    graph->nb_threads = 1;
    char args[256];
    // abuffer's time base is 1/sample_rate, so frame times count samples; 48000 Hz float stereo
    // gives time_base=1/48000:sample_rate=48000:sample_fmt=flt:channel_layout=stereo.
    std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
                  f->sample_rate, f->sample_rate, fmtName, layout.c_str());
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    if (avfilter_graph_create_filter(&src, avfilter_get_by_name("abuffer"), "in", args, nullptr,
                                     graph.get()) < 0)
        return false;
    if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                     graph.get()) < 0)
        return false;
    // Tempo steps run at the input rate first, then aresample and aformat force s16 stereo at
    // kOutRate, so every pulled frame has the same output shape.
    std::string chain = tempoChain(rate);
    if (!chain.empty()) chain += ",";
    char tail[128];
    std::snprintf(tail, sizeof tail,
                  "aresample=%d,aformat=sample_fmts=s16:sample_rates=%d:channel_layouts=stereo", kOutRate,
                  kOutRate);
    chain += tail;
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    bool ok = outputs && inputs;
    if (ok) {
        // The chain text is linked between the source's open output, labelled in, and the sink's
        // open input, labelled out.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = src;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        ok = avfilter_graph_parse_ptr(graph.get(), chain.c_str(), &inputs, &outputs, nullptr) >= 0 &&
             avfilter_graph_config(graph.get(), nullptr) >= 0;
    }
    // Freed on every path, whether allocation, parsing or configuring failed or not.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!ok) return false;
    // State is kept only once the graph configures, so a failed configure leaves the filter reset
    // and ready() false.
    graph_ = std::move(graph);
    src_ = src;
    sink_ = sink;
    format_ = f->format;
    rate_ = f->sample_rate;
    layout_ = layout;
    tempo_ = rate;
    return true;
}

int TempoFilter::push(AVFrame* frame) {
    if (!src_) return AVERROR(EINVAL);
    // KEEP_REF makes the source take its own reference, so the caller keeps ownership of frame and
    // may unref or reuse it.
    return av_buffersrc_add_frame_flags(src_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
}

int TempoFilter::pull(AVFrame* out) {
    // Without a graph, pull reports end of stream instead of an error.
    if (!sink_) return AVERROR_EOF;
    return av_buffersink_get_frame(sink_, out);
}

} // namespace hxk::media
