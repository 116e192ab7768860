// Feeds arbitrary bytes to the package reader as a file: header, configuration, index and items.
#include <cstdint>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("pkg", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    hxk::Header h;
    hxk::readHeader(path, h);
    // Seeds are written with tiny iteration counts; a mutated count must not stall the run.
    for (const char* pw : {"", "pw"}) {
        uint32_t err = 0;
        auto pkg = hxk::Package::open(path, {reinterpret_cast<const uint8_t*>(pw), std::strlen(pw)}, 64, err);
        if (!pkg) continue;
        uint8_t buf[5000];
        for (const auto& folder : pkg->index().folders) {
            for (const auto& item : folder.items) {
                auto reader = pkg->openItem("\\" + folder.name + "\\" + item.name, err);
                if (!reader) continue;
                uint64_t off = 0;
                for (int i = 0; i < 64; ++i) {
                    int64_t n = reader->readAt(off, buf, 1 + (off * 7919) % sizeof buf, err);
                    if (n <= 0) break;
                    off += static_cast<uint64_t>(n);
                }
                reader->readAt(reader->size() / 2, buf, sizeof buf, err);
            }
        }
    }
    close(fd);
    return 0;
}
