// Showing the selected item, transport, pop-ups, pages, pictures and web sites. The bodies come with
// the item-presentation work; until then nothing is shown and the controls do nothing.
#include "window/ViewController.h"

void ViewController::initPlayer(bool) {}
void ViewController::checkButtonsEnable() {}
void ViewController::playPausePlayer() {}
void ViewController::stopAction() {}
void ViewController::actionMouseUpForProgressSliderBlock(WTProgressSlider*, float) {}
void ViewController::actionMouseDownForProgressSliderBlock(WTProgressSlider*, float) {}
void ViewController::actionProgressForProgressSliderBlock(WTProgressSlider*, float) {}
void ViewController::removeTimer() {}
void ViewController::forwardAction() {}
void ViewController::nextAction() {}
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
void ViewController::setImageTable() {}
void ViewController::pdfStepperAction(ZYKButton*) {}
int ViewController::readPdfForIndex(int) {
    return _pdf._pdfRet;
}
void ViewController::resetKivShowImageViewFrame() {}
QImage ViewController::getNewImage(const QImage& image) {
    return image;
}
void ViewController::releasePdfDocument() {}
void ViewController::webGobackAction() {}
void ViewController::webForwardAction() {}
void ViewController::webRefreshAction() {}
