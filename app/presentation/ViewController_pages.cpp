// PDF pages and pictures: loading the document, rendering a page through the page file, zoom, 1:1,
// rotation, dragging, the page field and stepper, the full-screen arrows and the picture tab bar.
#include "window/ViewController.h"

#include "controls/StatePictures.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "frame/HelpClass.h"
#include "frame/NSBundle_Language.h"
#include "platform/events/Delayed.h"
#include "platform/geometry/Frame.h"
#include "presentation/PageBitmap.h"
#include "presentation/PageView.h"
#include "presentation/pdf/TPDFium.h"

#include <QIcon>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <limits>

// This is the category of renderPage's page-load warning; only warnings and above are shown by
// default.
Q_LOGGING_CATEGORY(lcPageView, "kiv.presentation.pageview", QtWarningMsg)

namespace {

// Releases an interface of the PDF adapter when it goes out of scope.
template <typename T> struct Released {
    T** ref = nullptr;
    // Nothing is released while ref is null, which is why callers clear ref when the adapter did
    // not hand over an interface.
    ~Released() {
        if (ref) (*ref)->Release(ref);
    }
};

} // namespace

bool ViewController::loadPdfDocument() {
    // Any earlier document is released first, so a reload does not keep two open. Sizes above
    // int32 max are refused because LoadMemDocument takes an int length.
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
    // A document with no pages is refused, so a loaded document always has at least one page.
    if (pages <= 0) {
        (*document)->Release(document);
        return false;
    }
    // From here the document is owned through _pdf until releasePdfDocument.
    _pdf._pdfIumObj = document;
    _pdf._pdfCount = pages;
    return true;
}

void ViewController::releasePdfDocument() {
    // Without a document nothing is released. Either way, the pointer ends null and the count ends
    // 0.
    if (TPDFiumRef document = _pdf._pdfIumObj) (*document)->Release(document);
    _pdf._pdfIumObj = nullptr;
    _pdf._pdfCount = 0;
}

QString ViewController::getAppFolder() {
    return pages::getAppFolder();
}

QImage ViewController::turnUpsideDownAndMirrorSourceImage(const QImage& source) {
    return pages::turnUpsideDownAndMirrorSourceImage(source);
}

// The result is renderPage's code, which is always 0. refreshShowImageWithRotation maps it through
// rotateValueForCode.
int ViewController::readPdfForIndex(int index) {
    return renderPage(index, false);
}

int ViewController::renderPage(int index, bool again) {
    TPDFium** doc = _pdf._pdfIumObj;
    if (!doc) return 0;
    KivShowImageView* view = _outlets.kivShowImageView;

    // The size starts at zero, so a size call that writes nothing leaves an empty size, and
    // renderSize then reports no area.
    TPDFiumSize points{0, 0};
    (*doc)->GetPageSizeByIndex(doc, index, &points);
    _pdf._ptSize = QSizeF(points.width, points.height);
    Released<TPDFiumPage> page;
    if ((*doc)->LoadPage(doc, index, &page.ref) != 0 || !page.ref) {
        // Cleared so that the guard does not release anything LoadPage did not hand over.
        page.ref = nullptr;
        qCWarning(lcPageView) << "获取分页数据出错" << index;
        return 0;
    }

    // renderSize works from the page's points, the view's current width and its original frame's
    // width. On success, _ptSize then holds the rendered size instead of the page's own size.
    const auto size = pages::renderSize(_pdf._ptSize, kiv::frame(view).width(), view->orginFrame().width());
    if (!size) {
        // A page without area: nothing to draw; the user is told when it is shown, not again on zooms.
        view->setOrginImage(QImage());
        view->setImage(QImage());
        // again is true on zoom re-renders (zoomTo), so the alert appears only when the page is
        // first shown.
        if (!again) {
            showAlertView(NSBundle::localizedStringForKey("MessageTip"),
                          NSBundle::localizedStringForKey("strPageCannotShow"),
                          NSBundle::localizedStringForKey("btnOK"));
        }
    } else {
        _pdf._ptSize = QSizeF(size->width, size->height);
        const QSize px = size->pixels();
        const TPDFiumRect rect{0, 0, px.width(), px.height()};
        Released<TPDFiumBitmap> bitmap;
        // Source and destination are the same pixel rectangle. _pdfRet is overwritten by GetInfo
        // when a bitmap comes back.
        _pdf._pdfRet = (*page.ref)->RenderToBitmap(page.ref, &rect, &rect, 0, 0, &bitmap.ref);
        TPDFiumBitmapInfo info{};
        if (bitmap.ref) _pdf._pdfRet = (*bitmap.ref)->GetInfo(bitmap.ref, &info);
        // Only 4-byte BGRx/BGRA bitmaps with real size and a buffer are drawn; otherwise the
        // previous image stays on show.
        const bool fourBytes = info.format == kTPDFiumBitmapBGRx || info.format == kTPDFiumBitmapBGRA;
        if (fourBytes && info.width > 0 && info.height > 0 && info.buffer) {
            const pages::PagePicture picture = pages::pagePicture(
                {static_cast<const unsigned char*>(info.buffer), info.width, info.height, info.stride},
                pages::preparePageFolder(getAppFolder()), index);
            // The original image keeps the unrotated page, so later rotations and zooms start from
            // it.
            view->setOrginImage(picture.image);
            view->setImage(getNewImage(picture.image));
        }
    }

    // The step buttons are updated even when the page had nothing to draw.
    updatePageButtons();
    // The renderer draws the page's own rotation, so the picture needs no further turn.
    return 0;
}

void ViewController::updatePageButtons() {
    const pages::StepButtons buttons = pages::pageButtons(_pdf.pdfImageIndex, _pdf._pdfCount);
    _outlets.rightshowBtn->setEnabled(buttons.right);
    _outlets.leftshowBtn->setEnabled(buttons.left);
    // The full-screen arrows show only in full screen, and only toward a side that has a page.
    _outlets.full_left->setVisible(_layout._isFull && buttons.left);
    _outlets.full_right->setVisible(_layout._isFull && buttons.right);
}

void ViewController::refreshShowImageWithRotation(int code) {
    KivShowImageView* view = _outlets.kivShowImageView;
    view->setRotateValue(pages::rotateValueForCode(code));
    // The shown image is rebuilt from the original image each time, so turns never compound on an
    // already rotated picture.
    view->setImage(getNewImage(HelpClass::rotateImage(view->orginImage(), view->rotateValue())));
}

void ViewController::resetKivShowImageViewFrame() {
    KivShowImageView* view = _outlets.kivShowImageView;
    // The frame follows from the scale, the original frame, the current frame and the content
    // view's size.
    kiv::setFrame(view, pages::scaledFrame(view->scaleValue(), view->orginFrame(), kiv::frame(view),
                                           kiv::frame(_outlets.leftContentView).size()));
}

void ViewController::contentAreaResized() {
    if (_outlets.kivShowImageView)
        _outlets.kivShowImageView->setOrginFrame(kiv::bounds(_outlets.leftContentView));
}

void ViewController::zoomTo(double scaleValue) {
    KivShowImageView* view = _outlets.kivShowImageView;
    view->setScaleValue(scaleValue);
    // A PDF page is rendered again at the new scale, and the rotation is then applied, because
    // renderPage sets an unrotated image. A picture only gets its frame resized.
    if (_pdf._pdfCount > 0 && _pdf._pdfIumObj) {
        renderPage(_pdf.pdfImageIndex, true);
        view->setImage(getNewImage(HelpClass::rotateImage(view->orginImage(), view->rotateValue())));
    }
    resetKivShowImageViewFrame();
}

void ViewController::scaleOutAction() {
    zoomTo(pages::zoomIn(_outlets.kivShowImageView->scaleValue()));
}

void ViewController::scaleInAction() {
    zoomTo(pages::zoomOut(_outlets.kivShowImageView->scaleValue()));
}

void ViewController::turnBy(double degrees) {
    KivShowImageView* view = _outlets.kivShowImageView;
    // Degrees accumulate: two clockwise quarter turns from 0 give 180.
    view->setRotateValue(view->rotateValue() + degrees);
    view->setImage(getNewImage(HelpClass::rotateImage(view->orginImage(), view->rotateValue())));
}

void ViewController::clockwiseRotationAction() {
    turnBy(pages::kQuarterTurn);
}

void ViewController::negativeRotationAction() {
    turnBy(-pages::kQuarterTurn);
}

void ViewController::showbiliAction() {
    ZYKButton* button = _outlets.showbiliBtn;
    KivShowImageView* view = _outlets.kivShowImageView;
    QWidget* superview = view->parentWidget();
    button->setSelected(!button->selected());
    // When 1:1 is selected, the picture's own point size (taking rotation into account) is centred
    // on the current frame. When it is deselected, the view fits its parent again at scale 1.
    if (button->selected()) {
        const QSizeF size = pages::actualSize(PictureView::pointSize(view->orginImage()),
                                              kiv::frame(superview).size(), view->rotateValue());
        kiv::setFrame(view, pages::keepCentre(kiv::frame(view), size));
    } else {
        kiv::setFrame(view, kiv::bounds(superview));
        view->setOrginImage(view->orginImage());
        view->setScaleValue(1.0);
    }
}

void ViewController::pdfItemBoxChangeValue(int index) {
    // Nothing changes for the page already shown, an index outside 0..count-1, or a missing
    // document. With 5 pages, index 5 is ignored.
    if (index == _pdf.pdfImageIndex || index < 0 || index >= _pdf._pdfCount || !_pdf._pdfIumObj) return;
    withSafePage(index, [this, index] {
        KivShowImageView* view = _outlets.kivShowImageView;
        // The index is set before rendering because renderPage's updatePageButtons reads it.
        _pdf.pdfImageIndex = index;
        view->setScaleValue(1.0);
        // Resetting scale and frame makes a new page start at fit size, whatever the zoom of the
        // previous page.
        view->setOrginFrame(kiv::bounds(view->parentWidget()));
        refreshShowImageWithRotation(readPdfForIndex(index));
        const pages::StepButtons buttons = pages::pageButtons(_pdf.pdfImageIndex, _pdf._pdfCount);
        _outlets.rightshowBtn->setEnabled(buttons.right);
        _outlets.leftshowBtn->setEnabled(buttons.left);
        resetKivShowImageViewFrame();
    });
}

void ViewController::controlTextDidChange() {
    if (_pdf._pdfCount <= 0 || !_pdf._pdfIumObj) return;
    QLineEdit* field = _outlets.pdfItemTextField;
    // The field is rewritten to the number pageFieldNumber settles on for the page count.
    const int number = pages::pageFieldNumber(field->text(), _pdf._pdfCount);
    const QString shown = QString::number(number);
    // Text that already matches is left alone, so the user's cursor stays put.
    if (field->text() != shown) {
        field->setText(shown);
        // The next digit typed replaces the number the field put in.
        field->selectAll();
    }
    // The number is 1-based. A result of 0 gives index -1, which pdfItemBoxChangeValue ignores.
    pdfItemBoxChangeValue(std::min(number - 1, _pdf._pdfCount - 1));
}

void ViewController::pageFieldEditingEnded() {
    // Editing ends on the page on show.
    if (_pdf._pdfCount > 0) _outlets.pdfItemTextField->setText(QString::number(_pdf.pdfImageIndex + 1));
}

void ViewController::pdfStepperAction(ZYKButton* sender) {
    // Only the up button goes to the next page; any other sender, null included, goes back.
    if (sender == _outlets.pdfstepperUpBtn)
        nextAction();
    else
        forwardAction();
    // The page field gives up the focus (the stepper's buttons take none).
    if (sender) sender->setFocus();
    if (_outlets.pdfItemTextField->hasFocus()) _outlets.pdfItemTextField->clearFocus();
}

void ViewController::rightRead() {
    nextAction();
}

void ViewController::leftRead() {
    forwardAction();
}

void ViewController::onPictureDragged(ZYKImageView* view, QMouseEvent*) {
    QWidget* superview = view->parentWidget();
    const QRectF frame = kiv::frame(view);
    // A drag moves the picture only when pages::canDrag allows it for the picture's frame against
    // its parent's. The size is kept, and isFlipped tells draggedOrigin which way y grows.
    if (!superview || !pages::canDrag(frame, kiv::frame(superview))) return;
    kiv::setFrame(view,
                  QRectF(pages::draggedOrigin(frame.topLeft(), view->dragDelta(), kiv::isFlipped(superview)),
                         frame.size()));
}

void ViewController::setImageTable() {
    // Page files an earlier run left behind.
    pages::removeLeftoverPageFiles(getAppFolder());

    _outlets.full_left->setIcon(
        QIcon(QPixmap::fromImage(NSBundle::imageWithfileName("images/full_left.png"))));
    _outlets.full_right->setIcon(
        QIcon(QPixmap::fromImage(NSBundle::imageWithfileName("images/full_right.png"))));
    for (QPushButton* arrow : {_outlets.full_left, _outlets.full_right}) {
        arrow->setText(QString());
        arrow->setFlat(true);
        // The icon size equals the arrow's frame, so the picture fills the button.
        arrow->setIconSize(kiv::frame(arrow).size().toSize());
    }
    connect(_outlets.full_left, &QPushButton::clicked, this, [this] { leftRead(); });
    connect(_outlets.full_right, &QPushButton::clicked, this, [this] { rightRead(); });

    _outlets.kivShowImageView->setImageScaling(PictureView::ImageScaleProportionallyUpOrDown);

    auto act = [this](void (ViewController::*action)()) {
        // Each tab-bar action is posted to run later on the main thread instead of inside the
        // mouse-down handler. Only 1:1 runs at once.
        return [this, action](ZYKButton*) { kiv::postToMain(this, [this, action] { (this->*action)(); }); };
    };
    // The tab bar's buttons: four pictures, no border, actions queued on the main thread (1:1 at once).
    setStatePictures(_outlets.scaleOutBtn, "images/加%1.png", StateNaming::Chinese);
    _outlets.scaleOutBtn->setMouseDownAction(act(&ViewController::scaleOutAction));
    setStatePictures(_outlets.scaleInBtn, "images/减%1.png", StateNaming::Chinese);
    _outlets.scaleInBtn->setMouseDownAction(act(&ViewController::scaleInAction));
    setStatePictures(_outlets.showbiliBtn, "images/1：1%1.png", StateNaming::Chinese);
    _outlets.showbiliBtn->setMouseDownAction([this](ZYKButton*) { showbiliAction(); });
    setStatePictures(_outlets.leftshowBtn, "images/上一个%1.png", StateNaming::Chinese);
    _outlets.leftshowBtn->setMouseDownAction(act(&ViewController::forwardAction));
    setStatePictures(_outlets.rightshowBtn, "images/下一个%1.png", StateNaming::Chinese);
    _outlets.rightshowBtn->setMouseDownAction(act(&ViewController::nextAction));
    setStatePictures(_outlets.negativeRotationBtn, "images/逆时针旋转%1.png", StateNaming::Chinese);
    _outlets.negativeRotationBtn->setMouseDownAction(act(&ViewController::negativeRotationAction));
    setStatePictures(_outlets.clockwiseRotationBtn, "images/顺时针旋转%1.png", StateNaming::Chinese);
    _outlets.clockwiseRotationBtn->setMouseDownAction(act(&ViewController::clockwiseRotationAction));
    setStatePictures(_outlets.imageTabbarMenuBtn, "images/播放列表%1.png", StateNaming::Chinese);
    _outlets.imageTabbarMenuBtn->setMouseDownAction(act(&ViewController::menumAction));
    // The full-screen button is made flat here too, although its pictures are set separately.
    for (ZYKButton* b : {_outlets.scaleOutBtn, _outlets.scaleInBtn, _outlets.showbiliBtn,
                         _outlets.leftshowBtn, _outlets.rightshowBtn, _outlets.negativeRotationBtn,
                         _outlets.clockwiseRotationBtn, _outlets.imageTabbarMenuBtn, _outlets.fullscreenBtn})
        b->setFlat(true);
    // The full-screen button's pictures follow the window's state.
    setFullScreenPictures();
    _outlets.fullscreenBtn->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, [this] { zoomInOrOutAction(); }); });

    // Only the user's edits page; the field's own changes (setText) do not.
    connect(_outlets.pdfItemTextField, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    connect(_outlets.pdfItemTextField, &QLineEdit::editingFinished, this,
            [this] { pageFieldEditingEnded(); });

    // The tab bar starts hidden.
    _outlets.imageTabbarView->hide();
}
