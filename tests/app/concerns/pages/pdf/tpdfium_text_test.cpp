// Text pages, searches and outline entries.
#include "tpdfium_support.h"

#include <vector>

namespace {

std::vector<unsigned short> wide(const char* text) {
    std::vector<unsigned short> out;
    for (const char* c = text; *c; ++c)
        out.push_back(static_cast<unsigned char>(*c));
    out.push_back(0);
    return out;
}

QString title(TPDFiumBookmarkRef bookmark) {
    const unsigned long bytes = (*bookmark)->GetTitle(bookmark, nullptr, 0);
    std::vector<unsigned short> buffer(bytes / 2 + 1, 0);
    (*bookmark)->GetTitle(bookmark, buffer.data(), bytes);
    return utf16(buffer.data());
}

} // namespace

// The text page stays usable after its page and the document are released here, because it holds
// references to both.
TEST_F(PdfTest, TextOfAPage) {
    TPDFiumPageRef page = loadPage(0);
    TPDFiumTextPageRef text = nullptr;
    ASSERT_EQ((*page)->LoadTextPage(page, &text), 0);
    // The text page keeps its page, which keeps the document.
    (*page)->Release(page);
    (*doc)->Release(doc);
    // Set to null after its own release, so no later use of doc reaches the released document.
    doc = nullptr;

    // The page's line is "Hello kivplayer", 15 characters, and CountChars reports one unit per
    // character.
    const QString line = pdffixture::kFirstPageText;
    EXPECT_EQ((*text)->CountChars(text), line.size());
    // GetText returns the units it wrote including a terminator. {0,15} writes 15 characters plus
    // 0, giving 16. {6,100} is clamped to the 9 characters left, "kivplayer", giving 10. {0,0}
    // writes only the terminator, giving 1. A start at 15, a negative start or a negative count
    // returns 0.
    const struct {
        int start, count, result;
        QString text;
    } cases[] = {
        {0, 15, 16, line}, {6, 100, 10, "kivplayer"}, {0, 0, 1, ""},
        {15, 1, 0, "-"},   {-1, 3, 0, "-"},           {2, -1, 0, "-"},
    };
    for (const auto& c : cases) {
        // The buffer is filled with '-' and cut after one unit, so an untouched buffer reads as
        // "-". That is how the failing cases show nothing was written.
        std::vector<unsigned short> buffer(200, '-');
        buffer[1] = 0;
        EXPECT_EQ((*text)->GetText(text, c.start, c.count, buffer.data()), c.result)
            << c.start << "," << c.count;
        EXPECT_EQ(utf16(buffer.data()), c.text) << c.start << "," << c.count;
    }

    // Rectangles in page coordinates, y upward: the line sits on its baseline 200 points below the top.
    const int rects = (*text)->CountRects(text, 0, -1);
    ASSERT_GT(rects, 0);
    // The bounds start inverted so the first rectangle sets all four.
    double left = 1e9, top = -1e9, right = -1e9, bottom = 1e9;
    for (int i = 0; i < rects; ++i) {
        double l, t, r, b;
        ASSERT_EQ((*text)->GetRect(text, i, &l, &t, &r, &b), 1);
        EXPECT_GT(t, b);
        left = std::min(left, l), top = std::max(top, t), right = std::max(right, r),
        bottom = std::min(bottom, b);
    }
    // kTextBaseline is measured down from the top, so subtracting it from the page height gives
    // the y-up baseline. The glyph tops are expected about 13 points above it.
    const double baseline = pdffixture::kPageHeight - pdffixture::kTextBaseline;
    EXPECT_NEAR(left, pdffixture::kTextLeft, 3);
    EXPECT_NEAR(bottom, baseline, 5);
    EXPECT_NEAR(top, baseline + 13, 5);
    EXPECT_GT(right, left + 100);
    double l;
    // An index equal to the rectangle count is one past the end, so GetRect answers 0. One
    // variable takes all four outputs because only the return value is checked.
    EXPECT_EQ((*text)->GetRect(text, rects, &l, &l, &l, &l), 0);
    // A start of 99, past the 15 characters, yields no rectangles.
    EXPECT_EQ((*text)->CountRects(text, 99, 1), 0);
    const TPDFiumPoint point{60, baseline + 5};
    // Even a point on the line gives -1, since this query has no counterpart in Qt PDF.
    EXPECT_EQ((*text)->GetCharIndexAtPos(text, &point, 5), -1) << "no counterpart in Qt PDF";
    // With the page and document already released, this was the last reference, so Release answers
    // 0.
    EXPECT_EQ((*text)->Release(text), 0);
}

TEST_F(PdfTest, SearchFindsTheLine) {
    TPDFiumPageRef page = loadPage(0);
    TPDFiumTextPageRef text = nullptr;
    ASSERT_EQ((*page)->LoadTextPage(page, &text), 0);
    (*page)->Release(page);
    // Matching ignores case unless kTPDFiumMatchCase is given. Whole-word rejects "player" inside
    // "kivplayer" but accepts "hello" at 0. Starting at 1 misses the "Hello" at 0, while -1
    // searches from the beginning.
    const struct {
        const char* what;
        unsigned long flags;
        int start;
        int index; // -1: not found
    } cases[] = {
        {"kivplayer", 0, 0, 6},
        {"KIVPLAYER", 0, 0, 6},
        {"KIVPLAYER", kTPDFiumMatchCase, 0, -1},
        {"player", 0, 0, 9},
        {"player", kTPDFiumMatchWholeWord, 0, -1},
        {"hello", kTPDFiumMatchWholeWord, 0, 0},
        {"Hello", 0, 1, -1},
        {"Hello", 0, -1, 0},
        {"absent", 0, 0, -1},
    };
    for (const auto& c : cases) {
        TPDFiumSearchRef search = nullptr;
        // FindStart answers 1 even when nothing will match; whether anything matched shows only in
        // FindNext.
        ASSERT_EQ((*text)->FindStart(text, wide(c.what).data(), c.flags, c.start, &search), 1) << c.what;
        // The -7 values mark untouched outputs; they are compared only when a match is expected.
        int index = -7, count = -7;
        EXPECT_EQ((*search)->FindNext(search), c.index >= 0 ? 1 : 0) << c.what;
        EXPECT_EQ((*search)->GetResult(search, &index, &count), 0);
        if (c.index >= 0) {
            EXPECT_EQ(index, c.index) << c.what;
            EXPECT_EQ(count, int(strlen(c.what))) << c.what;
        }
        (*search)->Release(search);
    }

    TPDFiumSearchRef none = nullptr;
    // A null or empty query makes FindStart answer 0 and leave the out slot null.
    EXPECT_EQ((*text)->FindStart(text, nullptr, 0, 0, &none), 0);
    EXPECT_EQ((*text)->FindStart(text, wide("").data(), 0, 0, &none), 0);
    EXPECT_EQ(none, nullptr);

    // Forward and backward through the three "l"s (2, 3, 10) of "Hello kivplayer"; the search keeps its text
    // page.
    TPDFiumSearchRef search = nullptr;
    ASSERT_EQ((*text)->FindStart(text, wide("l").data(), 0, -1, &search), 1);
    // One reference remains after this release, and the search holds it.
    EXPECT_EQ((*text)->Release(text), 1) << "the search holds the text page";
    std::vector<int> found;
    int index = 0;
    while ((*search)->FindNext(search))
        found.push_back(((*search)->GetResult(search, &index, nullptr), index));
    EXPECT_EQ(found, (std::vector<int>{2, 3, 10}));
    found.clear();
    // Going back from the last match at 10 visits 3 and then 2, and never revisits 10.
    while ((*search)->FindPrev(search))
        found.push_back(((*search)->GetResult(search, &index, nullptr), index));
    EXPECT_EQ(found, (std::vector<int>{3, 2}));
    EXPECT_EQ((*search)->Release(search), 0) << "and with it the text page";
}

TEST_F(PdfTest, OutlineEntriesChildrenAndSiblings) {
    TPDFiumBookmarkRef first = nullptr;
    // On success TPDFiumGetFirstBookmark answers 0; on failure it answers 1, as the
    // closed-document test shows.
    ASSERT_EQ(TPDFiumGetFirstBookmark(doc, &first), 0);
    // The bookmark keeps the document.
    (*doc)->Release(doc);
    doc = nullptr;
    EXPECT_EQ(title(first), "Chapter one");
    EXPECT_EQ((*first)->GetDestPageIndex(first), 0);

    TPDFiumBookmarkRef child = nullptr;
    ASSERT_EQ((*first)->GetFirstChild(first, &child), 0);
    EXPECT_EQ(title(child), "Section");
    EXPECT_EQ((*child)->GetDestPageIndex(child), 1);
    // MoveToNextSibling answers 1 when there is no next sibling and leaves the bookmark on its
    // entry. It answers 0 when it moved.
    EXPECT_EQ((*child)->MoveToNextSibling(child), 1);
    EXPECT_EQ(title(child), "Section") << "the last child stays where it is";

    EXPECT_EQ((*first)->MoveToNextSibling(first), 0);
    EXPECT_EQ(title(first), "Chapter two");
    EXPECT_EQ((*first)->GetDestPageIndex(first), 1);
    EXPECT_EQ((*first)->MoveToNextSibling(first), 1);
    EXPECT_EQ(title(first), "Chapter two");
    // No child: answers 1 and releases what the slot held.
    EXPECT_EQ((*first)->GetFirstChild(first, &child), 1);
    EXPECT_EQ(child, nullptr);

    // A title is written only into a buffer that holds it all.
    const unsigned long bytes = (*first)->GetTitle(first, nullptr, 0);
    // 24 bytes is the 11 characters of "Chapter two" at 2 bytes each, plus a 2-byte terminator.
    EXPECT_EQ(bytes, 24ul);
    std::vector<unsigned short> buffer(12, 0xAAAA);
    // The buffer holds 24 bytes, but the capacity given is 23, one byte short. So nothing is
    // written, and the full size is still returned.
    EXPECT_EQ((*first)->GetTitle(first, buffer.data(), bytes - 1), bytes);
    EXPECT_EQ(buffer[0], 0xAAAA);
    // After the document's release above, this bookmark held the last reference, so Release
    // answers 0.
    EXPECT_EQ((*first)->Release(first), 0);
}

TEST_F(PdfTest, OutlineEntryMayMakeItsChildIntoItsOwnSlot) {
    TPDFiumBookmarkRef bookmark = nullptr;
    ASSERT_EQ(TPDFiumGetFirstBookmark(doc, &bookmark), 0);
    // The live-object count is taken while the parent bookmark is held.
    const int live = TPDFiumLiveObjects();
    // The same slot is both source and destination: the child replaces the parent, and the parent
    // is released, so the live count stays the same.
    ASSERT_EQ((*bookmark)->GetFirstChild(bookmark, &bookmark), 0);
    EXPECT_EQ(title(bookmark), "Section");
    EXPECT_EQ(TPDFiumLiveObjects(), live) << "the parent in the slot was released";
    (*bookmark)->Release(bookmark);
}

TEST_F(PdfTest, OutlineOfAClosedDocumentAnswersNothing) {
    TPDFiumBookmarkRef bookmark = nullptr;
    ASSERT_EQ(TPDFiumGetFirstBookmark(doc, &bookmark), 0);
    (*doc)->CloseDocument(doc);
    EXPECT_EQ((*bookmark)->GetDestPageIndex(bookmark), -1);
    EXPECT_EQ((*bookmark)->GetTitle(bookmark, nullptr, 0), 0ul);
    EXPECT_EQ((*bookmark)->MoveToNextSibling(bookmark), 1);
    TPDFiumBookmarkRef again = nullptr;
    EXPECT_EQ(TPDFiumGetFirstBookmark(doc, &again), 1);
    (*bookmark)->Release(bookmark);
    int local = 0;
    // A handle pointing at a plain int rather than a document also gets 1.
    EXPECT_EQ(TPDFiumGetFirstBookmark(reinterpret_cast<TPDFiumRef>(&local), &again), 1);
}
