/*
 * Builds small PDFs in memory. Each page is a page dictionary plus a content stream that paints
 * two squares and a label, and pdffixture::writePdf turns the list of objects into file bytes. An
 * object's place in the list is its number: 1 is the catalog, 2 is the page tree, 3 is the font,
 * then each page and its contents take the next two numbers. The page tree's slot is filled in
 * last, once the list of kids is known.
 */
#include "pages_fixture.h"

#include <QList>

#include "pdf_fixture.h"

namespace pagesfixture {
namespace {

// Fixed notation with two decimals: 119.0 becomes "119.00" and 0.1 becomes "0.10", so no exponent
// form ever reaches the content stream.
QByteArray num(double v) {
    return QByteArray::number(v, 'f', 2);
}

QByteArray content(const PageSpec& p, int number) {
    // The square's side is a fifth of the width: 119 for the default 595. The black one starts at
    // y = 842 - 119 = 723, which is the top-left corner because PDF space has its origin at the
    // bottom left.
    const double s = p.width / 5;
    QByteArray c = "0 0 0 rg 0 " + num(p.height - s) + ' ' + num(s) + ' ' + num(s) + " re f\n";
    // The red square starts at x = 595 - 119 = 476, y = 0, which puts it in the bottom-right
    // corner.
    c += "1 0 0 rg " + num(p.width - s) + " 0 " + num(s) + ' ' + num(s) + " re f\n";
    const double size = p.width / 6;
    c += "0.1 0.3 0.7 rg BT /F1 " + num(size) + " Tf " + num(p.width * 0.2) + ' ' + num(p.height / 2) +
         " Td (Page " + QByteArray::number(number) + ") Tj ET\n";
    return c;
}

} // namespace

QByteArray makePagesPdf(const std::vector<PageSpec>& pages) {
    // 1 catalog, 2 pages, 3 font, then per page: the page and its contents.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", {}, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageSpec& p = pages[i];
        // Page i is object 4 + 2i and its contents are the next object. For i = 1, the page is 6
        // and the contents are 7, which matches the order the two objects are appended below.
        const int page = 4 + int(i) * 2;
        kids += QByteArray::number(page) + " 0 R ";
        const QByteArray body = content(p, int(i) + 1);
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(p.width) + ' ' + num(p.height) +
                       "] /Rotate " + QByteArray::number(p.rotate) + " /Contents " +
                       QByteArray::number(page + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>";
        objects << pdffixture::stream(body);
    }
    // Slot 1 was reserved with an empty entry so that later objects kept their numbers. It can
    // only be written now that every kid reference has been collected.
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(pages.size())) + " >>";
    return pdffixture::writePdf(objects);
}

QByteArray makeA4Pdf(int count) {
    // Each default PageSpec is a 595 by 842 page with no rotation.
    return makePagesPdf(std::vector<PageSpec>(size_t(count)));
}

} // namespace pagesfixture
