// Opening a package and listing its items: the current entry is classified, its player configuration
// read, the package opened (asking for its password when it needs one), the items of "public" listed
// into the entry, the site settings copied into the site cache, and the list switched to the items.
// The package is opened off the main thread (BackgroundWork); everything else, and the listing with the
// handle the open gave, runs on the main thread, and the package is closed when the listing is done.
#include "concerns/package/OpenPackage.h"

#include "kit/NSBundle_Language.h"
#include "kit/Records.h"
#include "platform/files/NativePath.h"
#include "model/ItemJobs.h"
#include "model/ItemKind.h"
#include "model/site/SiteCache.h"
#include "model/PackageKinds.h"
#include "model/BackgroundWork.h"
#include "model/ListState.h"
#include "model/ItemExtraction.h"
#include "concerns/package/PackageRecords.h"

#include "NDFPackage.h"

#include <QByteArray>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPackage, "kiv.window.package", QtWarningMsg)

namespace {

const char kItemPattern[] = "\\public\\*.*";

// The kind by the extension alone, compared exactly: 1 "kiv", 2 "wyn", 3 "qeb", else 0.
int kindOfExtension(const QString& path) {
    const QString ext = kiv::pathExtension(path);
    if (ext == u"kiv") return NDF_KIND_KIV;
    if (ext == u"wyn") return NDF_KIND_WYN;
    if (ext == u"qeb") return NDF_KIND_QEB;
    return 0;
}

} // namespace

OpenPackage::OpenPackage(ListState& list, OpenPackageHost host) : _list(list), _host(std::move(host)) {}

void OpenPackage::setPlayerConfig(std::shared_ptr<PlayerConfig> config) {
    if (config && config->noPasswordCellCfg()) _nopwConfig = config->noPasswordCellCfg();
    _playerConfig = std::move(config);
}

void OpenPackage::chooseKiv(std::function<void(bool)> then) {
    const auto finish = [then](bool result) {
        if (then) then(result);
    };
    // The password box of another opening is up: that opening goes on; this one does nothing.
    if (_askingPassword) return finish(false);
    const qint64 index = _list.currentPlayIndex;
    const FileEntry* entry = _list.currentEntry();
    // The current entry is being opened already: that opening goes on (and shows it when it is done).
    if (entry && _openingIndex == index && _openingPath == entry->path &&
        _host.jobs().isCurrent(_openingToken))
        return;
    _host.jobs().newSelection();
    _openingIndex = -1;
    _host.workChanged();
    _host.selectionStarts();
    _playerConfig.reset();

    if (!entry) {
        _host.clearIsOpenFile();
        return finish(false);
    }
    const QString path = entry->path;
    if (!kiv::pathExists(path)) {
        _host.reportMissingFile(path);
        // After the box: while it is up, a further open from outside is only remembered.
        _host.clearIsOpenFile();
        return finish(false);
    }

    const int libraryKind = kiv::drmFileType(path);
    const int kind = libraryKind ? libraryKind : kindOfExtension(path);
    const auto finalStep = [this, libraryKind, path, finish] {
        _host.clearIsOpenFile();
        _host.checkButtonsEnable();
        if (kiv::isPackageKind(libraryKind)) return finish(_host.showItems());
        finish(kindOfExtension(path) != 0);
    };
    if (kind == 0 || kiv::isLumnotePath(path)) return finalStep();

    // The package is opened off the main thread (its first open derives its key); the listing follows
    // here when it is done, for this entry only.
    _openingIndex = index;
    _openingPath = path;
    _openingToken = _host.jobs().selection();
    Opened listed = [this, index, path, finish, finalStep](std::optional<kiv::PackageHandle> package) {
        _openingIndex = -1;
        if (!package || !listPackage(std::move(*package), index, path)) return finish(false);
        finalStep();
    };
    if (kind == NDF_KIND_QEB)
        openQeb(index, path, std::move(listed));
    else
        openKivOrWyn(index, path, std::move(listed));
}

void OpenPackage::openOffMain(const QString& path, std::optional<PasswordBuffer> password,
                              std::function<void(kiv::PackageHandle, uint32_t)> done) {
    presentation::PackageKey key{path, std::move(password)};
    _host.jobs().start<presentation::OpenedPackage>(
        kiv::JobStep::OpeningPackage,
        [key = std::move(key)](kiv::JobControl&) { return presentation::openPackage(key); },
        [done = std::move(done)](presentation::OpenedPackage opened) {
            done(std::move(opened.package), opened.error);
        });
    _host.workChanged();
}

void OpenPackage::openWithoutPassword(const QString& path, bool reportFailure, Opened next) {
    openOffMain(path, std::nullopt, [this, reportFailure, next](kiv::PackageHandle package, uint32_t) {
        if (!package && reportFailure) {
            failOpening(NSBundle::localizedStringForKey("strErrorPlayCode1"));
            return next(std::nullopt);
        }
        next(std::move(package));
    });
}

void OpenPackage::openKivOrWyn(qint64 index, const QString& path, Opened next) {
    // The name's bytes, UTF-8 or not.
    const QByteArray utf8 = kiv::nativePath(path);
    auto record = std::make_unique<NDF_PLAYER_CONFIG>();
    if (const int rc = NDF_GetPlayerConfig(utf8.constData(), record.get()); rc != 0) {
        failOpening(QString("GetPlayerConfig Fail,  errorCode:%1").arg(rc));
        return next(std::nullopt);
    }
    QByteArray digest(2048, '\0');
    if (const int rc = GetMD5Code(utf8.constData(), digest.data()); rc != 0) {
        failOpening(QString("GetMD5Code Fail,  errorCode:%1").arg(rc));
        return next(std::nullopt);
    }

    auto config = std::make_shared<PlayerConfig>();
    auto nopw = std::make_shared<NoPwCellConfig>();
    kiv::fillPlayerConfig(*record, *config, *nopw);
    config->setCodemd5Path(kiv::fieldText(digest.constData(), static_cast<std::size_t>(digest.size())));
    config->setNoPasswordCellCfg(nopw);
    setPlayerConfig(config);

    const FileEntry& entry = _list.kivFiles[index];
    const QString entryPassword = entry.password.value_or(QString());
    switch (config->dwHXFileType()) {
    case 1:
        return openWithoutPassword(path, true, std::move(next));
    case 0:
        if (NDF_IsExistPassword(utf8.constData()) == 1) {
            if (entryPassword.isEmpty()) return askForPassword(index, path, std::move(next));
            return openWithPassword(index, path, entryPassword, std::move(next));
        }
        return openWithoutPassword(path, true, std::move(next));
    default:
        if (entryPassword.isEmpty()) return askForPassword(index, path, std::move(next));
        config->setPassword(entryPassword);
        config->setPasswordLenth(entry.passwordLength.value_or(0));
        if (config->passwordLenth() < 1) return openWithoutPassword(path, true, std::move(next));
        return openWithPassword(index, path, entryPassword, std::move(next));
    }
}

void OpenPackage::openQeb(qint64 index, const QString& path, Opened next) {
    // The name's bytes, UTF-8 or not.
    const QByteArray utf8 = kiv::nativePath(path);
    auto config = std::make_shared<PlayerConfig>();
    auto record = std::make_unique<NDF_PLAYER_CONFIG>();
    NDF_GetPlayerConfig(utf8.constData(), record.get());
    config->setDwHXFileType(record->dwHXFileType);
    setPlayerConfig(config);

    const FileEntry& entry = _list.kivFiles[index];
    const QString entryPassword = entry.password.value_or(QString());
    const bool hasPassword = !entryPassword.isEmpty();
    if (hasPassword) {
        config->setPassword(entryPassword);
        config->setPasswordLenth(entry.passwordLength.value_or(0));
    }

    switch (config->dwHXFileType()) {
    case 1:
        return openWithoutPassword(path, !hasPassword, std::move(next));
    case 0:
        if (NDF_IsExistPassword(utf8.constData()) == 0)
            return openWithoutPassword(path, false, std::move(next));
        if (!hasPassword) return askForPassword(index, path, std::move(next));
        return openWithPassword(index, path, entryPassword, std::move(next));
    default: {
        if (!hasPassword) return next(kiv::PackageHandle());
        if (config->passwordLenth() < 1) return openWithoutPassword(path, false, std::move(next));
        std::optional<PasswordBuffer> buffer = PasswordBuffer::make(entryPassword);
        if (!buffer) return next(kiv::PackageHandle());
        openOffMain(path, std::move(buffer),
                    [this, index, path, next](kiv::PackageHandle package, uint32_t error) {
                        if (!package && error == NDF_ERR_WRONG_PASSWORD)
                            return askForPassword(index, path, next);
                        next(std::move(package));
                    });
        return;
    }
    }
}

void OpenPackage::openWithPassword(qint64 index, const QString& path, const QString& password, Opened next) {
    std::optional<PasswordBuffer> buffer = PasswordBuffer::make(password);
    if (!buffer) {
        failOpening(NSBundle::localizedStringForKey("strErrorPlayCode1"));
        return next(std::nullopt);
    }
    const int length = buffer->length();
    openOffMain(path, std::move(buffer),
                [this, index, path, password, length, next](kiv::PackageHandle package, uint32_t error) {
                    if (package) {
                        keepPassword(index, password, length);
                        return next(std::move(package));
                    }
                    // A password kept from before that no longer opens the package: ask for the right one.
                    if (error == NDF_ERR_WRONG_PASSWORD) return askForPassword(index, path, next);
                    failOpening(NSBundle::localizedStringForKey("strErrorPlayCode1"));
                    next(std::nullopt);
                });
}

void OpenPackage::askForPassword(qint64 index, const QString& path, Opened next) {
    // The box is up only while it asks; each password is tried off the main thread, the box closed.
    auto opened = std::make_shared<kiv::PackageHandle>();
    kiv::PasswordAsk ask = [this](const kiv::PasswordPrompt& prompt) {
        _askingPassword = true;
        std::optional<QString> typed = _host.askPassword ? _host.askPassword(prompt) : std::nullopt;
        _askingPassword = false;
        return typed;
    };
    kiv::askPackagePasswordLater(
        std::move(ask),
        [this, path, opened](const PasswordBuffer& buffer, kiv::AnswerLater answer) {
            openOffMain(path, buffer, [opened, answer](kiv::PackageHandle package, uint32_t error) {
                if (package) {
                    *opened = std::move(package);
                    return answer(kiv::PasswordAnswer::Opened);
                }
                answer(error == NDF_ERR_WRONG_PASSWORD ? kiv::PasswordAnswer::Wrong
                                                       : kiv::PasswordAnswer::Failed);
            });
        },
        [this, index, path, opened, next](kiv::PasswordOutcome outcome) {
            // The list may have changed while the box was up: the password belongs to this entry only.
            std::optional<QString>& password = outcome.password;
            if (password && *opened && isCurrentEntry(index, path)) {
                keepPassword(index, *password, PasswordBuffer::make(*password)->length());
                kiv::wipeText(*password);
                return next(std::move(*opened));
            }
            if (password) kiv::wipeText(*password);
            opened->reset();
            switch (outcome.end) {
            case kiv::PasswordOutcome::Cancelled:
                // The user's own choice: the list stays as it was, without a message.
                _host.clearIsOpenFile();
                break;
            case kiv::PasswordOutcome::Wrong:
                failOpening(NSBundle::localizedStringForKey("strPasswordRefused"));
                break;
            default:
                failOpening(NSBundle::localizedStringForKey("strErrorPlayCode1"));
                break;
            }
            next(std::nullopt);
        });
}

void OpenPackage::keepPassword(qint64 index, const QString& password, int byteCount) {
    if (const std::shared_ptr<PlayerConfig>& config = _playerConfig) {
        config->setPassword(password);
        config->setPasswordLenth(byteCount);
    }
    // For this run only: entries are remembered by their paths, never with a password.
    if (FileEntry* entry = _list.entryAt(index)) {
        entry->password = password;
        entry->passwordLength = byteCount;
    }
}

bool OpenPackage::isCurrentEntry(qint64 index, const QString& path) const {
    const FileEntry* entry = _list.entryAt(index);
    return index == _list.currentPlayIndex && entry && entry->path == path;
}

void OpenPackage::failOpening(const QString& message) {
    _host.alert(message);
    // After the box: while it is up, a further open from outside is only remembered.
    _host.clearIsOpenFile();
}

bool OpenPackage::listPackage(kiv::PackageHandle package, qint64 index, const QString& path) {
    if (!package || !isCurrentEntry(index, path)) {
        failOpening(QStringLiteral("error:directory is nil"));
        return false;
    }
    QList<std::shared_ptr<KivFileInfo>> items;
    bool hasSite = false, hasPdf = false;
    NDF_FIND_DATA record{};
    if (HNDFFIND find = NDF_FindFirstFile(package.get(), kItemPattern, &record)) {
        const QString pattern = QString::fromLatin1(kItemPattern);
        const std::shared_ptr<PlayerConfig>& config = _playerConfig;
        do {
            if (std::shared_ptr<KivFileInfo> item = kiv::itemFromFindData(record, pattern)) {
                if (config) {
                    item->setPassword(config->password());
                    item->setPwLenth(config->passwordLenth());
                }
                const presentation::ItemKind kind =
                    presentation::kindOfItem(item->tempPath(), item->nFileType());
                hasSite = hasSite || kind == presentation::ItemKind::Site;
                hasPdf = hasPdf || kind == presentation::ItemKind::Pdf;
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
        _host.siteCache().copySettings(
            path, kiv::siteSettingsItems(h),
            [h](const QString& item, const QString& output) { return kiv::extractItem(item, h, output); });
    }

    // The PDF checker's process starts now, so the first document does not wait for it.
    if (hasPdf) _host.pdfListed();
    _list.kivFiles[index].items = items;
    _list.currentSelectKivIndex = 0;
    package.reset();
    return true;
}
