// Local file paths whose names are bytes, not necessarily UTF-8. Qt decodes a name that is not valid
// UTF-8 with replacement characters, so the file can no longer be reached; these helpers carry such
// bytes through a QString unchanged: every byte that is not part of a valid UTF-8 sequence becomes the
// lone low surrogate U+DC80 + (byte - 0x80), which valid UTF-8 never yields. Any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace kiv {

// The path of a file name's bytes (valid UTF-8 decodes as usual).
QString pathFromNative(const QByteArray& bytes);
// The bytes of a path made by pathFromNative, or the UTF-8 of any other path.
QByteArray nativePath(const QString& path);
// Whether the path holds bytes that are not UTF-8 (Qt's own file functions cannot reach it).
bool holdsNativeBytes(const QString& path);
// The name of the path's file as a file manager shows it: its bytes decoded with the file system's
// encoding, each byte that does not decode as a replacement character.
QString displayName(const QString& path);

// The local path of a "file:" address with every byte of its name kept; empty for other addresses.
QString localPathOfUrl(const QUrl& url);
// The "file:" address of a local path, every byte kept.
QUrl urlOfLocalPath(const QString& path);

// File checks on the path's bytes.
bool pathExists(const QString& path);
bool isReadableFile(const QString& path);
// The absolute path without links or "." and ".." parts; empty when the file does not exist.
QString canonicalPath(const QString& path);

} // namespace kiv
