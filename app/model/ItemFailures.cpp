/*
 * Builds the message texts for items that fail to open, read or play. Each text joins the
 * operation's name, or just a line tag, with a fixed line number and an error text or library
 * code. The line number is chosen by the item's kind and by what failed. PDF and picture reads
 * share readText, each with its own lines.
 */
#include "model/ItemFailures.h"

namespace presentation {

namespace {

// The operation's name as the texts of an item carry it.
constexpr const char* kInitPlayer = "ViewController::initPlayer";
// The player's text when a media selection cannot be played.
const char* const kPlayerFailed = "初始化播放器失败";

// The line numbers the texts carry, by where the item failed.
enum Line : int {
    PdfNotOpened = 4945,
    PdfNoMemory = 4962,
    PdfNotRead = 4977,
    PdfChunkNotRead = 4996,
    PictureNotOpened = 5093,
    PictureNoSize = 5102,
    PictureNoMemory = 5112,
    PictureNotRead = 5123,
    PackageMedia = 5160,
    PlainMedia = 5278,
};

QString initPlayerText(int line, const QString& text) {
    return QString("%1:line:%2,errorCode:%3").arg(QLatin1String(kInitPlayer)).arg(line).arg(text);
}

QString lineText(int line, const QString& error) {
    return QString("line:%1,error:%2").arg(line).arg(error);
}

// Only a memory failure takes its own line and text; every other failure uses readLine, and an
// unlisted one falls to the default with the library's code.
QString readText(const ItemBytes& bytes, int noMemoryLine, const char* noMemoryText, int readLine) {
    switch (bytes.failure) {
    case ItemBytes::NoMemory:
        return initPlayerText(noMemoryLine, noMemoryText);
    case ItemBytes::Empty:
        return initPlayerText(readLine, "item is empty");
    case ItemBytes::TooLarge:
        return initPlayerText(readLine, "item is too large");
    case ItemBytes::Short:
        return initPlayerText(readLine, "NDF_ReadFile short");
    default:
        return initPlayerText(readLine, QString("NDF_ReadFile fail %1").arg(bytes.code));
    }
}

} // namespace

QString itemNotOpened(ItemKind kind) {
    return kind == ItemKind::Pdf ? initPlayerText(PdfNotOpened, "hFile is nil")
                                 : initPlayerText(PictureNotOpened, "NDF_ReadFile fail");
}

QString itemNotRead(ItemKind kind, const ItemBytes& bytes) {
    if (kind == ItemKind::Pdf)
        return readText(bytes, PdfNoMemory, "pdfBuff is nil", bytes.block ? PdfChunkNotRead : PdfNotRead);
    // Only pictures give NoSize a line of its own; for a PDF it reaches readText's default.
    if (bytes.failure == ItemBytes::NoSize) return initPlayerText(PictureNoSize, "NDF_ReadFile fail");
    return readText(bytes, PictureNoMemory, "photoBuff fail", PictureNotRead);
}

QString documentNotRead() {
    return initPlayerText(PdfNotRead, "NDF_ReadFile fail");
}

QString fileNotPlayed() {
    return lineText(PlainMedia, QString::fromUtf8(kPlayerFailed));
}

QString playerNotMade(uint32_t code) {
    return lineText(PackageMedia, QString::fromUtf8(kPlayerFailed)) + QString(",errorCode:%1").arg(code);
}

QString playbackFailed(int code) {
    return lineText(PackageMedia, "NDF_ReadFile fail") + QString(",errorCode:%1").arg(code);
}

} // namespace presentation
