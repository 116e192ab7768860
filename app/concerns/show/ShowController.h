// Showing the selection: the current entry of the list, or the current item of a listed package, by its
// kind (a plain picture or media file; a package's site, PDF, picture or media item). The PDF and picture
// items are read whole and a media item's package opened off the main thread, each job used only while
// its selection is current; what cannot be shown is said (model/ItemFailures.h). A new player is
// installed with its track lists; what the item before left is cleared before anything is shown; the
// transport controls follow the kind of the current entry.
//
// State: none of its own. It reads the list (ListState), shows into the outlets, holds the player and the
// track lists in PlaybackState and runs its jobs on the window's WorkState. What it asks of the window
// (and so of the other concerns) goes through ShowHost. Main thread only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "model/ItemJobs.h"

class KivFileInfo;
class MoviePlayer;
class PlayerConfig;
struct FileEntry;
struct ListState;
struct Outlets;
struct PlaybackState;
struct WorkState;

// The pictures of the previous and next buttons: arrows for files, items and pages, or the media's.
enum class StepButtons { Pages, Media };
void setStepButtonPictures(const Outlets& outlets, StepButtons look);

// What the show asks of the window around it.
struct ShowHost {
    // The message box of an item that cannot be shown.
    std::function<void(const QString& message)> itemAlert;
    // The file at path cannot be read: its new place is asked for (it is gone for the selection).
    std::function<void(const QString& path)> locateFile;
    // The package and item of the item on show, held by the window until the next selection.
    std::function<void(presentation::OpenedItem opened)> holdItem;
    // An item of a package is prepared with the transport bar in place (the web toolbar hidden).
    std::function<void()> keepTransportBar;
    // A site item (the package opened with key; none: the password does not fit): its step and page.
    std::function<void(const std::optional<presentation::PackageKey>& key, const QString& packagePath,
                       const QString& tempPath, std::function<void()> after)>
        showSite;
    // A PDF item: the checker made ready while it is read, the checker's digest of its bytes (any
    // thread), and the document shown from the bytes read.
    std::function<void()> prepareDocument;
    std::function<QByteArray(const QByteArray& bytes)> documentDigest;
    std::function<void(kiv::NdfBuffer bytes, qint64 size, QByteArray digest, std::function<void()> after)>
        showDocument;
    // A picture item: the picture with the watermark of the entry on show; the picture view fitted to the
    // content area.
    std::function<QImage(const QImage& picture)> watermarked;
    std::function<void()> fitPicture;
    // The package no longer opens with the password kept: opened and listed again, asking for it, and the
    // item at tempPath shown.
    std::function<void(const QString& tempPath, bool isNeedPlay, std::function<void()> after)>
        reopenForPassword;
    // A new player of a package item gets the package's video watermark.
    std::function<void(MoviePlayer& player)> markVideo;
    // The new player is current (PlaybackState): its end and failure reports, the volume, the watermark's
    // schedule and the first tick follow, and play when isNeedPlay.
    std::function<void(bool isNeedPlay)> playerInstalled;
};

class ShowController {
  public:
    ShowController(const Outlets& outlets, const ListState& list, PlaybackState& playback, WorkState& work,
                   ShowHost host);

    // What every selection starts from: the picture unscaled and unturned, the content area in place, no
    // page controls or full-screen arrows.
    void resetViews();
    // What the item before showed is cleared: the play state, the video mark and its schedule, the
    // picture, the page controls, the transport's time and progress, the track lists; the empty state
    // shows, so an item that fails leaves it.
    void clearShown();
    // Shows the current selection by its kind (after resetViews and clearShown, without a player). after
    // runs once it is on show or has failed, at once or when its work is done, never for a selection no
    // longer current.
    void show(bool isNeedPlay, std::function<void()> after);
    // The transport controls the current entry allows (config: the configuration of the entry on show).
    void enableControls(const PlayerConfig* config);

  private:
    void showPlainPicture(const FileEntry& entry);
    void showPlainMedia(const FileEntry& entry, bool isNeedPlay);
    void showPdfItem(const FileEntry& entry, const KivFileInfo& item, std::function<void()> after);
    void showPictureItem(const FileEntry& entry, const KivFileInfo& item, std::function<void()> after);
    void showReadPicture(presentation::ReadItem read);
    void showMediaItem(const FileEntry& entry, const KivFileInfo& item, bool isNeedPlay,
                       std::function<void()> after);
    void playMediaItem(const FileEntry& entry, const KivFileInfo& item, bool isNeedPlay);
    // How a job opens the entry's package for an item (with the item's password); nothing when the
    // password does not fit the library's buffer.
    std::optional<presentation::PackageKey> itemPackageKey(const FileEntry& entry, const KivFileInfo& item);
    // The new player becomes current with its track lists and its view under the content area.
    void installPlayer(std::unique_ptr<MoviePlayer> player, bool isNeedPlay);

    const Outlets& _o;
    const ListState& _list;
    PlaybackState& _playback;
    WorkState& _work;
    ShowHost _host;
};
