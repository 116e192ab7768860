/*
 * Keeps file bookmarks as plain canonical paths in UserDefaults, under bookmarkKey of the path as
 * given; every lookup derives the key again from the caller's path, so the same text must reach
 * save, resolvedPath and remove.
 */
#include "platform/defaults/Bookmarks.h"

#include "platform/defaults/UserDefaults.h"

#include "platform/files/NativePath.h"

namespace kiv {

std::uint64_t pathHash(const QString& path) {
    // 64-bit FNV-1a: start from the offset basis, then for each byte xor it in and multiply by the
    // FNV prime.
    std::uint64_t h = 14695981039346656037ull;
    for (char c : nativePath(path)) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

QString bookmarkKey(const QString& path) {
    return QStringLiteral("Access:") + QString::number(pathHash(path));
}

Bookmarks::Bookmarks(UserDefaults& defaults) : _defaults(defaults) {}

bool Bookmarks::save(const QString& path) {
    QString canonical = canonicalPath(path);
    if (canonical.isEmpty()) return false;
    _defaults.setObject(canonical, bookmarkKey(path));
    return true;
}

QString Bookmarks::resolvedPath(const QString& path) const {
    return _defaults.stringForKey(bookmarkKey(path));
}

bool Bookmarks::startAccessing(const QString& path) {
    // A stored path always resolves (to a file that may be gone: the caller's open will tell).
    return !resolvedPath(path).isEmpty();
}

bool Bookmarks::stopAccessing(const QString& path) {
    QString target = resolvedPath(path);
    // True only when a bookmark exists and its stored path no longer exists.
    return !target.isEmpty() && !pathExists(target);
}

bool Bookmarks::remove(const QString& path) {
    QString key = bookmarkKey(path);
    if (!_defaults.hasKey(key)) return false;
    _defaults.removeObjectForKey(key);
    return true;
}

} // namespace kiv
