// The test seam of ViewController: set-ups of states the program reaches only through work that is
// not under test (listing packages, showing items, playing), and each concern's state for them.
// Tests read state through the controller's queries; only set-ups come through here.
#pragma once

#include <utility>

#include "window/ViewController.h"

struct ViewControllerTestSeam {
    // The list holds entries, current is the current entry (not clamped) and fileListMode the mode.
    static void setList(ViewController& vc, QList<FileEntry> entries, qint64 current = 0,
                        bool fileListMode = true) {
        vc._list.kivFiles = std::move(entries);
        vc._list.currentPlayIndex = current;
        vc._list.isSelectedKivList = fileListMode;
    }
    // What a shown PDF item holds: the package, the item, the bytes read from it and the page count.
    static void holdShownPdf(ViewController& vc, kiv::PackageHandle package, kiv::ItemHandle item,
                             kiv::NdfBuffer bytes, qint64 size, int pages) {
        vc._package.setPackage(std::move(package));
        vc._package.setItem(std::move(item));
        vc._pdf._pdfBuff = std::move(bytes);
        vc._pdf.pdfBuffSize = size;
        vc._pdf._pdfCount = pages;
    }
    // Marks the current player as playing (the player itself is started by the caller).
    static void setPlaying(ViewController& vc, bool playing) { vc._playback.isPlaying = playing; }

    // Each concern's state, for set-ups of later work.
    static ListState& list(ViewController& vc) { return vc._list; }
    static PackageState& package(ViewController& vc) { return vc._package; }
    static PlaybackState& playback(ViewController& vc) { return vc._playback; }
    static PdfState& pdf(ViewController& vc) { return vc._pdf; }
};
