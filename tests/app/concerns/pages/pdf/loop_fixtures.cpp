/*
 * Builds small PDFs for the page tests. Most are written object by object, where each "N 0 R"
 * reference assumes the body at list position N counted from 1, as the catalog naming the tree at
 * 2 shows. loopDocuments pairs each document whose structure leads back to itself with the stage
 * where it loops, or with Nothing for those that still load. makeRealPdf and makeNumberedPdf draw
 * ordinary multipage documents through QPdfWriter. makeEncryptedPdf encrypts one page with a
 * 40-bit key under the standard password scheme.
 */
#include "loop_fixtures.h"

#include "pdf_fixture.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace pdffixture {
namespace {

// Object 1 is the catalog and object 2 a tree with the single page, object 3.
const QByteArray kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const QByteArray kOnePageTree = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
// The page body is kept without brackets so that callers can append /Contents, /Annots or
// /Resources; every raw page is 200 points square.
const QByteArray kPage = "/Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]";

// One page (object 3) drawing `content` (object 4) with `resources`; `more` are objects 5 on.
QByteArray onePage(const QByteArray& content, const QByteArray& resources, const QList<QByteArray>& more,
                   const QByteArray& catalog = kCatalog) {
    // Objects 1 to 4 are the catalog, the tree, the page and its content; `more` continues at 5,
    // which is why the callers' forms and resources name 5 and 6.
    QList<QByteArray> objects = {catalog, kOnePageTree,
                                 "<< " + kPage + " /Contents 4 0 R /Resources " + resources + " >>",
                                 stream(content + '\n')};
    objects += more;
    return writePdf(objects);
}

// A form XObject (with `resources`) that draws `content`.
QByteArray form(const QByteArray& content, const QByteArray& resources, const QByteArray& extra = {}) {
    // `extra` goes straight before /Resources, so it must end with a space, as the soft mask's
    // /Group entry does.
    return stream(content + '\n',
                  "/Type /XObject /Subtype /Form /BBox [0 0 200 200] " + extra + "/Resources " + resources);
}

// The Pages nodes are objects 2 to levels + 1, each with one kid, the next object, and only the
// first has no /Parent. The page is object levels + 2. With levels 2, objects 2 and 3 are nodes
// and object 4 is the page, whose parent is 3.
QByteArray pageTreeDeeperThan(int levels) {
    QList<QByteArray> objects = {kCatalog};
    for (int i = 0; i < levels; ++i) {
        const int self = 2 + i;
        const QByteArray parent = i == 0 ? QByteArray() : "/Parent " + QByteArray::number(self - 1) + " 0 R ";
        objects.append("<< /Type /Pages " + parent + "/Kids [" + QByteArray::number(self + 1) +
                       " 0 R] /Count 1 >>");
    }
    objects.append("<< /Type /Page /Parent " + QByteArray::number(levels + 1) +
                   " 0 R /MediaBox [0 0 200 200] >>");
    return writePdf(objects);
}

// An outline whose one entry (object 5) is `entry`.
QByteArray withOutline(const QByteArray& entry, const QList<QByteArray>& more = {}) {
    // The catalog names the outline root 4, whose only entry is 5; object 3 is a page with no
    // contents, and `more` starts at 6.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>", kOnePageTree,
                                 "<< " + kPage + " >>",
                                 "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>", entry};
    objects += more;
    return writePdf(objects);
}

// Three pages; the third draws a form that draws itself four times.
QByteArray thirdPageLoops() {
    // Pages 3 and 4 share the plain square, object 6. Page 5 draws object 8, "/X Do", and object 7
    // is the form that fills a square and then draws /X four times through its own resources.
    const QByteArray loop = "/Resources << /XObject << /X 7 0 R >> >>";
    return writePdf(
        {kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
         "<< " + kPage + " /Contents 6 0 R >>", "<< " + kPage + " /Contents 6 0 R >>",
         "<< " + kPage + " /Contents 8 0 R " + loop + " >>", stream("0 0 1 rg 10 10 100 100 re f\n"),
         form("0 0 1 1 re f /X Do /X Do /X Do /X Do", "<< /XObject << /X 7 0 R >> >>"), stream("/X Do\n")});
}

// The key is cycled over 256 bytes while the state is shuffled, then each byte of data is XORed
// with the next keystream byte, so the same call both encrypts and decrypts. The key must not be
// empty, since its size is the divisor in i % key.size().
QByteArray rc4(const QByteArray& key, const QByteArray& data) {
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xff;
        std::swap(s[i], s[j]);
    }
    QByteArray out = data;
    for (qsizetype n = 0, i = 0, j = 0; n < out.size(); ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        out[n] = char(out[n] ^ s[(s[i] + s[j]) & 0xff]);
    }
    return out;
}

// This returns the 16-byte digest; callers keep the first 5 or 10 bytes.
QByteArray md5(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

} // namespace

// The root node, object 2, lists itself and the page, object 3, as its two kids.
QByteArray makeSelfListingPageTree() {
    return writePdf({kCatalog, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>", "<< " + kPage + " >>"});
}

QList<LoopDocument> loopDocuments() {
    // These resources name object 5 as the form X, the first object onePage appends.
    const QByteArray xobject = "<< /XObject << /X 5 0 R >> >>";
    return {
        {"self_listing_page_tree", makeSelfListingPageTree(), LoopsIn::Load, -1, 0,
         "the page tree's root lists itself among its kids: load spins, memory flat"},
        {"page_tree_cycle",
         writePdf({kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                   "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>", "<< " + kPage + " >>"}),
         LoopsIn::Load, -1, 0, "two page-tree nodes list each other: load spins"},
        {"page_tree_1100_deep", pageTreeDeeperThan(1100), LoopsIn::Load, -1, 0,
         "a page tree nested deeper than 1024 levels (1024 loads): load spins"},
        {"outline_next_cycle",
         withOutline("<< /Title (A) /Parent 4 0 R /Next 6 0 R >>",
                     {"<< /Title (B) /Parent 4 0 R /Next 5 0 R >>"}),
         LoopsIn::Outline, -1, 1, "two outline entries name each other /Next: the outline grows without end"},
        {"outline_first_self", withOutline("<< /Title (A) /Parent 4 0 R /First 5 0 R /Last 5 0 R >>"),
         LoopsIn::Outline, -1, 1, "an outline entry is its own first child: the outline overflows the stack"},
        {"outline_dest_names_self",
         writePdf({"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /Names << /Dests 6 0 R >> >>",
                   kOnePageTree, "<< " + kPage + " >>",
                   "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>",
                   "<< /Title (A) /Parent 4 0 R /Dest (nowhere) >>", "<< /Kids [6 0 R 6 0 R] >>"}),
         LoopsIn::Outline, -1, 1,
         "an outline entry's named destination is looked up in a name tree whose node lists itself twice"},
        {"form_draws_itself",
         onePage("/X Do", xobject, {form("0 0 1 1 re f /X Do /X Do /X Do /X Do", xobject)}), LoopsIn::Render,
         0, 1, "a form draws itself four times: render and text extraction, memory grows"},
        {"resources_include_themselves",
         onePage("/X Do", "6 0 R",
                 {form("0 0 1 1 re f /X Do /X Do /X Do /X Do", "6 0 R"), "<< /XObject << /X 5 0 R >> >>"}),
         LoopsIn::Render, 0, 1, "a form's resources are the page's, which name the form: render"},
        {"soft_mask_uses_itself",
         onePage("/G gs 0 0 100 100 re f", "5 0 R",
                 {"<< /ExtGState << /G << /SMask << /S /Luminosity /G 6 0 R >> >> >> >>",
                  form("/G gs 0 0 100 100 re f /G gs 0 0 50 50 re f", "5 0 R",
                       "/Group << /S /Transparency /CS /DeviceRGB >> ")}),
         LoopsIn::Render, 0, 1, "a soft mask's group sets that soft mask again: render spins, memory flat"},
        {"pattern_draws_itself",
         onePage(
             "/Pattern cs /P scn 0 0 200 200 re f", "<< /Pattern << /P 5 0 R >> >>",
             {stream("/Pattern cs /P scn 0 0 10 10 re f /Pattern cs /P scn 0 0 10 10 re f\n",
                     "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                     "/YStep 10 /Resources << /Pattern << /P 5 0 R >> >>")}),
         LoopsIn::Render, 0, 1, "a tiling pattern's cell fills with that pattern: render"},
        {"pattern_form_cycle",
         onePage("/Pattern cs /P scn 0 0 200 200 re f", "<< /Pattern << /P 5 0 R >> >>",
                 {stream("/X Do /X Do\n",
                         "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] "
                         "/XStep 1 /YStep 1 /Resources << /XObject << /X 6 0 R >> >>"),
                  form("/Pattern cs /P scn 0 0 200 200 re f /Pattern cs /P scn 0 0 200 200 re f",
                       "<< /Pattern << /P 5 0 R >> >>")}),
         LoopsIn::Render, 0, 1, "a pattern draws a form that fills with the pattern: render"},
        {"annotation_draws_itself",
         writePdf({kCatalog, kOnePageTree, "<< " + kPage + " /Annots [4 0 R] >>",
                   "<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /AP << /N 5 0 R >> >>",
                   form("/X Do /X Do /X Do", "<< /XObject << /X 5 0 R >> >>")}),
         LoopsIn::Render, 0, 1, "an annotation's appearance draws itself: render with annotations only"},
        {"third_page_loops", thirdPageLoops(), LoopsIn::Render, 2, 3,
         "pages 1 and 2 are plain, the third draws a form that draws itself: render of that page"},
        // Alike, and handled.
        {"parent_chain_closes",
         writePdf({kCatalog, kOnePageTree, "<< /Type /Page /Parent 4 0 R >>",
                   "<< /Type /Pages /Parent 5 0 R /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Pages /Parent 4 0 R /Kids [4 0 R] /Count 1 >>"}),
         LoopsIn::Nothing, -1, 1, "a page's /Parent chain closes (the page's size is inherited through it)"},
        {"parent_is_itself", writePdf({kCatalog, kOnePageTree, "<< /Type /Page /Parent 3 0 R >>"}),
         LoopsIn::Nothing, -1, 1, "a page is its own /Parent"},
        {"outline_next_is_itself", withOutline("<< /Title (A) /Parent 4 0 R /Next 5 0 R >>"),
         LoopsIn::Nothing, -1, 1, "an outline entry is its own /Next"},
        {"form_draws_itself_once", onePage("/X Do", xobject, {form("/X Do", xobject)}), LoopsIn::Nothing, -1,
         1, "a form draws itself once (the nesting limit ends it)"},
        {"length_is_itself",
         writePdf({kCatalog, kOnePageTree, "<< " + kPage + " /Contents 4 0 R >>",
                   "<< /Length 4 0 R >>\nstream\n0 0 10 10 re f\nendstream"}),
         LoopsIn::Nothing, -1, 1, "a content stream's /Length refers to the stream itself"},
        {"page_labels_list_themselves",
         writePdf({"<< /Type /Catalog /Pages 2 0 R /PageLabels 4 0 R >>", kOnePageTree, "<< " + kPage + " >>",
                   "<< /Kids [4 0 R 4 0 R] >>"}),
         LoopsIn::Nothing, -1, 1,
         "a page-label tree lists itself: QPdfDocument::pageLabel overflows the stack, but nothing asks for "
         "labels"},
    };
}

// At 72 dpi one unit is one point, so the 595-wide band spans the A4 width. Each page gets a
// coloured band with a bold "Chapter n" heading, forty numbered lines in a serif font, and a red
// circle.
QByteArray makeRealPdf(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    for (int page = 0; page < pages; ++page) {
        // QPdfWriter starts with one page open, so a new page is added only before the second page
        // and later ones.
        if (page > 0) writer.newPage();
        p.fillRect(QRectF(0, 0, 595, 60), QColor(33, 176, 235));
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 20, QFont::Bold));
        p.drawText(QPointF(36, 40), QStringLiteral("Chapter %1").arg(page + 1));
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("DejaVu Serif"), 9));
        for (int line = 0; line < 40; ++line)
            p.drawText(QPointF(36, 90 + line * 14),
                       QStringLiteral("Line %1 of page %2 of the document.").arg(line + 1).arg(page + 1));
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(QRectF(60, 700, 50, 50));
    }
    p.end();
    return bytes;
}

// Each page keeps the writer's default page size and differs only in its "Page n" text, so every
// page can be told apart.
QByteArray makeNumberedPdf(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter p(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) writer.newPage();
        p.fillRect(QRect(60, 60, 300, 200), Qt::black);
        QFont f = p.font();
        f.setPixelSize(40);
        p.setFont(f);
        p.drawText(QPoint(60, 400), QStringLiteral("Page %1").arg(page + 1));
    }
    p.end();
    return bytes;
}

// The key is 5 bytes, revision 2, and the owner password equals the user password. The owner entry
// is the padded password encrypted under MD5 of the same padded password. The file key is MD5 over
// the padded password, the owner entry, the four permission bytes and the ID.
QByteArray makeEncryptedPdf(const QByteArray& password) {
    static const unsigned char padding[32] = {
        0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
        0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
    const auto padded = [](const QByteArray& text) {
        // The password is cut to 32 bytes and then filled from the padding table; for example, a
        // 5-byte password keeps its 5 bytes followed by the table's first 27.
        return (text.left(32) + QByteArray(reinterpret_cast<const char*>(padding), 32)).left(32);
    };
    const QByteArray id = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const int permissions = -4;
    // The owner password is the user password: the owner entry is the padded password under its own key.
    const QByteArray owner = rc4(md5(padded(password)).left(5), padded(password));
    QByteArray p(4, '\0');
    // The permission value -4 goes in low byte first, as four bytes.
    for (int i = 0; i < 4; ++i)
        p[i] = char(quint32(permissions) >> (8 * i));
    const QByteArray key = md5(padded(password) + owner + p + id).left(5);
    const QByteArray user = rc4(key, QByteArray(reinterpret_cast<const char*>(padding), 32));
    // The content stream (object 4) under its object key.
    const QByteArray objectKey = md5(key + QByteArray("\x04\x00\x00\x00\x00", 5)).left(10);
    const QByteArray content = rc4(objectKey, "0 0 1 rg 20 20 160 160 re f\n");
    // The encryption dictionary is object 5. The second argument adds /Encrypt and an /ID whose
    // two halves are the same id that went into the key.
    return writePdf({kCatalog, kOnePageTree, "<< " + kPage + " /Contents 4 0 R >>", stream(content),
                     "<< /Filter /Standard /V 1 /R 2 /O <" + owner.toHex() + "> /U <" + user.toHex() +
                         "> /P " + QByteArray::number(permissions) + " >>"},
                    "/Encrypt 5 0 R /ID [<" + id.toHex() + "> <" + id.toHex() + ">]");
}

} // namespace pdffixture
