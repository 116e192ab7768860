// One element of the opened-files list.
#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class KivFileInfo;

struct FileEntry {
    // Absolute path of the file; always set.
    QString path;
    // The package's items once it was opened and listed; absent before (an empty list is not absent).
    std::optional<QList<std::shared_ptr<KivFileInfo>>> items;
    // The password that opened the package, with its length in UTF-8 bytes; absent until then.
    std::optional<QString> password;
    std::optional<int> passwordLength;

    explicit FileEntry(QString p = {}) : path(std::move(p)) {}
    bool hasItems() const { return items.has_value(); }
};
