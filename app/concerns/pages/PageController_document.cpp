// PDF items: the bytes read off the main thread are opened in the PDF checker's process first; the
// window loads the document itself only after the checker's verdict says it loads, and shows a later page
// only once the checker rendered it. The first page of a document not checked before comes back from
// the checker already rendered at the size shown. A document (or page) on which the PDF library does not
// come back is reported as an item that cannot be read. Main thread only.
#include "concerns/pages/PageController.h"

#include "controls/WTProgressSlider.h"
#include "controls/ZYKButton.h"
#include "controls/ZYKImageView.h"
#include "controls/ZYKView.h"
#include "kit/NSBundle_Language.h"
#include "platform/geometry/Frame.h"
#include "concerns/pages/PageBitmap.h"
#include "concerns/pages/PageView.h"
#include "kit/ViewHelpers.h"
#include "model/ItemFailures.h"
#include "model/Outlets.h"
#include "model/WorkState.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDocument, "kiv.presentation.document", QtWarningMsg)

using presentation::setShown;

void PageController::showDocument(kiv::NdfBuffer bytes, qint64 size, QByteArray digest,
                                  std::function<void()> after) {
    // The document that read the old bytes goes before them.
    releasePdfDocument();
    _pdf._pdfBuff = std::move(bytes);
    _pdf.pdfBuffSize = _pdf._pdfBuff ? size : 0;
    checkPdfDocument(std::move(digest), std::move(after));
}

bool PageController::openDocument(PdfDocument document) {
    releasePdfDocument();
    const int pages = document.pageCount();
    if (pages <= 0) return false;
    _pdf.document = std::move(document);
    _pdf._pdfCount = pages;
    return true;
}

void PageController::releasePdfDocument() {
    _pdf.document.reset();
    _pdf._pdfCount = 0;
}

void PageController::releaseDocumentAndBytes() {
    releasePdfDocument();
    _pdf._pdfBuff.reset();
    _pdf.pdfBuffSize = 0;
}

void PageController::prepareChecker() {
    _pdf.checker->prepare();
}

void PageController::dropCheck() {
    // The checker lets go of the bytes of the document it checks before they are given back.
    _pdf.checker->cancel();
    _pdf.firstPageShown = false;
}

void PageController::useChecker(const kiv::PdfChecker::Options& options) {
    _pdf.checker = std::make_unique<kiv::PdfChecker>(options);
}

void PageController::checkPdfDocument(QByteArray digest, std::function<void()> after) {
    const quint64 token = _work.jobs->selection();
    // after runs once: when the first page shows, or at the verdict.
    auto once = std::make_shared<std::function<void()>>(std::move(after));
    const auto runAfter = [once] {
        if (std::function<void()> f = std::exchange(*once, nullptr)) f();
    };
    KivShowImageView* view = _outlets.kivShowImageView;
    kiv::PdfChecker::Request request;
    // The checker reads the bytes held while the document is its current one: it is cancelled before
    // they are given back.
    request.bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(_pdf._pdfBuff.get()),
                                            qsizetype(_pdf.pdfBuffSize));
    request.digest = std::move(digest);
    request.firstPage = kiv::PdfChecker::ShowSize{kiv::frame(view).width(), view->orginFrame().width()};
    request.firstPageDone = [this, token, runAfter](const QImage& page, const QSizeF& points, int count) {
        if (!_work.jobs->isCurrent(token)) return;
        showCheckedFirstPage(page, points, count);
        runAfter();
    };
    _pdf.firstPageShown = false;
    _pdf.checkedPages = 0;
    _work.checkingDocument = true;
    _work.checkClock.start();
    _host.updatePreparing();
    _pdf.checker->checkDocument(std::move(request),
                                [this, token, runAfter](const kiv::PdfChecker::Result& result) {
                                    if (!_work.jobs->isCurrent(token)) return;
                                    _work.checkingDocument = false;
                                    _host.updatePreparing();
                                    pdfVerdict(result);
                                    runAfter();
                                });
}

void PageController::showCheckedFirstPage(const QImage& page, const QSizeF& points, int count) {
    KivShowImageView* view = _outlets.kivShowImageView;
    // The size it was rendered at, as the window would have rendered it.
    if (const auto size = pages::renderSize(points, kiv::frame(view).width(), view->orginFrame().width()))
        _pdf._ptSize = QSizeF(size->width, size->height);
    const pages::PagePicture picture =
        pages::pagePicture({page.constBits(), page.width(), page.height(), int(page.bytesPerLine())},
                           pages::preparePageFolder(pages::getAppFolder()), 0);
    if (picture.image.isNull()) return;
    view->setOrginImage(picture.image);
    view->setImage(_host.getNewImage(picture.image));
    _pdf.firstPageShown = true;
    _pdf.checkedPages = count;
    showFirstPdfPage(true);
}

void PageController::pdfVerdict(const kiv::PdfChecker::Result& result) {
    switch (result.verdict) {
    case kiv::PdfChecker::Verdict::Ok:
        // The checker came back from the same bytes: loading them here comes back too.
        if (openDocument(PdfDocument::load(_pdf._pdfBuff.get(), _pdf.pdfBuffSize))) {
            showFirstPdfPage(_pdf.firstPageShown);
            return;
        }
        qCWarning(lcDocument) << "PDF item not loaded";
        dropPdfItem();
        return;
    case kiv::PdfChecker::Verdict::NotLoaded:
        qCWarning(lcDocument) << "PDF item not loaded:" << result.loadError;
        dropPdfItem();
        return;
    case kiv::PdfChecker::Verdict::Damaged:
    case kiv::PdfChecker::Verdict::NoChecker:
        qCWarning(lcDocument) << "PDF item not shown: the checker found it damaged or did not run";
        dropPdfItem();
        _host.showItemAlert(presentation::documentNotRead());
        return;
    }
}

void PageController::showFirstPdfPage(bool rendered) {
    const Outlets& o = _outlets;
    _pdf._pdfRet = 0;
    // The page controls belong to a document that loads.
    setShown({o.pdfItemTextBox, o.pdfstepperUpBtn, o.pdfstepperDownBtn, o.pageLabel}, true);
    o.pageLabel->setText(pages::pageLabelText(_pdf._pdfCount > 0 ? _pdf._pdfCount : _pdf.checkedPages));
    _pdf.pdfImageIndex = 0;
    // The field may still show a page of the document shown before.
    o.pdfItemTextField->setText(QString::number(_pdf.pdfImageIndex + 1));
    if (rendered) {
        // The picture on show is the page with its mark, unturned; paging waits for the document to be
        // loaded here.
        o.kivShowImageView->setRotateValue(0);
        updatePageButtons(PageArrows::Follow);
    } else {
        _pdf._ptSize = QSizeF(0, 0);
        readPdfForIndex(0);
        refreshShowImageWithRotation(0);
    }
    o.kivShowImageView->setOrginFrame(kiv::frame(o.kivShowImageView));
    setShown({o.kivShowImageView, o.imageTabbarView}, true);
    setShown({o.playerProgressSlider, o.unAddFileBackgroundView, o.currentTimeLabel, o.timeLabel,
              o.subtitleAndChanceBtn, o.speedBackgroundView, o.volumeBackgroundView, o.menuMoreBtn},
             false);
}

void PageController::dropPdfItem() {
    const Outlets& o = _outlets;
    _pdf.checker->cancel();
    releaseDocumentAndBytes();
    _host.closeItem();
    if (_pdf.firstPageShown) {
        // The page the checker showed belongs to a document that is not shown.
        o.kivShowImageView->setImage(QImage());
        o.kivShowImageView->setOrginImage(QImage());
        setShown({o.kivShowImageView, o.imageTabbarView}, false);
        o.unAddFileBackgroundView->show();
    }
    _pdf.firstPageShown = false;
    _pdf.checkedPages = 0;
    setShown({o.pdfItemTextBox, o.pdfstepperUpBtn, o.pdfstepperDownBtn, o.pageLabel}, false);
}

void PageController::withSafePage(int index, std::function<void()> show) {
    if (_pdf.checker->isPageSafe(index)) return show();
    const quint64 token = _work.jobs->selection();
    TPDFium** document = _pdf.document.get();
    _work.checkingDocument = true;
    _work.checkClock.start();
    _host.updatePreparing();
    _pdf.checker->checkPage(index, [this, token, document, show = std::move(show)](bool safe) {
        if (!_work.jobs->isCurrent(token) || _pdf.document.get() != document || !document) return;
        _work.checkingDocument = false;
        _host.updatePreparing();
        if (safe) return show();
        // The page on show stays, and the page field shows it again.
        qCWarning(lcDocument) << "a PDF page does not render; it is not shown";
        _outlets.pdfItemTextField->setText(QString::number(_pdf.pdfImageIndex + 1));
        _host.showItemAlert(presentation::documentNotRead());
    });
}
