// A window whose players are fakes, packages written at test time, and the web addresses it opens.
#pragma once

#include <QCoreApplication>
#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "FakePlayer.h"
#include "NDFPackage.h"
#include "ViewControllerTestSeam.h"
#include "kit/Records.h"
#include "window_fixture.h"

// Records the web addresses handed to the browser instead of opening them.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    UrlRecorder() {
        QDesktopServices::setUrlHandler("http", this, "open");
        QDesktopServices::setUrlHandler("https", this, "open");
    }
    ~UrlRecorder() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    QStringList opened;
  public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

struct PackageItem {
    QString name;
    int type = 1;
    QByteArray bytes = QByteArray(100, 'x');
    uint32_t block = 16 * 1024;
    // false: readers are told to read the item at once.
    bool chunked = true;
};

// The records of items of "public" as the listing makes them, each carrying the package's password.
QList<std::shared_ptr<KivFileInfo>> itemInfos(const std::vector<PackageItem>& items, const QString& password);

// Writes a package of items (with the player configuration given, else an empty one); empty on failure.
// iterations: of its key derivation (a strong package takes long to open the first time).
QString writeTestPackage(const QString& path, const std::vector<PackageItem>& items,
                         const QString& password = {}, const NDF_PLAYER_CONFIG* config = nullptr,
                         uint32_t iterations = 1000);
// The colours ("red", "green", "blue", "black" or "other") near the top, right, bottom and left edges of
// picture, e.g. "red blue blue green" for an upright edge-marked picture (edgemarks::bgra).
std::string edgeColours(const QImage& picture);
// A JPEG that a camera would write with EXIF orientation tag orientation (1 to 8) for the upright picture:
// its pixels stored so that applying the tag gives upright back.
QByteArray orientedJpeg(const QImage& upright, int orientation);
// Runs queued work on the main thread.
void drain();

class Present : public ::testing::Test {
  protected:
    void SetUp() override {
        f.vc->viewDidAppear();
        f.vc->usePlayerFactory(fakeFactory(script));
    }

    FakePlayer* player() const { return static_cast<FakePlayer*>(f.vc->wtPlayer()); }
    const Outlets& o() const { return f.vc->outlets(); }
    const PlaybackState& playback() const { return f.vc->playbackState(); }
    QStringList messages() const {
        QStringList out;
        for (const Alert& a : f.alerts)
            out << a.message;
        return out;
    }
    // Plain files in file-list mode, current entry current.
    void listFiles(const QStringList& paths, qint64 current = 0) {
        QList<FileEntry> entries;
        for (const QString& p : paths)
            entries.append(FileEntry(p));
        f.vc->listController().setEntries(entries, current, true);
        f.vc->refreshPlayListView();
    }
    // A listed package in item-list mode with item index current.
    void listItems(const QString& package, const std::vector<PackageItem>& items, qint64 current,
                   const QString& password = {}) {
        FileEntry entry(package);
        entry.items = itemInfos(items, password);
        f.vc->listController().setEntries({entry}, 0, false, current);
        auto config = std::make_shared<PlayerConfig>();
        auto nopw = std::make_shared<NoPwCellConfig>();
        config->setNoPasswordCellCfg(nopw);
        f.vc->package().setPlayerConfig(config);
        f.vc->refreshPlayListView();
    }
    // The records that listItems handed to the window, for the test's own settings.
    PlayerConfig& config() { return *f.vc->package().playerConfig(); }
    NoPwCellConfig& cell() { return *f.vc->package().nopwConfig(); }

    std::shared_ptr<FakePlayerScript> script = std::make_shared<FakePlayerScript>();
    WindowFixture f;
};
