// Showing the selected item by its kind: plain pictures and media files, and a package's site, PDF,
// picture and media items; the player installed with its tracks; the transport controls each kind
// allows. Main thread.
#include "concerns/show/ShowController.h"

#include "controls/StatePictures.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/HelpClass.h"
#include "kit/NSBundle_Language.h"
#include "kit/Records.h"
#include "kit/ViewHelpers.h"
#include "model/ContentArea.h"
#include "model/ItemFailures.h"
#include "model/ItemKind.h"
#include "model/ItemReader.h"
#include "model/ListState.h"
#include "model/MoviePlayer.h"
#include "model/Outlets.h"
#include "model/PictureFile.h"
#include "model/PlaybackState.h"
#include "model/TrackModel.h"
#include "model/WorkState.h"
#include "platform/files/NativePath.h"
#include "platform/geometry/Frame.h"

#include "NDFErrors.h"
#include "NDFPackage.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <utility>

Q_LOGGING_CATEGORY(lcShow, "kiv.presentation.show", QtWarningMsg)

using namespace presentation;

ShowController::ShowController(const Outlets& outlets, const ListState& list, PlaybackState& playback,
                               WorkState& work, ShowHost host)
    : _o(outlets), _list(list), _playback(playback), _work(work), _host(std::move(host)) {}

void ShowController::resetViews() {
    // What every item starts from: the picture unscaled and unturned, the presentation area in place, no
    // page controls.
    _o.full_left->hide();
    _o.full_right->hide();
    _o.kivShowImageView->setScaleValue(1.0);
    _o.kivShowImageView->setRotateValue(0);
    if (!_o.leftContentView->parentWidget()) {
        _o.leftContentView->setParent(_o.backgroundView);
        _o.leftContentView->stackUnder(_o.rightContentView);
        _o.leftContentView->show();
    }
    setShown({_o.pdfItemTextBox, _o.pdfstepperUpBtn, _o.pdfstepperDownBtn, _o.pageLabel}, false);
}

void ShowController::clearShown() {
    // The play state, the video mark and its schedule, the picture view and what the previous item showed
    // are reset.
    _playback.isPlaying = false;
    _playback.videoMark.reset();
    _playback.freqLists.clear();
    _o.playpauseBtn->setSelected(false);
    if (_o.kivShowImageView->orginFrame() != QRectF(0, 0, 0, 0))
        kiv::setFrame(_o.kivShowImageView, _o.kivShowImageView->orginFrame());
    // The picture or page (with its mark), the page controls, the transport time and progress and the
    // track lists of the item before: each kind shows its own once it is on show, so an item that fails
    // leaves the empty state.
    _o.kivShowImageView->setImage(QImage());
    _o.kivShowImageView->setOrginImage(QImage());
    setShown({_o.kivShowImageView, _o.imageTabbarView, _o.subtitleAndChanceBtn}, false);
    _o.pageLabel->setText(QString());
    _o.pdfItemTextField->setText(QStringLiteral("1"));
    _o.playerProgressSlider->setProgress(0);
    _o.currentTimeLabel->setText(HelpClass::returnTimeToStr(0));
    _o.timeLabel->setText(QStringLiteral("/ ") + HelpClass::returnTimeToStr(0));
    setShown({_o.playerProgressSlider, _o.currentTimeLabel, _o.timeLabel}, false);
    _playback._subtitleTracks.clear();
    _playback._audioTracks.clear();
    _o.unAddFileBackgroundView->show();
}

void ShowController::show(bool isNeedPlay, std::function<void()> after) {
    const auto done = [&after] {
        if (after) after();
    };
    // The current entry; with none, the empty state stays.
    const FileEntry* entry = _list.currentEntry();
    if (!entry) return done();
    if (!entry->hasItems()) {
        // A plain file, or a package not listed yet: shown by the kind of the file itself.
        const FileEntry plain = *entry;
        // A file the selection has said is gone is not asked for again.
        if (_list.missingReported != plain.path) _host.locateFile(plain.path);
        switch (kindOfEntry(NDF_GetDrmFileType(kiv::nativePath(plain.path).constData()), plain.path)) {
        case ItemKind::PackageNotListed:
            showContentArea(ContentMoment::NotListed, contentOnShow(_o, nullptr), _o, nullptr);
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
    _host.keepTransportBar();
    if (kind == ItemKind::Site)
        _host.showSite(itemPackageKey(owner, *item), owner.path, item->tempPath(), std::move(after));
    else if (kind == ItemKind::Pdf)
        showPdfItem(owner, *item, std::move(after));
    else if (kind == ItemKind::Picture)
        showPictureItem(owner, *item, std::move(after));
    else
        showMediaItem(owner, *item, isNeedPlay, std::move(after));
}

void ShowController::showPlainPicture(const FileEntry& entry) {
    const QImage picture = readPicture(entry.path);
    // A file that gives no picture leaves the empty state.
    if (picture.isNull()) return;
    _o.kivShowImageView->setImage(picture);
    _o.kivShowImageView->setOrginImage(picture);
    _o.kivShowImageView->setScaleValue(1.0);
    _o.kivShowImageView->setRotateValue(0);
    _host.fitPicture();
    const qint64 i = _list.currentPlayIndex;
    const auto isPicture = [this](qint64 at) {
        return at >= 0 && at < _list.kivFiles.size() && isLocalPictureFile(_list.kivFiles[at].path);
    };
    _o.leftshowBtn->setEnabled(isPicture(i - 1));
    _o.rightshowBtn->setEnabled(isPicture(i + 1));
    setShown({_o.kivShowImageView, _o.imageTabbarView}, true);
    setShown({_o.playerProgressSlider, _o.currentTimeLabel, _o.timeLabel, _o.speedBackgroundView,
              _o.volumeBackgroundView, _o.menuMoreBtn, _o.unAddFileBackgroundView, _o.subtitleAndChanceBtn},
             false);
}

void ShowController::showPlainMedia(const FileEntry& entry, bool isNeedPlay) {
    setShown({_o.kivShowImageView, _o.imageTabbarView}, false);
    setShown({_o.speedBackgroundView, _o.volumeBackgroundView, _o.menuMoreBtn}, true);
    setStepButtonPictures(_o, StepButtons::Media);
    // A file that is gone is reported by the list, once; there is nothing to play.
    if (!kiv::pathExists(entry.path)) return;
    const QRectF frame(QPointF(0, 0), kiv::bounds(_o.leftContentView).size());
    std::unique_ptr<MoviePlayer> player = _playback.factory.initWithString(entry.path, frame);
    if (!player) {
        _host.itemAlert(fileNotPlayed());
        return;
    }
    // The transport's time and progress belong to a player.
    setShown({_o.playerProgressSlider, _o.currentTimeLabel, _o.timeLabel}, true);
    player->seekTime(seekTimeFor(SeekKind::Start));
    installPlayer(std::move(player), isNeedPlay);
}

std::optional<PackageKey> ShowController::itemPackageKey(const FileEntry& entry, const KivFileInfo& item) {
    // Asked on the main thread, before the work: a file that is gone may be located anew.
    if (_list.missingReported != entry.path) _host.locateFile(entry.path);
    if (item.pwLenth() < 1) return PackageKey{entry.path, std::nullopt};
    std::optional<PasswordBuffer> pw = PasswordBuffer::make(item.password());
    if (!pw) {
        qCWarning(lcShow) << "package password longer than the library takes";
        return std::nullopt;
    }
    return PackageKey{entry.path, std::move(pw)};
}

void ShowController::showPdfItem(const FileEntry& entry, const KivFileInfo& item,
                                 std::function<void()> after) {
    setStepButtonPictures(_o, StepButtons::Pages);
    std::optional<PackageKey> key = itemPackageKey(entry, item);
    if (!key) {
        qCWarning(lcShow) << "package not opened for a PDF item: password too long";
        if (after) after();
        return;
    }
    // The checker's process is started while the item is read.
    _host.prepareDocument();
    const QString tempPath = item.tempPath();
    _work.jobs->start<ReadItem>(
        kiv::JobStep::OpeningPackage,
        [key = std::move(*key), tempPath, digestOf = _host.documentDigest](kiv::JobControl& control) {
            ReadItem read = readItem(key, tempPath, true, [&control](int64_t done, int64_t total) {
                control.report(kiv::JobStep::ReadingItem, done, total);
                return !control.stopRequested();
            });
            if (read.bytes.ok())
                read.digest = digestOf(QByteArray::fromRawData(
                    reinterpret_cast<const char*>(read.bytes.bytes.get()), read.bytes.size));
            return read;
        },
        [this, after](ReadItem read) {
            if (!read.opened.ok()) {
                if (!read.opened.item && read.opened.packageError) {
                    qCWarning(lcShow) << "package not opened for a PDF item:" << read.opened.packageError;
                } else {
                    _host.itemAlert(itemNotOpened(ItemKind::Pdf));
                }
                if (after) after();
                return;
            }
            if (!read.bytes.ok()) {
                qCWarning(lcShow) << "PDF item not read:" << read.bytes.failure << read.bytes.code;
                read.opened = {};
                _host.itemAlert(itemNotRead(ItemKind::Pdf, read.bytes));
                if (after) after();
                return;
            }
            _host.holdItem(std::move(read.opened));
            _host.showDocument(std::move(read.bytes.bytes), read.bytes.size, std::move(read.digest), after);
        });
    _work.preparing.update();
}

void ShowController::showPictureItem(const FileEntry& entry, const KivFileInfo& item,
                                     std::function<void()> after) {
    setShown({_o.playerProgressSlider, _o.currentTimeLabel, _o.timeLabel, _o.speedBackgroundView,
              _o.volumeBackgroundView, _o.menuMoreBtn, _o.subtitleAndChanceBtn},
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
    _o.leftshowBtn->setEnabled(isPicture(i - 1));
    _o.rightshowBtn->setEnabled(isPicture(i + 1));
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
    _work.preparing.update();
}

void ShowController::showReadPicture(ReadItem read) {
    if (!read.opened.ok()) {
        if (!read.opened.item && read.opened.packageError)
            qCWarning(lcShow) << "package not opened for a picture item:" << read.opened.packageError;
        else
            _host.itemAlert(itemNotOpened(ItemKind::Picture));
        return;
    }
    if (!read.bytes.ok()) {
        qCWarning(lcShow) << "picture item not read:" << read.bytes.failure << read.bytes.code;
        read.opened = {};
        _host.itemAlert(itemNotRead(ItemKind::Picture, read.bytes));
        return;
    }
    if (read.picture.isNull()) {
        qCWarning(lcShow) << "picture item is no picture";
        return;
    }
    _host.holdItem(std::move(read.opened));
    // The picture's views belong to a picture that was read.
    setShown({_o.kivShowImageView, _o.imageTabbarView}, true);
    _o.unAddFileBackgroundView->hide();
    _o.kivShowImageView->setOrginImage(read.picture);
    _o.kivShowImageView->setImage(_host.watermarked(read.picture));
    _o.kivShowImageView->setOrginFrame(kiv::frame(_o.kivShowImageView));
    _o.kivShowImageView->setScaleValue(1.0);
    _o.kivShowImageView->setRotateValue(0);
    _host.fitPicture();
}

void ShowController::showMediaItem(const FileEntry& entry, const KivFileInfo& item, bool isNeedPlay,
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
                return _host.reopenForPassword(item.tempPath(), isNeedPlay, after);
            } else {
                _host.itemAlert(playerNotMade(opened.error));
            }
            if (after) after();
        });
    _work.preparing.update();
}

void ShowController::playMediaItem(const FileEntry& entry, const KivFileInfo& item, bool isNeedPlay) {
    const QRectF frame(QPointF(0, 0), kiv::bounds(_o.leftContentView).size());
    std::unique_ptr<MoviePlayer> player;
    uint32_t code = NDF_ERR_WRONG_PASSWORD;
    if (const std::optional<PasswordBuffer> pw = PasswordBuffer::make(item.password())) {
        player = _playback.factory.initKan(entry.path, reinterpret_cast<const unsigned char*>(pw->data()),
                                           pw->length(), item.tempPath(), frame);
        if (!player) code = NDF_GetLastError();
    }
    if (!player) {
        _host.itemAlert(playerNotMade(code));
        return;
    }
    setShown({_o.kivShowImageView, _o.imageTabbarView}, false);
    setShown({_o.playerProgressSlider, _o.currentTimeLabel, _o.timeLabel, _o.speedBackgroundView,
              _o.volumeBackgroundView, _o.menuMoreBtn},
             true);
    setStepButtonPictures(_o, StepButtons::Media);
    _host.markVideo(*player);
    player->seekTime(seekTimeFor(SeekKind::Start));
    installPlayer(std::move(player), isNeedPlay);
}

void setStepButtonPictures(const Outlets& o, StepButtons look) {
    if (look == StepButtons::Media) {
        setStatePictures(o.upFileBtn, "NewImages/last%1.png", StateNaming::Numbered);
        setStatePictures(o.nextFileBtn, "NewImages/next%1.png", StateNaming::Numbered);
    } else {
        setStatePictures(o.upFileBtn,
                         StatePictureNames{"images/上一个默认.png", "images//上一个移动.png",
                                           "images//上一个点击.png", "images//上一个不可用.png"});
        setStatePictures(o.nextFileBtn, "images/下一个%1.png", StateNaming::Chinese);
    }
    o.upFileBtn->update();
    o.nextFileBtn->update();
}

void ShowController::installPlayer(std::unique_ptr<MoviePlayer> player, bool isNeedPlay) {
    const TrackLists tracks =
        buildTrackLists(audioTrackRecords(*player), subtitleTrackRecords(*player),
                        NSBundle::localizedStringForKey("无字幕"), NSBundle::localizedStringForKey("原音"));
    if (tracks.subtitleIndex) player->SetSubtitleIndex(*tracks.subtitleIndex);
    if (tracks.audioIndex) player->SetAudioIndex(*tracks.audioIndex);
    _playback._subtitleTracks = tracks.subtitles;
    _playback._audioTracks = tracks.audio;
    _o.subtitleAndChanceBtn->setVisible(tracks.showTrackButton());

    _playback._isNext = false;
    QWidget* view = player->view();
    _playback._wtPlayer = std::move(player);
    if (view) {
        // Under everything else of the content area, following its size.
        view->setParent(_o.leftContentView);
        kiv::setFrame(view, QRectF(QPointF(0, 0), kiv::bounds(_o.leftContentView).size()));
        kiv::setAutoresizingMask(view, kiv::ViewMinXMargin | kiv::ViewWidthSizable | kiv::ViewMaxXMargin |
                                           kiv::ViewMinYMargin | kiv::ViewHeightSizable |
                                           kiv::ViewMaxYMargin);
        view->lower();
        view->show();
    }
    _host.playerInstalled(isNeedPlay);
}

void ShowController::enableControls(const PlayerConfig* config) {
    ControlsKind kind = ControlsKind::Usable;
    if (const FileEntry* entry = _list.currentEntry()) {
        const int drmKind = NDF_GetDrmFileType(kiv::nativePath(entry->path).constData());
        if (drmKind < 0 || drmKind > 3) qCWarning(lcShow) << "file kind not known:" << drmKind;
        kind = controlsKindFor(drmKind, entry->path);
    }
    const bool picture = kind == ControlsKind::Picture;
    for (ZYKButton* b : {_o.playpauseBtn, _o.stopBtn, _o.volumeBtn, _o.zoomBtn})
        b->setEnabled(!picture);
    const bool noSeek = picture || (config && config->nplaySeekEnable() == 1);
    _o.playerProgressSlider->setDisable(noSeek);
    _o.upFileBtn->setEnabled(!noSeek);
    _o.nextFileBtn->setEnabled(!noSeek);
}
