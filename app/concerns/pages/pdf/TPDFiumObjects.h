// Internal to the PDF adapter: object layouts, the registry of live interfaces and the helpers every
// kind shares. Each object is a standard-layout record: its table, the self field, the count, then
// owner and handle; the handle points at the kind's state (the Qt PDF objects it wraps).
#pragma once

#include "TPDFium.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class QPdfDocument;

namespace tpdfium {

enum class Kind { Document, Page, Bitmap, Bookmark, TextPage, Search };

// Registry of live interfaces: an out slot or a reference from outside is trusted only when listed.
void registerLive(const void* ref, Kind kind);
void unregisterLive(const void* ref);
bool isLive(const void* ref, Kind kind);
std::optional<Kind> liveKind(const void* ref);

// Runs the process-wide initialisation of the PDF library once.
void initLibraryOnce();

struct OutlineNode {
    QString title;
    int page = -1;
    OutlineNode* parent = nullptr;
    std::size_t row = 0;
    std::vector<std::unique_ptr<OutlineNode>> children;
};

struct DocumentState {
    QByteArray bytes; // the caller's bytes, not copied
    QBuffer buffer;
    std::unique_ptr<QPdfDocument> pdf; // made at the first load, kept for the next; goes before the buffer
    bool loaded = false;
    quint64 generation = 0; // changes whenever a document is closed; older pages answer failure
    unsigned long lastError = kTPDFiumErrSuccess;
    std::shared_ptr<OutlineNode> outline; // built on first use for the loaded document
    ~DocumentState();
};

struct PageState {
    int index = 0;
    quint64 generation = 0;
};

struct BitmapState {
    QImage image; // Format_RGB32: B, G, R, 0xFF in memory
};

struct BookmarkState {
    std::shared_ptr<OutlineNode> outline; // keeps the tree alive
    const OutlineNode* node = nullptr;
    quint64 generation = 0;
};

struct TextPageState {
    QString text;
    QList<QRectF> rects; // of the last CountRects, page coordinates (y upward)
};

struct SearchState {
    QString text;
    QString what;
    unsigned long flags = 0;
    std::optional<qsizetype> nextStart;
    std::optional<qsizetype> prevStart; // last index a match found backwards may end at
    int resultIndex = 0;
    int resultCount = 0;
};

struct DocumentObject {
    using Table = TPDFium;
    using Ref = TPDFiumRef;
    static constexpr Kind kind = Kind::Document;
    TPDFium table;
    void* self;
    int32_t count;
    int32_t version;
    DocumentState* handle;
};

struct PageObject {
    using Table = TPDFiumPage;
    using Ref = TPDFiumPageRef;
    static constexpr Kind kind = Kind::Page;
    TPDFiumPage table;
    void* self;
    int32_t count;
    TPDFiumRef owner;
    PageState* handle;
};

struct BitmapObject {
    using Table = TPDFiumBitmap;
    using Ref = TPDFiumBitmapRef;
    static constexpr Kind kind = Kind::Bitmap;
    TPDFiumBitmap table;
    void* self;
    int32_t count;
    BitmapState* handle;
};

struct BookmarkObject {
    using Table = TPDFiumBookmark;
    using Ref = TPDFiumBookmarkRef;
    static constexpr Kind kind = Kind::Bookmark;
    TPDFiumBookmark table;
    void* self;
    int32_t count;
    TPDFiumRef owner;
    BookmarkState* handle;
};

struct TextPageObject {
    using Table = TPDFiumTextPage;
    using Ref = TPDFiumTextPageRef;
    static constexpr Kind kind = Kind::TextPage;
    TPDFiumTextPage table;
    void* self;
    int32_t count;
    TPDFiumPageRef owner;
    TextPageState* handle;
};

struct SearchObject {
    using Table = TPDFiumSearch;
    using Ref = TPDFiumSearchRef;
    static constexpr Kind kind = Kind::Search;
    TPDFiumSearch table;
    void* self;
    int32_t count;
    TPDFiumTextPageRef owner;
    SearchState* handle;
};

#define TPDFIUM_CHECK_LAYOUT(Obj, slots)                                                                     \
    static_assert(std::is_standard_layout_v<Obj>);                                                           \
    static_assert(sizeof(Obj::Table) == (slots) * sizeof(void*));                                            \
    static_assert(offsetof(Obj, self) == sizeof(Obj::Table))
TPDFIUM_CHECK_LAYOUT(DocumentObject, 16);
TPDFIUM_CHECK_LAYOUT(PageObject, 11);
TPDFIUM_CHECK_LAYOUT(BitmapObject, 5);
TPDFIUM_CHECK_LAYOUT(BookmarkObject, 7);
TPDFIUM_CHECK_LAYOUT(TextPageObject, 9);
TPDFIUM_CHECK_LAYOUT(SearchObject, 6);
static_assert(sizeof(TPDFiumAnnot) == 8 * sizeof(void*));
#undef TPDFIUM_CHECK_LAYOUT

// The object behind a reference of this adapter: the self field holds the object's start.
template <class Obj> Obj* objectOf(typename Obj::Ref ref) {
    return reinterpret_cast<Obj*>(*ref);
}
template <class Obj> typename Obj::Ref refOf(Obj* object) {
    return reinterpret_cast<typename Obj::Ref>(&object->self);
}

// Makes an object with count 1 around `handle`, registered as live.
template <class Obj> Obj* makeObject(const typename Obj::Table& table) {
    auto* object = new Obj{};
    object->table = table;
    object->self = &object->table;
    object->count = 1;
    registerLive(refOf(object), Obj::kind);
    return object;
}

template <class Obj> int32_t queryInterface(typename Obj::Ref, const void*, void**) {
    return kTPDFiumNotImplemented;
}
template <class Obj> int addRef(typename Obj::Ref self) {
    return ++objectOf<Obj>(self)->count;
}

// Drops a reference; the last one unregisters and frees the object and its state, and lets go of the
// object's owner where it has one (a page its document, a search its text page).
template <class Obj> int releaseObject(typename Obj::Ref self) {
    Obj* object = objectOf<Obj>(self);
    const int count = --object->count;
    if (count == 0) {
        unregisterLive(self);
        delete object->handle;
        if constexpr (requires { object->owner; }) {
            auto owner = object->owner;
            (*owner)->Release(owner);
        }
        delete object;
    }
    return count;
}

// Clears an out slot: a live interface of this kind in it is released, anything else is only forgotten.
template <class Obj> void clearOutSlot(typename Obj::Ref* slot) {
    if (!slot) return;
    typename Obj::Ref held = *slot;
    *slot = nullptr;
    if (held && isLive(held, Obj::kind)) (*held)->Release(held);
}

// Holds a reference on an interface for the length of an operation, so that releasing what an out
// slot held cannot free the interface being called.
template <class Obj> class Hold {
  public:
    explicit Hold(typename Obj::Ref ref) : ref_(ref) { addRef<Obj>(ref_); }
    ~Hold() { (*ref_)->Release(ref_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    typename Obj::Ref ref_;
};

// Qt PDF's document when it is loaded and still the one `generation` refers to, else null.
QPdfDocument* livePdf(const DocumentState& state, quint64 generation);
QPdfDocument* livePdf(PageObject* page);

// Makers used across kinds.
TPDFiumPageRef makePage(TPDFiumRef document, int index);
TPDFiumBitmapRef makeBitmap(QImage image);
TPDFiumTextPageRef makeTextPage(TPDFiumPageRef page, QString text);
TPDFiumBookmarkRef makeBookmark(TPDFiumRef document, std::shared_ptr<OutlineNode> outline,
                                const OutlineNode* node);
int releaseAny(const void* ref);

// The outline of the loaded document, read once per load.
std::shared_ptr<OutlineNode> outlineOf(DocumentState& state);

// Renders the clip of a page as the adapter's bitmap image (Format_RGB32, opaque); null on failure.
QImage renderClip(QPdfDocument& pdf, int index, const TPDFiumRect& page, const TPDFiumRect& clip,
                  int rotation, int flags);

} // namespace tpdfium
