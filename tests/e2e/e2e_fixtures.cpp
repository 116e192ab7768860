// Makes the items of the end-to-end package in a folder:
//   clip.mkv   red then blue, audio tracks 1 kHz "eng" and 3 kHz "fra", subtitle "Hello" (20 s)
//   next.ts    a second short clip (the play mode carries on to it), MPEG-TS as FFmpeg writes it by default
//              (H.264 with B-frames, a key picture every 250, the streams from 1.4 s): red, blue from 3.5 s
//   book.pdf   three pages, each filled with its own colour and titled "Page N"
//   one.png    a green picture; two.jpg a magenta picture
//   home.site  a zipped site: index.html with style.css (background rgb(255,200,0)) and logo.png
// Usage: e2e_fixtures <folder>; exit status 0 on success.
//        e2e_fixtures --tone <file>: the frequency in Hz of the last half second of 16-bit stereo
//        44100 Hz sound in file (what SDL's disk audio driver writes), by counting zero crossings;
//        0 when that half second is silent.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "fixtures.h"
#include "qt_fixtures.h"

namespace {

bool makePdf(const QString& path) {
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A5));
    pdf.setResolution(72);
    QPainter p(&pdf);
    const QColor colours[] = {QColor(200, 30, 30), QColor(30, 160, 60), QColor(40, 60, 200)};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) pdf.newPage();
        const QRect r = p.viewport();
        p.fillRect(r.adjusted(20, 60, -20, -20), colours[i]);
        QFont f;
        f.setPixelSize(32);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, r.width(), 60), Qt::AlignCenter, QStringLiteral("Page %1").arg(i + 1));
    }
    return p.end();
}

int toneOfTail(const char* path) {
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) return std::fprintf(stderr, "e2e_fixtures: cannot read %s\n", path), 1;
    constexpr qint64 frames = 22050, frameBytes = 4;
    const qint64 size = f.size() / frameBytes * frameBytes;
    if (size < frames * frameBytes) return std::fprintf(stderr, "e2e_fixtures: too little sound\n"), 1;
    f.seek(size - frames * frameBytes);
    const QByteArray bytes = f.read(frames * frameBytes);
    std::vector<int> left(frames);
    int peak = 0;
    for (qint64 i = 0; i < frames; ++i) {
        int16_t v;
        std::memcpy(&v, bytes.constData() + i * frameBytes, sizeof v);
        left[size_t(i)] = v;
        peak = std::max(peak, std::abs(int(v)));
    }
    int crossings = 0;
    for (size_t i = 1; i < left.size(); ++i)
        if ((left[i - 1] < 0) != (left[i] < 0)) ++crossings;
    std::printf("%d\n", peak < 500 ? 0 : crossings); // crossings in 0.5 s = 2 f * 0.5
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--tone") return toneOfTail(argv[2]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) return std::fprintf(stderr, "usage: e2e_fixtures <folder>\n"), 2;
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());
    auto fail = [](const char* what) { return std::fprintf(stderr, "e2e_fixtures: %s\n", what), 1; };

    kivfixtures::ClipOptions clip;
    clip.seconds = 20;
    clip.width = 320;
    clip.height = 240;
    kivfixtures::ToneTrack english, french;
    english.language = "eng";
    english.title = "English";
    french.frequency = 3000.0;
    french.language = "fra";
    french.title = "Français";
    clip.tones = {english, french};
    clip.subtitles = {{0.0, 20.0, "Hello"}};
    clip.subtitleLanguage = "eng";
    if (!kivfixtures::makeClip(dir.filePath("clip.mkv").toStdString(), clip).empty()) return fail("clip.mkv");
    kivfixtures::ClipOptions next;
    next.seconds = 5;
    next.width = 320;
    next.height = 240;
    next.blueFrom = 3.5;
    next.videoCodec = "libx264";
    next.bFrames = 3;
    next.keyInterval = 250;
    next.muxDelay = 0.7;
    kivfixtures::ToneTrack low;
    low.frequency = 500.0;
    next.tones = {low};
    if (!kivfixtures::makeClip(dir.filePath("next.ts").toStdString(), next).empty()) return fail("next.ts");
    if (!makePdf(dir.filePath("book.pdf"))) return fail("book.pdf");
    QImage two(480, 640, QImage::Format_RGB32);
    two.fill(QColor(220, 0, 220));
    if (!kivfixtures::writeSolidPng(dir.filePath("one.png"), 640, 480, QColor(0, 200, 0)) ||
        !two.save(dir.filePath("two.jpg"), nullptr, 95))
        return fail("pictures");
    const QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Home</title>"
                            "<link rel=\"stylesheet\" href=\"style.css\"></head><body><h1>Site home</h1>"
                            "<img id=\"logo\" src=\"logo.png\" width=\"200\" height=\"120\"></body></html>";
    const QByteArray css = "body { background: rgb(255, 200, 0); margin: 0; } h1 { color: #000; }";
    if (!kivfixtures::makeZip(
             dir.filePath("home.site").toStdString(),
             {{"index.html", html.toStdString()},
              {"style.css", css.toStdString()},
              {"logo.png", kivfixtures::solidPng(200, 120, QColor(0, 0, 255)).toStdString()}})
             .empty())
        return fail("home.site");
    return 0;
}
