// PDF pages and pictures in the window: the PDF document of the item on show (through the PDF checker),
// rendering a page through the page file into the picture view, zoom, 1:1, quarter turns, dragging, the
// page field and stepper, the full-screen arrows and the picture tab bar.
//
// It reads the window's views and layout and shares the work state (busy while a document is checked);
// what it asks of the window goes through PageControllerHost. Main thread only.
#pragma once

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <functional>

#include "concerns/pages/PdfState.h"

class QMouseEvent;
class ZYKButton;
class ZYKImageView;
struct LayoutState;
struct Outlets;
struct WorkState;

// What the pages ask of the window.
struct PageControllerHost {
    // The picture with the watermark of the entry on show.
    std::function<QImage(const QImage&)> getNewImage;
    std::function<void(const QString& title, const QString& message, const QString& button)> showAlertView;
    // A message of the item on show ("MessageTip").
    std::function<void(const QString& message)> showItemAlert;
    // The next and the previous page or item (the window's next and previous).
    std::function<void()> showNext;
    std::function<void()> showPrevious;
    // The list panel shown or hidden, full screen entered or left, and the full-screen button's pictures
    // for the window's state.
    std::function<void()> toggleListPanel;
    std::function<void()> toggleFullScreen;
    std::function<void()> setFullScreenPictures;
    // The busy pointer and label follow the work state.
    std::function<void()> updatePreparing;
    // Closes the package and item held for the item on show.
    std::function<void()> closeItem;
};

class PageController : public QObject {
  public:
    PageController(const Outlets& outlets, const LayoutState& layout, WorkState& work,
                   PageControllerHost host);
    ~PageController() override;

    const PdfState& state() const { return _pdf; }

    // ---- the picture tab bar, dressed once; the page stepper's and full-screen arrows' actions
    void setImageTable();
    void pdfStepperAction(ZYKButton* sender);
    void rightRead();
    void leftRead();

    // ---- the picture on show
    // Renders page index of the open document into kivShowImageView (through the page file, with the
    // watermark) and sets the page buttons and arrows; the turn the picture still needs (always 0: the
    // page's own rotation is drawn by the renderer).
    int readPdfForIndex(int index);
    // Shows the picture turned by a page's rotation code (1 -90, 2 -180, 3 -270, else 0 degrees).
    void refreshShowImageWithRotation(int code);
    void resetKivShowImageViewFrame();
    // The content area changed size: the picture view's reference frame (for zooming, and for the next
    // item shown) becomes its new bounds.
    void contentAreaResized();
    // One zoom step in (the action of scaleOutBtn) and out (scaleInBtn); quarter turns.
    void zoomIn();
    void zoomOut();
    void clockwiseRotationAction();
    void negativeRotationAction();
    // The picture view's drag closure: a view wider than its superview follows the pointer.
    void onPictureDragged(ZYKImageView* view, QMouseEvent* event);

    // ---- paging
    // Shows page index of the open document (nothing for the page on show or one out of range).
    void pdfItemBoxChangeValue(int index);
    // The user edited the page field: it shows its number raised to 1 and lowered to the page count, and
    // that page is shown.
    void controlTextDidChange();
    // Whether a document is shown (its pages are what next and previous step through).
    bool hasPages() const { return _pdf._pdfCount >= 1; }
    // The next and previous page of the document on show (nothing past either end).
    void nextPage();
    void previousPage();
    // The page the next document shows first.
    void resetPageIndex() { _pdf.pdfImageIndex = 0; }
    // A page of a document is on show (its picture drawn).
    bool isPdfPageShown() const;
    // The page on show rendered again for the view's new size (resetFrame: its frame and controls too).
    void rerenderShownPdfPage(bool resetFrame);

    // ---- the document
    // Shows a PDF item's bytes (size of them, digest from PdfChecker::digestOf): checked first, then loaded
    // and page 0 shown. after runs once the first page is on show or the item was dropped, never for a
    // selection that is no longer current.
    void showDocument(kiv::NdfBuffer bytes, qint64 size, QByteArray digest, std::function<void()> after);
    // Makes document (loaded, with pages) the one on show; false, and none on show, for an empty one.
    bool openDocument(PdfDocument document);
    // Releases the open PDF document, if any (before the bytes it reads are freed).
    void releasePdfDocument();
    // Releases the document, then the bytes it read.
    void releaseDocumentAndBytes();
    // The checker: its process started ahead of a document; what it checks dropped (a new selection).
    void prepareChecker();
    void dropCheck();
    // Checks documents with options from now on (a set-up: a checker with a shorter deadline).
    void useChecker(const kiv::PdfChecker::Options& options);

  private:
    // again marks a render of the page on show (no message for an empty page).
    int renderPage(int index, bool again);
    // What becomes of the full-screen arrows when the page buttons are set: they follow the buttons, or
    // stay as they are.
    enum class PageArrows { Follow, Stay };
    // The one rule of the page buttons: for the page on show, previous is enabled unless it is the first
    // and next unless it is the last; arrows following them are shown exactly where the buttons are
    // enabled, in full screen only.
    void updatePageButtons(PageArrows arrows);
    void zoomTo(double scaleValue);
    void turnBy(double degrees);
    // 1:1 (showbiliBtn): the picture at its own size, or fitted again.
    void toggleActualSize();
    void pageFieldEditingEnded();
    // The page on show after a step (previous: a step back).
    void showPdfPageStep(bool previous);
    void checkPdfDocument(QByteArray digest, std::function<void()> after);
    void pdfVerdict(const kiv::PdfChecker::Result& result);
    // The checker's rendering of page 0, shown before the verdict (paging waits for it).
    void showCheckedFirstPage(const QImage& page, const QSizeF& points, int count);
    // Shows page 0 of the document, with the page controls (rendered: it is on show already).
    void showFirstPdfPage(bool rendered);
    // A PDF item that is not shown: nothing of it kept (document, bytes, item, package, page).
    void dropPdfItem();
    // Shows page index of the document on show once the checker vouches for it (show: the showing); a
    // page that does not render is reported and the page on show stays.
    void withSafePage(int index, std::function<void()> show);

    const Outlets& _outlets;
    const LayoutState& _layout;
    WorkState& _work;
    PageControllerHost _host;
    PdfState _pdf;
};
