#pragma once
// Page images in shades of gray for the bar code reader.

#include <QImage>

namespace zeter::scanning {

// The image as Qt's own conversion to Format_Grayscale8 gives it, pixel for pixel; lines
// whose pixels are all gray (a scanned page) are looked up instead of converted.
QImage gray_image(const QImage& image);

}  // namespace zeter::scanning
