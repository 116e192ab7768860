#include "timeline.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "log.h"
#include "source.h"

namespace hxk::media {

namespace {

// A stream's times that go back by more than this, or leap ahead by more, start again. B-frames, the
// distance between a stream's decoding and presentation times and sound muxed ahead of the pictures stay
// well within both.
constexpr int64_t kTimesBackUs = 500'000;
constexpr int64_t kTimesAheadUs = 10'000'000;
constexpr int kMinSamples = 8; // times sampled across the file to find the joins
constexpr int kMaxSamples = 24;
constexpr int64_t kSampleEvery = 32 << 10; // at most one sample per this many bytes
constexpr int64_t kNarrowBytes = 32 << 10; // a search by halves stops at this width
constexpr int64_t kWindowBytes = 1 << 20;  // the first stretch searched back for a key picture
constexpr int64_t kTailBytes = 1 << 20;    // read at the end for the last packet's time
constexpr int64_t kProbeBytes = 16 << 20;  // read at most from a byte position for a lead packet

int64_t rawUs(int64_t ts, AVRational tb) {
    return ts == AV_NOPTS_VALUE ? INT64_MIN : av_rescale_q(ts, tb, AV_TIME_BASE_Q);
}

} // namespace

TimeLine::TimeLine(AVFormatContext* fmt, Source& source, int lead)
    : fmt_(fmt), source_(source), lead_(lead), size_(avio_size(fmt->pb)), times_(fmt->nb_streams) {}

void TimeLine::resetTimes(int64_t offset) {
    std::fill(times_.begin(), times_.end(), StreamTimes{offset, INT64_MIN});
}

void TimeLine::forgetReadErrors() {
    // What failed here fails again when the demuxer reaches it: that read reports it.
    source_.takeError();
}

int64_t TimeLine::offsetAt(int64_t pos) const {
    const auto after = joins_.upper_bound(pos);
    return after == joins_.begin() ? 0 : std::prev(after)->second.offsetUs;
}

TimeLine::Part TimeLine::partOf(int64_t continued) const {
    Part part{0, size_ > 0 ? size_ : INT64_MAX, 0};
    for (auto it = joins_.begin(); it != joins_.end(); ++it) {
        if (it->second.startUs > continued) {
            part.end = it->first;
            break;
        }
        part.begin = it->first;
        part.offsetUs = it->second.offsetUs;
        part.end = size_ > 0 ? size_ : INT64_MAX;
    }
    return part;
}

template <typename Fn> bool TimeLine::readFrom(int64_t from, Fn&& keepGoing) {
    if (av_seek_frame(fmt_, -1, from, AVSEEK_FLAG_BYTE) < 0) return false;
    AvPtr<AVPacket> pkt(av_packet_alloc());
    if (!pkt) return false;
    int64_t pos = from;
    bool any = false;
    for (;;) {
        const int r = av_read_frame(fmt_, pkt.get());
        if (r == AVERROR(EAGAIN)) continue;
        if (r < 0) break;
        any = true;
        if (pkt->pos >= 0) pos = pkt->pos;
        const bool more = keepGoing(*pkt, pos);
        av_packet_unref(pkt.get());
        if (!more) break;
    }
    return any;
}

bool TimeLine::probe(int64_t from, int64_t limit, Probe& out) {
    out = Probe{};
    readFrom(from, [&](const AVPacket& pkt, int64_t pos) {
        if (pos >= limit || pos - from > kProbeBytes) return false;
        if (pkt.stream_index != lead_) return true;
        const AVRational tb = fmt_->streams[lead_]->time_base;
        const int64_t dts = rawUs(pkt.dts != AV_NOPTS_VALUE ? pkt.dts : pkt.pts, tb);
        if (dts == INT64_MIN) return true;
        out = Probe{pos, dts};
        return false;
    });
    return out.pos >= 0;
}

void TimeLine::apply(AVPacket& pkt, bool timed) {
    const int idx = pkt.stream_index;
    if (idx < 0 || size_t(idx) >= times_.size()) return;
    if (pkt.pos >= 0) lastPos_ = pkt.pos;
    const AVRational tb = fmt_->streams[idx]->time_base;
    const int64_t raw = rawUs(pkt.dts != AV_NOPTS_VALUE ? pkt.dts : pkt.pts, tb);
    if (raw == INT64_MIN) return;
    // Other streams (subtitles) go with the lead's times.
    StreamTimes& t = timed || lead_ < 0 ? times_[size_t(idx)] : times_[size_t(lead_)];
    if (timed && t.lastEndUs != INT64_MIN &&
        (raw + t.offsetUs < t.lastEndUs - kTimesBackUs || raw + t.offsetUs > t.lastEndUs + kTimesAheadUs)) {
        // A part begins. A stream whose times start again where another's did takes that one's offset, so
        // the part keeps its own sync; otherwise its times go on from where they stood.
        auto fit = joins_.end();
        int64_t fitDistance = INT64_MAX;
        for (auto it = joins_.begin(); it != joins_.end(); ++it) {
            const Join& join = it->second;
            if (join.offsetUs == t.offsetUs || std::llabs(raw + join.offsetUs - t.lastEndUs) > kTimesBackUs)
                continue;
            if (std::llabs(it->first - lastPos_) < fitDistance) {
                fit = it;
                fitDistance = std::llabs(it->first - lastPos_);
            }
        }
        if (fit != joins_.end()) {
            t.offsetUs = fit->second.offsetUs;
            // Packets come out in another order than they lie (a picture once the next one begins): the part
            // begins at the first byte of any of its streams.
            if (lastPos_ < fit->first && (fit == joins_.begin() || std::prev(fit)->first < lastPos_)) {
                auto node = joins_.extract(fit);
                node.key() = lastPos_;
                joins_.insert(std::move(node));
            }
        } else {
            t.offsetUs = t.lastEndUs - raw;
            joins_[lastPos_] = Join{t.offsetUs, t.lastEndUs};
            if (!joined_)
                logLinef(LogLevel::Warning, "the times start again at byte %lld: played on as one",
                         static_cast<long long>(lastPos_));
            joined_ = true;
            if (!scanning_) foundLate_ = true;
        }
    }
    if (t.offsetUs != 0) {
        const int64_t shift = av_rescale_q(t.offsetUs, AV_TIME_BASE_Q, tb);
        if (pkt.pts != AV_NOPTS_VALUE) pkt.pts += shift;
        if (pkt.dts != AV_NOPTS_VALUE) pkt.dts += shift;
    }
    if (timed)
        t.lastEndUs = raw + t.offsetUs + std::max<int64_t>(av_rescale_q(pkt.duration, tb, AV_TIME_BASE_Q), 0);
}

bool TimeLine::takeFoundLate() {
    return std::exchange(foundLate_, false);
}

bool TimeLine::findJoin(int64_t lo, int64_t hi, int64_t loDts) {
    // By halves while the lead's times there are the part's at lo (the next part's lie below them).
    while (hi - lo > kNarrowBytes) {
        const int64_t mid = lo + (hi - lo) / 2;
        Probe p;
        if (!probe(mid, hi, p)) {
            hi = mid;
        } else if (p.dts >= loDts - kTimesBackUs) {
            lo = mid;
            loDts = p.dts;
        } else {
            hi = mid;
        }
    }
    // Then packet by packet, the lead's times made continued as they are while playing.
    resetTimes(offsetAt(lo));
    const size_t known = joins_.size();
    readFrom(lo, [&](AVPacket& pkt, int64_t pos) {
        if (pkt.stream_index == lead_) apply(pkt, true);
        return joins_.size() == known && pos <= hi + kNarrowBytes;
    });
    return joins_.size() != known;
}

int64_t TimeLine::scan() {
    if (lead_ < 0 || size_ <= 0) return INT64_MIN;
    scanning_ = true;
    const int n = static_cast<int>(std::clamp<int64_t>(size_ / kSampleEvery, kMinSamples, kMaxSamples));
    std::vector<Probe> samples;
    for (int i = 0; i < n; ++i) {
        Probe p;
        if (probe(size_ * i / n, size_, p) && (samples.empty() || p.pos > samples.back().pos))
            samples.push_back(p);
    }
    for (size_t i = 0; i + 1 < samples.size(); ++i) {
        Probe from = samples[i];
        const Probe& to = samples[i + 1];
        // Several parts may begin between two samples: each join found is searched on from.
        while (to.dts < from.dts - kTimesBackUs && findJoin(from.pos, to.pos, from.dts)) {
            const auto join = std::prev(joins_.end());
            from = Probe{join->first, join->second.startUs - join->second.offsetUs};
            if (from.pos >= to.pos) break;
        }
    }
    int64_t end = INT64_MIN;
    if (!joins_.empty()) {
        const AVRational tb = fmt_->streams[lead_]->time_base;
        readFrom(std::max(joins_.rbegin()->first, size_ - kTailBytes), [&](const AVPacket& pkt, int64_t pos) {
            if (pkt.stream_index != lead_) return true;
            const int64_t t = rawUs(pkt.pts != AV_NOPTS_VALUE ? pkt.pts : pkt.dts, tb);
            if (t != INT64_MIN)
                end = std::max(end, t + std::max<int64_t>(rawUs(pkt.duration, tb), 0) + offsetAt(pos));
            return true;
        });
    }
    forgetReadErrors();
    resetTimes(0);
    scanning_ = false;
    joined_ = !joins_.empty();
    return end;
}

int64_t TimeLine::keyFor(const Part& part, int64_t lo, int64_t rawTarget) {
    const AVRational tb = fmt_->streams[lead_]->time_base;
    auto shownBy = [&](const AVPacket& pkt) {
        return pkt.stream_index == lead_ && (pkt.flags & AV_PKT_FLAG_KEY) &&
               rawUs(pkt.pts != AV_NOPTS_VALUE ? pkt.pts : pkt.dts, tb) <= rawTarget;
    };
    // On from lo while the lead's times have not passed the target.
    int64_t best = -1;
    readFrom(lo, [&](const AVPacket& pkt, int64_t pos) {
        if (pos >= part.end) return false;
        if (shownBy(pkt)) best = pos;
        return pkt.stream_index != lead_ ||
               rawUs(pkt.dts != AV_NOPTS_VALUE ? pkt.dts : pkt.pts, tb) <= rawTarget;
    });
    // Else back from lo, in stretches that double.
    for (int64_t end = lo, width = kWindowBytes; best < 0 && end > part.begin; width *= 2) {
        const int64_t start = std::max(part.begin, end - width);
        readFrom(start, [&](const AVPacket& pkt, int64_t pos) {
            if (pos >= end) return false;
            if (shownBy(pkt)) best = pos;
            return true;
        });
        end = start;
    }
    if (best >= 0) return best;
    // None shown at or before the target (it lies before the part's first picture): the part's first.
    readFrom(part.begin, [&](const AVPacket& pkt, int64_t pos) {
        if (pos >= part.end) return false;
        if (pkt.stream_index == lead_ && (pkt.flags & AV_PKT_FLAG_KEY)) best = pos;
        return best < 0;
    });
    return best;
}

bool TimeLine::seek(int64_t target) {
    const Part part = partOf(target);
    int64_t place = part.begin;
    bool key = false;
    if (lead_ >= 0) {
        const int64_t rawTarget = target - part.offsetUs;
        // By halves to where the lead's times reach the target, then to the key picture before it.
        int64_t lo = part.begin, hi = part.end;
        while (hi - lo > kNarrowBytes) {
            const int64_t mid = lo + (hi - lo) / 2;
            Probe p;
            if (!probe(mid, hi, p) || p.dts > rawTarget)
                hi = mid;
            else
                lo = mid;
        }
        const int64_t k = keyFor(part, lo, rawTarget);
        key = k >= 0;
        place = key ? k : lo;
        forgetReadErrors();
    }
    av_seek_frame(fmt_, -1, place, AVSEEK_FLAG_BYTE);
    restartAt(place);
    return key;
}

void TimeLine::restartAt(int64_t pos) {
    resetTimes(offsetAt(pos));
}

} // namespace hxk::media
