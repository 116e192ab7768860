// PDF pages and pictures: rendering a page through the page file, zoom, 1:1, rotation, dragging, the page
// field and stepper, the full-screen arrows and the picture tab bar.
#include "concerns/pages/PageController.h"

#include "controls/StatePictures.h"
#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/HelpClass.h"
#include "kit/NSBundle_Language.h"
#include "platform/events/Delayed.h"
#include "platform/geometry/Frame.h"
#include "concerns/pages/PageBitmap.h"
#include "concerns/pages/PageView.h"
#include "concerns/pages/pdf/TPDFium.h"
#include "model/LayoutState.h"
#include "model/Outlets.h"
#include "model/WorkState.h"

#include <QIcon>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <utility>

Q_LOGGING_CATEGORY(lcPageView, "kiv.presentation.pageview", QtWarningMsg)

namespace {

// Releases an interface of the PDF adapter when it goes out of scope.
template <typename T> struct Released {
    // ref is the adapter's pointer to an interface. The destructor hands it to Release only when
    // it is not null, so a scope that never got an interface releases nothing.
    T** ref = nullptr;
    ~Released() {
        if (ref) (*ref)->Release(ref);
    }
};

} // namespace

PageController::PageController(const Outlets& outlets, const LayoutState& layout, WorkState& work,
                               PageControllerHost host)
    : _outlets(outlets), _layout(layout), _work(work), _host(std::move(host)) {}

PageController::~PageController() = default;

// renderPage returns 0 on every path, so the rotation code callers pass on from here is always 0.
int PageController::readPdfForIndex(int index) {
    return renderPage(index, false);
}

// again marks a re-render of the page already on show, as after a zoom. It keeps the no-area alert
// from showing a second time.
int PageController::renderPage(int index, bool again) {
    TPDFium** doc = _pdf.document.get();
    // Without an open document nothing changes, and the view keeps its picture.
    if (!doc) return 0;
    KivShowImageView* view = _outlets.kivShowImageView;

    TPDFiumSize points{0, 0};
    (*doc)->GetPageSizeByIndex(doc, index, &points);
    _pdf._ptSize = QSizeF(points.width, points.height);
    Released<TPDFiumPage> page;
    if ((*doc)->LoadPage(doc, index, &page.ref) != 0 || !page.ref) {
        // Whatever a failed load left in ref is cleared, so Released does not release a page that
        // was not loaded.
        page.ref = nullptr;
        qCWarning(lcPageView) << "获取分页数据出错" << index;
        return 0;
    }

    // The size depends on the view's current frame width and its origin frame width, so callers
    // set both before rendering.
    const auto size = pages::renderSize(_pdf._ptSize, kiv::frame(view).width(), view->orginFrame().width());
    if (!size) {
        // A page without area: nothing to draw; the user is told when it is shown, not again on zooms.
        view->setOrginImage(QImage());
        view->setImage(QImage());
        if (!again) {
            _host.showAlertView(NSBundle::localizedStringForKey("MessageTip"),
                                NSBundle::localizedStringForKey("strPageCannotShow"),
                                NSBundle::localizedStringForKey("btnOK"));
        }
    } else {
        // From here _ptSize holds the render size, not the page's size in points.
        _pdf._ptSize = QSizeF(size->width, size->height);
        const QSize px = size->pixels();
        const TPDFiumRect rect{0, 0, px.width(), px.height()};
        Released<TPDFiumBitmap> bitmap;
        _pdf._pdfRet = (*page.ref)->RenderToBitmap(page.ref, &rect, &rect, 0, 0, &bitmap.ref);
        TPDFiumBitmapInfo info{};
        // _pdfRet keeps the last adapter result. Without a bitmap, info stays zeroed and fails the
        // check below.
        if (bitmap.ref) _pdf._pdfRet = (*bitmap.ref)->GetInfo(bitmap.ref, &info);
        // Only the two 4-byte layouts match PageBitmapView's B, G, R, x pixels. Any other format
        // leaves the view's picture as it was.
        const bool fourBytes = info.format == kTPDFiumBitmapBGRx || info.format == kTPDFiumBitmapBGRA;
        if (fourBytes && info.width > 0 && info.height > 0 && info.buffer) {
            const pages::PagePicture picture = pages::pagePicture(
                {static_cast<const unsigned char*>(info.buffer), info.width, info.height, info.stride},
                pages::preparePageFolder(pages::getAppFolder()), index);
            // The origin image keeps the unrotated page, and every later rotation and zoom picture
            // is made from it.
            view->setOrginImage(picture.image);
            view->setImage(_host.getNewImage(picture.image));
        }
    }

    // Also reached after a page without area, so the step buttons follow the page index either
    // way.
    updatePageButtons(PageArrows::Follow);
    // The renderer draws the page's own rotation, so the picture needs no further turn.
    return 0;
}

// Stay updates only the stepper buttons. Follow also shows each full-screen arrow, but only in
// full screen and only when that step is possible.
void PageController::updatePageButtons(PageArrows arrows) {
    const pages::StepButtons buttons = pages::pageButtons(_pdf.pdfImageIndex, _pdf._pdfCount);
    _outlets.rightshowBtn->setEnabled(buttons.right);
    _outlets.leftshowBtn->setEnabled(buttons.left);
    if (arrows == PageArrows::Stay) return;
    _outlets.full_left->setVisible(_layout._isFull && buttons.left);
    _outlets.full_right->setVisible(_layout._isFull && buttons.right);
}

// The image is rebuilt from the origin image, so a new code replaces any earlier turn instead of
// adding to it.
void PageController::refreshShowImageWithRotation(int code) {
    KivShowImageView* view = _outlets.kivShowImageView;
    view->setRotateValue(pages::rotateValueForCode(code));
    view->setImage(_host.getNewImage(HelpClass::rotateImage(view->orginImage(), view->rotateValue())));
}

void PageController::resetKivShowImageViewFrame() {
    KivShowImageView* view = _outlets.kivShowImageView;
    kiv::setFrame(view, pages::scaledFrame(view->scaleValue(), view->orginFrame(), kiv::frame(view),
                                           kiv::frame(_outlets.leftContentView).size()));
}

void PageController::contentAreaResized() {
    if (_outlets.kivShowImageView)
        _outlets.kivShowImageView->setOrginFrame(kiv::bounds(_outlets.leftContentView));
}

void PageController::zoomTo(double scaleValue) {
    KivShowImageView* view = _outlets.kivShowImageView;
    view->setScaleValue(scaleValue);
    // A PDF page is rendered again at the new scale, with again set so no alert shows. Since
    // renderPage sets the unrotated picture, the rotation is applied once more; a plain picture
    // only changes frame.
    if (_pdf._pdfCount > 0 && _pdf.document) {
        renderPage(_pdf.pdfImageIndex, true);
        view->setImage(_host.getNewImage(HelpClass::rotateImage(view->orginImage(), view->rotateValue())));
    }
    resetKivShowImageViewFrame();
}

void PageController::zoomIn() {
    zoomTo(pages::zoomIn(_outlets.kivShowImageView->scaleValue()));
}

void PageController::zoomOut() {
    zoomTo(pages::zoomOut(_outlets.kivShowImageView->scaleValue()));
}

// Turns add up in rotateValue, but the picture is always turned from the origin image, so repeated
// turns do not degrade it.
void PageController::turnBy(double degrees) {
    KivShowImageView* view = _outlets.kivShowImageView;
    view->setRotateValue(view->rotateValue() + degrees);
    view->setImage(_host.getNewImage(HelpClass::rotateImage(view->orginImage(), view->rotateValue())));
}

void PageController::clockwiseRotationAction() {
    turnBy(pages::kQuarterTurn);
}

void PageController::negativeRotationAction() {
    turnBy(-pages::kQuarterTurn);
}

void PageController::toggleActualSize() {
    ZYKButton* button = _outlets.showbiliBtn;
    KivShowImageView* view = _outlets.kivShowImageView;
    QWidget* superview = view->parentWidget();
    button->setSelected(!button->selected());
    // Selected sets the view to the picture's actual size for its rotation, keeping the view's
    // centre. Deselected fits it back to its parent at scale 1.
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

void PageController::pdfItemBoxChangeValue(int index) {
    // The same page, an index outside 0 to _pdfCount - 1, or no document leaves everything as it
    // is.
    if (index == _pdf.pdfImageIndex || index < 0 || index >= _pdf._pdfCount || !_pdf.document) return;
    withSafePage(index, [this, index] {
        KivShowImageView* view = _outlets.kivShowImageView;
        _pdf.pdfImageIndex = index;
        // Scale and origin frame are reset before rendering, since renderPage sizes the page from
        // the widths of the view's frame and origin frame.
        view->setScaleValue(1.0);
        view->setOrginFrame(kiv::bounds(view->parentWidget()));
        refreshShowImageWithRotation(readPdfForIndex(index));
        updatePageButtons(PageArrows::Stay);
        resetKivShowImageViewFrame();
    });
}

void PageController::controlTextDidChange() {
    if (_pdf._pdfCount <= 0 || !_pdf.document) return;
    QLineEdit* field = _outlets.pdfItemTextField;
    const int number = pages::pageFieldNumber(field->text(), _pdf._pdfCount);
    const QString shown = QString::number(number);
    if (field->text() != shown) {
        field->setText(shown);
        // The next digit typed replaces the number the field put in.
        field->selectAll();
    }
    // The number is 1-based: e.g. with 5 pages, a number of 5 shows index 4, and min keeps the
    // index at the last page.
    pdfItemBoxChangeValue(std::min(number - 1, _pdf._pdfCount - 1));
}

void PageController::pageFieldEditingEnded() {
    // Editing ends on the page on show.
    if (_pdf._pdfCount > 0) _outlets.pdfItemTextField->setText(QString::number(_pdf.pdfImageIndex + 1));
}

void PageController::pdfStepperAction(ZYKButton* sender) {
    if (sender == _outlets.pdfstepperUpBtn)
        _host.showNext();
    else
        _host.showPrevious();
    // The page field gives up the focus (the stepper's buttons take none).
    if (sender) sender->setFocus();
    // Focus moves to the pressed stepper button first. If the field still holds focus, it is
    // cleared, which ends its editing and puts back the shown page's number.
    if (_outlets.pdfItemTextField->hasFocus()) _outlets.pdfItemTextField->clearFocus();
}

void PageController::rightRead() {
    _host.showNext();
}

void PageController::leftRead() {
    _host.showPrevious();
}

void PageController::onPictureDragged(ZYKImageView* view, QMouseEvent*) {
    QWidget* superview = view->parentWidget();
    const QRectF frame = kiv::frame(view);
    // Without a parent, or when pages::canDrag refuses the frame against the parent's, the view
    // stays where it is.
    if (!superview || !pages::canDrag(frame, kiv::frame(superview))) return;
    // The new origin is the frame's origin moved by the view's drag delta, taking the parent's
    // flipped coordinates into account.
    kiv::setFrame(view,
                  QRectF(pages::draggedOrigin(frame.topLeft(), view->dragDelta(), kiv::isFlipped(superview)),
                         frame.size()));
}

void PageController::setImageTable() {
    // Page files an earlier run left behind.
    pages::removeLeftoverPageFiles(pages::getAppFolder());

    _outlets.full_left->setIcon(
        QIcon(QPixmap::fromImage(NSBundle::imageWithfileName("images/full_left.png"))));
    _outlets.full_right->setIcon(
        QIcon(QPixmap::fromImage(NSBundle::imageWithfileName("images/full_right.png"))));
    for (QPushButton* arrow : {_outlets.full_left, _outlets.full_right}) {
        arrow->setText(QString());
        arrow->setFlat(true);
        // Each arrow's icon fills the button's frame.
        arrow->setIconSize(kiv::frame(arrow).size().toSize());
    }
    connect(_outlets.full_left, &QPushButton::clicked, this, [this] { leftRead(); });
    connect(_outlets.full_right, &QPushButton::clicked, this, [this] { rightRead(); });

    _outlets.kivShowImageView->setImageScaling(PictureView::ImageScaleProportionallyUpOrDown);

    // act posts an action to the main thread when a button goes down. The 1:1 button instead runs
    // its toggle at once.
    auto act = [this](std::function<void()> action) {
        return [this, action](ZYKButton*) { kiv::postToMain(this, action); };
    };
    // The tab bar's buttons: four pictures, no border, actions queued on the main thread (1:1 at once).
    setStatePictures(_outlets.scaleOutBtn, "images/加%1.png", StateNaming::Chinese);
    _outlets.scaleOutBtn->setMouseDownAction(act([this] { zoomIn(); }));
    setStatePictures(_outlets.scaleInBtn, "images/减%1.png", StateNaming::Chinese);
    _outlets.scaleInBtn->setMouseDownAction(act([this] { zoomOut(); }));
    setStatePictures(_outlets.showbiliBtn, "images/1：1%1.png", StateNaming::Chinese);
    _outlets.showbiliBtn->setMouseDownAction([this](ZYKButton*) { toggleActualSize(); });
    setStatePictures(_outlets.leftshowBtn, "images/上一个%1.png", StateNaming::Chinese);
    // The host's functions are copied into the actions here, as they stand when the table is set
    // up.
    _outlets.leftshowBtn->setMouseDownAction(act(_host.showPrevious));
    setStatePictures(_outlets.rightshowBtn, "images/下一个%1.png", StateNaming::Chinese);
    _outlets.rightshowBtn->setMouseDownAction(act(_host.showNext));
    setStatePictures(_outlets.negativeRotationBtn, "images/逆时针旋转%1.png", StateNaming::Chinese);
    _outlets.negativeRotationBtn->setMouseDownAction(act([this] { negativeRotationAction(); }));
    setStatePictures(_outlets.clockwiseRotationBtn, "images/顺时针旋转%1.png", StateNaming::Chinese);
    _outlets.clockwiseRotationBtn->setMouseDownAction(act([this] { clockwiseRotationAction(); }));
    setStatePictures(_outlets.imageTabbarMenuBtn, "images/播放列表%1.png", StateNaming::Chinese);
    _outlets.imageTabbarMenuBtn->setMouseDownAction(act(_host.toggleListPanel));
    for (ZYKButton* b : {_outlets.scaleOutBtn, _outlets.scaleInBtn, _outlets.showbiliBtn,
                         _outlets.leftshowBtn, _outlets.rightshowBtn, _outlets.negativeRotationBtn,
                         _outlets.clockwiseRotationBtn, _outlets.imageTabbarMenuBtn, _outlets.fullscreenBtn})
        b->setFlat(true);
    // The full-screen button's pictures follow the window's state.
    _host.setFullScreenPictures();
    _outlets.fullscreenBtn->setMouseDownAction(
        [this](ZYKButton*) { kiv::postToMain(this, _host.toggleFullScreen); });

    // Only the user's edits page; the field's own changes (setText) do not.
    connect(_outlets.pdfItemTextField, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    // editingFinished also fires when the field loses focus, and it puts back the number of the
    // page on show.
    connect(_outlets.pdfItemTextField, &QLineEdit::editingFinished, this,
            [this] { pageFieldEditingEnded(); });

    // The tab bar starts hidden.
    _outlets.imageTabbarView->hide();
}

bool PageController::isPdfPageShown() const {
    // A PDF page counts as shown only when pages exist and the view holds a picture. A page
    // without area leaves a null one.
    return _pdf._pdfCount > 0 && _outlets.kivShowImageView && !_outlets.kivShowImageView->image().isNull();
}

void PageController::rerenderShownPdfPage(bool resetFrame) {
    KivShowImageView* view = _outlets.kivShowImageView;
    // The origin frame is reset before rendering, so the page is sized for the parent's current
    // bounds.
    view->setOrginFrame(kiv::bounds(view->parentWidget()));
    _pdf._pdfRet = readPdfForIndex(_pdf.pdfImageIndex);
    if (resetFrame) {
        resetKivShowImageViewFrame();
        updatePageButtons(PageArrows::Stay);
        _outlets.pdfItemTextField->setText(QString::number(_pdf.pdfImageIndex + 1));
    }
    // renderPage leaves the unrotated picture, so the view's rotation is applied again last.
    view->setImage(_host.getNewImage(HelpClass::rotateImage(view->orginImage(), view->rotateValue())));
}

void PageController::nextPage() {
    // There is no step past the ends: e.g. with 4 pages, index 3 does not go on, and in
    // previousPage index 0 does not go back.
    if (_pdf._pdfCount < 1 || _pdf.pdfImageIndex >= _pdf._pdfCount - 1) return;
    const int page = _pdf.pdfImageIndex + 1;
    withSafePage(page, [this, page] {
        _pdf.pdfImageIndex = page;
        showPdfPageStep(false);
    });
}

void PageController::previousPage() {
    if (_pdf._pdfCount < 1 || _pdf.pdfImageIndex < 1) return;
    const int page = _pdf.pdfImageIndex - 1;
    withSafePage(page, [this, page] {
        _pdf.pdfImageIndex = page;
        showPdfPageStep(true);
    });
}

void PageController::showPdfPageStep(bool previous) {
    const Outlets& o = _outlets;
    const int index = _pdf.pdfImageIndex;
    // Scale, origin frame and frame all go back to the parent's bounds before rendering, so the
    // new page fills the whole area and any zoom is dropped.
    o.kivShowImageView->setScaleValue(1.0);
    const QRectF area = kiv::bounds(o.kivShowImageView->parentWidget());
    o.kivShowImageView->setOrginFrame(area);
    kiv::setFrame(o.kivShowImageView, area);
    refreshShowImageWithRotation(readPdfForIndex(index));
    resetKivShowImageViewFrame();
    // A step back sets the arrows too; a step on leaves them as the render set them.
    updatePageButtons(previous ? PageArrows::Follow : PageArrows::Stay);
    o.pdfItemTextField->setText(QString::number(index + 1));
    if (!previous) return;
    // A step back re-enables these buttons. The left stepper is not among them and keeps the state
    // updatePageButtons gave it.
    for (ZYKButton* b : {o.showbiliBtn, o.scaleOutBtn, o.scaleInBtn, o.rightshowBtn, o.negativeRotationBtn,
                         o.clockwiseRotationBtn, o.fullscreenBtn})
        b->setEnabled(true);
}
