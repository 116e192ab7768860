// The state of the pages concern: the PDF document on show, the bytes it reads and the page.
//
// Invariants: _pdfCount > 0 exactly while document holds a loaded document; the document reads _pdfBuff,
// so it is released before the bytes are given back (declared after them, it also goes first);
// pdfImageIndex lies in [0, _pdfCount) while a document is shown. A document is loaded only after the
// checker said it loads (its verdict Ok for these bytes); the checker reads _pdfBuff too while the
// document is its current one, so it is cancelled before the bytes are given back (declared last, it
// goes first). Main thread only.
#pragma once

#include <QSizeF>
#include <QtGlobal>
#include <memory>

#include "concerns/pages/PdfDocument.h"
#include "concerns/pages/pdf/PdfChecker.h"
#include "model/PackageHandles.h"

struct PdfState {
    // The bytes of the shown PDF item, as read through libHXKernel.
    kiv::NdfBuffer _pdfBuff;
    qint64 pdfBuffSize = 0;
    PdfDocument document;
    int _pdfCount = 0;
    int pdfImageIndex = 0;
    // Size of the last rendered page, filled by the page renderer.
    QSizeF _ptSize;
    // Result of the last render, filled by the page renderer.
    int _pdfRet = 0;
    // The checker showed the first page of the document being checked (before its verdict).
    bool firstPageShown = false;
    // The page count the checker found, while the verdict is awaited.
    int checkedPages = 0;
    // Opens each document in a process of its own first (one for the window's life).
    std::unique_ptr<kiv::PdfChecker> checker = std::make_unique<kiv::PdfChecker>();
};
