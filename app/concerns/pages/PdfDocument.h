// The open PDF document: a move-only owner of one document interface of the PDF adapter, released once
// (on reset, on assignment over it, or when it goes). The document reads bytes it does not copy: its
// owner releases it before those bytes are given back. Main thread only.
#pragma once

#include <QtGlobal>

struct TPDFium;

class PdfDocument {
  public:
    PdfDocument() = default;
    // Takes over ref (a reference the caller holds one count of); null stays empty.
    explicit PdfDocument(TPDFium** ref) : _ref(ref) {}
    PdfDocument(PdfDocument&& other) noexcept;
    PdfDocument& operator=(PdfDocument&& other) noexcept;
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;
    ~PdfDocument() { reset(); }

    // The document over size bytes (kept, not copied); empty when they do not load or hold no page.
    static PdfDocument load(const unsigned char* bytes, qint64 size);

    void reset();
    TPDFium** get() const { return _ref; }
    explicit operator bool() const { return _ref != nullptr; }
    // The number of pages; 0 when empty.
    int pageCount() const;

  private:
    TPDFium** _ref = nullptr;
};
