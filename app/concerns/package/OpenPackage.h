// The open package: the current entry classified, its player configuration read, the package opened
// off the main thread (asking for its password, up to three tries, where it needs one), its items
// listed into the entry with the site settings copied into the site cache; and the package and item
// held while an item of it is on show.
//
// Invariants: the cell configuration is the configuration's own (noPasswordCellCfg) whenever the
// configuration has one, and stays what it was for a configuration without one (a "qeb" package);
// at most one opening is under way (openingIndex names its entry, -1 none) and at most one password
// box is up; a password lives in the entry and the configuration for the run only, and every text and
// buffer that held it on the way is wiped. The held item is closed before the held package.
// Main thread only; the list is read (and the opened entry written) through the reference given.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "model/PackageHandles.h"
#include "concerns/package/PackageState.h"
#include "concerns/package/PasswordDialog.h"

class NoPwCellConfig;
class PasswordBuffer;
class PlayerConfig;
struct ListState;

namespace kiv {
class BackgroundWork;
namespace web {
class SiteCache;
} // namespace web
} // namespace kiv

// What the open package asks of the window that owns it.
struct OpenPackageHost {
    // The work that runs off the main thread for the current selection.
    std::function<kiv::BackgroundWork&()> jobs;
    // Work was started or dropped: the busy pointer and the label follow.
    std::function<void()> workChanged;
    // A new opening starts: media that plays is paused and the page index goes back to 0.
    std::function<void()> selectionStarts;
    // The file at path is gone (said once per selection).
    std::function<void(const QString& path)> reportMissingFile;
    // A message box with the error title and the OK button.
    std::function<void(const QString& message)> alert;
    // The application's open-file flag goes down.
    std::function<void()> clearIsOpenFile;
    // The final step: the buttons follow the selection, then the list switches to the entry's items
    // (true when it did).
    std::function<void()> checkButtonsEnable;
    std::function<bool()> showItems;
    // The password box; nothing when cancelled.
    kiv::PasswordAsk askPassword;
    // Where the site settings items of a listed package are copied.
    std::function<kiv::web::SiteCache&()> siteCache;
    // A package with a PDF item was listed.
    std::function<void()> pdfListed;
};

class OpenPackage {
  public:
    OpenPackage(ListState& list, OpenPackageHost host);
    OpenPackage(const OpenPackage&) = delete;
    OpenPackage& operator=(const OpenPackage&) = delete;

    // Opens the current entry when it is a package and lists its items; then gets the answer (true: the
    // list shows the package's items, or the entry has a package's extension) once the opening ended for
    // this selection: at once when nothing had to wait, never when a newer selection came first. While
    // the current entry is being opened already, or a password box is up, that opening goes on.
    void chooseKiv(std::function<void(bool)> then);
    // The current selection is dropped: no opening is under way any more.
    void forgetOpening() { _openingIndex = -1; }

    // The configuration of the current package, null when none; the cell configuration made with it.
    const std::shared_ptr<PlayerConfig>& playerConfig() const { return _playerConfig; }
    const std::shared_ptr<NoPwCellConfig>& nopwConfig() const { return _nopwConfig; }
    // The package on show takes config (its cell configuration too, when it has one); null: none.
    void setPlayerConfig(std::shared_ptr<PlayerConfig> config);
    // True while the password box of an opening is up.
    bool askingPassword() const { return _askingPassword; }

    // The package and item held while an item of it is on show.
    HNDFPACKAGE hobj() const { return _held.hobj(); }
    HNDFFILE hFile() const { return _held.hFile(); }
    void setPackage(kiv::PackageHandle package) { _held.setPackage(std::move(package)); }
    bool setItem(kiv::ItemHandle item) { return _held.setItem(std::move(item)); }
    void close() { _held.close(); }

  private:
    // Each opening step hands the handle for the listing (possibly none), or nothing after a failure it
    // reported, to the step that follows, when the package's open (off the main thread) is done.
    using Opened = std::function<void(std::optional<kiv::PackageHandle>)>;
    void openKivOrWyn(qint64 index, const QString& path, Opened next);
    void openQeb(qint64 index, const QString& path, Opened next);
    void openWithPassword(qint64 index, const QString& path, const QString& password, Opened next);
    void askForPassword(qint64 index, const QString& path, Opened next);
    // Opens without a password; a failure is reported (strErrorPlayCode1) when reportFailure.
    void openWithoutPassword(const QString& path, bool reportFailure, Opened next);
    // Opens the package at path off the main thread; done gets the handle, or the library's code of why
    // not, for the current selection only.
    void openOffMain(const QString& path, std::optional<PasswordBuffer> password,
                     std::function<void(kiv::PackageHandle, uint32_t)> done);
    void keepPassword(qint64 index, const QString& password, int byteCount);
    bool listPackage(kiv::PackageHandle package, qint64 index, const QString& path);
    void failOpening(const QString& message);
    // Whether entry index is still the current entry and still names path (after a modal question).
    bool isCurrentEntry(qint64 index, const QString& path) const;

    ListState& _list;
    OpenPackageHost _host;
    std::shared_ptr<PlayerConfig> _playerConfig;
    std::shared_ptr<NoPwCellConfig> _nopwConfig;
    bool _askingPassword = false;
    // The entry whose package is being opened for the selection _openingToken (-1: none).
    qint64 _openingIndex = -1;
    QString _openingPath;
    quint64 _openingToken = 0;
    PackageState _held;
};
