// The presentation's decisions: the kind of a selection, track lists, skips, progress, what follows
// the end of play, reading a whole item, what is said of an item that cannot be shown, and what the
// content area shows around the selection.
#include <gtest/gtest.h>

#include "model/ContentArea.h"
#include "model/ItemFailures.h"
#include "model/ItemKind.h"
#include "model/ItemReader.h"
#include "model/MoviePlayer.h"
#include "model/Selection.h"
#include "model/TrackModel.h"
#include "concerns/transport/Transport.h"
#include "controls/ZYKButton.h"
#include "kit/Records.h"
#include "model/ListState.h"
#include "model/Outlets.h"

#include <cstring>
#include <limits>

using namespace presentation;

// Entries with drm 1, 2 or 3 are packages not yet listed whatever their name; drm 0, and -1 here,
// go by extension in any case: png, jpeg, webp and tiff are pictures, mp4 and a name with no
// extension are plain media.
TEST(ItemKind, SelectionKinds) {
    struct Entry {
        int drm;
        const char* path;
        ItemKind kind;
    } entries[] = {
        {1, "/p/a.kiv", ItemKind::PackageNotListed}, {2, "/p/b.bin", ItemKind::PackageNotListed},
        {3, "/p/c.png", ItemKind::PackageNotListed}, {0, "/p/Photo.png", ItemKind::PlainPicture},
        {0, "/p/Photo.PNG", ItemKind::PlainPicture}, {0, "/p/x.JpEg", ItemKind::PlainPicture},
        {0, "/p/x.webp", ItemKind::PlainPicture},    {0, "/p/Clip.MP4", ItemKind::PlainMedia},
        {0, "/p/noext", ItemKind::PlainMedia},       {-1, "/p/x.tiff", ItemKind::PlainPicture},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(kindOfEntry(e.drm, e.path), e.kind) << e.path;

    // The one table of item kinds: what the list takes for a web site, what is shown and what the
    // player's failure is reported for all come from it.
    struct Item {
        // A name ending in lumnote or site, in any case and even with nothing before the dot, wins
        // over the type. Otherwise the type decides and the extension does not: m.png of type 0 is
        // media, d of type 3 a PDF, p of type 14 a picture. Only the last extension counts, so
        // w.site.mp4 is media and .site in a folder name is ignored.
        const char* tempPath;
        int32_t type;
        ItemKind kind;
    } items[] = {
        {"\\public\\a.lumnote", 3, ItemKind::Lumnote},
        {"\\public\\a.LUMNOTE", 0, ItemKind::Lumnote},
        {"\\public\\Note.LUMNOTE", 3, ItemKind::Lumnote},
        {"\\public\\.lumnote", 1, ItemKind::Lumnote},
        {"\\public\\w.site", 11, ItemKind::Site},
        {"\\public\\w.SITE", 3, ItemKind::Site},
        {"\\public\\Shop.Site", 1, ItemKind::Site},
        {"\\public\\.site", 1, ItemKind::Site},
        {"\\public\\w.site.mp4", 1, ItemKind::Media},
        {"\\public\\a.site\\b", 3, ItemKind::Pdf},
        {"\\public\\d.pdf", 3, ItemKind::Pdf},
        {"\\public\\d", 3, ItemKind::Pdf},
        {"\\public\\p.png", 11, ItemKind::Picture},
        {"\\public\\p", 14, ItemKind::Picture},
        {"\\public\\m.png", 0, ItemKind::Media},
        {"\\public\\m.mp4", 10, ItemKind::Media},
        {"\\public\\m.mp4", 15, ItemKind::Media},
        {"\\public\\m.mp4", 20, ItemKind::Media},
        {"\\public\\a", 0, ItemKind::Media},
    };
    for (const Item& i : items)
        EXPECT_EQ(kindOfItem(i.tempPath, i.type), i.kind) << i.tempPath << " " << i.type;
}

// Only drm 0 with a picture extension, in any case, gets picture controls; the nonzero drm values
// here, negative included, and other extensions get the usable set.
TEST(ItemKind, ControlsForAnEntry) {
    struct Case {
        int drm;
        const char* path;
        ControlsKind kind;
    } cases[] = {
        {0, "/a.png", ControlsKind::Picture}, {0, "/a.PNG", ControlsKind::Picture},
        {0, "/a.bmp", ControlsKind::Picture}, {0, "/a.mp4", ControlsKind::Usable},
        {0, "/a.kiv", ControlsKind::Usable},  {1, "/a.png", ControlsKind::Usable},
        {7, "/a.png", ControlsKind::Usable},  {-2, "/a.png", ControlsKind::Usable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controlsKindFor(c.drm, c.path), c.kind) << c.drm << " " << c.path;
}

namespace {

// Zero-filled first and copied with one byte to spare, so title and lang keep a terminating zero
// however long the input.
AUDIO_TRACK_INFO audio(int index, const char* title, const char* lang = "") {
    AUDIO_TRACK_INFO r;
    std::memset(&r, 0, sizeof r);
    r.index = index;
    std::strncpy(r.title, title, sizeof r.title - 1);
    std::strncpy(r.lang, lang, sizeof r.lang - 1);
    return r;
}

SUBTITLE_TRACK_INFO subtitle(int index, const char* title, const char* lang = "") {
    SUBTITLE_TRACK_INFO r;
    std::memset(&r, 0, sizeof r);
    r.index = index;
    std::strncpy(r.title, title, sizeof r.title - 1);
    std::strncpy(r.lang, lang, sizeof r.lang - 1);
    return r;
}

// A plain comparable view of a track row, so whole lists compare in one EXPECT_EQ.
struct Row {
    QString title;
    int32_t index;
    bool selected;
    bool operator==(const Row&) const = default;
};

// Keeps title, index and selection only; each row's type is checked on its own in the test.
std::vector<Row> rows(const QList<TrackModel>& list) {
    std::vector<Row> out;
    for (const TrackModel& m : list)
        out.push_back({m.title, m.index, m.selected});
    return out;
}

// Found by GoogleTest, so a failing row prints as title/index, with * when selected.
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.title.toStdString() << "/" << r.index << (r.selected ? "*" : "");
}

} // namespace

// The subtitle list always opens with the none row at index -1, selected only when there are no
// subtitles; otherwise the first subtitle is selected and its index reported. In audio,
// accompaniment tracks are listed but not selected; the first other track is, and an untitled one
// is shown as Original. With only accompaniment nothing is selected and no index is given. The
// track button shows when any track exists.
TEST(Tracks, ListsForTheReportedTracks) {
    const QString none = "No Subtitles", original = "Original";
    const QString acc1 = QString::fromUtf8("伴音 1"), acc2 = QString::fromUtf8("卡拉伴音");
    struct Case {
        const char* name;
        QList<AUDIO_TRACK_INFO> audio;
        QList<SUBTITLE_TRACK_INFO> subtitles;
        std::vector<Row> subtitleRows, audioRows;
        std::optional<int32_t> subtitleIndex, audioIndex;
        bool button;
    } cases[] = {
        {"no tracks", {}, {}, {{none, -1, true}}, {}, {}, {}, false},
        {"one subtitle", {}, {subtitle(4, "eng")}, {{none, -1, false}, {"eng", 4, true}}, {}, 4, {}, true},
        {"one audio", {audio(1, "main")}, {}, {{none, -1, true}}, {{"main", 1, true}}, {}, 1, true},
        {"accompaniment first",
         {audio(1, "伴音 1"), audio(2, ""), audio(3, "卡拉伴音")},
         {},
         {{none, -1, true}},
         {{acc1, 1, false}, {original, 2, true}, {acc2, 3, false}},
         {},
         2,
         true},
        {"only accompaniment",
         {audio(5, "伴音 1")},
         {},
         {{none, -1, true}},
         {{acc1, 5, false}},
         {},
         {},
         true},
        {"two subtitles, two audio",
         {audio(0, "a"), audio(1, "b")},
         {subtitle(7, "x"), subtitle(8, "y")},
         {{none, -1, false}, {"x", 7, true}, {"y", 8, false}},
         {{"a", 0, true}, {"b", 1, false}},
         7,
         0,
         true},
    };
    for (const Case& c : cases) {
        // none and original are passed in, so the test sets the two fixed titles.
        const TrackLists l = buildTrackLists(c.audio, c.subtitles, none, original);
        EXPECT_EQ(rows(l.subtitles), c.subtitleRows) << c.name;
        EXPECT_EQ(rows(l.audio), c.audioRows) << c.name;
        EXPECT_EQ(l.subtitleIndex, c.subtitleIndex) << c.name;
        EXPECT_EQ(l.audioIndex, c.audioIndex) << c.name;
        EXPECT_EQ(l.showTrackButton(), c.button) << c.name;
        for (const TrackModel& m : l.subtitles)
            EXPECT_EQ(m.type, TrackModel::Subtitle);
        for (const TrackModel& m : l.audio)
            EXPECT_EQ(m.type, TrackModel::Audio);
    }
}

// Every byte, terminators included, is 'A', so the texts have no end of their own: they are cut at
// 256 characters for the title and 128 for the language.
TEST(Tracks, TextsWithoutEndAreBounded) {
    SUBTITLE_TRACK_INFO r;
    std::memset(&r, 'A', sizeof r);
    r.index = 1;
    const TrackLists l = buildTrackLists({}, {r}, "none", "orig");
    ASSERT_EQ(l.subtitles.size(), 2);
    EXPECT_EQ(l.subtitles[1].title.size(), 256);
    EXPECT_EQ(l.subtitles[1].lang.size(), 128);
}

// Progress is cur/dur held to [0, 1]: 25 of 100 gives 0.25, 120 of 100 gives 1, -3 gives 0. A
// duration that is zero, negative, NaN or infinite, or a NaN position, gives 0.
TEST(Transport, ProgressAndSkips) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct P {
        double cur, dur;
        float progress;
    } progress[] = {{0, 100, 0}, {25, 100, 0.25f}, {100, 100, 1}, {120, 100, 1}, {-3, 100, 0},
                    {5, 0, 0},   {5, -1, 0},       {5, nan, 0},   {nan, 100, 0}, {5, inf, 0}};
    for (const P& p : progress)
        EXPECT_FLOAT_EQ(transport::progressFor(p.cur, p.dur), p.progress) << p.cur << "/" << p.dur;

    // Forward skips add 30 seconds, capped at the duration when it is known and positive (75 gives
    // 100); with a NaN or zero duration 10 still gives 40. Back skips take 10 and stop at 0, and a
    // NaN position goes back to 0.
    struct S {
        bool forward;
        double cur, dur, target;
    } skips[] = {
        {true, 10, 100, 40}, {true, 75, 100, 100}, {true, 100, 100, 100},
        {true, 10, nan, 40}, {true, 10, 0, 40},    {false, 50, 100, 40},
        {false, 4, 100, 0},  {false, 0, 100, 0},   {false, nan, 100, 0},
    };
    for (const S& s : skips)
        EXPECT_DOUBLE_EQ(transport::skipTarget(s.forward, s.cur, s.dur), s.target)
            << s.forward << " " << s.cur << "/" << s.dur;
}

// Mode 0 plays one thing and stops; 1 steps to the next file or item and stops after the last; 2
// wraps, files from the last back to 0, items to row 0 with the item selection reset to -1. Item
// steps give the row after the selection (2 gives 3) and leave the selection unset; file steps
// give the new play index and the same row. The files tab goes with file steps, the contents tab
// with item steps, no button when nothing follows.
TEST(Transport, StepAfterTheEndOfPlay) {
    using transport::NextStep;
    using O = std::optional<qint64>;
    struct Case {
        const char* name;
        qint64 mode;
        bool fileList;
        qint64 entries, playIndex;
        // The current entry's item count; empty when the entry has no items listed.
        O items;
        qint64 select;
        O newPlayIndex, newSelect, row;
        NextStep::Button button;
    } cases[] = {
        {"single, files", 0, true, 3, 1, {}, 0, {}, {}, {}, NextStep::NoButton},
        {"single, items", 0, false, 3, 1, 4, 1, {}, {}, {}, NextStep::NoButton},
        {"sequential, files, middle", 1, true, 3, 1, {}, 0, 2, {}, 2, NextStep::PlayListButton},
        {"sequential, files, last", 1, true, 3, 2, {}, 0, {}, {}, {}, NextStep::NoButton},
        {"sequential, items, middle", 1, false, 3, 1, 4, 2, {}, {}, 3, NextStep::KivListButton},
        {"sequential, items, last", 1, false, 3, 1, 4, 3, {}, {}, {}, NextStep::NoButton},
        {"sequential, items, entry without items", 1, false, 3, 1, {}, 0, {}, {}, {}, NextStep::NoButton},
        {"loop, files, middle", 2, true, 3, 1, {}, 0, 2, {}, 2, NextStep::PlayListButton},
        {"loop, files, last", 2, true, 3, 2, {}, 0, 0, {}, 0, NextStep::PlayListButton},
        {"loop, files, empty", 2, true, 0, 0, {}, 0, 0, {}, {}, NextStep::PlayListButton},
        {"loop, items, middle", 2, false, 3, 1, 4, 2, {}, {}, 3, NextStep::KivListButton},
        {"loop, items, last", 2, false, 3, 1, 4, 3, {}, -1, 0, NextStep::KivListButton},
        {"loop, items, single", 2, false, 1, 0, 1, 0, {}, -1, 0, NextStep::KivListButton},
        {"loop, items, none", 2, false, 1, 0, 0, 0, {}, -1, {}, NextStep::KivListButton},
        {"loop, entry without items", 2, false, 2, 0, {}, 1, {}, -1, 0, NextStep::KivListButton},
    };
    for (const Case& c : cases) {
        const NextStep s =
            transport::playNextStep(c.mode, c.fileList, c.entries, c.playIndex, c.items, c.select);
        EXPECT_EQ(s.playIndex, c.newPlayIndex) << c.name;
        EXPECT_EQ(s.selectKivIndex, c.newSelect) << c.name;
        EXPECT_EQ(s.row, c.row) << c.name;
        EXPECT_EQ(s.button, c.button) << c.name;
    }
}

namespace {

// An item of the given bytes, read as the script says.
struct FakeItem {
    QByteArray data;
    int64_t reportedSize = -1; // -1: data.size()
    int sizeCode = 0;
    uint32_t block = 0;
    int64_t position = 0;
    int failAtRead = -1;  // the read (from 0) that answers an error
    int shortAtRead = -1; // the read that stops bringing bytes
    int64_t reads = 0;
    // Each length a read asked for, in order, so chunking can be checked.
    std::vector<int64_t> requests;

    // The closures hold this, so the FakeItem must outlive every use of the source.
    ItemSource source() {
        ItemSource s;
        s.size = [this](int64_t* size) {
            *size = reportedSize < 0 ? data.size() : reportedSize;
            return sizeCode;
        };
        s.blockSize = [this] { return block; };
        s.read = [this](unsigned char* buffer, int64_t* length) {
            requests.push_back(*length);
            const int64_t n = reads++;
            // An error code in place of bytes on the chosen read.
            if (n == failAtRead) return 1005;
            // From the chosen read on, each read brings nothing, as at an early end.
            if (n >= shortAtRead && shortAtRead >= 0) {
                *length = 0;
                return 0;
            }
            // Copies what was asked for or what is left, whichever is less, and moves the position
            // on.
            const int64_t count = std::min<int64_t>(*length, data.size() - position);
            std::memcpy(buffer, data.constData() + position, static_cast<size_t>(count));
            position += count;
            *length = count;
            return 0;
        };
        return s;
    }
};

} // namespace

// The byte pattern (i*7) makes any lost, repeated or misplaced chunk show in the comparison.
TEST(ItemReader, WholeItemsOnly) {
    QByteArray bytes(10000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    // Chunked reads ask for one block at a time and then the rest: 10000 in 4096 blocks is 4096,
    // 4096, 1808 (10000 - 8192), and 5000 blocks take exactly two reads with no empty third.
    // Without chunking, or with block size 0, the whole size is asked at once. A failed size, a
    // size of 0 or one above the 32-bit maximum stop before any read.
    struct Case {
        const char* name;
        int64_t reportedSize;
        int sizeCode;
        uint32_t block;
        bool chunked;
        int failAt, shortAt;
        ItemBytes::Failure failure;
        std::vector<int64_t> requests;
    } cases[] = {
        {"one read", -1, 0, 4096, false, -1, -1, ItemBytes::None, {10000}},
        {"no block size", -1, 0, 0, true, -1, -1, ItemBytes::None, {10000}},
        {"chunks", -1, 0, 4096, true, -1, -1, ItemBytes::None, {4096, 4096, 1808}},
        {"exact multiple", -1, 0, 5000, true, -1, -1, ItemBytes::None, {5000, 5000}},
        {"size fails", -1, 1001, 0, true, -1, -1, ItemBytes::NoSize, {}},
        {"empty", 0, 0, 0, true, -1, -1, ItemBytes::Empty, {}},
        {"too large",
         int64_t(std::numeric_limits<int32_t>::max()) + 1,
         0,
         0,
         true,
         -1,
         -1,
         ItemBytes::TooLarge,
         {}},
        {"read fails", -1, 0, 4096, true, 1, -1, ItemBytes::ReadFailed, {4096, 4096}},
        {"short", -1, 0, 4096, true, -1, 1, ItemBytes::Short, {4096, 4096}},
        {"longer than the item says", 20000, 0, 0, true, -1, -1, ItemBytes::Short, {20000, 10000}},
    };
    for (const Case& c : cases) {
        FakeItem item;
        item.data = bytes;
        item.reportedSize = c.reportedSize;
        item.sizeCode = c.sizeCode;
        item.block = c.block;
        item.failAtRead = c.failAt;
        item.shortAtRead = c.shortAt;
        // The item claims 20000 bytes: the first read asks for all of it and brings 10000, and the
        // second, asking for the 10000 still owed, brings none, which makes it short.
        if (c.reportedSize == 20000) item.shortAtRead = 1;
        const ItemBytes got = readWholeItem(item.source(), c.chunked);
        EXPECT_EQ(got.failure, c.failure) << c.name;
        EXPECT_EQ(item.requests, c.requests) << c.name;
        if (c.failure == ItemBytes::None) {
            ASSERT_TRUE(got.bytes) << c.name;
            EXPECT_EQ(got.size, bytes.size());
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(got.bytes.get()), got.size), bytes) << c.name;
        } else {
            // No failure hands back a buffer.
            EXPECT_FALSE(got.bytes) << c.name;
        }
        // The source's own error code is passed on: 1005 from the read, 1001 from the size.
        if (c.failure == ItemBytes::ReadFailed) {
            EXPECT_EQ(got.code, 1005);
        }
        if (c.failure == ItemBytes::NoSize) {
            EXPECT_EQ(got.code, 1001);
        }
    }
}

// Every text said of an item that cannot be shown, as the program has always said it.
TEST(ItemFailures, TextsByWhatFailed) {
    // Builds a result of the given failure; the block size picks between the at-once and the
    // chunked texts, as the PDF cases show.
    const auto bytes = [](ItemBytes::Failure failure, int code = 0, uint32_t block = 0) {
        ItemBytes b;
        b.failure = failure;
        b.code = code;
        b.block = block;
        return b;
    };
    // The failure text the two media-player messages carry.
    const QString failed = QString::fromUtf8("初始化播放器失败");
    const QString op = "ViewController::initPlayer:";
    // Texts are compared whole, so any change in wording or numbers shows. A PDF's size failure
    // reads like its at-once read failure with the code; a picture's drops the code; a short
    // chunked read says short.
    struct Case {
        const char* what;
        QString text, expected;
    } cases[] = {
        {"PDF not opened", itemNotOpened(ItemKind::Pdf), op + "line:4945,errorCode:hFile is nil"},
        {"picture not opened", itemNotOpened(ItemKind::Picture),
         op + "line:5093,errorCode:NDF_ReadFile fail"},
        {"PDF no memory", itemNotRead(ItemKind::Pdf, bytes(ItemBytes::NoMemory, 0, 4096)),
         op + "line:4962,errorCode:pdfBuff is nil"},
        {"PDF read at once", itemNotRead(ItemKind::Pdf, bytes(ItemBytes::ReadFailed, 7)),
         op + "line:4977,errorCode:NDF_ReadFile fail 7"},
        {"PDF chunk", itemNotRead(ItemKind::Pdf, bytes(ItemBytes::ReadFailed, 9, 4096)),
         op + "line:4996,errorCode:NDF_ReadFile fail 9"},
        {"PDF size", itemNotRead(ItemKind::Pdf, bytes(ItemBytes::NoSize, 3)),
         op + "line:4977,errorCode:NDF_ReadFile fail 3"},
        {"PDF empty", itemNotRead(ItemKind::Pdf, bytes(ItemBytes::Empty)),
         op + "line:4977,errorCode:item is empty"},
        {"PDF short in chunks", itemNotRead(ItemKind::Pdf, bytes(ItemBytes::Short, 0, 4096)),
         op + "line:4996,errorCode:NDF_ReadFile short"},
        {"picture size", itemNotRead(ItemKind::Picture, bytes(ItemBytes::NoSize, 3)),
         op + "line:5102,errorCode:NDF_ReadFile fail"},
        {"picture no memory", itemNotRead(ItemKind::Picture, bytes(ItemBytes::NoMemory)),
         op + "line:5112,errorCode:photoBuff fail"},
        {"picture too large", itemNotRead(ItemKind::Picture, bytes(ItemBytes::TooLarge)),
         op + "line:5123,errorCode:item is too large"},
        {"picture read", itemNotRead(ItemKind::Picture, bytes(ItemBytes::ReadFailed, 12)),
         op + "line:5123,errorCode:NDF_ReadFile fail 12"},
        {"document not read", documentNotRead(), op + "line:4977,errorCode:NDF_ReadFile fail"},
        {"plain media", fileNotPlayed(), "line:5278,error:" + failed},
        {"package media", playerNotMade(10), "line:5160,error:" + failed + ",errorCode:10"},
        {"playback", playbackFailed(-5), "line:5160,error:NDF_ReadFile fail,errorCode:-5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.what;
}

// What the content area shows at each moment, by what is on show: shown (1), hidden (0) or left (-).
TEST(ContentArea, ViewsByMomentAndWhatIsOnShow) {
    using M = ContentMoment;
    // Each state sets only what matters for it; the rest keep their defaults. paused has both the
    // player and a picture; packageItem and otherType differ only in item type.
    const ContentOnShow nothing{}, picture{.picture = true}, site{.site = true},
        idle{.player = true, .playerStatus = 0}, playing{.player = true, .playerStatus = 1},
        paused{.player = true, .playerStatus = 2, .picture = true},
        packageItem{.player = true, .itemType = 14}, otherType{.player = true, .itemType = 20};
    // empty state, player's view, progress, picture, picture bar
    struct Case {
        M why;
        ContentOnShow shown;
        const char* views;
    } cases[] = {
        {M::NotListed, nothing, "1----"},     {M::NotListed, picture, "-----"},
        {M::Selected, nothing, "-----"},      {M::Selected, picture, "0----"},
        {M::Selected, site, "-----"},         {M::Selected, idle, "100--"},
        {M::Activated, nothing, "-----"},     {M::Activated, picture, "0----"},
        {M::Activated, idle, "011--"},        {M::Refreshed, nothing, "1000-"},
        {M::Refreshed, picture, "0001-"},     {M::Refreshed, paused, "1000-"},
        {M::Stepped, nothing, "1-0--"},       {M::Stepped, picture, "0-0--"},
        {M::Stepped, site, "0-0--"},          {M::Stepped, idle, "100--"},
        {M::Stepped, playing, "011--"},       {M::Stepped, paused, "011--"},
        {M::PlayStarted, idle, "011--"},      {M::PlayEnded, idle, "100--"},
        {M::PlayEnded, packageItem, "000--"}, {M::PlayEnded, otherType, "100--"},
        {M::Stopped, paused, "10000"},
    };
    // Turns the five views, in the order of the comment above, into 1, 0 or - for one left alone.
    const auto text = [](const ContentViews& v) {
        std::string out;
        for (const std::optional<bool>& view :
             {v.emptyState, v.playerView, v.progress, v.picture, v.pictureBar})
            out += view ? (*view ? '1' : '0') : '-';
        return out;
    };
    // A refresh with nothing on show brings back the empty state and hides the next three; a play
    // end of a type 14 item hides the first three, while other types bring the empty state back; a
    // stop sets all five.
    for (const Case& c : cases)
        EXPECT_EQ(text(contentViews(c.why, c.shown)), c.views) << int(c.why);
}

// The list mode moves with its two tabs; the title comes from a package's configuration while one is held
// (its empty title leaves the window's as it is), else from the name given; each seek keeps its timescale.
TEST(SelectionRules, ListModeTitleAndSeeks) {
    // Two bare buttons, enough for setListMode to select.
    ZYKButton files(QRectF(0, 0, 20, 20)), items(QRectF(0, 0, 20, 20));
    Outlets o;
    o.playListBtn = &files;
    o.kivListBtn = &items;
    ListState list;
    // false, true, false checks the mode switching on and back off; the files tab is selected with
    // it on, the contents tab with it off.
    for (const bool mode : {false, true, false}) {
        setListMode(list, o, mode);
        EXPECT_EQ(list.isSelectedKivList, mode);
        EXPECT_EQ(files.selected(), mode);
        EXPECT_EQ(items.selected(), !mode);
    }

    // A held configuration gives its title even when empty; without one the name given is used, or
    // an empty string when there is none.
    PlayerConfig titled, untitled;
    titled.setSzPlayerTitle("Course");
    EXPECT_EQ(selectionTitle(&titled, "a.mp4"), "Course");
    EXPECT_EQ(selectionTitle(&untitled, "a.mp4"), "");
    EXPECT_EQ(selectionTitle(nullptr, "a.mp4"), "a.mp4");
    EXPECT_EQ(selectionTitle(nullptr), "");

    // Each kind seeks at its own timescale, 30, 10^9 or the 32-bit maximum, and value is seconds
    // times timescale: 12.5 s at 10^9 is 12500000000, which needs 64 bits.
    struct Case {
        SeekKind kind;
        double seconds;
        int32_t timescale;
        int64_t value;
    } cases[] = {
        {SeekKind::Start, 0, 30, 0},
        {SeekKind::Slider, 12.5, 1000000000, 12500000000},
        {SeekKind::Skip, 40, 2147483647, int64_t(40) * 2147483647},
    };
    for (const Case& c : cases) {
        const CMTime t = seekTimeFor(c.kind, c.seconds);
        EXPECT_EQ(t.timescale, c.timescale);
        EXPECT_EQ(t.value, c.value);
    }
}
