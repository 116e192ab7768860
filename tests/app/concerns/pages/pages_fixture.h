// PDFs for the page tests, written at test time: each page white with a black square in its top-left
// corner, a red square in its bottom-right corner (both a fifth of the width, on the page as drawn
// before its own rotation) and a large "Page N" in the middle.
#pragma once

#include <QByteArray>
#include <vector>

namespace pagesfixture {

struct PageSpec {
    double width = 595;
    double height = 842;
    // The page's /Rotate (0, 90, 180, 270).
    int rotate = 0;
};

QByteArray makePagesPdf(const std::vector<PageSpec>& pages);
// count A4 pages without rotation.
QByteArray makeA4Pdf(int count);

} // namespace pagesfixture
