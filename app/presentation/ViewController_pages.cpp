// PDF pages and pictures in kivShowImageView: loading the document, rendering a page, turning the
// picture by a page's rotation and placing the view. Main thread.
#include "window/ViewController.h"

#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "frame/HelpClass.h"
#include "platform/geometry/Frame.h"
#include "presentation/pdf/TPDFium.h"

#include <QLoggingCategory>
#include <QPushButton>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcPages, "kiv.presentation.pages", QtWarningMsg)

namespace {

// A page is rendered at most this wide, and at most three times the reference frame's width.
constexpr float kMaxPageWidth = 2400.0f;

} // namespace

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
    releasePdfDocument();
    if (!_pdf._pdfBuff || _pdf.pdfBuffSize <= 0 || _pdf.pdfBuffSize > std::numeric_limits<int32_t>::max())
        return false;
    TPDFiumRef document = nullptr;
    if (createTPDFium(kTPDFiumVersion, &document) != 0 || !document) return false;
    if ((*document)->LoadMemDocument(document, _pdf._pdfBuff.get(), static_cast<int>(_pdf.pdfBuffSize),
                                     nullptr) != 0) {
        (*document)->Release(document);
        return false;
    }
    const int pages = (*document)->GetPageCount(document);
    if (pages <= 0) {
        (*document)->Release(document);
        return false;
    }
    _pdf._pdfIumObj = document;
    _pdf._pdfCount = pages;
    return true;
}

void ViewController::releasePdfDocument() {
    if (TPDFiumRef document = _pdf._pdfIumObj) (*document)->Release(document);
    _pdf._pdfIumObj = nullptr;
    _pdf._pdfCount = 0;
}

int ViewController::readPdfForIndex(int index) {
    Outlets& o = _outlets;
    TPDFiumRef document = _pdf._pdfIumObj;
    if (!document) return 0;
    TPDFiumSize size{0, 0};
    (*document)->GetPageSizeByIndex(document, index, &size);
    _pdf._ptSize = QSizeF(size.width, size.height);
    TPDFiumPageRef page = nullptr;
    if ((*document)->LoadPage(document, index, &page) != 0 || !page) {
        qCWarning(lcPages) << "获取分页数据出错" << index;
        return 0;
    }
    int rotation = 0;
    // A page without area has nothing to show.
    if (std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0) {
        const float ratio = size.height / size.width;
        float width = std::min(static_cast<float>(kiv::frame(o.kivShowImageView).width()), kMaxPageWidth);
        const double reference = o.kivShowImageView->orginFrame().width();
        if (reference > 0) width = std::min(width, static_cast<float>(3.0 * reference));
        float height = ratio * width;
        // The page's pixels stay within what the adapter renders, at the page's shape.
        const double pixels = double(width) * double(height);
        if (pixels > double(kTPDFiumMaxBitmapPixels)) {
            const double shrink = std::sqrt(double(kTPDFiumMaxBitmapPixels) / pixels);
            width = static_cast<float>(width * shrink);
            height = static_cast<float>(height * shrink);
        }
        _pdf._ptSize = QSizeF(width, height);
        const TPDFiumRect rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
        TPDFiumBitmapRef bitmap = nullptr;
        _pdf._pdfRet = (*page)->RenderToBitmap(page, &rect, &rect, 0, 0, &bitmap);
        rotation = (*page)->GetRotation(page);
        TPDFiumBitmapInfo info{};
        if (bitmap) _pdf._pdfRet = (*bitmap)->GetInfo(bitmap, &info);
        const bool packed = info.format == kTPDFiumBitmapBGRx || info.format == kTPDFiumBitmapBGRA;
        if (packed && info.width > 0 && info.height > 0 && info.buffer && info.stride >= info.width * 4) {
            const QImage picture = QImage(static_cast<const uchar*>(info.buffer), info.width, info.height,
                                          info.stride, QImage::Format_RGB32)
                                       .copy();
            o.kivShowImageView->setOrginImage(picture);
            o.kivShowImageView->setImage(getNewImage(picture));
        }
        if (bitmap) (*bitmap)->Release(bitmap);
    } else {
        qCWarning(lcPages) << "page without area" << index;
    }
    (*page)->Release(page);

    const int shown = _pdf.pdfImageIndex;
    o.rightshowBtn->setEnabled(shown < _pdf._pdfCount - 1);
    o.leftshowBtn->setEnabled(shown > 0);
    o.full_left->setVisible(_layout._isFull && o.leftshowBtn->isEnabled());
    o.full_right->setVisible(_layout._isFull && o.rightshowBtn->isEnabled());
    return rotation;
}
