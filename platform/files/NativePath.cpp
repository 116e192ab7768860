/*
 * Carries file names' raw bytes through QString. pathFromNative decodes each valid UTF-8 sequence
 * as usual and turns every other byte into one escape code unit, and nativePath reverses that. The
 * URL, display-name and file-check helpers all go through nativePath, so the exact bytes reach the
 * system calls. Bytes turned into a path and back come out unchanged, because valid UTF-8 never
 * decodes to a code unit in the escape range.
 */
#include "platform/files/NativePath.h"

#include <QFile>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {
namespace {

// A stray byte b becomes code unit kEscapeBase + b. Bytes below 0x80 are always valid, so only
// 0x80 to 0xFF are ever escaped; for example, byte 0xFF becomes U+DCFF.
constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at bytes[i], or 0 when it is not one.
int validSequence(const QByteArray& bytes, qsizetype i) {
    // Each byte is read as unsigned, so comparisons with 0x80 and above work whatever the
    // signedness of char.
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    int length = 0;
    char32_t cp = 0;
    // Leads 0xC0 and 0xC1 fall to the last branch because they could only start an overlong
    // two-byte form; leads above 0xF4 would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the array counts as invalid: its lead byte is escaped and
    // the bytes after it are examined on their own.
    if (i + length > bytes.size()) return 0;
    for (int k = 1; k < length; ++k) {
        // A byte that is not a continuation ends the check at once. For example, E2 82 AC builds
        // cp from 0x2, then 0x82, then 0x20AC.
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return length;
}

bool isEscape(char16_t u) {
    return u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF;
}

} // namespace

QString pathFromNative(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = validSequence(bytes, i);
        // An invalid position escapes only its first byte and advances by one, so decoding picks
        // up again at the next byte.
        if (length == 0) {
            out += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[i])));
            ++i;
        } else {
            // Each valid sequence is decoded on its own, so the result matches the input one
            // sequence at a time.
            out += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        }
    }
    return out;
}

QByteArray nativePath(const QString& path) {
    // Without escapes the whole path is plain UTF-8, and the run splitting below is skipped.
    if (!holdsNativeBytes(path)) return path.toUtf8();
    QByteArray out;
    QString run;
    // Ordinary characters are collected into runs and encoded together, so surrogate pairs reach
    // toUtf8 whole. Each escape writes its raw byte between two runs.
    for (QChar c : path) {
        if (isEscape(c.unicode())) {
            out += run.toUtf8();
            run.clear();
            // For example, U+DCFF minus kEscapeBase gives byte 0xFF.
            out += char(c.unicode() - kEscapeBase);
        } else {
            run += c;
        }
    }
    out += run.toUtf8();
    return out;
}

bool holdsNativeBytes(const QString& path) {
    for (QChar c : path)
        if (isEscape(c.unicode())) return true;
    return false;
}

QString displayName(const QString& path) {
    const QByteArray bytes = nativePath(path);
    // lastIndexOf gives -1 when there is no slash, so the whole byte string is taken. Splitting on
    // bytes before decoding keeps escape units away from decodeName.
    return QFile::decodeName(bytes.mid(bytes.lastIndexOf('/') + 1));
}

QString localPathOfUrl(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    // The encoded form keeps the bytes that are not UTF-8 as %XX.
    return pathFromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QUrl urlOfLocalPath(const QString& path) {
    return QUrl::fromEncoded("file://" + nativePath(path).toPercentEncoding("/"));
}

bool pathExists(const QString& path) {
    struct stat st {};
    // An empty path is never looked up.
    return !path.isEmpty() && ::stat(nativePath(path).constData(), &st) == 0;
}

bool isReadableFile(const QString& path) {
    struct stat st {};
    const QByteArray bytes = nativePath(path);
    // A regular file the process may read. stat follows links, so a link to a regular file passes,
    // and access checks read permission with the real user and group ids.
    return !path.isEmpty() && ::stat(bytes.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(bytes.constData(), R_OK) == 0;
}

QString canonicalPath(const QString& path) {
    if (path.isEmpty()) return {};
    // With a null buffer, realpath allocates its result with malloc, which is why std::free
    // releases it after the conversion. It fails when any part of the path does not exist.
    char* resolved = ::realpath(nativePath(path).constData(), nullptr);
    if (!resolved) return {};
    const QString out = pathFromNative(QByteArray(resolved));
    std::free(resolved);
    return out;
}

} // namespace kiv
