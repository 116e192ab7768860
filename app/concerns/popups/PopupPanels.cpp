/*
 * Builds the pop-up panels' widgets and computes their geometry for the controller: frames from an
 * anchor point, a panel whose rounded content view leaves a lower strip uncovered, list rows,
 * headings, the scrolling track list and the vertical sliders. Slider values map linearly to 0..1
 * progress: speed across kSpeedMin..kSpeedMax, volume halved. Rows carry numeric tags that the
 * controller's actions decode: play-mode rows from kPlayModeTag, subtitle rows from kSubtitleTag,
 * and audio rows from the base audioTagBase returns, which keeps the two track ranges apart.
 * Button state 3 marks a row selected and 0 plain, both at creation and in markRows.
 */
#include "concerns/popups/PopupPanels.h"

#include "controls/PictureView.h"
#include "controls/QVGraphicButton.h"
#include "controls/QVLabel.h"
#include "controls/Scrollers.h"
#include "controls/TextLabel.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "kit/NSBundle_Language.h"
#include "platform/bundle/Bundle.h"
#include "platform/geometry/Frame.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

namespace popups {

namespace {

const QColor kContentColour(89, 89, 88);
const QColor kRowTextColour = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
constexpr double kHeadingTop = 10;
constexpr double kHeadingHeight = 16;
constexpr double kRowsLeft = 10;
constexpr double kRowWidth = 120;
// The bottom of the first heading, where the subtitle rows start.
constexpr double kFirstRowsTop = kHeadingTop + kHeadingHeight;
constexpr double kHeadingGap = 10;

// The content view at the top of a panel: rounded, grey, clipping what it holds.
class PopupContentView : public QWidget {
  public:
    PopupContentView(QWidget* parent, bool flipped) : QWidget(parent) { kiv::setFlipped(this, flipped); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Corners have radius 5. Only the rounded path is filled, so the area outside the corners
        // stays unpainted.
        path.addRoundedRect(QRectF(rect()), 5, 5);
        p.fillPath(path, kContentColour);
    }
};

} // namespace

QPointF anchorPoint(const QWidget* root, const QWidget* anchor) {
    // The anchor's lower left corner, through Qt's geometry, into the root's own (unflipped) coordinates.
    const QPointF qtCorner = anchor->mapTo(root, QPointF(0, anchor->height()));
    return kiv::pointInView(root, qtCorner);
}

QRectF playModePanelFrame(double rootWidth, const QPointF& p) {
    // With root width w, x is w - kListPanelWidth and y is 5 below the anchor's y, at a fixed
    // height of 140.
    return QRectF(rootWidth - kListPanelWidth, p.y() - 5, kListPanelWidth, 140);
}

double trackPanelFullHeight(qsizetype subtitleRows, qsizetype audioRows) {
    // Each row adds kRowStep. For example, 2 subtitle and 1 audio row give 3*kRowStep + 130.
    return double(subtitleRows + audioRows) * kRowStep + 130;
}

QRectF trackPanelFrame(const QPointF& p, qsizetype subtitleRows, qsizetype audioRows, double rootHeight,
                       double topMargin) {
    const double full = trackPanelFullHeight(subtitleRows, audioRows);
    const double y = p.y() - 5;
    // least is the height with at most one row of each list, so a cramped panel still shows the
    // first row of each non-empty list.
    const double least =
        trackPanelFullHeight(std::min<qsizetype>(subtitleRows, 1), std::min<qsizetype>(audioRows, 1));
    // room is the distance from y up to the root's height less topMargin, in the unflipped root
    // coordinates that anchorPoint returns.
    const double room = rootHeight - topMargin - y;
    // For example, full 300 with least 170 gives 200 when room is 200, and 170 when room is 100.
    const double h = std::min(full, std::max(room, least));
    // The panel's left edge lies 80 left of the anchor's x.
    return QRectF(p.x() - 80, y, kListPanelWidth, h);
}

QRectF sliderPanelFrame(const QPointF& p) {
    // The panel's origin is the anchor point itself.
    return QRectF(p.x(), p.y(), kSliderPanelWidth, kSliderPanelHeight);
}

float speedProgress(float speed) {
    // kSpeedMin maps to 0 and kSpeedMax to 1; speedForProgress is the inverse.
    return (speed - kSpeedMin) / (kSpeedMax - kSpeedMin);
}

float speedForProgress(float progress) {
    return progress * (kSpeedMax - kSpeedMin) + kSpeedMin;
}

float volumeProgress(float volume) {
    // Volume 1 gives progress 0.5, and volumeForProgress undoes the halving.
    return volume * 0.5f;
}

float volumeForProgress(float progress) {
    return 2 * progress;
}

Panel makePanel(QWidget* root, const QRectF& frame, bool flippedContent, const char* name) {
    Panel made;
    made.panel = new ZYKButton(frame, root);
    made.panel->setObjectName(QLatin1String(name));
    made.panel->setContentTitle(QString());
    // Being on keeps the panel open when the pointer leaves the button, through the controller's
    // exited check.
    made.panel->setIsOn(true);
    made.content = new PopupContentView(made.panel, flippedContent);
    made.content->setObjectName(QStringLiteral("contentView"));
    // The content view covers the panel except a band of kStripHeight, which is the band
    // inClickStrip tests.
    kiv::setFrame(made.content, QRectF(0, 0, frame.width(), frame.height() - kStripHeight));
    made.panel->show();
    // Raising the panel puts it above its siblings in the root, including the button it lies over.
    made.panel->raise();
    return made;
}

bool inClickStrip(const ZYKButton* panel, const QPointF& touchPoint) {
    const QRectF f = kiv::frame(panel);
    // The strips are 160 wide on the list panels and 50 on the 40-wide slider panels.
    const double width = f.width() == kSliderPanelWidth ? 50 : f.width();
    // The strip runs from height - kStripHeight to the full height.
    return QRectF(0, f.height() - kStripHeight, width, kStripHeight).contains(touchPoint);
}

QVGraphicButton* makeRow(QWidget* parent, const QRectF& frame, const QRectF& titleFrame, const QString& title,
                         qint64 tag, bool selected, std::function<void(QVGraphicButton*)> action,
                         QObject* target) {
    auto* row = new QVGraphicButton(frame, parent);
    row->setNormalImage(kiv::Bundle::namedImage(QStringLiteral("welcome_item_normal")));
    row->setSelectedImage(kiv::Bundle::namedImage(QStringLiteral("welcome_item_selected")));
    row->setNormalColor(kRowTextColour);
    row->setSelectedColor(kRowTextColour);
    row->setTitleFontSize(13);
    row->setGraphicAlignment(0);
    row->setTitleString(title);
    row->setTarget(target);
    row->setAction(std::move(action));
    row->setViewTag(tag);
    // The selected flag becomes button state 3, otherwise 0, the same pair markRows uses.
    row->setButtonState(selected ? 3 : 0);
    // The title label's frame is relative to the row.
    kiv::setFrame(row->titleLabel(), titleFrame);
    row->show();
    return row;
}

void markRows(const QList<QVGraphicButton*>& rows, const std::function<bool(qint64 tag)>& selected) {
    // Every row gets one of the two states; the predicate sees only the tag.
    for (QVGraphicButton* row : rows)
        row->setButtonState(selected(row->viewTag()) ? 3 : 0);
}

QList<QVGraphicButton*> rowsIn(const QWidget* view) {
    // Only direct children are returned. The actions pass the row's parent, which for track rows
    // is the document view holding both lists.
    return view->findChildren<QVGraphicButton*>(Qt::FindDirectChildrenOnly);
}

TextLabel* makeHeading(QWidget* parent, const QRectF& frame, const QString& text) {
    auto* heading = new TextLabel(parent);
    QFont font;
    font.setPixelSize(13);
    heading->setFont(font);
    heading->setTextColor(kRowTextColour);
    heading->setAlignment(Qt::AlignLeft);
    heading->setText(text);
    kiv::setFrame(heading, frame);
    heading->show();
    return heading;
}

QString trackRowTitle(int index, const QString& lang, const QString& title) {
    // An index of -1 shows the bare title; any other index shows lang-title.
    if (index == -1) return title;
    return lang + QStringLiteral("-%1").arg(title);
}

qint64 audioTagBase(qsizetype subtitleRows) {
    // Audio tags start at kAudioTag unless the subtitle tags would reach it. With n subtitles and
    // kSubtitleTag+n above kAudioTag, the base becomes kSubtitleTag+n, just past the last subtitle
    // tag.
    return std::max<qint64>(kAudioTag, kSubtitleTag + qint64(subtitleRows));
}

TrackRows buildTrackRows(QWidget* content, const QString& subtitleHeading, const QList<TrackRow>& subtitles,
                         const QString& audioHeading, const QList<TrackRow>& audio,
                         std::function<void(QVGraphicButton*)> subtitleAction,
                         std::function<void(QVGraphicButton*)> audioAction, QObject* target) {
    TrackRows built;
    built.audioTagBase = audioTagBase(subtitles.size());
    const QRectF area = kiv::bounds(content);
    // The document holds everything at the places the panel's full height gives; it scrolls when the
    // content view is shorter.
    const double fullHeight = trackPanelFullHeight(subtitles.size(), audio.size()) - kStripHeight;

    built.scrollView = new QScrollArea(content);
    built.scrollView->setObjectName(QStringLiteral("trackScrollView"));
    built.scrollView->setFrameShape(QFrame::NoFrame);
    built.scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    built.scrollView->setVerticalScrollBar(new ZKScroller(Qt::Vertical));
    built.scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A non-resizable widget keeps the document's own height, so a shorter viewport scrolls
    // instead of squeezing the rows.
    built.scrollView->setWidgetResizable(false);
    // The content view's grey shows through.
    built.scrollView->setAutoFillBackground(false);
    built.scrollView->viewport()->setAutoFillBackground(false);
    kiv::setFrame(built.scrollView, area);

    auto* document = new QWidget;
    document->setObjectName(QStringLiteral("trackDocumentView"));
    kiv::setFlipped(document, true);
    // The document is as wide as the content view, with its height rounded up to whole pixels.
    document->resize(int(area.width()), int(std::ceil(fullHeight)));
    built.scrollView->setWidget(document);
    document->setAutoFillBackground(false); // setWidget turned it on
    built.documentView = document;

    makeHeading(document, QRectF(kRowsLeft, kHeadingTop, 70, kHeadingHeight), subtitleHeading);
    for (qsizetype i = 0; i < subtitles.size(); ++i) {
        const QRectF frame(kRowsLeft, kFirstRowsTop + kRowStep * double(i), kRowWidth, kRowHeight);
        built.subtitleRows << makeRow(document, frame, QRectF(30, 0, 90, kRowHeight), subtitles[i].title,
                                      kSubtitleTag + i, subtitles[i].selected, subtitleAction, target);
    }
    // The audio heading sits kHeadingGap below the last subtitle row's step. With no subtitles, it
    // sits kHeadingGap below the first heading.
    const double audioHeadingTop = kFirstRowsTop + kRowStep * double(subtitles.size()) + kHeadingGap;
    makeHeading(document, QRectF(kRowsLeft, audioHeadingTop, 70, kHeadingHeight), audioHeading);
    const double audioTop = audioHeadingTop + kHeadingHeight;
    for (qsizetype i = 0; i < audio.size(); ++i) {
        const QRectF frame(kRowsLeft, audioTop + kRowStep * double(i), kRowWidth, kRowHeight);
        // Audio tags run from the base, matching what selectAudioTrackAction decodes.
        built.audioRows << makeRow(document, frame, QRectF(30, 0, 90, kRowHeight), audio[i].title,
                                   built.audioTagBase + i, audio[i].selected, audioAction, target);
    }
    // Later rows lie over the lower part of earlier ones, as they were added.
    built.scrollView->show();
    return built;
}

WTProgressSlider* makePanelSlider(ZYKButton* panel, float minValue, float maxValue, float progress,
                                  WTProgressSliderDelegate* delegate, const char* name) {
    // The slider is a child of the panel and is created after the content view, so it lies over
    // the content view.
    auto* slider = new WTProgressSlider(QRectF(15, 15, 10, 120), panel);
    slider->setObjectName(QLatin1String(name));
    slider->progressBackView()->setImage(NSBundle::imageWithfileName("images/播放器音量轨道新.png"));
    slider->progressTintView()->setImage(NSBundle::imageWithfileName("images/播放器音量新.png"));
    kiv::setFrame(slider->tickMarkView(), QRectF(1, 1, 8, 8));
    slider->setMinValue(minValue);
    slider->setMaxValue(maxValue);
    // Progress is the 0..1 value from speedProgress or volumeProgress; the controller converts it
    // back itself.
    slider->setProgress(progress);
    // The delegate receives both the drag and mouse-up reports.
    slider->setDelegate(delegate);
    slider->show();
    return slider;
}

} // namespace popups
