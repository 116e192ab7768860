// The list concern of the window controller: the opened files, the current entry and item, the list
// mode and the in-memory history.
//
// Invariants: currentPlayIndex indexes kivFiles whenever the list is shown and not empty (the list
// panel clamps it); currentSelectKivIndex indexes the current entry's items in item-list mode;
// historyParams is what "kOPENFILEPATHS" holds after every change of the list (digest text -> path).
// Main thread only.
#pragma once

#include <QList>
#include <QVariantMap>

#include "model/FileEntry.h"

struct ListState {
    QList<FileEntry> kivFiles;
    qint64 currentPlayIndex = 0;
    qint64 currentSelectKivIndex = 0;
    // true: the list shows kivFiles (file-list mode); false: the current package's items.
    bool isSelectedKivList = false;
    QVariantMap historyParams;
    // The path the current selection has reported as gone (a message, or the question that asks for its
    // new place): one fault, said once. Cleared when a new selection starts.
    QString missingReported;

    // The entry at index, or null when index lies outside the list.
    const FileEntry* entryAt(qint64 index) const {
        return index >= 0 && index < kivFiles.size() ? &kivFiles[index] : nullptr;
    }
    FileEntry* entryAt(qint64 index) {
        return index >= 0 && index < kivFiles.size() ? &kivFiles[index] : nullptr;
    }
    // The current entry, or null when currentPlayIndex lies outside the list.
    const FileEntry* currentEntry() const { return entryAt(currentPlayIndex); }
    FileEntry* currentEntry() { return entryAt(currentPlayIndex); }
    // The number of items of the current entry (0 without one, or before it was listed).
    qint64 itemCount() const {
        const FileEntry* entry = currentEntry();
        return entry && entry->items ? entry->items->size() : 0;
    }
    // The current item of the current entry, or null when currentSelectKivIndex lies outside its items.
    std::shared_ptr<KivFileInfo> currentItem() const {
        if (currentSelectKivIndex < 0 || currentSelectKivIndex >= itemCount()) return nullptr;
        return (*currentEntry()->items)[currentSelectKivIndex];
    }
    // The rows the list shows: the opened files in file-list mode, else the current entry's items.
    qint64 rowCount() const { return isSelectedKivList ? kivFiles.size() : itemCount(); }
};
