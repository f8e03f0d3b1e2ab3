#pragma once
// Pictures of report pages: a file loaded into an image by its extension.

#include <QString>

class QImage;

namespace zeter {

// ".BMP" and ".GIF" by their own readers, any other kind by its content; true when the
// image took the picture.
bool load_picture_as_bitmap(QImage& bitmap, const QString& file_name);

}  // namespace zeter
