// The package's watermark over pictures, pages and video: the tiled mark of pictures, the video mark,
// its move schedule and its moves. Main thread.
#include "window/ViewController.h"

#include "controls/ZYKButton.h"
#include "kit/HelpClass.h"
#include "kit/Records.h"
#include "platform/events/Delayed.h"
#include "platform/workspace/WebAddress.h"
#include "model/Watermark.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QLoggingCategory>

// Puts the package's watermark text on pictures and on video. getNewImage draws the text over a
// still picture. For video, addVideoWatermark draws the text into a PNG, places it and hands it to
// the player as its first mark, keeping the mark's size in _playback.videoMark. refreshFreqLists
// builds _playback.freqLists when the mode moves, and moveVideoWatermark then moves mark 0 to a
// random place at each due slot. It therefore needs both of the earlier calls to have filled their
// state. Each step reads its settings through activePackageConfig.
Q_LOGGING_CATEGORY(lcWatermark, "kiv.presentation.watermark", QtWarningMsg)

namespace {

// The size is rounded and kept at least 1 pixel: 13.6 gives 14, and 0.4 rounds to 0, which becomes
// 1.
QFont markFont(double pixelSize) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return f;
}

// The video mark's picture: the text in the colour, within the video's size.
QImage markPicture(const watermark::Style& style, const QColor& color, int frameWidth, int frameHeight) {
    return HelpClass::imageWithText(style.text, style.fontSize, color, QRectF(0, 0, frameWidth, frameHeight));
}

} // namespace

// Null when there is no current entry or it has no items; otherwise the package's config pointer,
// which callers still check.
const PlayerConfig* ViewController::activePackageConfig() const {
    const FileEntry* entry = _list.currentEntry();
    if (!entry || !entry->hasItems()) return nullptr;
    return _package.playerConfig().get();
}

QImage ViewController::getNewImage(const QImage& image) {
    const watermark::Style style = watermark::styleFor(activePackageConfig());
    // An empty style gives a plain copy of the input.
    if (style.isEmpty()) return image.copy();
    return HelpClass::getWaterMarkImage(image, style.text, markFont(style.fontSize), style.color, false);
}

void ViewController::addVideoWatermark(MoviePlayer& player) {
    // Cleared first, so any early return below leaves no stale size, and moveVideoWatermark then
    // does nothing.
    _playback.videoMark.reset();
    const PlayerConfig* config = activePackageConfig();
    const watermark::Style style = watermark::styleFor(config);
    if (!config || style.isEmpty()) return;
    const int w = player.frameWidth(), h = player.frameHeight();
    // Sound only: no picture to put the mark on.
    if (w <= 0 || h <= 0) return;
    QColor color = style.color;
    // Alpha 250 of 255 replaces the style's own alpha, leaving the mark nearly opaque.
    color.setAlpha(250);
    const QImage picture = markPicture(style, color, w, h);
    if (picture.isNull()) return;
    const std::optional<watermark::Place> place = watermark::placement(
        config->nWatermarkRandom(), config->nWatermarkLeft(), config->nWatermarTop(), picture.size(), w, h);
    // With no place found, no mark is added and videoMark stays empty.
    if (!place) return;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The player takes the mark as encoded bytes, so the picture is written as PNG into memory.
    if (!picture.save(&buffer, "PNG")) {
        qCWarning(lcWatermark) << "watermark picture not encoded";
        return;
    }
    // The player's first mark: index 0.
    player.AddImageWatermarkWithData(data, place->cx, place->cy);
    // Recorded only after the hand-over; moveVideoWatermark uses this size for its random places.
    _playback.videoMark = QSizeF(picture.size());
}

void ViewController::refreshFreqLists() {
    const PlayerConfig* config = activePackageConfig();
    if (!config) return;
    if (!config->szEndPlayUrl().isEmpty()) kiv::openWebAddress(config->szEndPlayUrl());
    kiv::postToMain(this, [this] { _outlets.playpauseBtn->setSelected(false); });
    // Cleared before the mode check, so a still mark or a missing player leaves an empty list and
    // no moves.
    _playback.freqLists.clear();
    if (!watermark::moves(config->nWatermarkRandom()) || !_playback._wtPlayer) return;
    _playback.freqLists =
        watermark::schedule(config->nWatermarkFreq(), CMTimeGetSeconds(_playback._wtPlayer->duration()));
}

void ViewController::moveVideoWatermark(double now) {
    MoviePlayer* player = _playback._wtPlayer.get();
    const PlayerConfig* config = activePackageConfig();
    if (!player || !config || !_playback.videoMark || _playback.freqLists.isEmpty()) return;
    const QSizeF mark = *_playback.videoMark;
    const int mode = config->nWatermarkRandom();
    const int w = player->frameWidth(), h = player->frameHeight();
    // For each slot visitDueSlots finds due at now, a new random place inside the w x h frame is
    // picked for the mark's size, and mark 0 is moved there.
    watermark::visitDueSlots(_playback.freqLists, now, [&] {
        const watermark::Place p = watermark::randomPlace(mode, mark, w, h, _playback.random);
        player->UpdateImageWatermarkPos(0, p.cx, p.cy);
    });
}
