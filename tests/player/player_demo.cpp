// Plays a media file in a window: player_demo <file> [seconds] [width height].
// The file "-" plays a red-then-blue clip made on the spot. Quits after the given seconds
// (default: at the end of the media).
#include <cstdio>
#include <memory>

#include <QApplication>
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
    if (file == "-") {
        file = dir.filePath("redblue.mp4");
        const std::string error = kivfixtures::makeRedBlueClip(file.toStdString());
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
    player->setPlayerDidEndBlock(
        [&app] { QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection); });
    window.show();
    player->play();
    if (seconds > 0) QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    const int ret = app.exec();
    player->closePlayer();
    return ret;
}
