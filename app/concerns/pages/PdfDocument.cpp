/*
 * Wraps the adapter's document interface. load creates an instance and hands it to a PdfDocument
 * at once, so each early return releases it. reset gives the reference back through its own
 * Release call.
 */
#include "concerns/pages/PdfDocument.h"

#include "concerns/pages/pdf/TPDFium.h"

#include <limits>
#include <utility>

PdfDocument::PdfDocument(PdfDocument&& other) noexcept : _ref(std::exchange(other._ref, nullptr)) {}

PdfDocument& PdfDocument::operator=(PdfDocument&& other) noexcept {
    if (this != &other) {
        reset();
        _ref = std::exchange(other._ref, nullptr);
    }
    return *this;
}

void PdfDocument::reset() {
    if (TPDFium** ref = std::exchange(_ref, nullptr)) (*ref)->Release(ref);
}

PdfDocument PdfDocument::load(const unsigned char* bytes, qint64 size) {
    // LoadMemDocument takes an int length, so sizes past int32 are refused here.
    if (!bytes || size <= 0 || size > std::numeric_limits<int32_t>::max()) return {};
    TPDFiumRef ref = nullptr;
    if (createTPDFium(kTPDFiumVersion, &ref) != 0 || !ref) return {};
    PdfDocument document(ref);
    if ((*ref)->LoadMemDocument(ref, bytes, static_cast<int>(size), nullptr) != 0) return {};
    if (document.pageCount() <= 0) return {};
    return document;
}

int PdfDocument::pageCount() const {
    return _ref ? (*_ref)->GetPageCount(_ref) : 0;
}
