// One item of an open package copied into a file of its own.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

#include "NDFPackage.h"

namespace kiv {

// Copies the item at itemPath of the open package into output, in the block size the package
// prescribes (at most 1 MiB at a time). The file at output exists afterwards only when every byte was
// copied; an old one is removed first. The package stays open. progress(done, total) is told the bytes
// copied after each chunk; false stops the copy (nothing is left at output then). Any one thread that
// owns the package handle for the duration of the call.
bool extractItem(const QString& itemPath, HNDFPACKAGE package, const QString& output,
                 const std::function<bool(qint64, qint64)>& progress = {});

} // namespace kiv
