// Showing the selected item by its kind: plain pictures and media files, and a package's site, PDF,
// picture and media items; the transport controls each kind allows. Main thread.
#include "window/ViewController.h"

#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/HelpClass.h"
#include "kit/NSBundle_Language.h"
#include "kit/Records.h"
#include "platform/files/NativePath.h"
#include "platform/geometry/Frame.h"
#include "concerns/web/WebToolBar.h"
#include "model/ItemFailures.h"
#include "model/ItemJobs.h"
#include "model/ItemKind.h"
#include "model/ItemReader.h"
#include "model/PictureFile.h"
#include "kit/ViewHelpers.h"
#include "concerns/package/PasswordDialog.h"

#include "NDFPackage.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <utility>

Q_LOGGING_CATEGORY(lcShow, "kiv.presentation.show", QtWarningMsg)

using namespace presentation;

namespace {

void setStatePictures(ZYKButton* b, const QString& normal, const QString& on, const QString& down,
                      const QString& disabled) {
    b->setNormalImage(NSBundle::imageWithfileName(normal));
    b->setOnImage(NSBundle::imageWithfileName(on));
    b->setDownImage(NSBundle::imageWithfileName(down));
    b->setDisAbleImage(NSBundle::imageWithfileName(disabled));
    b->update();
}

} // namespace

void ViewController::initPlayer(bool isNeedPlay, std::function<void()> after) {
    Outlets& o = _outlets;
    const auto done = [&after] {
        if (after) after();
    };
    // A new selection: work still running for the one before is dropped (and stopped where it can be).
    dropPreparation();
    resetPresentation();

    // A player that exists is never replaced.
    if (_playback._wtPlayer) return done();
    clearShownItem();

    // The current entry; with none, the empty state stays.
    const FileEntry* entry = _list.currentEntry();
    if (!entry) return done();
    if (!entry->hasItems()) {
        // A plain file, or a package not listed yet: shown by the kind of the file itself.
        const FileEntry plain = *entry;
        // A file the selection has said is gone is not asked for again.
        if (_list.missingReported != plain.path) changeFileAllowOpenFilePath(plain.path);
        switch (kindOfEntry(NDF_GetDrmFileType(kiv::nativePath(plain.path).constData()), plain.path)) {
        case ItemKind::PackageNotListed:
            presentation::showContentArea(ContentMoment::NotListed, contentOnShow(o, nullptr), o, nullptr);
            return done();
        case ItemKind::PlainPicture:
            showPlainPicture(plain);
            return done();
        default:
            showPlainMedia(plain, isNeedPlay);
            return done();
        }
    }

    // An item of a listed package: shown by its kind.
    const std::shared_ptr<KivFileInfo> item = _list.currentItem();
    if (!item) return done();
    const FileEntry owner = *entry;
    const ItemKind kind = kindOfItem(item->tempPath(), item->nFileType());
    if (kind == ItemKind::Lumnote) return done();
    // Every kind keeps the transport bar while it is prepared (a site's toolbar takes its place once the
    // site's page is on show).
    o.webToolBarView->hide();
    o.bottomContentView->show();
    if (kind == ItemKind::Site)
        showSiteItem(owner, *item, std::move(after));
    else if (kind == ItemKind::Pdf)
        showPdfItem(owner, *item, std::move(after));
    else if (kind == ItemKind::Picture)
        showPictureItem(owner, *item, std::move(after));
    else
        showMediaItem(owner, *item, isNeedPlay, std::move(after));
}

void ViewController::resetPresentation() {
    Outlets& o = _outlets;
    // What every item starts from: no site, no document, unmuted, the picture unscaled and unturned, the
    // presentation area in place, no page controls.
    _site.end();
    // A document no longer shown is released now, then the bytes it read.
    _pages.releaseDocumentAndBytes();
    // Each item starts unmuted; a player that stays on show is unmuted with the flag.
    _popups->startUnmuted();
    o.full_left->hide();
    o.full_right->hide();
    o.kivShowImageView->setScaleValue(1.0);
    o.kivShowImageView->setRotateValue(0);
    if (!o.leftContentView->parentWidget()) {
        o.leftContentView->setParent(o.backgroundView);
        o.leftContentView->stackUnder(o.rightContentView);
        o.leftContentView->show();
    }
    setShown({o.pdfItemTextBox, o.pdfstepperUpBtn, o.pdfstepperDownBtn, o.pageLabel}, false);
}

void ViewController::clearShownItem() {
    Outlets& o = _outlets;
    // The play state, the tick, the video mark, the picture view and what the previous item showed are
    // reset.
    _playback.isPlaying = false;
    // The tick belongs to a player that is gone.
    removeTimer();
    _playback.videoMark.reset();
    _playback.freqLists.clear();
    o.playpauseBtn->setSelected(false);
    if (o.kivShowImageView->orginFrame() != QRectF(0, 0, 0, 0))
        kiv::setFrame(o.kivShowImageView, o.kivShowImageView->orginFrame());
    o.kivShowImageView->setImage(QImage());
    o.kivShowImageView->setMouseDraggedBlock(
        [this](ZYKImageView* view, QMouseEvent* event) { onPictureDragged(view, event); });
    clearPreviousItem();

    // The item, then the package, of the previous presentation are closed.
    _package.close();
}

void ViewController::dropShownEntry() {
    dropPreparation();
    resetPresentation();
    clearShownItem();
}

void ViewController::dropPreparation() {
    _work.jobs->newSelection();
    _package.forgetOpening();
    _pages.dropCheck();
    _work.checkingDocument = false;
    updatePreparing();
}

bool ViewController::isPreparing() const {
    return _work.jobs->busy() || _work.checkingDocument;
}

void ViewController::updatePreparing() {
    _work.preparing.update();
}

void ViewController::clearPreviousItem() {
    Outlets& o = _outlets;
    // The picture or page (with its mark), the page controls, the transport time and progress, the track
    // lists and the pop-up panels of the item before: each kind shows its own once it is on show, so an
    // item that fails leaves the empty state.
    o.kivShowImageView->setImage(QImage());
    o.kivShowImageView->setOrginImage(QImage());
    setShown({o.kivShowImageView, o.imageTabbarView, o.subtitleAndChanceBtn}, false);
    o.pageLabel->setText(QString());
    o.pdfItemTextField->setText(QStringLiteral("1"));
    o.playerProgressSlider->setProgress(0);
    o.currentTimeLabel->setText(HelpClass::returnTimeToStr(0));
    o.timeLabel->setText(QStringLiteral("/ ") + HelpClass::returnTimeToStr(0));
    setShown({o.playerProgressSlider, o.currentTimeLabel, o.timeLabel}, false);
    _playback._subtitleTracks.clear();
    _playback._audioTracks.clear();
    _popups->closeAll();
    o.unAddFileBackgroundView->show();
}

void ViewController::showPlainPicture(const FileEntry& entry) {
    Outlets& o = _outlets;
    const QImage picture = readPicture(entry.path);
    // A file that gives no picture leaves the empty state.
    if (picture.isNull()) return;
    o.kivShowImageView->setImage(picture);
    o.kivShowImageView->setOrginImage(picture);
    o.kivShowImageView->setScaleValue(1.0);
    o.kivShowImageView->setRotateValue(0);
    resetKivShowImageViewFrame();
    const qint64 i = _list.currentPlayIndex;
    const auto isPicture = [this](qint64 at) {
        return at >= 0 && at < _list.kivFiles.size() && isLocalPictureFile(_list.kivFiles[at].path);
    };
    o.leftshowBtn->setEnabled(isPicture(i - 1));
    o.rightshowBtn->setEnabled(isPicture(i + 1));
    setShown({o.kivShowImageView, o.imageTabbarView}, true);
    setShown({o.playerProgressSlider, o.currentTimeLabel, o.timeLabel, o.speedBackgroundView,
              o.volumeBackgroundView, o.menuMoreBtn, o.unAddFileBackgroundView, o.subtitleAndChanceBtn},
             false);
}

void ViewController::showPlainMedia(const FileEntry& entry, bool isNeedPlay) {
    Outlets& o = _outlets;
    setShown({o.kivShowImageView, o.imageTabbarView}, false);
    setShown({o.speedBackgroundView, o.volumeBackgroundView, o.menuMoreBtn}, true);
    setMediaButtonPictures();
    // A file that is gone is reported by the list, once; there is nothing to play.
    if (!kiv::pathExists(entry.path)) return;
    const QRectF frame(QPointF(0, 0), kiv::bounds(o.leftContentView).size());
    std::unique_ptr<MoviePlayer> player = _playback.factory.initWithString(entry.path, frame);
    if (!player) {
        showItemAlert(fileNotPlayed());
        return;
    }
    // The transport's time and progress belong to a player.
    setShown({o.playerProgressSlider, o.currentTimeLabel, o.timeLabel}, true);
    player->seekTime(seekTimeFor(SeekKind::Start));
    installPlayer(std::move(player), isNeedPlay);
}

std::optional<PackageKey> ViewController::itemPackageKey(const FileEntry& entry, const KivFileInfo& item) {
    // Asked on the main thread, before the work: a file that is gone may be located anew.
    if (_list.missingReported != entry.path) changeFileAllowOpenFilePath(entry.path);
    if (item.pwLenth() < 1) return PackageKey{entry.path, std::nullopt};
    std::optional<PasswordBuffer> pw = PasswordBuffer::make(item.password());
    if (!pw) {
        qCWarning(lcShow) << "package password longer than the library takes";
        return std::nullopt;
    }
    return PackageKey{entry.path, std::move(pw)};
}

void ViewController::showSiteItem(const FileEntry& entry, const KivFileInfo& item,
                                  std::function<void()> after) {
    _site.show(itemPackageKey(entry, item), entry.path, item.tempPath(), std::move(after));
}

SiteHost ViewController::siteHost() {
    SiteHost host;
    host.itemAlert = [this](const QString& message) { showItemAlert(message); };
    host.missingReported = [this](const QString& packagePath) {
        return _list.missingReported == packagePath;
    };
    host.holdItem = [this](OpenedItem opened) {
        _package.setPackage(std::move(opened.package));
        _package.setItem(std::move(opened.item));
    };
    host.updatePreparing = [this] { updatePreparing(); };
    return host;
}

void ViewController::showPdfItem(const FileEntry& entry, const KivFileInfo& item,
                                 std::function<void()> after) {
    setPageButtonPictures();
    std::optional<PackageKey> key = itemPackageKey(entry, item);
    if (!key) {
        qCWarning(lcShow) << "package not opened for a PDF item: password too long";
        if (after) after();
        return;
    }
    // The checker's process is started while the item is read.
    _pages.prepareChecker();
    const QString tempPath = item.tempPath();
    _work.jobs->start<ReadItem>(
        kiv::JobStep::OpeningPackage,
        [key = std::move(*key), tempPath](kiv::JobControl& control) {
            ReadItem read = readItem(key, tempPath, true, [&control](int64_t done, int64_t total) {
                control.report(kiv::JobStep::ReadingItem, done, total);
                return !control.stopRequested();
            });
            if (read.bytes.ok())
                read.digest = kiv::PdfChecker::digestOf(
                    QByteArray(),
                    QByteArray::fromRawData(reinterpret_cast<const char*>(read.bytes.bytes.get()),
                                            read.bytes.size));
            return read;
        },
        [this, after](ReadItem read) {
            if (!read.opened.ok()) {
                if (!read.opened.item && read.opened.packageError) {
                    qCWarning(lcShow) << "package not opened for a PDF item:" << read.opened.packageError;
                } else {
                    showItemAlert(itemNotOpened(ItemKind::Pdf));
                }
                if (after) after();
                return;
            }
            if (!read.bytes.ok()) {
                qCWarning(lcShow) << "PDF item not read:" << read.bytes.failure << read.bytes.code;
                read.opened = {};
                showItemAlert(itemNotRead(ItemKind::Pdf, read.bytes));
                if (after) after();
                return;
            }
            _package.setPackage(std::move(read.opened.package));
            _package.setItem(std::move(read.opened.item));
            _pages.showDocument(std::move(read.bytes.bytes), read.bytes.size, std::move(read.digest), after);
        });
    updatePreparing();
}

void ViewController::showPictureItem(const FileEntry& entry, const KivFileInfo& item,
                                     std::function<void()> after) {
    Outlets& o = _outlets;
    setShown({o.playerProgressSlider, o.currentTimeLabel, o.timeLabel, o.speedBackgroundView,
              o.volumeBackgroundView, o.menuMoreBtn, o.subtitleAndChanceBtn},
             false);
    std::optional<PackageKey> key = itemPackageKey(entry, item);
    if (!key) {
        qCWarning(lcShow) << "package not opened for a picture item: password too long";
        if (after) after();
        return;
    }
    const QList<std::shared_ptr<KivFileInfo>>& items = *entry.items;
    const qint64 i = _list.currentSelectKivIndex;
    const auto isPicture = [&items](qint64 at) {
        return at >= 0 && at < items.size() && items[at] &&
               kindOfItem(items[at]->tempPath(), items[at]->nFileType()) == ItemKind::Picture;
    };
    o.leftshowBtn->setEnabled(isPicture(i - 1));
    o.rightshowBtn->setEnabled(isPicture(i + 1));
    const QString tempPath = item.tempPath();
    _work.jobs->start<ReadItem>(
        kiv::JobStep::OpeningPackage,
        [key = std::move(*key), tempPath](kiv::JobControl& control) {
            ReadItem read = readItem(key, tempPath, false, [&control](int64_t done, int64_t total) {
                control.report(kiv::JobStep::ReadingItem, done, total);
                return !control.stopRequested();
            });
            if (read.bytes.ok() && !control.stopRequested()) {
                read.picture = readPicture(QByteArray::fromRawData(
                    reinterpret_cast<const char*>(read.bytes.bytes.get()), qsizetype(read.bytes.size)));
            }
            read.bytes.bytes.reset();
            return read;
        },
        [this, after](ReadItem read) {
            showReadPicture(std::move(read));
            if (after) after();
        });
    updatePreparing();
}

void ViewController::showReadPicture(ReadItem read) {
    Outlets& o = _outlets;
    if (!read.opened.ok()) {
        if (!read.opened.item && read.opened.packageError)
            qCWarning(lcShow) << "package not opened for a picture item:" << read.opened.packageError;
        else
            showItemAlert(itemNotOpened(ItemKind::Picture));
        return;
    }
    if (!read.bytes.ok()) {
        qCWarning(lcShow) << "picture item not read:" << read.bytes.failure << read.bytes.code;
        read.opened = {};
        showItemAlert(itemNotRead(ItemKind::Picture, read.bytes));
        return;
    }
    if (read.picture.isNull()) {
        qCWarning(lcShow) << "picture item is no picture";
        return;
    }
    _package.setPackage(std::move(read.opened.package));
    _package.setItem(std::move(read.opened.item));
    // The picture's views belong to a picture that was read.
    setShown({o.kivShowImageView, o.imageTabbarView}, true);
    o.unAddFileBackgroundView->hide();
    o.kivShowImageView->setOrginImage(read.picture);
    o.kivShowImageView->setImage(getNewImage(read.picture));
    o.kivShowImageView->setOrginFrame(kiv::frame(o.kivShowImageView));
    o.kivShowImageView->setScaleValue(1.0);
    o.kivShowImageView->setRotateValue(0);
    resetKivShowImageViewFrame();
}

void ViewController::showMediaItem(const FileEntry& entry, const KivFileInfo& item, bool isNeedPlay,
                                   std::function<void()> after) {
    // A package that is gone is reported by the list, once.
    if (!kiv::pathExists(entry.path)) {
        if (after) after();
        return;
    }
    // The player opens the package itself, on the main thread: the package is opened off it first, with
    // the password the player is given, so that the player finds its key derived already. An open that
    // failed there is answered from its result: the player, which would derive the key again on the main
    // thread, is not made.
    std::optional<PasswordBuffer> pw = PasswordBuffer::make(item.password());
    if (!pw) {
        playMediaItem(entry, item, isNeedPlay);
        if (after) after();
        return;
    }
    _work.jobs->start<OpenedPackage>(
        kiv::JobStep::OpeningPackage,
        [key = PackageKey{entry.path, std::move(pw)}](kiv::JobControl&) {
            OpenedPackage opened = openPackage(key);
            opened.package.reset();
            return opened;
        },
        [this, entry, item, isNeedPlay, after](OpenedPackage opened) {
            if (opened.error == 0) {
                playMediaItem(entry, item, isNeedPlay);
            } else if (opened.error == NDF_ERR_WRONG_PASSWORD && item.pwLenth() >= 1) {
                // The package changed since it was listed: its password is asked for again.
                return reopenForPassword(item.tempPath(), isNeedPlay, after);
            } else {
                showItemAlert(playerNotMade(opened.error));
            }
            if (after) after();
        });
    updatePreparing();
}

void ViewController::reopenForPassword(const QString& tempPath, bool isNeedPlay,
                                       std::function<void()> after) {
    FileEntry* entry = _list.currentEntry();
    if (!entry) {
        if (after) after();
        return;
    }
    // The password kept no longer opens the package: the opening asks for it instead of trying it again.
    if (entry->password) kiv::wipeText(*entry->password);
    entry->password.reset();
    entry->passwordLength.reset();
    chooseKiv(true, [this, tempPath, isNeedPlay, after](bool opened) {
        if (!opened) {
            if (after) after();
            return;
        }
        // Listed again: the item chosen stays chosen while the package holds it.
        const FileEntry* listed = _list.currentEntry();
        for (qsizetype i = 0; listed && listed->items && i < listed->items->size(); ++i) {
            if ((*listed->items)[i] && (*listed->items)[i]->tempPath() == tempPath) {
                _list.currentSelectKivIndex = i;
                break;
            }
        }
        refreshPlayListView();
        initPlayer(isNeedPlay, after);
    });
}

void ViewController::playMediaItem(const FileEntry& entry, const KivFileInfo& item, bool isNeedPlay) {
    Outlets& o = _outlets;
    const QRectF frame(QPointF(0, 0), kiv::bounds(o.leftContentView).size());
    std::unique_ptr<MoviePlayer> player;
    uint32_t code = NDF_ERR_WRONG_PASSWORD;
    if (const std::optional<PasswordBuffer> pw = PasswordBuffer::make(item.password())) {
        player = _playback.factory.initKan(entry.path, reinterpret_cast<const unsigned char*>(pw->data()),
                                           pw->length(), item.tempPath(), frame);
        if (!player) code = NDF_GetLastError();
    }
    if (!player) {
        showItemAlert(playerNotMade(code));
        return;
    }
    setShown({o.kivShowImageView, o.imageTabbarView}, false);
    setShown({o.playerProgressSlider, o.currentTimeLabel, o.timeLabel, o.speedBackgroundView,
              o.volumeBackgroundView, o.menuMoreBtn},
             true);
    setMediaButtonPictures();
    addVideoWatermark(*player);
    player->seekTime(seekTimeFor(SeekKind::Start));
    installPlayer(std::move(player), isNeedPlay);
}

void ViewController::showItemAlert(const QString& message) {
    showAlertView(NSBundle::localizedStringForKey("MessageTip"), message,
                  NSBundle::localizedStringForKey("btnOK"));
}

void ViewController::setMediaButtonPictures() {
    setStatePictures(_outlets.upFileBtn, "NewImages/last1.png", "NewImages/last3.png", "NewImages/last2.png",
                     "NewImages/last4.png");
    setStatePictures(_outlets.nextFileBtn, "NewImages/next1.png", "NewImages/next3.png",
                     "NewImages/next2.png", "NewImages/next4.png");
}

void ViewController::setPageButtonPictures() {
    setStatePictures(_outlets.upFileBtn, "images/上一个默认.png", "images//上一个移动.png",
                     "images//上一个点击.png", "images//上一个不可用.png");
    setStatePictures(_outlets.nextFileBtn, "images/下一个默认.png", "images/下一个移动.png",
                     "images/下一个点击.png", "images/下一个不可用.png");
}

void ViewController::installPlayer(std::unique_ptr<MoviePlayer> player, bool isNeedPlay) {
    Outlets& o = _outlets;
    const TrackLists tracks =
        buildTrackLists(audioTrackRecords(*player), subtitleTrackRecords(*player),
                        NSBundle::localizedStringForKey("无字幕"), NSBundle::localizedStringForKey("原音"));
    if (tracks.subtitleIndex) player->SetSubtitleIndex(*tracks.subtitleIndex);
    if (tracks.audioIndex) player->SetAudioIndex(*tracks.audioIndex);
    _playback._subtitleTracks = tracks.subtitles;
    _playback._audioTracks = tracks.audio;
    o.subtitleAndChanceBtn->setVisible(tracks.showTrackButton());

    _playback._isNext = false;
    TransportController::PlayerBlocks blocks = _transport->playerInstalled();
    player->setPlayerDidEndBlock(std::move(blocks.didEnd));
    player->setPlayerDidFailBlock(std::move(blocks.didFail));
    QWidget* view = player->view();
    _playback._wtPlayer = std::move(player);
    applyStoredVolume();
    if (view) {
        // Under everything else of the content area, following its size.
        view->setParent(o.leftContentView);
        kiv::setFrame(view, QRectF(QPointF(0, 0), kiv::bounds(o.leftContentView).size()));
        kiv::setAutoresizingMask(view, kiv::ViewMinXMargin | kiv::ViewWidthSizable | kiv::ViewMaxXMargin |
                                           kiv::ViewMinYMargin | kiv::ViewHeightSizable |
                                           kiv::ViewMaxYMargin);
        view->lower();
        view->show();
    }
    refreshFreqLists();
    changePlayerSlider();
    if (isNeedPlay) playPausePlayer();
}

void ViewController::checkButtonsEnable() {
    Outlets& o = _outlets;
    ControlsKind kind = ControlsKind::Usable;
    if (const FileEntry* entry = _list.currentEntry()) {
        const int drmKind = NDF_GetDrmFileType(kiv::nativePath(entry->path).constData());
        if (drmKind < 0 || drmKind > 3) qCWarning(lcShow) << "file kind not known:" << drmKind;
        kind = controlsKindFor(drmKind, entry->path);
    }
    const bool picture = kind == ControlsKind::Picture;
    for (ZYKButton* b : {o.playpauseBtn, o.stopBtn, o.volumeBtn, o.zoomBtn})
        b->setEnabled(!picture);
    const PlayerConfig* config = activePackageConfig();
    const bool noSeek = picture || (config && config->nplaySeekEnable() == 1);
    o.playerProgressSlider->setDisable(noSeek);
    o.upFileBtn->setEnabled(!noSeek);
    o.nextFileBtn->setEnabled(!noSeek);
}
