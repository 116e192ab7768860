// The outline entry interface TPDFiumBookmark, over the outline read from Qt PDF's bookmark model.
#include "TPDFiumObjects.h"

#include <cstring>

namespace tpdfium {
namespace {

using Obj = BookmarkObject;

// The entry, or null when its document was closed or loaded again since.
const OutlineNode* nodeOf(TPDFiumBookmarkRef self) {
    Obj* object = objectOf<Obj>(self);
    const DocumentState& doc = *objectOf<DocumentObject>(object->owner)->handle;
    // The generation is the one read when the bookmark was made, so once the document is closed or
    // loaded again every call on an older entry answers as if it had none.
    return livePdf(doc, object->handle->generation) ? object->handle->node : nullptr;
}

int getDestPageIndex(TPDFiumBookmarkRef self) {
    const OutlineNode* node = nodeOf(self);
    return node ? node->page : -1;
}

unsigned long getTitle(TPDFiumBookmarkRef self, void* buffer, unsigned long length) {
    const OutlineNode* node = nodeOf(self);
    if (!node) return 0;
    // The title's UTF-16 units plus the terminator, two bytes each: "Intro" is 5 units, so 12
    // bytes, and a 10-byte buffer is left untouched but still told 12.
    const unsigned long bytes = static_cast<unsigned long>((node->title.size() + 1) * sizeof(char16_t));
    if (buffer && length >= bytes) std::memcpy(buffer, node->title.utf16(), bytes);
    return bytes;
}

int getFirstChild(TPDFiumBookmarkRef self, TPDFiumBookmarkRef* child) {
    // If the out slot held this very bookmark, clearing it would release it; the hold keeps it
    // alive for the call.
    Hold<Obj> hold(self);
    clearOutSlot<Obj>(child);
    const OutlineNode* node = nodeOf(self);
    if (!child || !node || node->children.empty()) return 1;
    Obj* object = objectOf<Obj>(self);
    *child = makeBookmark(object->owner, object->handle->outline, node->children.front().get());
    return 0;
}

int moveToNextSibling(TPDFiumBookmarkRef self) {
    const OutlineNode* node = nodeOf(self);
    if (!node || !node->parent || node->row + 1 >= node->parent->children.size()) return 1;
    // Moves this bookmark in place rather than making a new one; row is the entry's index among
    // its parent's children.
    objectOf<Obj>(self)->handle->node = node->parent->children[node->row + 1].get();
    return 0;
}

// Order must follow the slot numbers of TPDFiumBookmark.
constexpr TPDFiumBookmark kTable = {
    queryInterface<Obj>, addRef<Obj>,       releaseObject<Obj>, getDestPageIndex, getTitle,
    getFirstChild,       moveToNextSibling,
};

} // namespace

TPDFiumBookmarkRef makeBookmark(TPDFiumRef document, std::shared_ptr<OutlineNode> outline,
                                const OutlineNode* node) {
    Obj* object = makeObject<Obj>(kTable);
    object->owner = document;
    // Released again by releaseObject when the bookmark's count reaches 0.
    addRef<DocumentObject>(document);
    const quint64 generation = objectOf<DocumentObject>(document)->handle->generation;
    object->handle = new BookmarkState{std::move(outline), node, generation};
    return refOf(object);
}

} // namespace tpdfium
