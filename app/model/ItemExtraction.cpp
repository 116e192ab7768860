// Copying one item of an open package into a file of its own.
#include "model/ItemExtraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QLoggingCategory>

#include <algorithm>
#include <memory>
#include <vector>

#include "NDFPackage.h"

Q_LOGGING_CATEGORY(lcExtract, "kiv.window.extract", QtWarningMsg)

namespace {

// Upper bound of one read, whatever the package prescribes: the buffer never follows the item's size.
constexpr std::int64_t kMaxChunk = 1 << 20;

struct ItemCloser {
    HNDFPACKAGE package;
    void operator()(NDFItem* item) const { NDF_CloseFile(package, item); }
};

} // namespace

namespace kiv {

bool extractItem(const QString& itemPath, HNDFPACKAGE package, const QString& output,
                 const std::function<bool(qint64, qint64)>& progress) {
    if (!package) {
        qCWarning(lcExtract, "extractItem: no package handle");
        return false;
    }
    // The old output goes first: whatever happens next, a file at the path is a complete copy.
    QFile::remove(output);

    std::unique_ptr<NDFItem, ItemCloser> item(NDF_OpenFile(package, itemPath.toUtf8().constData()),
                                              ItemCloser{package});
    if (!item) {
        qCWarning(lcExtract, "extractItem: item not opened, error %u", NDF_GetLastError());
        return false;
    }

    std::int64_t size = 0;
    if (NDF_ReadFile(package, item.get(), nullptr, &size) != 0 || size < 0) {
        qCWarning(lcExtract, "extractItem: item size not read, error %u", NDF_GetLastError());
        return false;
    }
    std::int64_t block = NDF_GetFileEncryptBlockSize(package, item.get());
    std::int64_t chunk = block > 0 ? std::min<std::int64_t>(block, kMaxChunk) : kMaxChunk;
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min(chunk, std::max<std::int64_t>(size, 1))));

    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcExtract, "extractItem: output not writable");
        return false;
    }
    std::int64_t remaining = size;
    while (remaining > 0) {
        std::int64_t length = std::min<std::int64_t>(remaining, static_cast<std::int64_t>(buffer.size()));
        int rc = NDF_ReadFile(package, item.get(), buffer.data(), &length);
        // A failed read, or an item that ends before its size, leaves no file.
        if (rc != 0 || length <= 0 || length > remaining) {
            qCWarning(lcExtract, "extractItem: read failed, error %d", rc);
            file.cancelWriting();
            return false;
        }
        if (file.write(reinterpret_cast<const char*>(buffer.data()), length) != length) {
            qCWarning(lcExtract, "extractItem: write failed");
            file.cancelWriting();
            return false;
        }
        remaining -= length;
        if (progress && !progress(size - remaining, size)) {
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        qCWarning(lcExtract, "extractItem: output not committed");
        return false;
    }
    return true;
}

} // namespace kiv
