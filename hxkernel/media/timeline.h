// The times of containers whose timestamps may start again or leap (MPEG-TS, MPEG program streams):
// recordings joined byte by byte (`cat a.ts b.ts`), each of whose parts counts its own times. Each stream's
// times go on from where they stood across a join, and seeks are found here, since these demuxers seek to
// any packet, key picture or not, and cannot tell the parts apart.
//
// Times here are the container's own microseconds ("raw"); a part's offset added to them gives the times
// that go on across the joins ("continued"), which the player counts from the container's start.
// The demux thread's alone once the player's open() returned; open() calls scan().
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "avptr.h"

namespace hxk::media {

class Source;

class TimeLine {
  public:
    // fmt reads source (both outlive this). lead: the stream whose times and key pictures find a seek's
    // place (the video, else the sound).
    TimeLine(AVFormatContext* fmt, Source& source, int lead);

    // Finds the joins by sampling the times across the file, each join then exactly where it lies. Answers
    // the continued end of the last packet when joins were found, else INT64_MIN (the container's length
    // holds). Leaves the demuxer anywhere: a seek follows.
    int64_t scan();

    // Places the demuxer at the lead's key picture from which the picture due at the continued time target
    // decodes: in the part that holds target, the last key picture shown at or before it, else the part's
    // first. False when the container holds no lead packet to go by (nothing was moved).
    bool seek(int64_t target);
    // After a seek by bytes to pos: the times there go on with the offset of the part that holds pos.
    void restartAt(int64_t pos);

    // Every packet read, in order: its times made continued. timed: the packet's stream keeps its own
    // times (the video and the sound played); any other follows the lead's.
    void apply(AVPacket& pkt, bool timed);

    // Once per join found while reading, not by the scan: the length told was that of one part.
    bool takeFoundLate();

  private:
    struct StreamTimes {
        int64_t offsetUs = 0;          // added to the stream's times
        int64_t lastEndUs = INT64_MIN; // the end of its last packet, continued
    };
    struct Join {
        int64_t offsetUs = 0; // of the part that begins here
        int64_t startUs = 0;  // continued time where it begins
    };
    // The lead's first timed packet read from a byte position on.
    struct Probe {
        int64_t pos = -1;
        int64_t dts = INT64_MIN; // raw: decoding time, else presentation time
    };
    struct Part {
        int64_t begin = 0, end = 0; // bytes
        int64_t offsetUs = 0;
    };

    int64_t offsetAt(int64_t pos) const;
    Part partOf(int64_t continued) const;
    bool probe(int64_t from, int64_t limit, Probe& out);
    // Reads packets from the byte position from while each keeps going (given the packet, its byte position
    // and its raw times); false when nothing could be read there.
    template <typename Fn> bool readFrom(int64_t from, Fn&& keepGoing);
    bool findJoin(int64_t lo, int64_t hi, int64_t loDts);
    int64_t keyFor(const Part& part, int64_t lo, int64_t rawTarget);
    void resetTimes(int64_t offset);
    void forgetReadErrors();

    AVFormatContext* fmt_;
    Source& source_;
    int lead_;
    int64_t size_ = -1;
    std::vector<StreamTimes> times_;
    std::map<int64_t, Join> joins_; // by the byte position where each part begins (part 0 at 0 implied)
    int64_t lastPos_ = 0;           // the byte position of the latest packet that had one
    bool scanning_ = false;
    bool foundLate_ = false;
    bool joined_ = false; // told once
};

} // namespace hxk::media
