// The page interface TPDFiumPage and the bitmap interface TPDFiumBitmap.
#include "TPDFiumObjects.h"

#include <QPdfDocument>

namespace tpdfium {
namespace {

// ---- bitmap

int bitmapReserved(TPDFiumBitmapRef) {
    return 1;
}

// buffer points at the image's own writable pixels and stays valid while this bitmap lives.
int getInfo(TPDFiumBitmapRef self, TPDFiumBitmapInfo* info) {
    if (!info) return 0;
    QImage& image = objectOf<BitmapObject>(self)->handle->image;
    info->format = kTPDFiumBitmapBGRx;
    info->width = image.width();
    info->height = image.height();
    info->stride = int32_t(image.bytesPerLine());
    info->buffer = image.bits();
    return 1;
}

constexpr TPDFiumBitmap kBitmapTable = {queryInterface<BitmapObject>, addRef<BitmapObject>,
                                        releaseObject<BitmapObject>, bitmapReserved, getInfo};

// ---- page

using Obj = PageObject;

int pageReserved(TPDFiumPageRef) {
    return 0;
}

// Qt PDF reads no annotations: a page has none, and none can be had.
int getAnnotCount(TPDFiumPageRef) {
    return 0;
}

int getAnnot(TPDFiumPageRef, int, TPDFiumAnnotRef* annot) {
    if (annot) *annot = nullptr;
    return 1;
}

// The page's whole text is read here, once. Returns 1 with nothing when the document was closed or
// reloaded after this page was made.
int loadTextPage(TPDFiumPageRef self, TPDFiumTextPageRef* textPage) {
    Hold<Obj> hold(self);
    clearOutSlot<TextPageObject>(textPage);
    Obj* page = objectOf<Obj>(self);
    QPdfDocument* pdf = livePdf(page);
    if (!textPage || !pdf) return 1;
    *textPage = makeTextPage(self, pdf->getAllText(page->handle->index).text());
    return 0;
}

// Qt PDF tells neither the page's rotation nor its media box origin, so the mapping between device
// and page coordinates cannot be made: the library's failure answers.
int deviceToPage(TPDFiumPageRef, const TPDFiumRect*, int, int, double*, double*) {
    return 0;
}

int pageToDevice(TPDFiumPageRef, const TPDFiumRect*, double, double, int*, int*) {
    return 0;
}

int getRotation(TPDFiumPageRef) {
    return -1;
}

// Returns 1 with a new bitmap. It returns 0 if an argument is missing, the page is stale or
// renderClip gives a null image.
int renderToBitmap(TPDFiumPageRef self, const TPDFiumRect* pageRect, const TPDFiumRect* clip, int rotation,
                   int flags, TPDFiumBitmapRef* bitmap) {
    Hold<Obj> hold(self);
    clearOutSlot<BitmapObject>(bitmap);
    Obj* page = objectOf<Obj>(self);
    QPdfDocument* pdf = livePdf(page);
    if (!bitmap || !pageRect || !clip || !pdf) return 0;
    QImage image = renderClip(*pdf, page->handle->index, *pageRect, *clip, rotation, flags);
    if (image.isNull()) return 0;
    *bitmap = makeBitmap(std::move(image));
    return 1;
}

constexpr TPDFiumPage kPageTable = {
    queryInterface<Obj>, addRef<Obj>,  releaseObject<Obj>, pageReserved, getAnnotCount,  getAnnot,
    loadTextPage,        deviceToPage, pageToDevice,       getRotation,  renderToBitmap,
};

} // namespace

// Uses the generation the page captured in makePage, so a page from an earlier load gets nullptr.
QPdfDocument* livePdf(PageObject* page) {
    return livePdf(*objectOf<DocumentObject>(page->owner)->handle, page->handle->generation);
}

// The page adds a reference on its document, so the document state it reads stays allocated while
// the page lives.
TPDFiumPageRef makePage(TPDFiumRef document, int index) {
    Obj* object = makeObject<Obj>(kPageTable);
    object->owner = document;
    addRef<DocumentObject>(document);
    object->handle = new PageState{index, objectOf<DocumentObject>(document)->handle->generation};
    return refOf(object);
}

TPDFiumBitmapRef makeBitmap(QImage image) {
    BitmapObject* object = makeObject<BitmapObject>(kBitmapTable);
    object->handle = new BitmapState{std::move(image)};
    return refOf(object);
}

} // namespace tpdfium
