#include "model/ItemJobs.h"

namespace presentation {

OpenedPackage openPackage(const PackageKey& key) {
    OpenedPackage out;
    if (key.password)
        out.package = kiv::PackageHandle::open(
            key.path, reinterpret_cast<const unsigned char*>(key.password->data()), key.password->length());
    else
        out.package = kiv::PackageHandle::open(key.path);
    // The library's last error is kept per thread: it is read here, on the thread that failed.
    if (!out.package) out.error = NDF_GetLastError();
    return out;
}

OpenedItem openItem(const PackageKey& key, const QString& tempPath) {
    OpenedItem out;
    OpenedPackage package = openPackage(key);
    if (!package.package) {
        out.packageError = package.error;
        return out;
    }
    out.item = kiv::ItemHandle::open(package.package, tempPath);
    if (!out.item) {
        out.itemError = NDF_GetLastError();
        return out; // the package closes with `package`
    }
    out.package = std::move(package.package);
    return out;
}

ReadItem readItem(const PackageKey& key, const QString& tempPath, bool chunked,
                  const std::function<bool(int64_t, int64_t)>& progress) {
    ReadItem out;
    out.opened = openItem(key, tempPath);
    if (!out.opened.ok()) return out;
    ItemSource source = ndfItemSource(out.opened.package.get(), out.opened.item.get());
    if (progress) {
        // Every chunk says how far the read is; a chunk after a stop fails the read.
        auto total = std::make_shared<int64_t>(0);
        auto done = std::make_shared<int64_t>(0);
        source.size = [size = source.size, total](int64_t* s) {
            const int rc = size(s);
            if (rc == 0) *total = *s;
            return rc;
        };
        source.read = [read = source.read, progress, total, done](unsigned char* buffer, int64_t* length) {
            if (!progress(*done, *total)) return int(NDF_ERR_IO);
            const int rc = read(buffer, length);
            if (rc == 0) *done += *length;
            return rc;
        };
    }
    out.bytes = readWholeItem(source, chunked);
    return out;
}

} // namespace presentation
