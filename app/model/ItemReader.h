// Reading a whole package item into memory: the size must be known, above 0 and at most INT32_MAX bytes,
// and every byte must arrive. Main thread (one package handle is used by one thread at a time).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "NDFPackage.h"
#include "model/PackageHandles.h"

// Where the bytes come from; the functions answer the library's codes (0 success).
struct ItemSource {
    // The whole size.
    std::function<int(int64_t* size)> size;
    // 0: read at once; else read in chunks of at most this many bytes.
    std::function<uint32_t()> blockSize;
    // Reads up to *length bytes at the current position; *length becomes the count read.
    std::function<int(unsigned char* buffer, int64_t* length)> read;
};
// An item opened in a package.
ItemSource ndfItemSource(HNDFPACKAGE package, HNDFFILE item);

struct ItemBytes {
    enum Failure { None, NoSize, Empty, TooLarge, NoMemory, ReadFailed, Short };
    Failure failure = None;
    // The library's code of a failed size query or read.
    int code = 0;
    // The chunk size used; 0 when read at once.
    uint32_t block = 0;
    // The size as a 32-bit count: what the PDF library is given.
    int32_t size = 0;
    kiv::NdfBuffer bytes;
    bool ok() const { return failure == None; }
};
// chunked: read in chunks of the item's block size when it has one (else in one read).
ItemBytes readWholeItem(const ItemSource& source, bool chunked);
