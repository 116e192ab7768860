// PDF pages and pictures in kivShowImageView: loading the document, rendering a page, turning the
// picture by a page's rotation and placing the view. Main thread.
#include "window/ViewController.h"

#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "frame/HelpClass.h"
#include "platform/geometry/Frame.h"

void ViewController::resetKivShowImageViewFrame() {
    KivShowImageView* view = _outlets.kivShowImageView;
    const double s = view->scaleValue();
    if (s == 1.0) {
        kiv::setFrame(view, QRectF(QPointF(0, 0), kiv::frame(_outlets.leftContentView).size()));
        return;
    }
    const QRectF o = view->orginFrame(), f = kiv::frame(view);
    const QSizeF size(static_cast<float>(s * o.width()), static_cast<float>(s * o.height()));
    const QPointF origin(f.x() + (f.width() - size.width()) * 0.5,
                         f.y() + (f.height() - size.height()) * 0.5);
    kiv::setFrame(view, QRectF(origin, size));
}

void ViewController::refreshShowImageWithRotation(int rotation) {
    KivShowImageView* view = _outlets.kivShowImageView;
    switch (rotation) {
    case 1:
        view->setRotateValue(-90);
        break;
    case 2:
        view->setRotateValue(-180);
        break;
    case 3:
        view->setRotateValue(-270);
        break;
    default:
        view->setRotateValue(0);
        break;
    }
    view->setImage(getNewImage(HelpClass::rotateImage(view->orginImage(), view->rotateValue())));
}

bool ViewController::loadPdfDocument() {
    return false;
}

int ViewController::readPdfForIndex(int) {
    return 0;
}

void ViewController::releasePdfDocument() {}
