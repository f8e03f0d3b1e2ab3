#pragma once
// Pictures of report pages painted into a rectangle. Positions and sizes are millimetres
// on the page; the painter works in device units, dots_per_mm of them to a millimetre.

#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace zeter {

// The rectangle a picture takes: a width of 0 follows from the height and the picture's
// proportions, a height of 0 from the width (proportional); with both given the picture
// is stretched into them. Both 0, a negative side or an empty picture give an empty
// rectangle.
QRectF picture_rect(double left_mm, double top_mm, double width_mm, double height_mm, QSize picture);

struct PictureResult {
    bool drawn = false;
    QString error;      // why nothing was drawn
    QRectF painted_mm;  // the rectangle the picture filled
};

// Loads the file (load_picture_as_bitmap) and paints it into picture_rect(...). A missing
// file, one that is no picture (a text file, a corrupt image) or an empty rectangle draws
// nothing and says why.
PictureResult draw_picture(QPainter& painter, const QString& file_name, double left_mm, double top_mm,
                           double width_mm, double height_mm, double dots_per_mm);

}  // namespace zeter
