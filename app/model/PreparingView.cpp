/*
 * Drives the busy feedback from a polled source. update() reads the source and switches the area's
 * cursor only when the busy state changes. While work runs it keeps a 100 ms timer going that
 * calls update() again. Once the work has run kLabelAfterMs, update() creates, fills and places a
 * plain-text label over the area. When the source reports nothing, the timer stops and the label
 * hides.
 */
#include "model/PreparingView.h"

#include "controls/Palette.h"
#include "kit/NSBundle_Language.h"
#include "platform/geometry/Frame.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QWidget>

#include <algorithm>

namespace presentation {

namespace {

constexpr int kTickMs = 100;
// Between the view the label stands under and the label.
constexpr int kGapBelow = 10;

QString percentOf(qint64 done, qint64 total) {
    // Integer percent clamped to 0..100, e.g. done 37, total 200 gives 3700 / 200 = 18; a total of
    // 0 or less gives 0 instead of dividing by zero.
    const qint64 percent = total > 0 ? std::clamp<qint64>(done * 100 / total, 0, 100) : 0;
    return QString::number(percent);
}

} // namespace

QString preparingText(const kiv::JobProgress& p) {
    switch (p.step) {
    case kiv::JobStep::OpeningPackage:
        return NSBundle::localizedStringForKey("strPreparingPackage");
    case kiv::JobStep::ReadingItem:
        return NSBundle::localizedStringForKey("strPreparingItem").arg(percentOf(p.done, p.total));
    case kiv::JobStep::CopyingSite:
        return NSBundle::localizedStringForKey("strPreparingSiteCopy").arg(percentOf(p.done, p.total));
    case kiv::JobStep::ExtractingSite:
        // Unlike the other steps, this one shows both counts as locale-formatted numbers rather
        // than a percent.
        return NSBundle::localizedStringForKey("strPreparingSiteExtract")
            .arg(QLocale().toString(p.done), QLocale().toString(p.total));
    case kiv::JobStep::CheckingDocument:
        return NSBundle::localizedStringForKey("strPreparingDocument");
    }
    // A step value outside the cases gives an empty text.
    return QString();
}

PreparingView::PreparingView() {
    _tick.setInterval(kTickMs);
    // Each tick re-polls the source, which is how the label's percent and the busy state follow
    // the work without outside calls.
    connect(&_tick, &QTimer::timeout, this, [this] { update(); });
}

PreparingView::~PreparingView() {
    // The label is a child of the area, so the QPointer is null here if the area already destroyed
    // it.
    delete _label.data();
}

void PreparingView::setArea(QWidget* area, QWidget* above) {
    _area = area;
    _above = above;
}

QLabel* PreparingView::label() const {
    return _label && !_label->isHidden() ? _label.data() : nullptr;
}

void PreparingView::update() {
    const auto now = _source ? _source() : std::nullopt;
    const bool busy = now.has_value();
    // The cursor is touched only on a change of state, so repeated ticks do not reset it.
    if (busy != _busy) {
        _busy = busy;
        if (_area) {
            if (busy)
                _area->setCursor(Qt::BusyCursor);
            else
                _area->unsetCursor();
        }
    }
    if (!busy) {
        _tick.stop();
        if (_label) _label->hide();
        return;
    }
    if (!_tick.isActive()) _tick.start();
    // While busy but before the delay, or without an area, only the cursor and the timer are kept
    // up.
    if (now->second < kLabelAfterMs || !_area) return;
    if (!_label) {
        _label = new QLabel(_area);
        _label->setObjectName(QStringLiteral("preparingLabel"));
        _label->setTextFormat(Qt::PlainText);
        _label->setAlignment(Qt::AlignCenter);
        // Lets clicks pass through the label to the area beneath.
        _label->setAttribute(Qt::WA_TransparentForMouseEvents);
        _label->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border: 1px solid %2;"
                                             " border-radius: 6px; padding: 10px 18px; }")
                                  .arg(palette::kMenuColour.name(), palette::kAccentBlue.name()));
        QFont font = _label->font();
        font.setPixelSize(15);
        _label->setFont(font);
    }
    const QString text = preparingText(now->first);
    // The text is set only when it changed, avoiding a relayout on every tick.
    if (_label->text() != text) _label->setText(text);
    place();
    _label->show();
    // Raised each time so it stays above siblings added to the area since.
    _label->raise();
}

void PreparingView::place() {
    if (!_label || !_area) return;
    _label->adjustSize();
    const QSize area = _area->size(), size = _label->size().boundedTo(area);
    // Example: area height 600, label 50, above's bottom at 400 gives y 410; a bottom at 580 gives
    // 590, clamped to 550 to keep the label inside.
    int y = (area.height() - size.height()) / 2;
    if (_above && _area->isAncestorOf(_above) && _above->isVisibleTo(_area)) {
        const int bottom = _above->mapTo(_area.data(), QPoint(0, _above->height())).y();
        y = std::clamp(bottom + kGapBelow, 0, area.height() - size.height());
    }
    _label->setGeometry((area.width() - size.width()) / 2, y, size.width(), size.height());
}

} // namespace presentation
