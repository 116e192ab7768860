// The strings-table parser of the platform layer (UTF-8 or UTF-16 with a byte-order mark).
#include <cstdint>

#include <QByteArray>

#include "platform/bundle/StringsTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kiv::parseStringsTable(bytes);
    return 0;
}
