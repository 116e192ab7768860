// Operations of the presentation that later work fills in: pop-ups, picture handling and web sites.
// Until then they do nothing.
#include "window/ViewController.h"

void ViewController::volumeButtonEntered() {}
void ViewController::volumeButtonExited() {}
void ViewController::volumeButtonClicked() {}
void ViewController::speedButtonEntered() {}
void ViewController::speedButtonExited() {}
void ViewController::speedButtonClicked() {}
void ViewController::subtitleAndChanceButtonEntered() {}
void ViewController::subtitleAndChanceButtonExited() {}
void ViewController::subtitleAndChanceButtonClicked() {}
void ViewController::menuMoreButtonEntered() {}
void ViewController::menuMoreButtonExited() {}
void ViewController::menuMoreButtonClicked() {}
void ViewController::hiddenSpeedView() {}
void ViewController::setImageTable() {}
void ViewController::pdfStepperAction(ZYKButton*) {}
void ViewController::onPictureDragged(ZYKImageView*, QMouseEvent*) {}
void ViewController::siteExtractStep(const QString&, const QString&) {}
void ViewController::webGobackAction() {}
void ViewController::webForwardAction() {}
void ViewController::webRefreshAction() {}
