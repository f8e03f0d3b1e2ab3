#pragma once
// The page layer under TMerkoFrxReport: pages of placed objects (text cells, rich texts,
// lines, shapes, pictures, bar codes) as the report builds them, positions and sizes in
// screen units of 1/96 inch from the paper's corner, and their drawing through the
// QPainter page engine (a PDF file, a printer or the preview's printer).

#include "printing/pages/barcode_paint.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace zeter {

// Screen units (1/96 inch) in a millimetre.
constexpr double kFrxUnitsPerMm = 3.77953;

// Text alignment of a cell: left 0, right 1, centre 2.
namespace frx_align {
constexpr int kLeft = 0;
constexpr int kRight = 1;
constexpr int kCenter = 2;
}  // namespace frx_align

struct FrxFrameLine {
    bool visible = false;
    QColor colour = Qt::black;
    Qt::PenStyle style = Qt::SolidLine;
    double width = 1;  // screen units
};

struct FrxObject {
    enum Kind { Memo, Rich, Line, Shape, Picture, BarCode };
    Kind kind = Memo;
    // Memo, rich text, shape, picture and bar code: the box. Line: from the top left to
    // the bottom right corner, which may lie left of or above it.
    QRectF box;
    // Memo and rich text (plain, read from the RTF)
    QString text;
    int halign = frx_align::kLeft;
    double gap_x = 2, gap_y = 1;  // inner gaps, screen units
    QFont font;                   // point size whole
    FrxFrameLine left, right, top, bottom;
    QColor fill;  // invalid: not filled
    // Line: its pen is the frame's top line (horizontal and diagonal) or left line
    bool diagonal = false;
    // Shape
    bool ellipse = false;
    QColor brush_colour = Qt::white;
    Qt::BrushStyle brush_style = Qt::SolidPattern;
    // Picture
    QImage picture;
    // Bar code
    BarcodeKind code = BarcodeKind::Code128;
    bool readable_text = false;
    double wide_ratio = 2;
    int rotation = 0;
};

struct FrxPage {
    QString name;
    double width_mm = 210, height_mm = 297;  // as the page lies now
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    std::vector<FrxObject> objects;
};

// The width of a bar-code object in screen units: the code's modules at a module of half
// the wide-bar ratio in screen units (2 gives one unit); 0 when the text cannot be coded.
double frx_barcode_width(BarcodeKind code, const QString& text, bool readable_text, double wide_ratio);

// Paints one object; dots_per_mm of the painter's device.
void draw_frx_object(QPainter& painter, const FrxObject& object, double dots_per_mm);

// Paints the prepared pages on the device in one run of the page engine, which starts
// every page (its orientation as the page lies) and calls on_new_page with the page
// number; pages outside page_selected (null: all) are not drawn. False when the device
// could not be painted on or did not finish.
bool draw_frx_pages(const std::vector<FrxPage>& pages, QPagedPaintDevice& device,
                    const std::function<void(int)>& on_new_page = {},
                    const std::function<bool(int)>& page_selected = {});

}  // namespace zeter
