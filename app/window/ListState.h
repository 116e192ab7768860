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

#include "window/FileEntry.h"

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

    // The current entry, or null when currentPlayIndex lies outside the list.
    const FileEntry* currentEntry() const {
        return currentPlayIndex >= 0 && currentPlayIndex < kivFiles.size() ? &kivFiles[currentPlayIndex]
                                                                           : nullptr;
    }
    FileEntry* currentEntry() {
        return currentPlayIndex >= 0 && currentPlayIndex < kivFiles.size() ? &kivFiles[currentPlayIndex]
                                                                           : nullptr;
    }
};
