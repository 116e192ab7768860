// The factory, loading, the document's slots, out slots and the lifetime of the interfaces.
#include "tpdfium_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <thread>
#include <vector>

// Each rejected version must answer -1 without touching the slot, so the slot still holds the
// fixture's document afterwards. The live count staying at `live` shows that no object was made.
TEST_F(PdfTest, FactoryTakesVersionThreeOnlyAndLeavesTheSlotOtherwise) {
    const int live = TPDFiumLiveObjects();
    for (int version : {2, 4, 0, -3}) {
        TPDFiumRef slot = doc;
        EXPECT_EQ(createTPDFium(version, &slot), -1) << version;
        EXPECT_EQ(slot, doc) << version;
    }
    EXPECT_EQ(TPDFiumLiveObjects(), live);
    EXPECT_EQ((*doc)->GetVersion(doc), 3);
    EXPECT_EQ((*doc)->Empty14, nullptr);

    // Version 3 over a document already in the slot releases it and stores a fresh one.
    TPDFiumRef old = doc;
    // The fixture holds one reference, so AddRef answering 2 means the test now holds a second
    // one. That keeps the old document alive after the factory drops the slot's reference.
    EXPECT_EQ((*old)->AddRef(old), 2);
    // Version 3 over a filled slot releases what is there and stores a new document. The old one
    // survives through the extra reference, so the live count is `live + 1`.
    EXPECT_EQ(createTPDFium(3, &doc), 0);
    EXPECT_NE(doc, old);
    EXPECT_EQ(TPDFiumLiveObjects(), live + 1);
    // Release answers the count left. Zero here shows the factory released the old document
    // exactly once, and the old one is now destroyed.
    EXPECT_EQ((*old)->Release(old), 0) << "the factory released the old document once";
    EXPECT_EQ((*doc)->GetPageCount(doc), 0) << "nothing loaded";
}

// Eight threads enter the factory at the same time, and the init counter must still read 1 after
// they all join. Each thread releases what it made, so the live-count check in TearDown still
// holds.
TEST_F(PdfTest, FactoryInitialisesTheLibraryOnceAcrossThreads) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([] {
            TPDFiumRef d = nullptr;
            if (createTPDFium(3, &d) == 0) (*d)->Release(d);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(TPDFiumLibraryInitCount(), 1);
}

TEST_F(PdfTest, JunkBytesAnswerAnErrorAndLeaveNoDocument) {
    const QByteArray junk = "this is not a PDF document, only some words";
    const QByteArray truncated = bytes_.left(120);
    const struct {
        const char* name;
        const void* bytes;
        int size;
    } cases[] = {
        {"words", junk.constData(), int(junk.size())},
        {"truncated", truncated.constData(), int(truncated.size())},
        {"empty", junk.constData(), 0},
        {"negative size", junk.constData(), -5},
        {"null bytes", nullptr, 100},
    };
    for (const auto& c : cases) {
        // Each case first reloads the good bytes, so the failing call has a loaded document to
        // drop. A page count of 0 afterwards shows that a failed load leaves no document, not the
        // earlier one.
        ASSERT_EQ((*doc)->LoadMemDocument(doc, bytes_.constData(), int(bytes_.size()), nullptr), 0);
        const int result = (*doc)->LoadMemDocument(doc, c.bytes, c.size, nullptr);
        EXPECT_NE(result, 0) << c.name;
        // The code returned by the load is the same value GetLastError reports, compared as
        // unsigned long.
        EXPECT_EQ((*doc)->GetLastError(doc), static_cast<unsigned long>(result)) << c.name;
        EXPECT_EQ((*doc)->GetPageCount(doc), 0) << c.name;
        TPDFiumPageRef page = nullptr;
        // LoadPage answers 1 for failure and 0 for success, and it clears the out slot when it
        // fails.
        EXPECT_EQ((*doc)->LoadPage(doc, 0, &page), 1) << c.name;
        EXPECT_EQ(page, nullptr) << c.name;
    }
}

TEST_F(PdfTest, LoadsFromAPathAndReportsAMissingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("test.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes_);
    file.close();
    // QFile::encodeName gives the path in the local 8-bit encoding that LoadDocument takes as a
    // char pointer.
    EXPECT_EQ((*doc)->LoadDocument(doc, QFile::encodeName(path).constData(), nullptr), 0);
    EXPECT_EQ((*doc)->GetPageCount(doc), 2);
    // A missing file answers kTPDFiumErrFile, and the two-page document loaded just before is gone
    // afterwards.
    EXPECT_EQ((*doc)->LoadDocument(doc, QFile::encodeName(dir.filePath("missing.pdf")).constData(), nullptr),
              int(kTPDFiumErrFile));
    EXPECT_EQ((*doc)->GetLastError(doc), kTPDFiumErrFile);
    EXPECT_EQ((*doc)->GetPageCount(doc), 0);
}

TEST_F(PdfTest, PageCountAndSizesInPoints) {
    EXPECT_EQ((*doc)->GetPageCount(doc), 2);
    EXPECT_EQ((*doc)->GetLastError(doc), kTPDFiumErrSuccess);
    const struct {
        int index;
        int result;
        float width, height;
    } cases[] = {
        {0, 1, 300.5f, 400.5f},
        {1, 1, 400.5f, 300.5f}, // the second page is turned by its /Rotate 90
        {2, 0, -1, -1},
        {-1, 0, -1, -1},
    };
    for (const auto& c : cases) {
        // The -1 values are left as they are when the call fails. Failing indexes 2 and -1
        // therefore expect -1 for both sides.
        TPDFiumSize size{-1, -1};
        EXPECT_EQ((*doc)->GetPageSizeByIndex(doc, c.index, &size) != 0, c.result != 0) << c.index;
        EXPECT_FLOAT_EQ(size.width, c.width) << c.index;
        EXPECT_FLOAT_EQ(size.height, c.height) << c.index;
    }
    // A null out pointer answers failure instead of writing through it.
    EXPECT_EQ((*doc)->GetPageSizeByIndex(doc, 0, nullptr), 0);
    (*doc)->CloseDocument(doc);
    EXPECT_EQ((*doc)->GetPageCount(doc), 0);
}

// LoadPage releases whatever page is already in the out slot before storing its result. With page
// 0 held the count is `live + 1`, and each failing index brings it back to `live`.
TEST_F(PdfTest, LoadPagePastTheEndClearsTheSlotAndReleasesThePageInIt) {
    const int live = TPDFiumLiveObjects();
    TPDFiumPageRef page = loadPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(TPDFiumLiveObjects(), live + 1);
    for (int index : {2, -1, 1000}) {
        EXPECT_EQ((*doc)->LoadPage(doc, index, &page), 1) << index;
        EXPECT_EQ(page, nullptr) << index;
        EXPECT_EQ(TPDFiumLiveObjects(), live) << "the page that was in the slot is released";
    }
    // A page in the slot is replaced on success too.
    page = loadPage(0);
    // Replacing page 0 with page 1 keeps the count at `live + 1`: one page is released and one is
    // made.
    EXPECT_EQ((*doc)->LoadPage(doc, 1, &page), 0);
    EXPECT_EQ(TPDFiumLiveObjects(), live + 1);
    (*page)->Release(page);
}

TEST_F(PdfTest, OutSlotIsNeverLookedIntoUnlessItHoldsALiveInterface) {
    // Values that crash when dereferenced, and an interface of another kind.
    TPDFiumPageRef page = loadPage(0);
    TPDFiumBitmapRef bitmap = nullptr;
    TPDFiumRect r{0, 0, 30, 40};
    ASSERT_EQ((*page)->RenderToBitmap(page, &r, &r, 0, 0, &bitmap), 1);
    // `live` is measured with the page and the bitmap both alive.
    const int live = TPDFiumLiveObjects();

    int local = 0;
    void* const junk[] = {reinterpret_cast<void*>(uintptr_t(0x10)), &local, bitmap};
    // The slot is seeded with a small integer address, a stack address and a bitmap. LoadPage and
    // the factory must overwrite these without releasing or dereferencing them, failing or
    // succeeding.
    for (void* value : junk) {
        auto slot = static_cast<TPDFiumPageRef>(value);
        EXPECT_EQ((*doc)->LoadPage(doc, 9, &slot), 1);
        EXPECT_EQ(slot, nullptr);
        slot = static_cast<TPDFiumPageRef>(value);
        EXPECT_EQ((*doc)->LoadPage(doc, 1, &slot), 0);
        EXPECT_NE(slot, value);
        (*slot)->Release(slot);
        auto docSlot = static_cast<TPDFiumRef>(value);
        EXPECT_EQ(createTPDFium(3, &docSlot), 0);
        (*docSlot)->Release(docSlot);
    }
    // An unchanged count, and the bitmap still releasing to 0, show that the bitmap placed in the
    // page slot was left alone.
    EXPECT_EQ(TPDFiumLiveObjects(), live) << "the bitmap in the slot was not released";
    EXPECT_EQ((*bitmap)->Release(bitmap), 0);
    (*page)->Release(page);
}

TEST_F(PdfTest, APageReleasedAfterItsDocumentStillRendersThenClosesBoth) {
    TPDFiumPageRef page = loadPage(0);
    // The count of 3 is the fixture's reference, the page's hold on the document and the AddRef
    // just made. After both releases, 1 is the page's hold.
    EXPECT_EQ((*doc)->AddRef(doc), 3);
    EXPECT_EQ((*doc)->Release(doc), 2);
    EXPECT_EQ((*doc)->Release(doc), 1) << "the page holds the document";
    // Nulling `doc` stops TearDown from releasing a document the test no longer owns. Releasing
    // the page then frees both, back to baseline.
    doc = nullptr;
    const QImage image = render(page, {0, 0, 60, 80}, {0, 0, 60, 80});
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ((*page)->Release(page), 0);
    EXPECT_EQ(TPDFiumLiveObjects(), baseline_);
}

TEST_F(PdfTest, AThousandLoadRenderReleaseCyclesLeaveNothingAlive) {
    for (int i = 0; i < 1000; ++i) {
        TPDFiumRef d = nullptr;
        ASSERT_EQ(createTPDFium(3, &d), 0);
        ASSERT_EQ((*d)->LoadMemDocument(d, bytes_.constData(), int(bytes_.size()), nullptr), 0);
        TPDFiumPageRef page = nullptr;
        // `i % 2` alternates the two pages and `i % 4` cycles every rotation. The document is
        // released before its page, which keeps it alive until the page goes.
        ASSERT_EQ((*d)->LoadPage(d, i % 2, &page), 0);
        TPDFiumRect r{0, 0, 30, 40};
        TPDFiumBitmapRef bitmap = nullptr;
        ASSERT_EQ((*page)->RenderToBitmap(page, &r, &r, i % 4, 0, &bitmap), 1);
        (*bitmap)->Release(bitmap);
        (*d)->Release(d);
        (*page)->Release(page);
    }
    // TearDown has not run yet, so the fixture's own document is still counted.
    EXPECT_EQ(TPDFiumLiveObjects(), baseline_ + 1) << "only the test's own document";
}

TEST_F(PdfTest, PagesOfAClosedOrReloadedDocumentAnswerFailure) {
    TPDFiumPageRef page = loadPage(0);
    // A page is tied to the load it came from. After a close, and even after the same bytes are
    // loaded again, rendering gives a null image and LoadTextPage answers 1.
    for (bool reload : {false, true}) {
        (*doc)->CloseDocument(doc);
        if (reload) {
            ASSERT_EQ((*doc)->LoadMemDocument(doc, bytes_.constData(), int(bytes_.size()), nullptr), 0);
        }
        EXPECT_TRUE(render(page, {0, 0, 60, 80}, {0, 0, 60, 80}).isNull()) << reload;
        TPDFiumTextPageRef text = nullptr;
        EXPECT_EQ((*page)->LoadTextPage(page, &text), 1) << reload;
    }
    (*page)->Release(page);
    page = loadPage(0);
    EXPECT_FALSE(render(page, {0, 0, 60, 80}, {0, 0, 60, 80}).isNull()) << "a page of the new load";
    (*page)->Release(page);
}

TEST_F(PdfTest, QueryInterfaceIsNotImplementedOnEveryKind) {
    TPDFiumPageRef page = loadPage(0);
    TPDFiumRect r{0, 0, 10, 10};
    TPDFiumBitmapRef bitmap = nullptr;
    ASSERT_EQ((*page)->RenderToBitmap(page, &r, &r, 0, 0, &bitmap), 1);
    TPDFiumBookmarkRef bookmark = nullptr;
    ASSERT_EQ(TPDFiumGetFirstBookmark(doc, &bookmark), 0);
    TPDFiumTextPageRef text = nullptr;
    ASSERT_EQ((*page)->LoadTextPage(page, &text), 0);
    TPDFiumSearchRef search = nullptr;
    const unsigned short what[] = {'H', 0};
    ASSERT_EQ((*text)->FindStart(text, what, 0, 0, &search), 1);

    // `out` points at itself, so any write by QueryInterface would show in the final check.
    void* out = &out;
    const uint32_t expected = 0x80004001u;
    EXPECT_EQ(uint32_t((*doc)->QueryInterface(doc, nullptr, &out)), expected);
    EXPECT_EQ(uint32_t((*page)->QueryInterface(page, nullptr, &out)), expected);
    EXPECT_EQ(uint32_t((*bitmap)->QueryInterface(bitmap, nullptr, &out)), expected);
    EXPECT_EQ(uint32_t((*bookmark)->QueryInterface(bookmark, nullptr, &out)), expected);
    EXPECT_EQ(uint32_t((*text)->QueryInterface(text, nullptr, &out)), expected);
    EXPECT_EQ(uint32_t((*search)->QueryInterface(search, nullptr, &out)), expected);
    EXPECT_EQ(out, &out);

    // TPDFiumRelease takes any kind as void*. Each object here was made once, so each answers 0.
    // Dependents go first: search before text page, and page last.
    for (void* ref : {static_cast<void*>(search), static_cast<void*>(text), static_cast<void*>(bookmark),
                      static_cast<void*>(bitmap), static_cast<void*>(page)})
        EXPECT_EQ(TPDFiumRelease(ref), 0);
    int local = 0;
    // A pointer that is not one of the adapter's interfaces answers -1.
    EXPECT_EQ(TPDFiumRelease(&local), -1);
}

// Slots Qt PDF has no counterpart for answer the library's failure or empty result.
TEST_F(PdfTest, SlotsWithoutACounterpartAnswerTheirFailureResults) {
    TPDFiumPageRef page = loadPage(1);
    EXPECT_EQ((*doc)->GetDocPermissions(doc), 0ul);
    EXPECT_EQ((*page)->Reserved(page), 0);
    EXPECT_EQ((*page)->GetRotation(page), -1);
    EXPECT_EQ((*page)->GetAnnotCount(page), 0);
    // The nonzero seed makes the clearing to null visible.
    TPDFiumAnnotRef annot = reinterpret_cast<TPDFiumAnnotRef>(uintptr_t(0x10));
    EXPECT_EQ((*page)->GetAnnot(page, 0, &annot), 1);
    EXPECT_EQ(annot, nullptr);
    TPDFiumRect r{0, 0, 100, 100};
    double px = 7, py = 7;
    int dx = 7, dy = 7;
    EXPECT_EQ((*page)->DeviceToPage(page, &r, 5, 5, &px, &py), 0);
    EXPECT_EQ((*page)->PageToDevice(page, &r, 5, 5, &dx, &dy), 0);

    // `self` points at the table, so `&stream.self` has the same shape as every Ref, reached as
    // `(*ref)->Fn`. `stream` is static because the captureless lambdas in the table reach it only
    // through static storage.
    struct Stream {
        TPDFiumOutStream table;
        void* self;
        int releases;
    };
    static Stream stream;
    stream = Stream{{nullptr, nullptr, [](TPDFiumOutStreamRef) { return --stream.releases; }, nullptr,
                     [](TPDFiumOutStreamRef, const void*, int, int*) { return 0; }},
                    &stream.table,
                    1};
    EXPECT_EQ((*doc)->SaveAsCopyToStream(doc, reinterpret_cast<TPDFiumOutStreamRef>(&stream.self)), 0);
    // `releases` starts at 1, and the Release lambda decrements it. Zero here shows one release.
    EXPECT_EQ(stream.releases, 0) << "the stream is released once";
    // Static for the same reason as `stream`. Staying 0 afterwards shows the callback was never
    // called with data.
    static int written = 0;
    EXPECT_EQ((*doc)->SaveAsCopyToCallback(
                  doc, [](const void*, int size, void*) { return written += size; }, nullptr),
              0);
    EXPECT_EQ(written, 0);
    (*page)->Release(page);
}

TEST_F(PdfTest, MetaTexts) {
    const struct {
        const char* tag;
        QString text;
    } cases[] = {
        {"Title", "Test document"},
        {"Author", "kivplayer tests"},
        {"CreationDate", "D:20240102030405+01'00'"},
        {"Keywords", ""},
        {"Trapped", ""},
    };
    for (const auto& c : cases) {
        // The answer is the byte size of the UTF-16 value including its terminator. For example,
        // "Test document" has 13 units, giving (13 + 1) * 2 = 28 bytes, and an empty value still
        // needs 2.
        const unsigned long bytes = (*doc)->GetMetaText(doc, c.tag, nullptr, 0);
        EXPECT_EQ(bytes, (c.text.size() + 1) * 2ul) << c.tag;
        // Filling with 0xAAAA makes an untouched first unit visible.
        std::vector<unsigned short> buffer(bytes / 2, 0xAAAA);
        // A buffer two bytes short still answers the full size but writes nothing.
        EXPECT_EQ((*doc)->GetMetaText(doc, c.tag, buffer.data(), int(bytes) - 2), bytes) << c.tag;
        EXPECT_EQ(buffer[0], 0xAAAA) << "too small a buffer is not written: " << c.tag;
        EXPECT_EQ((*doc)->GetMetaText(doc, c.tag, buffer.data(), int(bytes)), bytes) << c.tag;
        EXPECT_EQ(utf16(buffer.data()), c.text) << c.tag;
    }
    (*doc)->CloseDocument(doc);
    // A closed document answers 0, not even room for a terminator.
    EXPECT_EQ((*doc)->GetMetaText(doc, "Title", nullptr, 0), 0ul);
}
