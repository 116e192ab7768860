// The PDF adapter: the program reaches the PDF library only through these reference-counted interfaces.
//
// An interface object is one allocation: its table of operations (one pointer per slot), a self field
// holding the object's start, the reference count and the kind's own state. A reference is the address
// of the self field, so (*ref)->Operation(ref, ...) calls slot `Operation` of the object's table.
// Every kind starts with QueryInterface (always kTPDFiumNotImplemented), AddRef and Release (both answer
// the new count; at 0 the object closes what it wraps, releases its owner and is freed).
//
// Ownership: a page holds its document, a bookmark its document, a text page its page and a search its
// text page, so each may outlive the caller's reference on its owner. A bitmap holds nothing.
// Out slots: an operation that makes an interface takes a pointer to the caller's slot. A slot that
// holds a live interface of the same kind made here is released first; anything else in it is never
// looked at. The slot is cleared and holds the new interface only on success.
// Threads: one thread at a time (the program uses the main thread only).
#pragma once

#include <cstdint>

// QueryInterface's answer on every kind: not implemented.
inline constexpr int32_t kTPDFiumNotImplemented = static_cast<int32_t>(0x80004001u);
// The interface version the factory accepts and documents report.
inline constexpr int kTPDFiumVersion = 3;
// RenderToBitmap refuses bitmaps of more pixels than this.
inline constexpr int64_t kTPDFiumMaxBitmapPixels = int64_t(64) * 1024 * 1024;

// Render flags understood by RenderToBitmap (the PDF library's values); other bits are ignored.
enum TPDFiumRenderFlag : int {
    kTPDFiumRenderAnnotations = 0x01,
    kTPDFiumRenderLcdText = 0x02,
    kTPDFiumRenderGrayscale = 0x08,
    kTPDFiumRenderForceHalftone = 0x400,
    kTPDFiumRenderNoSmoothText = 0x1000,
    kTPDFiumRenderNoSmoothImage = 0x2000,
    kTPDFiumRenderNoSmoothPath = 0x4000,
};

// FindStart flags.
enum TPDFiumFindFlag : unsigned long {
    kTPDFiumMatchCase = 0x1,
    kTPDFiumMatchWholeWord = 0x2,
    kTPDFiumConsecutive = 0x4,
};

// Bitmap formats reported by GetInfo.
enum TPDFiumBitmapFormat : int32_t {
    kTPDFiumBitmapUnknown = 0,
    kTPDFiumBitmapGray = 1,
    kTPDFiumBitmapBGR = 2,
    kTPDFiumBitmapBGRx = 3,
    kTPDFiumBitmapBGRA = 4,
};

// Error codes of LoadDocument, LoadMemDocument and GetLastError (the PDF library's values).
enum TPDFiumError : unsigned long {
    kTPDFiumErrSuccess = 0,
    kTPDFiumErrUnknown = 1,
    kTPDFiumErrFile = 2,
    kTPDFiumErrFormat = 3,
    kTPDFiumErrPassword = 4,
    kTPDFiumErrSecurity = 5,
};

struct TPDFiumSize {
    float width;
    float height;
};
// Device rectangle in pixels; width = right - left, height = bottom - top.
struct TPDFiumRect {
    int32_t left, top, right, bottom;
};
struct TPDFiumRectF {
    float left, top, right, bottom;
};
struct TPDFiumPoint {
    double x, y;
};
struct TPDFiumBitmapInfo {
    int32_t format; // TPDFiumBitmapFormat
    int32_t width;
    int32_t height;
    int32_t stride; // bytes per row
    void* buffer;   // first row; rows top-down
};

struct TPDFium;
struct TPDFiumPage;
struct TPDFiumBitmap;
struct TPDFiumBookmark;
struct TPDFiumAnnot;
struct TPDFiumTextPage;
struct TPDFiumSearch;
struct TPDFiumOutStream;

using TPDFiumRef = TPDFium**;
using TPDFiumPageRef = TPDFiumPage**;
using TPDFiumBitmapRef = TPDFiumBitmap**;
using TPDFiumBookmarkRef = TPDFiumBookmark**;
using TPDFiumAnnotRef = TPDFiumAnnot**;
using TPDFiumTextPageRef = TPDFiumTextPage**;
using TPDFiumSearchRef = TPDFiumSearch**;
using TPDFiumOutStreamRef = TPDFiumOutStream**;

// Writer for SaveAsCopyToCallback: answers the bytes written.
using TPDFiumWriteCallback = int (*)(const void* data, int size, void* context);

// Document. LoadMemDocument does not copy the bytes: they must stay valid while the document is loaded.
// Results: LoadDocument/LoadMemDocument 0 or a TPDFiumError; LoadPage 0 success, 1 failure;
// GetPageSizeByIndex nonzero on success.
struct TPDFium {
    int32_t (*QueryInterface)(TPDFiumRef self, const void* iid, void** out);                    // 0
    int (*AddRef)(TPDFiumRef self);                                                             // 1
    int (*Release)(TPDFiumRef self);                                                            // 2
    int (*GetVersion)(TPDFiumRef self);                                                         // 3
    unsigned long (*GetLastError)(TPDFiumRef self);                                             // 4
    int (*CloseDocument)(TPDFiumRef self);                                                      // 5
    int (*LoadDocument)(TPDFiumRef self, const char* path, const char* password);               // 6
    int (*LoadMemDocument)(TPDFiumRef self, const void* bytes, int size, const char* password); // 7
    unsigned long (*GetDocPermissions)(TPDFiumRef self);                                        // 8
    int (*GetPageCount)(TPDFiumRef self);                                                       // 9
    int (*GetPageSizeByIndex)(TPDFiumRef self, int index, TPDFiumSize* size);                   // 10
    int (*LoadPage)(TPDFiumRef self, int index, TPDFiumPageRef* page);                          // 11
    int (*SaveAsCopyToStream)(TPDFiumRef self, TPDFiumOutStreamRef stream);                     // 12
    int (*SaveAsCopyToCallback)(TPDFiumRef self, TPDFiumWriteCallback writer, void* context);   // 13
    void (*Empty14)(); // 14: null, never called
    unsigned long (*GetMetaText)(TPDFiumRef self, const char* tag, void* buffer, int length); // 15
};

// Page. RenderToBitmap draws the page into `page` (device pixels, rotated by `rotation` quarter turns
// clockwise) and answers a BGRx bitmap of the `clip` rectangle, opaque white where the page draws
// nothing: 1 on success, 0 on failure. GetAnnot/LoadTextPage: 0 success, 1 failure.
struct TPDFiumPage {
    int32_t (*QueryInterface)(TPDFiumPageRef self, const void* iid, void** out); // 0
    int (*AddRef)(TPDFiumPageRef self);                                          // 1
    int (*Release)(TPDFiumPageRef self);                                         // 2
    int (*Reserved)(TPDFiumPageRef self);                                        // 3
    int (*GetAnnotCount)(TPDFiumPageRef self);                                   // 4
    int (*GetAnnot)(TPDFiumPageRef self, int index, TPDFiumAnnotRef* annot);     // 5
    int (*LoadTextPage)(TPDFiumPageRef self, TPDFiumTextPageRef* textPage);      // 6
    int (*DeviceToPage)(TPDFiumPageRef self, const TPDFiumRect* rect, int x, int y, double* pageX,
                        double* pageY); // 7
    int (*PageToDevice)(TPDFiumPageRef self, const TPDFiumRect* rect, double pageX, double pageY, int* x,
                        int* y);             // 8
    int (*GetRotation)(TPDFiumPageRef self); // 9
    int (*RenderToBitmap)(TPDFiumPageRef self, const TPDFiumRect* page, const TPDFiumRect* clip, int rotation,
                          int flags, TPDFiumBitmapRef* bitmap); // 10
};

// Bitmap. GetInfo: 1 with the record filled, 0 for a null record.
struct TPDFiumBitmap {
    int32_t (*QueryInterface)(TPDFiumBitmapRef self, const void* iid, void** out); // 0
    int (*AddRef)(TPDFiumBitmapRef self);                                          // 1
    int (*Release)(TPDFiumBitmapRef self);                                         // 2
    int (*Reserved)(TPDFiumBitmapRef self);                                        // 3
    int (*GetInfo)(TPDFiumBitmapRef self, TPDFiumBitmapInfo* info);                // 4
};

// Outline entry. GetTitle answers the bytes of the UTF-16LE title with its terminator and writes it
// only when `length` holds it all. GetFirstChild/MoveToNextSibling: 0 success, 1 none.
struct TPDFiumBookmark {
    int32_t (*QueryInterface)(TPDFiumBookmarkRef self, const void* iid, void** out);        // 0
    int (*AddRef)(TPDFiumBookmarkRef self);                                                 // 1
    int (*Release)(TPDFiumBookmarkRef self);                                                // 2
    int (*GetDestPageIndex)(TPDFiumBookmarkRef self);                                       // 3
    unsigned long (*GetTitle)(TPDFiumBookmarkRef self, void* buffer, unsigned long length); // 4
    int (*GetFirstChild)(TPDFiumBookmarkRef self, TPDFiumBookmarkRef* child);               // 5
    int (*MoveToNextSibling)(TPDFiumBookmarkRef self);                                      // 6
};

// Annotation (declared for completeness: this adapter never makes one, see README.md).
struct TPDFiumAnnot {
    int32_t (*QueryInterface)(TPDFiumAnnotRef self, const void* iid, void** out);                     // 0
    int (*AddRef)(TPDFiumAnnotRef self);                                                              // 1
    int (*Release)(TPDFiumAnnotRef self);                                                             // 2
    int (*GetSubtype)(TPDFiumAnnotRef self);                                                          // 3
    int (*GetRect)(TPDFiumAnnotRef self, TPDFiumRectF* rect);                                         // 4
    int (*SetRect)(TPDFiumAnnotRef self, const TPDFiumRectF* rect);                                   // 5
    unsigned long (*GetStringValue)(TPDFiumAnnotRef self, const char* key, void* buffer, int length); // 6
    int (*Remove)(TPDFiumAnnotRef self);                                                              // 7
};

// Text of a page. Character indices count UTF-16 units of the page text. GetText writes `count`
// units and a terminator (the buffer must hold count + 1) and answers the units written with the
// terminator. Rectangles are in page coordinates (points, y upward). FindStart: 1 success, 0 failure.
struct TPDFiumTextPage {
    int32_t (*QueryInterface)(TPDFiumTextPageRef self, const void* iid, void** out);             // 0
    int (*AddRef)(TPDFiumTextPageRef self);                                                      // 1
    int (*Release)(TPDFiumTextPageRef self);                                                     // 2
    int (*CountChars)(TPDFiumTextPageRef self);                                                  // 3
    int (*GetText)(TPDFiumTextPageRef self, int start, int count, unsigned short* buffer);       // 4
    int (*GetCharIndexAtPos)(TPDFiumTextPageRef self, const TPDFiumPoint* point, int tolerance); // 5
    int (*CountRects)(TPDFiumTextPageRef self, int start, int count);                            // 6
    int (*GetRect)(TPDFiumTextPageRef self, int index, double* left, double* top, double* right,
                   double* bottom); // 7
    int (*FindStart)(TPDFiumTextPageRef self, const unsigned short* text, unsigned long flags, int start,
                     TPDFiumSearchRef* search); // 8
};

// Search in a text page. FindNext/FindPrev: 1 when a match was found. GetResult answers 0.
struct TPDFiumSearch {
    int32_t (*QueryInterface)(TPDFiumSearchRef self, const void* iid, void** out); // 0
    int (*AddRef)(TPDFiumSearchRef self);                                          // 1
    int (*Release)(TPDFiumSearchRef self);                                         // 2
    int (*FindNext)(TPDFiumSearchRef self);                                        // 3
    int (*FindPrev)(TPDFiumSearchRef self);                                        // 4
    int (*GetResult)(TPDFiumSearchRef self, int* index, int* count);               // 5
};

// The caller's stream for SaveAsCopyToStream: Write answers 0 when all bytes were taken.
struct TPDFiumOutStream {
    int32_t (*QueryInterface)(TPDFiumOutStreamRef self, const void* iid, void** out);
    int (*AddRef)(TPDFiumOutStreamRef self);
    int (*Release)(TPDFiumOutStreamRef self);
    int (*Reserved)(TPDFiumOutStreamRef self);
    int (*Write)(TPDFiumOutStreamRef self, const void* data, int size, int* written);
};

// Factory: version 3 stores a new document interface (count 1, nothing loaded) in *document and
// answers 0; any other version answers -1 and leaves *document alone (so does a null `document`).
int createTPDFium(int version, TPDFiumRef* document);
// The first top-level outline entry of a loaded document: 0 with a new bookmark, 1 when none.
int TPDFiumGetFirstBookmark(TPDFiumRef document, TPDFiumBookmarkRef* bookmark);
// Releases any interface made here through its own table; answers the new count, -1 for a
// reference that is not a live interface of this adapter.
int TPDFiumRelease(void* reference);

// Diagnostics: interfaces alive now, and how many times the PDF library was initialised (0 or 1).
int TPDFiumLiveObjects();
int TPDFiumLibraryInitCount();
