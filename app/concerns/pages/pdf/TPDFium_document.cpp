// The document interface TPDFium and its factory.
#include "TPDFiumObjects.h"

#include <QDateTime>
#include <QFile>
#include <QPdfBookmarkModel>
#include <QPdfDocument>

#include <cstring>

namespace tpdfium {
namespace {

using Obj = DocumentObject;

// Every document from createTPDFium gets its handle there, so this dereference relies on that
// creation path.
DocumentState& stateOf(TPDFiumRef self) {
    return *objectOf<Obj>(self)->handle;
}

// None maps to success here, but loadDocument turns a failed load reported as None into
// kTPDFiumErrUnknown. Unknown and DataNotYetAvailable have no library counterpart and fall to
// kTPDFiumErrUnknown.
unsigned long errorCode(QPdfDocument::Error error) {
    switch (error) {
    case QPdfDocument::Error::None:
        return kTPDFiumErrSuccess;
    case QPdfDocument::Error::FileNotFound:
        return kTPDFiumErrFile;
    case QPdfDocument::Error::InvalidFileFormat:
        return kTPDFiumErrFormat;
    case QPdfDocument::Error::IncorrectPassword:
        return kTPDFiumErrPassword;
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return kTPDFiumErrSecurity;
    case QPdfDocument::Error::Unknown:
    case QPdfDocument::Error::DataNotYetAvailable:
        break;
    }
    return kTPDFiumErrUnknown;
}

// Returns the state to "nothing loaded"; calling it with nothing loaded is harmless. The
// QPdfDocument is closed before the buffer it may be reading from is emptied. Bumping generation
// makes every page made before this call stale: livePdf compares the generation a page captured
// with this one and gives nullptr after any close or reload. Dropping the outline makes outlineOf
// rebuild it for the next document.
void closeDocument(DocumentState& s) {
    if (s.pdf) s.pdf->close();
    s.buffer.close();
    s.buffer.setData(QByteArray());
    s.bytes = QByteArray();
    s.loaded = false;
    s.outline.reset();
    ++s.generation;
}

// Loads with `start` (which hands Qt PDF the file or the buffer); the password is kept only for the load.
template <class Start> int loadDocument(DocumentState& s, const char* password, Start start) {
    // Closing first means a failed load leaves no earlier document behind, and the generation
    // moves on even when the new load fails.
    closeDocument(s);
    // The QPdfDocument is made on the first load and reused by later loads.
    if (!s.pdf) s.pdf = std::make_unique<QPdfDocument>();
    if (password && *password) s.pdf->setPassword(QString::fromUtf8(password));
    start(*s.pdf);
    s.pdf->setPassword(QString());
    // The status is read right after start returns, so only a document that is Ready by then
    // counts as loaded.
    if (s.pdf->status() == QPdfDocument::Status::Ready) {
        s.loaded = true;
        s.lastError = kTPDFiumErrSuccess;
        return 0;
    }
    // The error is taken before the closeDocument below closes the QPdfDocument.
    const unsigned long error = errorCode(s.pdf->error());
    closeDocument(s);
    // A failed load always gives a nonzero code: a status other than Ready with error None is
    // reported as kTPDFiumErrUnknown.
    s.lastError = error == kTPDFiumErrSuccess ? kTPDFiumErrUnknown : error;
    return int(s.lastError);
}

// Unregistering first means isLive and TPDFiumRelease stop seeing the reference before its memory
// goes. Deleting the state runs ~DocumentState, which closes the QPdfDocument.
void destroy(Obj* object) {
    unregisterLive(refOf(object));
    delete object->handle;
    delete object;
}

// Returns the count after the decrement; at 0 the object is freed, and self must not be used
// again.
int release(TPDFiumRef self) {
    Obj* object = objectOf<Obj>(self);
    const int count = --object->count;
    if (count == 0) destroy(object);
    return count;
}

int getVersion(TPDFiumRef self) {
    return objectOf<Obj>(self)->version;
}

unsigned long getLastError(TPDFiumRef self) {
    return stateOf(self).lastError;
}

int closeDocumentSlot(TPDFiumRef self) {
    closeDocument(stateOf(self));
    return 0;
}

// A null path also drops any document that was loaded and records a file error.
int loadDocumentSlot(TPDFiumRef self, const char* path, const char* password) {
    DocumentState& s = stateOf(self);
    if (!path) {
        closeDocument(s);
        s.lastError = kTPDFiumErrFile;
        return int(s.lastError);
    }
    // QFile::decodeName turns the 8-bit path into a QString using the local file-name encoding.
    return loadDocument(s, password, [path](QPdfDocument& pdf) { pdf.load(QFile::decodeName(path)); });
}

// Missing or empty bytes close any loaded document and report a format error.
int loadMemDocument(TPDFiumRef self, const void* bytes, int size, const char* password) {
    DocumentState& s = stateOf(self);
    if (!bytes || size <= 0) {
        closeDocument(s);
        s.lastError = kTPDFiumErrFormat;
        return int(s.lastError);
    }
    return loadDocument(s, password, [&s, bytes, size](QPdfDocument& pdf) {
        // fromRawData does not copy, so the caller's bytes must stay valid and unchanged until the
        // document is closed or reloaded.
        s.bytes = QByteArray::fromRawData(static_cast<const char*>(bytes), size);
        s.buffer.setData(s.bytes);
        s.buffer.open(QIODevice::ReadOnly);
        pdf.load(&s.buffer);
    });
}

// Qt PDF does not tell a document's permissions: the library's answer for "unknown".
unsigned long getDocPermissions(TPDFiumRef) {
    return 0;
}

int getPageCount(TPDFiumRef self) {
    const DocumentState& s = stateOf(self);
    return s.loaded ? s.pdf->pageCount() : 0;
}

// Returns 1 and the size in points. On a bad argument, an unloaded document or an invalid size it
// returns 0 and leaves size untouched.
int getPageSizeByIndex(TPDFiumRef self, int index, TPDFiumSize* size) {
    const DocumentState& s = stateOf(self);
    if (!size || !s.loaded || index < 0 || index >= s.pdf->pageCount()) return 0;
    const QSizeF points = s.pdf->pagePointSize(index);
    if (!points.isValid()) return 0;
    size->width = float(points.width());
    size->height = float(points.height());
    return 1;
}

// Returns 0 with a page that records the document's current generation, or 1 with nothing.
int loadPage(TPDFiumRef self, int index, TPDFiumPageRef* page) {
    Hold<Obj> hold(self);
    clearOutSlot<PageObject>(page);
    const DocumentState& s = stateOf(self);
    if (!page || !s.loaded || index < 0 || index >= s.pdf->pageCount()) return 1;
    *page = makePage(self, index);
    return 0;
}

// Qt PDF cannot save a copy: both saves fail; the stream handed over is released as after a save.
int saveAsCopyToStream(TPDFiumRef, TPDFiumOutStreamRef stream) {
    if (stream && *stream && (*stream)->Release) (*stream)->Release(stream);
    return 0;
}

int saveAsCopyToCallback(TPDFiumRef, TPDFiumWriteCallback, void*) {
    return 0;
}

// "D:YYYYMMDDHHmmSS" with the zone, rebuilt from the date Qt PDF parsed.
QString pdfDate(const QDateTime& date) {
    if (!date.isValid()) return QString();
    QString text = QStringLiteral("D:") + date.toString(QStringLiteral("yyyyMMddHHmmss"));
    if (date.timeSpec() == Qt::UTC) return text + QLatin1Char('Z');
    if (date.timeSpec() == Qt::LocalTime) return text;
    const int offset = date.offsetFromUtc() / 60;
    const int magnitude = offset < 0 ? -offset : offset;
    return text + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1'%2'")
               .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
               .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

// The tag must match exactly, case included. Unknown tags give an empty string.
QString metaText(QPdfDocument& pdf, const char* tag) {
    using F = QPdfDocument::MetaDataField;
    static const struct {
        const char* tag;
        F field;
    } fields[] = {{"Title", F::Title},
                  {"Subject", F::Subject},
                  {"Author", F::Author},
                  {"Keywords", F::Keywords},
                  {"Producer", F::Producer},
                  {"Creator", F::Creator},
                  {"CreationDate", F::CreationDate},
                  {"ModDate", F::ModificationDate}};
    for (const auto& f : fields) {
        if (std::strcmp(f.tag, tag) != 0) continue;
        const QVariant value = pdf.metaData(f.field);
        if (f.field == F::CreationDate || f.field == F::ModificationDate) return pdfDate(value.toDateTime());
        return value.toString();
    }
    return QString();
}

// Returns the UTF-16 size in bytes, terminator included, and copies only when the buffer holds all
// of it. Example: "Ab" needs (2 + 1) × 2 = 6 bytes, so a length of 5 copies nothing and still
// returns 6. An empty text returns 2. A null tag or an unloaded document returns 0.
unsigned long getMetaText(TPDFiumRef self, const char* tag, void* buffer, int length) {
    DocumentState& s = stateOf(self);
    if (!tag || !s.loaded) return 0;
    const QString text = metaText(*s.pdf, tag);
    const qsizetype bytes = (text.size() + 1) * qsizetype(sizeof(char16_t));
    if (buffer && length >= bytes) {
        std::memcpy(buffer, text.utf16(), size_t(bytes)); // utf16() ends with a terminator
    }
    return static_cast<unsigned long>(bytes);
}

// Each entry fills the TPDFium member at the same position, so the order must follow that struct's
// declaration.
constexpr TPDFium kTable = {
    queryInterface<Obj>, addRef<Obj>,          release,
    getVersion,          getLastError,         closeDocumentSlot,
    loadDocumentSlot,    loadMemDocument,      getDocPermissions,
    getPageCount,        getPageSizeByIndex,   loadPage,
    saveAsCopyToStream,  saveAsCopyToCallback, nullptr,
    getMetaText,
};

// Builds the tree depth first. row is set before push_back, so it equals the child's position in
// its parent's children. The child's own children are built before it moves into its parent; the
// node itself stays at the same address, because the unique_ptr owns it.
void addChildren(const QPdfBookmarkModel& model, const QModelIndex& parent, OutlineNode* node) {
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        auto child = std::make_unique<OutlineNode>();
        child->title = model.data(index, int(QPdfBookmarkModel::Role::Title)).toString();
        child->page = model.data(index, int(QPdfBookmarkModel::Role::Page)).toInt();
        child->parent = node;
        child->row = node->children.size();
        addChildren(model, index, child.get());
        node->children.push_back(std::move(child));
    }
}

} // namespace

DocumentState::~DocumentState() {
    if (pdf) pdf->close();
}

// The tree is built once per load and cached until closeDocument drops it. Bookmarks hold the
// shared_ptr, so their tree outlives a close. Returns nullptr when nothing is loaded.
std::shared_ptr<OutlineNode> outlineOf(DocumentState& state) {
    if (!state.loaded) return nullptr;
    if (!state.outline) {
        auto root = std::make_shared<OutlineNode>();
        QPdfBookmarkModel model;
        model.setDocument(state.pdf.get());
        addChildren(model, QModelIndex(), root.get());
        state.outline = std::move(root);
    }
    return state.outline;
}

// Gives nullptr once the document has been closed or reloaded since generation was captured.
QPdfDocument* livePdf(const DocumentState& state, quint64 generation) {
    return state.loaded && state.generation == generation ? state.pdf.get() : nullptr;
}

} // namespace tpdfium

using namespace tpdfium;

// A wrong version returns -1 before the out slot is touched. A null slot also returns -1, but only
// after the library has been initialised.
int createTPDFium(int version, TPDFiumRef* document) {
    if (version != kTPDFiumVersion) return -1;
    initLibraryOnce();
    clearOutSlot<DocumentObject>(document);
    if (!document) return -1;
    DocumentObject* object = makeObject<DocumentObject>(kTable);
    object->version = version;
    object->handle = new DocumentState;
    *document = refOf(object);
    return 0;
}

// The registry check comes before any dereference, so a released or foreign reference only clears
// the slot and returns 1. Having no outline, or an empty one, also returns 1.
int TPDFiumGetFirstBookmark(TPDFiumRef document, TPDFiumBookmarkRef* bookmark) {
    if (!isLive(document, Kind::Document)) {
        clearOutSlot<BookmarkObject>(bookmark);
        return 1;
    }
    Hold<DocumentObject> hold(document);
    clearOutSlot<BookmarkObject>(bookmark);
    DocumentState& s = *objectOf<DocumentObject>(document)->handle;
    std::shared_ptr<OutlineNode> outline = outlineOf(s);
    if (!bookmark || !outline || outline->children.empty()) return 1;
    const OutlineNode* first = outline->children.front().get();
    *bookmark = makeBookmark(document, std::move(outline), first);
    return 0;
}
