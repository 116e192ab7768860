// The open PDF document's handle: loaded from bytes or empty, released exactly once however it is moved.
#include <gtest/gtest.h>

#include <utility>

#include "loop_fixtures.h"
#include "concerns/pages/PdfDocument.h"
#include "concerns/pages/pdf/TPDFium.h"

namespace {

// A document interface that counts its releases.
struct CountedDocument {
    // Shared by every instance and reset at the start of the move test, so it counts releases of a
    // and b together.
    static int releases;
    // Counts the release, then returns 0 through the comma expression.
    static int release(TPDFiumRef) { return ++releases, 0; }
    // Any handle reports 2 pages, which pageCount passes through.
    static int count(TPDFiumRef) { return 2; }
    static TPDFium table;
    // ref() points at self, which points at the shared table, so (*ref)->Release reaches release.
    // Each instance gives a distinct ref, so get() tells a from b.
    TPDFium* self = &table;
    TPDFiumRef ref() { return &self; }
};
int CountedDocument::releases = 0;
// Built once with only Release and GetPageCount set; every other entry stays zero.
TPDFium CountedDocument::table = [] {
    TPDFium t{};
    t.Release = &CountedDocument::release;
    t.GetPageCount = &CountedDocument::count;
    return t;
}();

} // namespace

TEST(PdfDocument, LoadsBytesWithPagesAndNothingElse) {
    const QByteArray pdf = pdffixture::makeNumberedPdf(3);
    const auto* bytes = reinterpret_cast<const unsigned char*>(pdf.constData());
    const PdfDocument document = PdfDocument::load(bytes, pdf.size());
    ASSERT_TRUE(document);
    EXPECT_EQ(document.pageCount(), 3);

    // Each case must give an empty document with no handle and 0 pages.
    const QByteArray text("not a document at all");
    struct Case {
        const char* what;
        const unsigned char* bytes;
        qint64 size;
    } cases[] = {
        {"no bytes", nullptr, 100},
        {"no size", bytes, 0},
        {"a negative size", bytes, -1},
        {"a size past what the library takes", bytes, qint64(1) << 32},
        {"not a PDF", reinterpret_cast<const unsigned char*>(text.constData()), text.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PdfDocument none = PdfDocument::load(c.bytes, c.size);
        EXPECT_FALSE(none);
        EXPECT_EQ(none.get(), nullptr);
        EXPECT_EQ(none.pageCount(), 0);
    }
}

TEST(PdfDocument, ReleasedOnceHoweverItIsMoved) {
    CountedDocument a, b;
    CountedDocument::releases = 0;
    {
        // A moved-from first holds nothing, so it adds no release when it goes.
        PdfDocument first(a.ref());
        EXPECT_EQ(first.pageCount(), 2);
        PdfDocument moved(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(moved.get(), a.ref());
        PdfDocument other(b.ref());
        other = std::move(moved);
        // b goes when a is moved over it, giving 1. Moving onto itself releases nothing. Two
        // resets release a once, giving 2. The new b is released when the scope ends, giving 3.
        EXPECT_EQ(CountedDocument::releases, 1) << "the one assigned over goes";
        EXPECT_EQ(other.get(), a.ref());
        auto& same = other;
        other = std::move(same);
        EXPECT_EQ(CountedDocument::releases, 1) << "moved onto itself it stays";
        other.reset();
        other.reset();
        EXPECT_EQ(CountedDocument::releases, 2);
        other = PdfDocument(b.ref());
    }
    EXPECT_EQ(CountedDocument::releases, 3) << "released when it goes";
}
