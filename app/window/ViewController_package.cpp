// Opening a package and listing its items. Packages are not opened yet: the current entry is checked
// and the final step runs, so a file handed over from outside is taken as done.
#include <QFileInfo>

#include "frame/AppDelegate.h"
#include "frame/NSBundle_Language.h"
#include "window/ViewController.h"

bool ViewController::chooseKiv(bool) {
    if (_list.currentPlayIndex < 0 || _list.currentPlayIndex >= _list.kivFiles.size()) return false;
    if (!QFileInfo::exists(_list.kivFiles[_list.currentPlayIndex].path)) {
        showAlertView(NSBundle::localizedStringForKey("MessageError"),
                      NSBundle::localizedStringForKey("strMustPlayInNoFile"),
                      NSBundle::localizedStringForKey("btnOK"));
        return false;
    }
    if (AppDelegate* delegate = AppDelegate::sharedAppDelegate()) delegate->setIsOpenFile(false);
    checkButtonsEnable();
    return false;
}

bool ViewController::kivListBtnAction() {
    hideHoverLabel();
    return false;
}
