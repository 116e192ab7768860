// Damaged PDF documents on which Qt PDF 6.4 never comes back (or crashes), written at test time, with
// where it loops; a few documents that look as bad but are handled; documents written by QPdfWriter; and a
// document that needs a password.
#pragma once

#include <QByteArray>
#include <QList>

namespace pdffixture {

// Where Qt PDF 6.4 does not come back from a document, found by running each step in a process of its
// own under `timeout`:
enum class LoopsIn {
    Nothing, // every step returns
    Load,    // QPdfDocument::load never returns (it never reaches the page count)
    Outline, // reading the outline (QPdfBookmarkModel) loops or overflows the stack
    Render,  // rendering a page loops (at any size, 1 pixel too; text extraction of the page often too)
};

struct LoopDocument {
    const char* name;
    QByteArray bytes;
    LoopsIn loopsIn;
    int page;          // LoopsIn::Render: the page that loops
    int pageCount;     // the pages Qt PDF counts, where it gets that far
    const char* where; // what loops, as seen
};

// Every kind found: the self-listing page tree and the rest, and the controls that look alike.
QList<LoopDocument> loopDocuments();

// The page tree's root lists itself among its kids (/Kids [2 0 R 3 0 R] inside object 2).
QByteArray makeSelfListingPageTree();

// A document of `pages` pages as an application writes one (QPdfWriter, embedded fonts): a heading,
// lines of text and two shapes on each page. Needs a QGuiApplication.
QByteArray makeRealPdf(int pages);

// A document of `pages` A4 pages written by QPdfWriter at 72 dots per inch, each with a black 300 x 200
// rectangle at (60, 60) and "Page N" in 40-pixel letters below it. Needs a QGuiApplication.
QByteArray makeNumberedPdf(int pages);

// One page, encrypted with the standard security handler (40-bit RC4, revision 2) for the user
// password `password`.
QByteArray makeEncryptedPdf(const QByteArray& password);

} // namespace pdffixture
