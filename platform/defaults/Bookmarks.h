// File bookmarks. Linux has no security scope: a bookmark is the file's canonical path, kept in the
// user defaults under "Access:" followed by the path hash. Main thread only.
#pragma once

#include <QString>
#include <cstdint>

namespace kiv {

class UserDefaults;

// 64-bit FNV-1a of the path's UTF-8 bytes: the same for the same text in every run.
std::uint64_t pathHash(const QString& path);
// "Access:" followed by pathHash in decimal.
QString bookmarkKey(const QString& path);

class Bookmarks {
  public:
    explicit Bookmarks(UserDefaults& defaults);

    // Stores the canonical path of an existing file (replacing an older bookmark) and synchronises;
    // false, and nothing stored, when the file does not exist.
    bool save(const QString& path);
    // Whether a bookmark is stored (a stored path always resolves).
    bool startAccessing(const QString& path);
    // Whether the bookmark is stale; there is nothing to stop on Linux.
    bool stopAccessing(const QString& path);
    // Deletes the bookmark; false when there was none.
    bool remove(const QString& path);
    // The stored canonical path, empty when none.
    QString resolvedPath(const QString& path) const;

  private:
    UserDefaults& _defaults;
};

} // namespace kiv
