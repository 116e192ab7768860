// The pieces of the transport bar's four pop-ups (play mode, tracks, speed, volume): where a panel goes,
// the panel with its content view and its lower click strip, the rows, the upright sliders and the
// conversions between their positions and the values they set. The window controller opens and closes
// the panels (PopupController). Main thread only.
//
// Frames are AppKit frames: the root view is not flipped (origin bottom left); a panel is flipped (its
// content view at the top, the click strip its lowest 50 points, over the panel's own button).
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;
class QScrollArea;
class QVGraphicButton;
class QWidget;
class TextLabel;
class WTProgressSlider;
class WTProgressSliderDelegate;
class ZYKButton;

namespace popups {

inline constexpr double kStripHeight = 50;
inline constexpr double kListPanelWidth = 160;
inline constexpr double kSliderPanelWidth = 40;
inline constexpr double kSliderPanelHeight = 200;
inline constexpr double kRowStep = 30;
inline constexpr double kRowHeight = 36;
inline constexpr qint64 kPlayModeTag = 10;
inline constexpr qint64 kSubtitleTag = 10;
inline constexpr qint64 kAudioTag = 100;
inline constexpr float kSpeedMin = 0.1f;
inline constexpr float kSpeedMax = 4.0f;

// The anchor's frame origin (its lower left corner) in the root view's coordinates.
QPointF anchorPoint(const QWidget* root, const QWidget* anchor);

// {root width - 160, p.y - 5, 160, 140}: at the root view's right edge.
QRectF playModePanelFrame(double rootWidth, const QPointF& p);
// (subtitle rows + audio rows) x 30 + 130: every row shown.
double trackPanelFullHeight(qsizetype subtitleRows, qsizetype audioRows);
// {p.x - 80, p.y - 5, 160, H}: H is the full height, capped so the panel ends below the root view's top
// edge less `topMargin` (the rows then scroll); never below the height of one row of each list.
QRectF trackPanelFrame(const QPointF& p, qsizetype subtitleRows, qsizetype audioRows, double rootHeight,
                       double topMargin);
// {p.x, p.y, 40, 200}: the speed and volume panels.
QRectF sliderPanelFrame(const QPointF& p);

// Speed slider position and back: 0.1 at the bottom, 4.0 at the top.
float speedProgress(float speed);
float speedForProgress(float progress);
// Volume slider position and back: the position is half the volume factor (0 to 2).
float volumeProgress(float volume);
float volumeForProgress(float progress);

// A panel: a ZYKButton used as a container (no title, no border, isOn set), added to root at frame, and
// its content view at the top (corner radius 5, grey 89/89/88), as high as the panel less the strip.
struct Panel {
    ZYKButton* panel = nullptr;
    QWidget* content = nullptr;
};
Panel makePanel(QWidget* root, const QRectF& frame, bool flippedContent, const char* name);
// Whether a point in the panel's own coordinates (flipped) lies in its lower click strip.
bool inClickStrip(const ZYKButton* panel, const QPointF& touchPoint);

// A row: the pop-up row pictures, grey 0.8 titles of size 13, left aligned, look 3 when selected.
// The title is shown as plain text.
QVGraphicButton* makeRow(QWidget* parent, const QRectF& frame, const QRectF& titleFrame, const QString& title,
                         qint64 tag, bool selected, std::function<void(QVGraphicButton*)> action,
                         QObject* target);
// Sets look 3 on the rows among `rows` for which `selected` answers true, look 0 on the others.
void markRows(const QList<QVGraphicButton*>& rows, const std::function<bool(qint64 tag)>& selected);
// The QVGraphicButton children of a view.
QList<QVGraphicButton*> rowsIn(const QWidget* view);

// A heading of the track panel: grey 0.8, size 13, left aligned, not editable.
TextLabel* makeHeading(QWidget* parent, const QRectF& frame, const QString& text);

// One row of the track panel: its title and whether it is the active track.
struct TrackRow {
    QString title;
    bool selected = false;
};

// A track row's title: the title alone for the row that turns subtitles off (index -1), else the
// language, "-" and the title.
QString trackRowTitle(int index, const QString& lang, const QString& title);

// The track panel's body inside its content view: the headings and the rows, in a document that
// scrolls when it is taller than the content view. Subtitle rows are tagged from 10, audio rows from
// audioTagBase (100, or past the last subtitle tag when there are more than 90 subtitle rows), so the
// tags of the two lists never meet.
struct TrackRows {
    QScrollArea* scrollView = nullptr;
    QWidget* documentView = nullptr;
    qint64 audioTagBase = kAudioTag;
    QList<QVGraphicButton*> subtitleRows;
    QList<QVGraphicButton*> audioRows;
};
TrackRows buildTrackRows(QWidget* content, const QString& subtitleHeading, const QList<TrackRow>& subtitles,
                         const QString& audioHeading, const QList<TrackRow>& audio,
                         std::function<void(QVGraphicButton*)> subtitleAction,
                         std::function<void(QVGraphicButton*)> audioAction, QObject* target);
// The first audio tag for that many subtitle rows.
qint64 audioTagBase(qsizetype subtitleRows);

// The upright slider of the speed or volume panel at {15, 15, 10, 120} in the panel, with the volume
// track pictures, a 8 x 8 thumb at {1, 1}, the range and the position given.
WTProgressSlider* makePanelSlider(ZYKButton* panel, float minValue, float maxValue, float progress,
                                  WTProgressSliderDelegate* delegate, const char* name);

} // namespace popups
