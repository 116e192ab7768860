// A small PDF written at test time, byte by byte, so every position on its pages is known.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>

namespace pdffixture {

// Both pages are 300.5 x 400.5 points before rotation (not whole points, as many pages are); the second
// carries /Rotate 90 (shown 400.5 x 300.5).
inline constexpr double kPageWidth = 300.5;
inline constexpr double kPageHeight = 400.5;
// On each page, on the unrotated page with y downward from the top, in points:
inline const QRectF kBlackRect(50, 60, 100, 80); // filled black
inline const QRectF kRedRect(200, 300, 60, 60);  // filled pure red (first page only)
inline constexpr double kTextLeft = 50;          // the line of text (blue on the first page) starts here,
inline constexpr double kTextBaseline = 200;     // on this baseline, 18 points high
inline constexpr char kFirstPageText[] = "Hello kivplayer";
inline constexpr char kSecondPageText[] = "Second page";

// Outline: "Chapter one" (page 0) with the child "Section" (page 1), then "Chapter two" (page 1).
// Info: Title "Test document", Author "kivplayer tests", CreationDate "D:20240102030405+01'00'".
QByteArray makeTestPdf();

// A PDF file of these objects (object i + 1 is objects[i]; object 1 must be the catalog), with a cross
// reference table and a trailer holding `trailer` besides /Size and /Root.
QByteArray writePdf(const QList<QByteArray>& objects, const QByteArray& trailer = QByteArray());
// A stream object: `dictionary` (entries without the brackets) with its /Length, then `content`.
QByteArray stream(const QByteArray& content, const QByteArray& dictionary = QByteArray());

} // namespace pdffixture
