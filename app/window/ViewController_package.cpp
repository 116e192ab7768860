// Opening a package and listing its items: the current entry is classified, its player configuration
// read, the package opened (asking for its password when it needs one), the items of "public" listed
// into the entry, the site settings copied into the site cache, and the list switched to the items.
// The package is closed before chooseKiv returns. Main thread only.
#include "window/ViewController.h"

#include "controls/ZYKButton.h"
#include "frame/AppDelegate.h"
#include "frame/NSBundle_Language.h"
#include "frame/Records.h"
#include "platform/files/NativePath.h"
#include "presentation/ItemKind.h"
#include "window/PackageKinds.h"
#include "window/PackageRecords.h"

#include "NDFPackage.h"

#include <QByteArray>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPackage, "kiv.window.package", QtWarningMsg)

namespace {

const char kItemPattern[] = "\\public\\*.*";

void clearIsOpenFile() {
    if (AppDelegate* delegate = AppDelegate::sharedAppDelegate()) delegate->setIsOpenFile(false);
}

// The kind by the extension alone, compared exactly: 1 "kiv", 2 "wyn", 3 "qeb", else 0.
int kindOfExtension(const QString& path) {
    const QString ext = kiv::pathExtension(path);
    if (ext == u"kiv") return NDF_KIND_KIV;
    if (ext == u"wyn") return NDF_KIND_WYN;
    if (ext == u"qeb") return NDF_KIND_QEB;
    return 0;
}

kiv::PackageHandle openWith(const QString& path, const PasswordBuffer& buffer) {
    return kiv::PackageHandle::open(path, reinterpret_cast<const unsigned char*>(buffer.data()),
                                    buffer.length());
}

bool wrongPassword() {
    return NDF_GetLastError() == NDF_ERR_WRONG_PASSWORD;
}

} // namespace

bool ViewController::chooseKiv(bool) {
    // The password box of another opening is up: that opening goes on; this one does nothing.
    if (_package.askingPassword) return false;
    if (_playback.isPlaying) playPausePlayer();
    _package._playerConfig.reset();
    _pdf.pdfImageIndex = 0;

    const qint64 index = _list.currentPlayIndex;
    const FileEntry* entry = _list.currentEntry();
    if (!entry) {
        clearIsOpenFile();
        return false;
    }
    const QString path = entry->path;
    if (!kiv::pathExists(path)) {
        reportMissingFile(path);
        // After the box: while it is up, a further open from outside is only remembered.
        clearIsOpenFile();
        return false;
    }

    const int libraryKind = kiv::drmFileType(path);
    const int kind = libraryKind ? libraryKind : kindOfExtension(path);
    if (kind != 0 && !kiv::isLumnotePath(path)) {
        std::optional<kiv::PackageHandle> package =
            kind == NDF_KIND_QEB ? openQeb(index, path) : openKivOrWyn(index, path);
        if (!package) return false;
        if (!listPackage(std::move(*package), index, path)) return false;
    }

    clearIsOpenFile();
    checkButtonsEnable();
    if (kiv::isPackageKind(libraryKind)) return kivListBtnAction();
    return kindOfExtension(path) != 0;
}

std::optional<kiv::PackageHandle> ViewController::openKivOrWyn(qint64 index, const QString& path) {
    // The name's bytes, UTF-8 or not.
    const QByteArray utf8 = kiv::nativePath(path);
    auto record = std::make_unique<NDF_PLAYER_CONFIG>();
    if (const int rc = NDF_GetPlayerConfig(utf8.constData(), record.get()); rc != 0) {
        failOpening(QString("GetPlayerConfig Fail,  errorCode:%1").arg(rc));
        return std::nullopt;
    }
    QByteArray digest(2048, '\0');
    if (const int rc = GetMD5Code(utf8.constData(), digest.data()); rc != 0) {
        failOpening(QString("GetMD5Code Fail,  errorCode:%1").arg(rc));
        return std::nullopt;
    }

    auto config = std::make_shared<PlayerConfig>();
    auto nopw = std::make_shared<NoPwCellConfig>();
    kiv::fillPlayerConfig(*record, *config, *nopw);
    config->setCodemd5Path(kiv::fieldText(digest.constData(), static_cast<std::size_t>(digest.size())));
    config->setNoPasswordCellCfg(nopw);
    _package._playerConfig = config;
    _package._nopwConfig = nopw;

    const FileEntry& entry = _list.kivFiles[index];
    const QString entryPassword = entry.password.value_or(QString());
    switch (config->dwHXFileType()) {
    case 1: {
        kiv::PackageHandle package = kiv::PackageHandle::open(path);
        if (!package) {
            failOpening(NSBundle::localizedStringForKey("strErrorPlayCode1"));
            return std::nullopt;
        }
        return package;
    }
    case 0:
        if (NDF_IsExistPassword(utf8.constData()) == 1) {
            if (entryPassword.isEmpty()) return askForPassword(index, path);
            return openWithPassword(index, path, entryPassword);
        } else {
            kiv::PackageHandle package = kiv::PackageHandle::open(path);
            if (!package) {
                failOpening(NSBundle::localizedStringForKey("strErrorPlayCode1"));
                return std::nullopt;
            }
            return package;
        }
    default: {
        if (entryPassword.isEmpty()) return askForPassword(index, path);
        config->setPassword(entryPassword);
        config->setPasswordLenth(entry.passwordLength.value_or(0));
        if (config->passwordLenth() < 1) {
            kiv::PackageHandle package = kiv::PackageHandle::open(path);
            if (!package) {
                failOpening(NSBundle::localizedStringForKey("strErrorPlayCode1"));
                return std::nullopt;
            }
            return package;
        }
        return openWithPassword(index, path, entryPassword);
    }
    }
}

std::optional<kiv::PackageHandle> ViewController::openQeb(qint64 index, const QString& path) {
    // The name's bytes, UTF-8 or not.
    const QByteArray utf8 = kiv::nativePath(path);
    auto config = std::make_shared<PlayerConfig>();
    auto record = std::make_unique<NDF_PLAYER_CONFIG>();
    NDF_GetPlayerConfig(utf8.constData(), record.get());
    config->setDwHXFileType(record->dwHXFileType);
    _package._playerConfig = config;

    const FileEntry& entry = _list.kivFiles[index];
    const QString entryPassword = entry.password.value_or(QString());
    const bool hasPassword = !entryPassword.isEmpty();
    if (hasPassword) {
        config->setPassword(entryPassword);
        config->setPasswordLenth(entry.passwordLength.value_or(0));
    }

    switch (config->dwHXFileType()) {
    case 1: {
        kiv::PackageHandle package = kiv::PackageHandle::open(path);
        if (!package && !hasPassword) {
            failOpening(NSBundle::localizedStringForKey("strErrorPlayCode1"));
            return std::nullopt;
        }
        return package;
    }
    case 0:
        if (NDF_IsExistPassword(utf8.constData()) == 0) return kiv::PackageHandle::open(path);
        if (!hasPassword) return askForPassword(index, path);
        return openWithPassword(index, path, entryPassword);
    default: {
        if (!hasPassword) return kiv::PackageHandle();
        if (config->passwordLenth() < 1) return kiv::PackageHandle::open(path);
        const std::optional<PasswordBuffer> buffer = PasswordBuffer::make(entryPassword);
        kiv::PackageHandle package = buffer ? openWith(path, *buffer) : kiv::PackageHandle();
        if (!package && buffer && wrongPassword()) return askForPassword(index, path);
        return package;
    }
    }
}

std::optional<kiv::PackageHandle> ViewController::openWithPassword(qint64 index, const QString& path,
                                                                   const QString& password) {
    const std::optional<PasswordBuffer> buffer = PasswordBuffer::make(password);
    if (!buffer) {
        failOpening(NSBundle::localizedStringForKey("strErrorPlayCode1"));
        return std::nullopt;
    }
    kiv::PackageHandle package = openWith(path, *buffer);
    if (package) {
        keepPassword(index, password, buffer->length());
        return package;
    }
    // A password kept from before that no longer opens the package: ask for the right one.
    if (wrongPassword()) return askForPassword(index, path);
    failOpening(NSBundle::localizedStringForKey("strErrorPlayCode1"));
    return std::nullopt;
}

std::optional<kiv::PackageHandle> ViewController::askForPassword(qint64 index, const QString& path) {
    kiv::PackageHandle package;
    _package.askingPassword = true;
    kiv::PasswordOutcome outcome =
        kiv::askPackagePassword(_dialogs.password, [&](const PasswordBuffer& buffer) {
            package = openWith(path, buffer);
            if (package) return kiv::PasswordAnswer::Opened;
            return wrongPassword() ? kiv::PasswordAnswer::Wrong : kiv::PasswordAnswer::Failed;
        });
    _package.askingPassword = false;

    // The list may have changed while the box was up: the password belongs to this entry only.
    std::optional<QString>& password = outcome.password;
    if (password && package && isCurrentEntry(index, path)) {
        keepPassword(index, *password, PasswordBuffer::make(*password)->length());
        return package;
    }
    if (password) kiv::wipeText(*password);
    package.reset();
    switch (outcome.end) {
    case kiv::PasswordOutcome::Cancelled:
        // The user's own choice: the list stays as it was, without a message.
        clearIsOpenFile();
        break;
    case kiv::PasswordOutcome::Wrong:
        failOpening(NSBundle::localizedStringForKey("strPasswordRefused"));
        break;
    default:
        failOpening(NSBundle::localizedStringForKey("strErrorPlayCode1"));
        break;
    }
    return std::nullopt;
}

void ViewController::keepPassword(qint64 index, const QString& password, int byteCount) {
    if (const std::shared_ptr<PlayerConfig>& config = _package._playerConfig) {
        config->setPassword(password);
        config->setPasswordLenth(byteCount);
    }
    // For this run only: entries are remembered by their paths, never with a password.
    if (index >= 0 && index < _list.kivFiles.size()) {
        _list.kivFiles[index].password = password;
        _list.kivFiles[index].passwordLength = byteCount;
    }
}

bool ViewController::isCurrentEntry(qint64 index, const QString& path) const {
    return index == _list.currentPlayIndex && index >= 0 && index < _list.kivFiles.size() &&
           _list.kivFiles[index].path == path;
}

void ViewController::failOpening(const QString& message) {
    showAlertView(NSBundle::localizedStringForKey("MessageError"), message,
                  NSBundle::localizedStringForKey("btnOK"));
    // After the box: while it is up, a further open from outside is only remembered.
    clearIsOpenFile();
}

bool ViewController::listPackage(kiv::PackageHandle package, qint64 index, const QString& path) {
    if (!package || !isCurrentEntry(index, path)) {
        failOpening(QStringLiteral("error:directory is nil"));
        return false;
    }
    QList<std::shared_ptr<KivFileInfo>> items;
    bool hasSite = false;
    NDF_FIND_DATA record{};
    if (HNDFFIND find = NDF_FindFirstFile(package.get(), kItemPattern, &record)) {
        const QString pattern = QString::fromLatin1(kItemPattern);
        const std::shared_ptr<PlayerConfig>& config = _package._playerConfig;
        do {
            if (std::shared_ptr<KivFileInfo> item = kiv::itemFromFindData(record, pattern)) {
                if (config) {
                    item->setPassword(config->password());
                    item->setPwLenth(config->passwordLenth());
                }
                hasSite = hasSite || presentation::kindOfItem(item->tempPath(), item->nFileType()) ==
                                         presentation::ItemKind::Site;
                items << item;
            } else {
                qCWarning(lcPackage, "an item whose name is not a plain file name was left out");
            }
            record = NDF_FIND_DATA{};
        } while (NDF_FindNextFile(package.get(), find, &record));
    }
    // Nothing listed, or nothing with a name that may be listed.
    if (items.isEmpty()) {
        package.reset();
        failOpening(QStringLiteral("error:directory is nil"));
        return false;
    }
    if (hasSite) {
        // The settings files land where the site step reads them (the site cache owns the names).
        HNDFPACKAGE h = package.get();
        _web.siteCache->copySettings(
            path, kiv::siteSettingsItems(h),
            [h](const QString& item, const QString& output) { return getFileData(item, h, output); });
    }

    _list.kivFiles[index].items = items;
    _list.currentSelectKivIndex = 0;
    package.reset();
    return true;
}

bool ViewController::kivListBtnAction() {
    hideHoverLabel();
    const FileEntry* entry = _list.currentEntry();
    if (!entry || !kiv::isPackagePath(entry->path) || !entry->hasItems()) return false;
    _list.isSelectedKivList = false;
    _outlets.playListBtn->setSelected(false);
    _outlets.kivListBtn->setSelected(true);
    refreshPlayListView();
    return true;
}
