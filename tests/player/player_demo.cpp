// Plays a media file in a window: player_demo <file> [seconds] [width height].
// The file "-" plays a red-then-blue clip made on the spot, "-h264" a 1280 x 720 H.264 clip with a moving
// picture (decoded by the engine's decoder). A picture watermark shows in the top right corner.
// Quits after the given seconds (default: at the end of the media).
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QMetaObject>
#include <QTimer>
#include <QTemporaryDir>
#include <QWidget>

#include "HXMoviePlayer.h"
#include "fixtures.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: player_demo <file> [seconds] [width height]\n");
        return 2;
    }
    const int seconds = argc > 2 ? QString(argv[2]).toInt() : 0;
    const int w = argc > 4 ? QString(argv[3]).toInt() : 800;
    const int h = argc > 4 ? QString(argv[4]).toInt() : 600;

    QTemporaryDir dir;
    QString file = QString::fromLocal8Bit(argv[1]);
    if (file == "-" || file == "-h264") {
        kivfixtures::ClipOptions o;
        o.tones = {kivfixtures::ToneTrack{}};
        if (file == "-h264") {
            o.videoCodec = "libx264";
            o.width = 1280;
            o.height = 720;
            o.seconds = 4;
            o.bFrames = 2;
            o.colorMatrix = 709;
            o.redThenBlue = false;
        }
        file = dir.filePath(file == "-" ? "redblue.mp4" : "gradient.mkv");
        const std::string error = kivfixtures::makeClip(file.toStdString(), o);
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }

    QWidget window;
    window.setWindowTitle("player_demo");
    window.resize(w, h);
    std::unique_ptr<HXMoviePlayer> player = HXMoviePlayer::initWithString(file, QRectF(0, 0, w, h));
    if (!player) {
        std::fprintf(stderr, "cannot play %s\n", argv[1]);
        return 1;
    }
    player->view()->setParent(&window);
    QImage mark(160, 40, QImage::Format_ARGB32_Premultiplied);
    mark.fill(QColor(0, 0, 0, 96));
    {
        QPainter p(&mark);
        p.setPen(Qt::white);
        p.setFont(QFont("DejaVu Sans", 18));
        p.drawText(mark.rect(), Qt::AlignCenter, "kivplayer");
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    mark.save(&buffer, "PNG");
    player->AddImageWatermarkWithData(png, -20 - mark.width(), 20);
    player->setPlayerDidEndBlock(
        [&app] { QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection); });
    window.show();
    player->play();
    if (seconds > 0) QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    const int ret = app.exec();
    player->closePlayer();
    return ret;
}
