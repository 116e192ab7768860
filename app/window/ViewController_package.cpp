// Opening a package: the window's names for the work of the open package (concerns/package/), what the
// open package asks of the window, and the switch of the list to the package's items.
#include "window/ViewController.h"

#include "controls/ZYKButton.h"
#include "kit/NSBundle_Language.h"
#include "model/ItemExtraction.h"

OpenPackageHost ViewController::packageHost() {
    OpenPackageHost host;
    host.jobs = [this]() -> kiv::BackgroundWork& { return *_work.jobs; };
    host.workChanged = [this] { updatePreparing(); };
    host.selectionStarts = [this] {
        if (_playback.isPlaying) playPausePlayer();
        _pages.resetPageIndex();
    };
    host.reportMissingFile = [this](const QString& path) { reportMissingFile(path); };
    host.alert = [this](const QString& message) {
        showAlertView(NSBundle::localizedStringForKey("MessageError"), message,
                      NSBundle::localizedStringForKey("btnOK"));
    };
    host.clearIsOpenFile = [this] {
        if (_host.setIsOpenFile) _host.setIsOpenFile(false);
    };
    host.checkButtonsEnable = [this] { checkButtonsEnable(); };
    host.showItems = [this] { return kivListBtnAction(); };
    host.askPassword = [this](const kiv::PasswordPrompt& prompt) -> std::optional<QString> {
        return _dialogs.password ? _dialogs.password(prompt) : std::nullopt;
    };
    host.siteCache = [this]() -> kiv::web::SiteCache& { return _site.cache(); };
    // The PDF checker's process starts now, so the first document does not wait for it.
    host.pdfListed = [this] { _pages.prepareChecker(); };
    return host;
}

void ViewController::chooseKiv(bool, std::function<void(bool)> then) {
    _package.chooseKiv(std::move(then));
}

bool ViewController::getFileData(const QString& itemPath, HNDFPACKAGE kiv_hobj, const QString& output,
                                 const std::function<bool(qint64, qint64)>& progress) {
    return kiv::extractItem(itemPath, kiv_hobj, output, progress);
}

bool ViewController::kivListBtnAction() {
    return _listController.showItems();
}
