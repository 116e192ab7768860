// Fitting a picture to a size by cropping its centre to the size's aspect ratio, then scaling. Any
// thread (pure functions on pictures).
#pragma once

#include <QImage>
#include <QRect>
#include <QSizeF>

namespace controls {

// Crops the centre part of the picture with the target's aspect ratio and scales it to the target.
// An empty picture, or a target that is not a finite size between 1 and 32768, gives a null picture.
QImage resizeImage(const QImage& picture, const QSizeF& size);
// The source rectangle resizeImage crops (empty when it refuses).
QRect cropRectFor(const QSize& source, const QSizeF& target);

} // namespace controls
