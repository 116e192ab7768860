// kiv_render: draws the program's pictures from the list in pictures.txt.
//
//   kiv_render <pictures.txt> <output dir>
//       writes every listed picture to <output dir>/<root>/<name>; exit status 0 on success.
//   kiv_render --sheet <pictures.txt> <resources dir> <out.png>
//       composes the staged pictures into one labelled contact sheet for review.
//
// Icons are drawn on a 24 x 24 design grid scaled to the picture's pixel size.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

// One line of the list: width and height in logical points, scale as the pixel multiplier (1..3),
// and line kept for error messages.
struct Picture {
    QString root;
    QString name;
    int width = 0;
    int height = 0;
    int scale = 1;
    QString shape;
    QString state;
    int line = 0;
};

// Shared accent for pressed glyphs, fill bars, thumb rims, the check and the logo gradient.
const QColor kAccent(33, 176, 235);

// Glyph colour of a button picture in each of its four states.
QColor glyphColor(const QString& state) {
    // parseList admits only the four states, so the default grey is what a "normal" picture gets.
    if (state == QLatin1String("hover")) return QColor(255, 255, 255);
    if (state == QLatin1String("pressed")) return kAccent;
    if (state == QLatin1String("disabled")) return QColor(105, 105, 105);
    return QColor(200, 200, 200);
}

bool validState(const QString& s) {
    return s == QLatin1String("normal") || s == QLatin1String("hover") || s == QLatin1String("pressed") ||
           s == QLatin1String("disabled");
}

// A name must stay inside its root: relative, no "." or ".." components, no empty components.
bool safeRelative(const QString& name) {
    // Splitting on '/' exposes doubled or trailing slashes as empty parts, so "icons//play.png"
    // and "icons/" are refused along with "../x".
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& p : parts) {
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..")) return false;
    }
    return true;
}

// Stops at the first bad line with error set; out may already hold the pictures of earlier lines.
bool parseList(const QString& path, std::vector<Picture>& out, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    int lineNo = 0;
    while (!in.atEnd()) {
        // lineNo counts blank and comment lines too, so error messages point at the real line of
        // the file.
        const QString line = in.readLine().trimmed();
        ++lineNo;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        Picture p;
        p.line = lineNo;
        // Only a line of exactly six fields gets its size parsed. For any other count the ok flags
        // stay false and the line is rejected by the check below.
        const QStringList size = fields.size() == 6 ? fields[2].split(QLatin1Char('x')) : QStringList();
        bool okW = false, okH = false, okS = false;
        if (size.size() == 2) {
            p.width = size[0].toInt(&okW);
            p.height = size[1].toInt(&okH);
        }
        if (fields.size() == 6) p.scale = fields[3].toInt(&okS);
        if (!okW || !okH || !okS || p.width <= 0 || p.height <= 0 || p.width > 4096 || p.height > 4096 ||
            p.scale < 1 || p.scale > 3) {
            error = QStringLiteral("%1:%2: expected: root name WxH scale shape state").arg(path).arg(lineNo);
            return false;
        }
        p.root = fields[0];
        p.name = fields[1];
        p.shape = fields[4];
        p.state = fields[5];
        // A root of "." means the output directory itself (see targetPath); any other root must
        // pass the same check as the name.
        if ((p.root != QLatin1String(".") && !safeRelative(p.root)) || !safeRelative(p.name) ||
            !validState(p.state)) {
            error = QStringLiteral("%1:%2: bad root, name or state").arg(path).arg(lineNo);
            return false;
        }
        out.push_back(p);
    }
    return true;
}

// --- drawing helpers, all in the 24 x 24 design grid ---

QPen strokePen(const QColor& c, qreal w = 2.0) {
    // Round caps and joins keep stroke ends soft when the grid is scaled up.
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void polyline(QPainter& p, const QColor& c, std::initializer_list<QPointF> pts, qreal w = 2.0) {
    p.setPen(strokePen(c, w));
    p.setBrush(Qt::NoBrush);
    // No brush, so the points form an open stroke even when the first and last meet.
    p.drawPolyline(QPolygonF(QList<QPointF>(pts)));
}

void filled(QPainter& p, const QColor& c, std::initializer_list<QPointF> pts) {
    // The 1-point outline in the fill colour grows the shape by half a point, matching the round
    // corners of stroked glyphs.
    p.setPen(QPen(c, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    p.drawPolygon(QPolygonF(QList<QPointF>(pts)));
}

void dot(QPainter& p, const QColor& c, QPointF at, qreal r) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at, r, r);
}

void drawHome(QPainter& p, const QColor& c) {
    // The roof points at x 3 and 21 extend past the walls at 5.5 and 18.5, and the cut from 10 to
    // 14 leaves a door gap.
    filled(p, c,
           {{12, 3},
            {21, 11.5},
            {18.5, 11.5},
            {18.5, 20},
            {14, 20},
            {14, 14.5},
            {10, 14.5},
            {10, 20},
            {5.5, 20},
            {5.5, 11.5},
            {3, 11.5}});
}

void drawPlay(QPainter& p, const QColor& c) {
    filled(p, c, {{7, 4}, {20, 12}, {7, 20}});
}

void drawPause(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The bars span 6..10.5 and 13.5..18, so the pair is centred on x 12.
    p.drawRoundedRect(QRectF(6, 4, 4.5, 16), 1, 1);
    p.drawRoundedRect(QRectF(13.5, 4, 4.5, 16), 1, 1);
}

void drawStop(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(5, 5, 14, 14), 2, 2);
}

void drawChevronLeft(QPainter& p, const QColor& c) {
    polyline(p, c, {{15, 5}, {8, 12}, {15, 19}}, 2.6);
}

void drawSkipPrev(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(4.5, 5, 2.8, 14), 0.8, 0.8);
    // The bar sits left of the triangle's flat side at x 19, and the tip points left to x 9.
    filled(p, c, {{19, 5}, {9, 12}, {19, 19}});
}

void drawVolume(QPainter& p, const QColor& c) {
    filled(p, c, {{3, 9}, {7, 9}, {12, 4.5}, {12, 19.5}, {7, 15}, {3, 15}});
    p.setPen(strokePen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are sixteenths of a degree; both waves run from -50 to +50 degrees, facing
    // right of the speaker.
    p.drawArc(QRectF(10, 8, 8, 8), -50 * 16, 100 * 16);
    p.drawArc(QRectF(7.5, 4.5, 14, 15), -50 * 16, 100 * 16);
}

// false draws corner brackets opening outward at the four edges; true moves the corners to 9.5 and
// 14.5 so the brackets point in.
void drawFullscreen(QPainter& p, const QColor& c, bool inward) {
    if (!inward) {
        polyline(p, c, {{4, 9.5}, {4, 4}, {9.5, 4}});
        polyline(p, c, {{14.5, 4}, {20, 4}, {20, 9.5}});
        polyline(p, c, {{20, 14.5}, {20, 20}, {14.5, 20}});
        polyline(p, c, {{9.5, 20}, {4, 20}, {4, 14.5}});
    } else {
        polyline(p, c, {{9.5, 4}, {9.5, 9.5}, {4, 9.5}});
        polyline(p, c, {{14.5, 4}, {14.5, 9.5}, {20, 9.5}});
        polyline(p, c, {{20, 14.5}, {14.5, 14.5}, {14.5, 20}});
        polyline(p, c, {{9.5, 20}, {9.5, 14.5}, {4, 14.5}});
    }
}

void drawSpeed(QPainter& p, const QColor& c) {
    p.setPen(strokePen(c, 2.0));
    p.setBrush(Qt::NoBrush);
    // Starts at -20 degrees and sweeps 220 degrees to 200, leaving the gauge open at the bottom
    // under the needle.
    p.drawArc(QRectF(3, 5, 18, 18), -20 * 16, 220 * 16);
    polyline(p, c, {{12, 14}, {16.5, 9}}, 2.2);
    dot(p, c, {12, 14}, 2.0);
}

void drawList(QPainter& p, const QColor& c) {
    // Three rows, each a bullet at x 5 and a line from 9 to 20.
    for (qreal y : {6.5, 12.0, 17.5}) {
        dot(p, c, {5, y}, 1.5);
        polyline(p, c, {{9, y}, {20, y}});
    }
}

void drawSubtitles(QPainter& p, const QColor& c) {
    p.setPen(strokePen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 5, 18, 14), 2.5, 2.5);
    polyline(p, c, {{6.5, 11}, {10.5, 11}}, 1.8);
    polyline(p, c, {{13, 11}, {17.5, 11}}, 1.8);
    polyline(p, c, {{6.5, 15}, {13.5, 15}}, 1.8);
    polyline(p, c, {{16, 15}, {17.5, 15}}, 1.8);
}

void drawOrder(QPainter& p, const QColor& c) {
    polyline(p, c, {{4, 12.5}, {4, 8}, {18.5, 8}});
    polyline(p, c, {{15.5, 5}, {18.5, 8}, {15.5, 11}});
    polyline(p, c, {{20, 11.5}, {20, 16}, {5.5, 16}});
    polyline(p, c, {{8.5, 13}, {5.5, 16}, {8.5, 19}});
}

// Drawn across the whole w x h, not on the 24 grid; the state sets the face, border and arrow
// colours.
void drawSpin(QPainter& p, const QString& state, bool up, qreal w, qreal h) {
    QColor fill(62, 62, 62), border(95, 95, 95), mark(215, 215, 215);
    if (state == QLatin1String("hover")) {
        fill = QColor(82, 82, 82);
        mark = QColor(255, 255, 255);
    } else if (state == QLatin1String("pressed")) {
        fill = kAccent;
        border = kAccent.darker(120);
        mark = QColor(255, 255, 255);
    } else if (state == QLatin1String("disabled")) {
        fill = QColor(45, 45, 45);
        border = QColor(60, 60, 60);
        mark = QColor(100, 100, 100);
    }
    p.setPen(QPen(border, 1.0));
    p.setBrush(fill);
    // The half-point inset puts the 1-point border on pixel centres at scale 1.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 2, 2);
    // The arrow scales with the button: a 16 x 10 button gets dx 3.2 and dy 1.5.
    const qreal cx = w / 2, cy = h / 2, dx = w * 0.2, dy = h * 0.15;
    if (up)
        polyline(p, mark, {{cx - dx, cy + dy}, {cx, cy - dy}, {cx + dx, cy + dy}}, 1.4);
    else
        polyline(p, mark, {{cx - dx, cy - dy}, {cx, cy + dy}, {cx + dx, cy - dy}}, 1.4);
}

void drawArrowLeft(QPainter& p, const QColor& c) {
    polyline(p, c, {{19.5, 12}, {5, 12}});
    polyline(p, c, {{11, 6}, {5, 12}, {11, 18}});
}

void drawRotate(QPainter& p, const QColor& c) {
    // A clockwise arc ending at the top with its arrowhead pointing right.
    const QRectF circle(5, 6, 14, 14);
    QPainterPath arc;
    arc.arcMoveTo(circle, 30);
    // Qt counts angles anticlockwise, so the -290 sweep runs clockwise from 30 to 100 degrees,
    // ending near (10.8, 6.1) on this circle, where the arrowhead meets it.
    arc.arcTo(circle, 30, -290);
    p.setPen(strokePen(c, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    filled(p, c, {{14.5, 6}, {10.5, 2.5}, {10.5, 9.5}});
}

void drawZoom(QPainter& p, const QColor& c, bool plus) {
    p.setPen(strokePen(c, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    // The handle starts at (15, 15), just outside the 6.5 radius around (10, 10).
    polyline(p, c, {{15, 15}, {20.5, 20.5}}, 2.8);
    polyline(p, c, {{7, 10}, {13, 10}}, 1.8);
    if (plus) polyline(p, c, {{10, 7}, {10, 13}}, 1.8);
}

void drawActual(QPainter& p, const QColor& c) {
    p.setPen(strokePen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2, 2);
    // Two vertical strokes with a short flag at x 8 and x 16, and a pair of dots between them at x
    // 12.
    for (qreal x : {8.0, 16.0}) {
        polyline(p, c, {{x - 1.8, 9.6}, {x, 8.4}, {x, 15.6}}, 1.8);
    }
    dot(p, c, {12, 10.2}, 1.15);
    dot(p, c, {12, 13.8}, 1.15);
}

void drawPageArrow(QPainter& p, bool left, qreal w, qreal h) {
    p.setPen(Qt::NoPen);
    // Alpha 110 lets the picture beneath show through the button.
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawRoundedRect(QRectF(0, 0, w, h), 8, 8);
    // The arrow scales with the button: 40 x 60 gives dx 6 and dy 12.
    const qreal cx = w / 2, cy = h / 2, dx = w * 0.15, dy = h * 0.2;
    if (left)
        polyline(p, QColor(255, 255, 255), {{cx + dx, cy - dy}, {cx - dx, cy}, {cx + dx, cy + dy}}, 4);
    else
        polyline(p, QColor(255, 255, 255), {{cx - dx, cy - dy}, {cx + dx, cy}, {cx - dx, cy + dy}}, 4);
}

void drawPlate(QPainter& p, const QString& state, qreal w, qreal h) {
    QColor fill(225, 225, 225);
    if (state == QLatin1String("hover"))
        fill = QColor(255, 255, 255);
    else if (state == QLatin1String("pressed"))
        fill = kAccent;
    else if (state == QLatin1String("disabled"))
        fill = QColor(120, 120, 120);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, w, h), 4, 4);
}

void drawOpenFile(QPainter& p, const QString& state, qreal w, qreal h) {
    QColor fill = kAccent, mark(255, 255, 255);
    if (state == QLatin1String("hover"))
        fill = QColor(84, 198, 242);
    else if (state == QLatin1String("pressed"))
        fill = QColor(22, 138, 188);
    else if (state == QLatin1String("disabled")) {
        fill = QColor(90, 90, 90);
        mark = QColor(160, 160, 160);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, w, h), 4, 4);
    // Folder in the left 40-point strip.
    const qreal top = h / 2 - 7;
    p.setBrush(mark);
    QPainterPath folder;
    folder.moveTo(12, top + 1.5);
    folder.lineTo(18, top + 1.5);
    folder.lineTo(20, top + 3.5);
    folder.lineTo(29, top + 3.5);
    folder.lineTo(29, top + 14);
    folder.lineTo(12, top + 14);
    folder.closeSubpath();
    p.drawPath(folder);
    // Both rects run from x 13.3 to 27.7; the fill one starts at top + 5.5 and the mark one at top
    // + 7, leaving a 1.5-point band of fill as the line between flap and body.
    p.setBrush(fill);
    p.drawRect(QRectF(13.3, top + 5.5, 14.4, 7.2));
    p.setBrush(mark);
    p.drawRect(QRectF(13.3, top + 7, 14.4, 5.7));
}

void drawTab(QPainter& p, const QString& state, qreal w, qreal h) {
    const bool down = state == QLatin1String("pressed");
    // A pressed tab takes the accent. The 1-point bottom and right edges are drawn over the fill
    // to mark the tab's border.
    p.fillRect(QRectF(0, 0, w, h), down ? kAccent : QColor(58, 58, 58));
    p.fillRect(QRectF(0, h - 1, w, 1), down ? kAccent.darker(130) : QColor(40, 40, 40));
    p.fillRect(QRectF(w - 1, 0, 1, h), down ? kAccent.darker(115) : QColor(72, 72, 72));
}

void drawBar(QPainter& p, qreal w, qreal h) {
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(50, 50, 50));
    g.setColorAt(1, QColor(28, 28, 28));
    p.fillRect(QRectF(0, 0, w, h), g);
    // A 1-point lighter line along the top edge over the gradient.
    p.fillRect(QRectF(0, 0, w, 1), QColor(72, 72, 72));
}

void drawLogo(QPainter& p, qreal w, qreal h) {
    // Drawn in the top-left s x s square only: 64 x 48 gives s 48, leaving the right 16 points
    // transparent.
    const qreal s = std::min(w, h);
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, kAccent.lighter(118));
    g.setColorAt(1, kAccent.darker(125));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88), s * 0.2, s * 0.2);
    p.setPen(strokePen(QColor(255, 255, 255), s * 0.045));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(s / 2, s / 2), s * 0.27, s * 0.27);
    p.setPen(QPen(QColor(255, 255, 255), s * 0.02, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 255, 255));
    p.drawPolygon(
        QPolygonF({QPointF(s * 0.43, s * 0.36), QPointF(s * 0.64, s * 0.5), QPointF(s * 0.43, s * 0.64)}));
}

void drawDisc(QPainter& p, qreal w, qreal h, const QColor& fill, const QColor& rim) {
    // The 2-point pen straddles the radius, so it reaches exactly the edge: 16 x 16 gives r 7 plus
    // 1 point of pen.
    const qreal r = std::min(w, h) / 2 - 1;
    p.setPen(QPen(rim, 2.0));
    p.setBrush(fill);
    p.drawEllipse(QPointF(w / 2, h / 2), r, r);
}

void drawRing(QPainter& p, qreal w, qreal h) {
    // 2.5 inset leaves room for half the 1.5 pen and a point of margin.
    const qreal r = std::min(w, h) / 2 - 2.5;
    p.setPen(QPen(QColor(204, 204, 204), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(w / 2, h / 2), r, r);
}

void drawCheck(QPainter& p, qreal w, qreal h) {
    const qreal r = std::min(w, h) / 2 - 1;
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(w / 2, h / 2), r, r);
    // The tick is laid out on a 16-unit grid scaled to the smaller side, pen width included.
    const qreal k = std::min(w, h) / 16;
    polyline(p, QColor(255, 255, 255), {{4.5 * k, 8.3 * k}, {7 * k, 10.8 * k}, {11.5 * k, 5.5 * k}}, 1.8 * k);
}

// Draws a left-facing glyph turned to face right.
void mirrored(QPainter& p, const QColor& c, void (*draw)(QPainter&, const QColor&)) {
    p.save();
    // Translating by 24 and then flipping maps x to 24 - x, so a point at x 15 lands at x 9 while
    // y stays.
    p.translate(24, 0);
    p.scale(-1, 1);
    draw(p, c);
    p.restore();
}

// Shapes drawn on the 24 x 24 grid in the state's glyph colour.
using Glyph = std::function<void(QPainter&, const QColor&)>;

const std::map<QString, Glyph>& glyphs() {
    // Built once on first use. The lambdas adapt helpers with extra arguments, or mirror
    // left-facing glyphs, to the common two-argument form.
    static const std::map<QString, Glyph> table = {
        {QStringLiteral("home"), drawHome},
        {QStringLiteral("play"), drawPlay},
        {QStringLiteral("pause"), drawPause},
        {QStringLiteral("stop"), drawStop},
        {QStringLiteral("pageprev"), drawChevronLeft},
        {QStringLiteral("pagenext"), [](QPainter& p, const QColor& c) { mirrored(p, c, drawChevronLeft); }},
        {QStringLiteral("skipprev"), drawSkipPrev},
        {QStringLiteral("skipnext"), [](QPainter& p, const QColor& c) { mirrored(p, c, drawSkipPrev); }},
        {QStringLiteral("volume"), drawVolume},
        {QStringLiteral("fullscreen"), [](QPainter& p, const QColor& c) { drawFullscreen(p, c, false); }},
        {QStringLiteral("fullback"), [](QPainter& p, const QColor& c) { drawFullscreen(p, c, true); }},
        {QStringLiteral("speed"), drawSpeed},
        {QStringLiteral("list"), drawList},
        {QStringLiteral("subtitles"), drawSubtitles},
        {QStringLiteral("order"), drawOrder},
        {QStringLiteral("back"), drawArrowLeft},
        {QStringLiteral("forward"), [](QPainter& p, const QColor& c) { mirrored(p, c, drawArrowLeft); }},
        {QStringLiteral("rotatecw"), drawRotate},
        {QStringLiteral("rotateccw"), [](QPainter& p, const QColor& c) { mirrored(p, c, drawRotate); }},
        {QStringLiteral("zoomin"), [](QPainter& p, const QColor& c) { drawZoom(p, c, true); }},
        {QStringLiteral("zoomout"), [](QPainter& p, const QColor& c) { drawZoom(p, c, false); }},
        {QStringLiteral("actual"), drawActual},
    };
    return table;
}

// Draws one picture at logical size w x h (the painter already carries the pixel scale).
bool drawShape(QPainter& p, const Picture& pic) {
    const qreal w = pic.width, h = pic.height;
    const QString& s = pic.shape;
    const auto it = glyphs().find(s);
    if (it != glyphs().end()) {
        // The grid is fitted to the smaller side and centred: 48 x 32 gives k 1.333 and a shift of
        // (8, 0).
        const qreal k = std::min(w, h) / 24.0;
        p.translate((w - 24 * k) / 2, (h - 24 * k) / 2);
        p.scale(k, k);
        it->second(p, glyphColor(pic.state));
        return true;
    }
    // Shapes outside the table draw at the full logical size; an unknown name draws nothing and
    // returns false.
    if (s == QLatin1String("plate"))
        drawPlate(p, pic.state, w, h);
    else if (s == QLatin1String("openfile"))
        drawOpenFile(p, pic.state, w, h);
    else if (s == QLatin1String("tab"))
        drawTab(p, pic.state, w, h);
    else if (s == QLatin1String("bar"))
        drawBar(p, w, h);
    else if (s == QLatin1String("logo"))
        drawLogo(p, w, h);
    else if (s == QLatin1String("groove"))
        p.fillRect(QRectF(0, 0, w, h), QColor(72, 72, 72));
    else if (s == QLatin1String("rail"))
        p.fillRect(QRectF(0, 0, w, h), QColor(125, 125, 125));
    else if (s == QLatin1String("fill"))
        p.fillRect(QRectF(0, 0, w, h), kAccent);
    else if (s == QLatin1String("thumb"))
        drawDisc(p, w, h, QColor(255, 255, 255), kAccent);
    else if (s == QLatin1String("knob"))
        drawDisc(p, w, h, QColor(238, 238, 238), QColor(150, 150, 150));
    else if (s == QLatin1String("spinup"))
        drawSpin(p, pic.state, true, w, h);
    else if (s == QLatin1String("spindown"))
        drawSpin(p, pic.state, false, w, h);
    else if (s == QLatin1String("arrowleft"))
        drawPageArrow(p, true, w, h);
    else if (s == QLatin1String("arrowright"))
        drawPageArrow(p, false, w, h);
    else if (s == QLatin1String("ring"))
        drawRing(p, w, h);
    else if (s == QLatin1String("check"))
        drawCheck(p, w, h);
    else
        return false;
    return true;
}

QImage render(const Picture& pic, bool& known) {
    // The pixel size is the logical size times scale; scaling the painter by the same factor lets
    // every shape use logical coordinates.
    QImage img(pic.width * pic.scale, pic.height * pic.scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pic.scale, pic.scale);
    known = drawShape(p, pic);
    // Ends painting before img is returned, so the image carries the finished drawing.
    p.end();
    return img;
}

QString targetPath(const QString& dir, const Picture& pic) {
    return pic.root == QLatin1String(".") ? dir + QLatin1Char('/') + pic.name
                                          : dir + QLatin1Char('/') + pic.root + QLatin1Char('/') + pic.name;
}

// Stops at the first failure with status 1; pictures written before it stay on disk.
int renderAll(const QString& listPath, const QString& outDir) {
    std::vector<Picture> list;
    QString error;
    if (!parseList(listPath, list, error)) {
        std::fprintf(stderr, "kiv_render: %s\n", qPrintable(error));
        return 1;
    }
    for (const Picture& pic : list) {
        bool known = false;
        QImage img = render(pic, known);
        if (!known) {
            std::fprintf(stderr, "kiv_render: %s:%d: unknown shape %s\n", qPrintable(listPath), pic.line,
                         qPrintable(pic.shape));
            return 1;
        }
        const QString path = targetPath(outDir, pic);
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            std::fprintf(stderr, "kiv_render: cannot make the folder of %s\n", qPrintable(path));
            return 1;
        }
        const bool bmp = pic.name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive);
        // BMP gets no alpha: RGB32 makes each pixel opaque, so fully transparent areas become
        // black.
        if (bmp) img = img.convertToFormat(QImage::Format_RGB32);
        if (!img.save(path, bmp ? "BMP" : "PNG")) {
            std::fprintf(stderr, "kiv_render: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

// Contact sheet: each picture at up to twice its logical size on a dark cell, named below.
int renderSheet(const QString& listPath, const QString& resDir, const QString& outPath) {
    std::vector<Picture> list;
    QString error;
    if (!parseList(listPath, list, error)) {
        std::fprintf(stderr, "kiv_render: %s\n", qPrintable(error));
        return 1;
    }
    const int cellW = 170, cellH = 104, cols = 8;
    // Rounds up so a partial last row still gets space: 17 pictures give 3 rows.
    const int rows = (int(list.size()) + cols - 1) / cols;
    QImage sheet(cols * cellW, rows * cellH, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(36, 36, 36));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font;
    font.setPixelSize(10);
    p.setFont(font);
    for (int i = 0; i < int(list.size()); ++i) {
        const Picture& pic = list[i];
        const QRect cell((i % cols) * cellW, (i / cols) * cellH, cellW, cellH);
        p.fillRect(cell.adjusted(2, 2, -2, -2), QColor(30, 30, 30));
        QImage img(targetPath(resDir, pic));
        // The image box is 158 x 70 inside each cell; the 28 points below it hold the name.
        QRectF box(cell.x() + 6, cell.y() + 6, cellW - 12, cellH - 34);
        if (img.isNull()) {
            p.fillRect(box, QColor(160, 0, 0));
        } else {
            QSizeF sz(pic.width, pic.height);
            // Scaled to fit the box and at most twice the logical size, keeping the aspect: a 24 x
            // 24 icon becomes 48 x 48, a 400 x 100 bar 158 x 39.5.
            sz.scale(box.size().boundedTo(QSizeF(pic.width, pic.height) * 2.0), Qt::KeepAspectRatio);
            const QRectF target(box.center().x() - sz.width() / 2, box.center().y() - sz.height() / 2,
                                sz.width(), sz.height());
            p.drawImage(target, img);
        }
        p.setPen(QColor(200, 200, 200));
        // The name is wrapped and centred in the 26-point strip at the cell's bottom.
        p.drawText(QRect(cell.x() + 4, cell.bottom() - 28, cellW - 8, 26), Qt::AlignCenter | Qt::TextWordWrap,
                   pic.name);
    }
    p.end();
    return sheet.save(outPath, "PNG") ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Text in the sheet needs a QGuiApplication, so one is made only on this path; the plain
    // render path draws no text.
    if (argc == 5 && QLatin1String(argv[1]) == QLatin1String("--sheet")) {
        QGuiApplication app(argc, argv);
        return renderSheet(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    }
    // Status 2 marks wrong arguments; 1 marks a failure while reading, drawing or writing.
    if (argc != 3) {
        std::fprintf(stderr, "usage: kiv_render <pictures.txt> <output dir>\n"
                             "       kiv_render --sheet <pictures.txt> <resources dir> <out.png>\n");
        return 2;
    }
    return renderAll(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
}
