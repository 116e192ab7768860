// What the program says of a selection that cannot be shown: the texts of the message box "MessageTip",
// each with the line number it has always carried. The one place that holds them (the show, the pages
// and the transport say them). Pure functions.
#pragma once

#include <QString>
#include <cstdint>

#include "model/ItemKind.h"
#include "model/ItemReader.h"

namespace presentation {

// A PDF or picture item that did not open in its package.
QString itemNotOpened(ItemKind kind);
// A PDF or picture item that was not read whole: by what failed (its size, memory, a read, a chunk).
QString itemNotRead(ItemKind kind, const ItemBytes& bytes);
// A PDF item whose document the checker could not read.
QString documentNotRead();
// A plain media file whose player was not made.
QString fileNotPlayed();
// A package media item whose player was not made (code: the library's).
QString playerNotMade(uint32_t code);
// The media on show cannot be read on (code: the library's).
QString playbackFailed(int code);

} // namespace presentation
