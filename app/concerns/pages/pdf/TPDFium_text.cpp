// The text page interface TPDFiumTextPage and the search interface TPDFiumSearch. The text is read once
// from Qt PDF when the text page is made; searching runs over that text.
#include "TPDFiumObjects.h"

#include <QPdfDocument>

#include <cstring>

namespace tpdfium {
namespace {

// ---- search

using Search = SearchObject;

SearchState& searchOf(TPDFiumSearchRef self) {
    return *objectOf<Search>(self)->handle;
}

// Only letters and digits count as word characters, so an underscore or punctuation mark ends a
// word.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber();
}

// With whole-word matching, "cat" at the start of "cats" fails because the following 's' is a
// letter.
bool matchesAt(const SearchState& s, qsizetype at) {
    const Qt::CaseSensitivity cs = (s.flags & kTPDFiumMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (QStringView(s.text).mid(at, s.what.size()).compare(s.what, cs) != 0) return false;
    if (!(s.flags & kTPDFiumMatchWholeWord)) return true;
    const qsizetype end = at + s.what.size();
    return (at == 0 || !isWordChar(s.text[at - 1])) && (end >= s.text.size() || !isWordChar(s.text[end]));
}

// Example with "aa" in "aaaa": a match at 0 sets the next forward start to 2, or to 1 with
// kTPDFiumConsecutive, so matches may overlap. The backward start becomes at − 1, or last − 1 when
// consecutive. A value below 0 ends backward searching.
void takeMatch(SearchState& s, qsizetype at) {
    const qsizetype last = at + s.what.size() - 1;
    s.resultIndex = int(at);
    s.resultCount = int(s.what.size());
    const bool consecutive = s.flags & kTPDFiumConsecutive;
    s.nextStart = consecutive ? at + 1 : last + 1;
    const qsizetype prev = consecutive ? last - 1 : at - 1;
    s.prevStart = prev >= 0 ? std::optional<qsizetype>(prev) : std::nullopt;
}

// A failed search leaves the state unchanged, so calling it again fails again.
int findNext(TPDFiumSearchRef self) {
    SearchState& s = searchOf(self);
    if (!s.nextStart) return 0;
    for (qsizetype at = *s.nextStart; at + s.what.size() <= s.text.size(); ++at) {
        if (matchesAt(s, at)) {
            takeMatch(s, at);
            return 1;
        }
    }
    return 0;
}

// The last match that ends at or before the backward start.
int findPrev(TPDFiumSearchRef self) {
    SearchState& s = searchOf(self);
    if (!s.prevStart) return 0;
    // Example: with 10 characters, a three-character pattern and a backward start of 9, scanning
    // starts at 7, a match covering 7 to 9. If the pattern is longer than the text, the start is
    // negative and nothing is scanned.
    for (qsizetype at = std::min(*s.prevStart + 1 - s.what.size(), s.text.size() - s.what.size()); at >= 0;
         --at) {
        if (matchesAt(s, at)) {
            takeMatch(s, at);
            return 1;
        }
    }
    return 0;
}

// Always returns 0; the result is the last match taken.
int getResult(TPDFiumSearchRef self, int* index, int* count) {
    const SearchState& s = searchOf(self);
    if (index) *index = s.resultIndex;
    if (count) *count = s.resultCount;
    return 0;
}

constexpr TPDFiumSearch kSearchTable = {
    queryInterface<Search>, addRef<Search>, releaseObject<Search>, findNext, findPrev, getResult};

// ---- text page

using Obj = TextPageObject;

TextPageState& stateOf(TPDFiumTextPageRef self) {
    return *objectOf<Obj>(self)->handle;
}

int countChars(TPDFiumTextPageRef self) {
    return int(stateOf(self).text.size());
}

// buffer must hold n + 1 units. Example: 5 characters, start 3 and count 10 give n = 2; three
// units are written and 3 is returned. A count of 0 writes only the terminator and returns 1.
int getText(TPDFiumTextPageRef self, int start, int count, unsigned short* buffer) {
    const QString& text = stateOf(self).text;
    if (!buffer || start < 0 || count < 0 || start >= text.size()) return 0;
    const qsizetype n = std::min<qsizetype>(count, text.size() - start);
    std::memcpy(buffer, text.utf16() + start, size_t(n) * sizeof(char16_t));
    buffer[n] = 0;
    return int(n + 1);
}

// Qt PDF has no hit test with the caller's tolerance: "no character there".
int getCharIndexAtPos(TPDFiumTextPageRef, const TPDFiumPoint*, int) {
    return -1;
}

// Each call replaces the rectangles that getRect reads, and a failing call leaves none. A count of
// -1 means up to the end. Example: page height 792 with Qt's top 100 and bottom 112 gives top 692
// and bottom 680.
int countRects(TPDFiumTextPageRef self, int start, int count) {
    TextPageState& s = stateOf(self);
    s.rects.clear();
    PageObject* page = objectOf<PageObject>(objectOf<Obj>(self)->owner);
    QPdfDocument* pdf = livePdf(page);
    if (!pdf || start < 0 || start >= s.text.size() || count == 0 || count < -1) return 0;
    const qsizetype n =
        count == -1 ? s.text.size() - start : std::min<qsizetype>(count, s.text.size() - start);
    const int index = page->handle->index;
    // Qt PDF gives rectangles top-down from the page's top; the library's are y upward.
    const double height = pdf->pagePointSize(index).height();
    for (const QPolygonF& polygon : pdf->getSelectionAtIndex(index, start, int(n)).bounds()) {
        const QRectF r = polygon.boundingRect();
        s.rects.append(QRectF(QPointF(r.left(), height - r.top()), QPointF(r.right(), height - r.bottom())));
    }
    return int(s.rects.size());
}

int getRect(TPDFiumTextPageRef self, int index, double* left, double* top, double* right, double* bottom) {
    const TextPageState& s = stateOf(self);
    if (index < 0 || index >= s.rects.size() || !left || !top || !right || !bottom) return 0;
    const QRectF& r = s.rects[index];
    *left = r.left();
    *top = r.top();
    *right = r.right();
    *bottom = r.bottom();
    return 1;
}

// The search copies the text and adds a reference on this text page. A null or empty pattern
// returns 0; success returns 1.
int findStart(TPDFiumTextPageRef self, const unsigned short* what, unsigned long flags, int start,
              TPDFiumSearchRef* search) {
    Hold<Obj> hold(self);
    clearOutSlot<Search>(search);
    if (!search || !what || !*what) return 0;
    const TextPageState& s = stateOf(self);
    Search* object = makeObject<Search>(kSearchTable);
    object->owner = self;
    addRef<Obj>(self);
    auto* state = new SearchState;
    state->text = s.text;
    state->what = QString::fromUtf16(reinterpret_cast<const char16_t*>(what));
    state->flags = flags;
    // A start below 0 searches forward from the beginning and backward from the end.
    state->nextStart = start < 0 ? 0 : qsizetype(start);
    // A start of 0 or more begins both directions there, so backward searching finds matches
    // ending at or before start.
    state->prevStart = start < 0 ? s.text.size() - 1 : qsizetype(start);
    object->handle = state;
    *search = refOf(object);
    return 1;
}

constexpr TPDFiumTextPage kTextPageTable = {
    queryInterface<Obj>, addRef<Obj>, releaseObject<Obj>, countChars, getText, getCharIndexAtPos,
    countRects,          getRect,     findStart,
};

} // namespace

// The text page adds a reference on its page, which keeps the page's document reachable through
// owner.
TPDFiumTextPageRef makeTextPage(TPDFiumPageRef page, QString text) {
    Obj* object = makeObject<Obj>(kTextPageTable);
    object->owner = page;
    addRef<PageObject>(page);
    object->handle = new TextPageState{std::move(text), {}};
    return refOf(object);
}

} // namespace tpdfium
