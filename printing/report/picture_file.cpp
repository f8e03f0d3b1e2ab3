/*
 * Empties the image first, then loads the file by its upper-cased extension, so a failed load
 * leaves a null image and returns false.
 */
#include "printing/report/picture_file.h"

#include <QFileInfo>
#include <QImage>

namespace zeter {

bool load_picture_as_bitmap(QImage& bitmap, const QString& file_name) {
    bitmap = QImage();
    const QString ext = QFileInfo(file_name).suffix().toUpper();
    if (ext == QLatin1String("BMP")) bitmap.load(file_name, "BMP");
    else if (ext == QLatin1String("GIF")) bitmap.load(file_name, "GIF");
    else bitmap.load(file_name);
    return !bitmap.isNull();
}

}  // namespace zeter
