// Opening a package and listing its items. The bodies come with the package-opening work; until then
// no package is opened and the list stays in file-list mode.
#include "window/ViewController.h"

bool ViewController::chooseKiv(bool) {
    return false;
}

bool ViewController::kivListBtnAction() {
    hideHoverLabel();
    return false;
}
