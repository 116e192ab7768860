/*
 * Reads a package item into one malloc'd buffer through three callbacks. ndfItemSource binds them
 * to the library's calls, and readWholeItem asks the size, checks it, then reads chunk by chunk
 * until every byte is in, reporting the first failure in ItemBytes.
 */
#include "model/ItemReader.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

ItemSource ndfItemSource(HNDFPACKAGE package, HNDFFILE item) {
    ItemSource s;
    // The size query is the same NDF_ReadFile call with no buffer; the lambdas copy both handles
    // by value, so those handles must stay open while the source is used.
    s.size = [=](int64_t* size) { return NDF_ReadFile(package, item, nullptr, size); };
    s.blockSize = [=] { return NDF_GetFileEncryptBlockSize(package, item); };
    s.read = [=](unsigned char* buffer, int64_t* length) {
        return NDF_ReadFile(package, item, buffer, length);
    };
    return s;
}

ItemBytes readWholeItem(const ItemSource& source, bool chunked) {
    ItemBytes out;
    int64_t size = 0;
    if (int rc = source.size(&size); rc != 0) {
        out.failure = ItemBytes::NoSize;
        out.code = rc;
        return out;
    }
    if (size <= 0) {
        out.failure = ItemBytes::Empty;
        return out;
    }
    if (size > std::numeric_limits<int32_t>::max()) {
        out.failure = ItemBytes::TooLarge;
        return out;
    }
    kiv::NdfBuffer buffer(static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size))));
    if (!buffer) {
        out.failure = ItemBytes::NoMemory;
        return out;
    }
    const uint32_t block = chunked ? source.blockSize() : 0;
    out.block = block;
    // Example: size 10000 with block 4096 reads 4096, 4096 and 1808 bytes; block 0 reads all 10000
    // at once.
    const int64_t chunk = block ? int64_t(block) : size;
    int64_t offset = 0;
    while (offset < size) {
        int64_t length = std::min(chunk, size - offset);
        if (int rc = source.read(buffer.get() + offset, &length); rc != 0) {
            out.failure = ItemBytes::ReadFailed;
            out.code = rc;
            return out;
        }
        // A read that brings nothing, or more than asked, ends the item early.
        if (length <= 0 || length > size - offset) break;
        offset += length;
    }
    // A break above leaves offset short of size, which reports Short; the buffer is then given
    // back by NdfBuffer instead of being returned partly filled.
    if (offset != size) {
        out.failure = ItemBytes::Short;
        return out;
    }
    out.size = static_cast<int32_t>(size);
    out.bytes = std::move(buffer);
    return out;
}
