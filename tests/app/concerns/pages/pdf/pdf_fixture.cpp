/*
 * Builds a two-page PDF by hand, so that every mark sits at a known point. The fill and text
 * helpers turn rectangles and lines into content-stream operators in PDF's upward y. stream wraps
 * content with its exact byte /Length. writePdf numbers the objects from 1, records each one's
 * byte offset and writes the cross-reference table and trailer that point at them. makeTestPdf
 * lists its objects in number order, so the object at index i is referred to as i + 1 0 R.
 */
#include "pdf_fixture.h"

#include <QList>

namespace pdffixture {
namespace {

// "x y w h re f" of a rectangle given y downward on a page kPageHeight high.
QByteArray fill(const QRectF& r, const char* colour) {
    // PDF's y runs upward from the bottom, so the lower-left corner is kPageHeight minus the
    // rectangle's bottom edge. For kBlackRect (50, 60, 100, 80) the bottom is 140, giving "0 0 0
    // rg 50 260.5 100 80 re f".
    return QByteArray(colour) + " rg " + QByteArray::number(r.left()) + ' ' +
           QByteArray::number(kPageHeight - r.bottom()) + ' ' + QByteArray::number(r.width()) + ' ' +
           QByteArray::number(r.height()) + " re f\n";
}

QByteArray text(const char* line, const char* colour) {
    // The baseline becomes 400.5 - 200 = 200.5. The line is put into a literal string as it is, so
    // it must hold no unbalanced parentheses or backslashes.
    return QByteArray(colour) + " rg BT /F1 18 Tf " + QByteArray::number(kTextLeft) + ' ' +
           QByteArray::number(kPageHeight - kTextBaseline) + " Td (" + line + ") Tj ET\n";
}

} // namespace

QByteArray stream(const QByteArray& content, const QByteArray& dictionary) {
    return "<< " + (dictionary.isEmpty() ? QByteArray() : dictionary + ' ') + "/Length " +
           QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream";
}

QByteArray writePdf(const QList<QByteArray>& objects, const QByteArray& trailer) {
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at its "N 0 obj" header,
        // as the cross-reference table requires.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The count is one more than the objects because entry 0 is the free-list head with generation
    // 65535.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // /Root is always 1 0 R, so objects[0] must be the catalog.
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R" +
           (trailer.isEmpty() ? QByteArray() : ' ' + trailer) + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray makeTestPdf() {
    const QByteArray box =
        "/MediaBox [0 0 " + QByteArray::number(kPageWidth) + ' ' + QByteArray::number(kPageHeight) + "]";
    // The outline's /Count 3 covers both chapters plus the open child of "Chapter one".
    const QList<QByteArray> objects = {
        /* 1 */ "<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R >>",
        /* 2 */ "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        /* 3 */ "<< /Type /Page /Parent 2 0 R " + box +
            " /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
        /* 4 */ "<< /Type /Page /Parent 2 0 R " + box +
            " /Rotate 90 /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
        /* 5 */
        stream(fill(kBlackRect, "0 0 0") + fill(kRedRect, "1 0 0") + text(kFirstPageText, "0.1 0.2 0.8")),
        /* 6 */ stream(fill(kBlackRect, "0 0 0") + text(kSecondPageText, "0 0 0")),
        /* 7 */ "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        /* 8 */ "<< /Type /Outlines /First 9 0 R /Last 10 0 R /Count 3 >>",
        /* 9 */
        "<< /Title (Chapter one) /Parent 8 0 R /Next 10 0 R /First 11 0 R /Last 11 0 R /Count 1 "
        "/Dest [3 0 R /XYZ 0 0 0] >>",
        /* 10 */ "<< /Title (Chapter two) /Parent 8 0 R /Prev 9 0 R /Dest [4 0 R /XYZ 0 0 0] >>",
        /* 11 */ "<< /Title (Section) /Parent 9 0 R /Dest [4 0 R /XYZ 0 0 0] >>",
        /* 12 */
        "<< /Title (Test document) /Author (kivplayer tests) /CreationDate (D:20240102030405+01'00') >>",
    };
    return writePdf(objects, "/Info 12 0 R");
}

} // namespace pdffixture
