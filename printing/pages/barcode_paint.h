#pragma once
// Bar codes of report pages: EAN-13, Code 39 and Code 128 encoded by libzint and painted
// as vector bars with QPainter. Positions and sizes are millimetres on the page; the
// painter works in device units, dots_per_mm of them to a millimetre.

#include <QRectF>
#include <QString>

class QPainter;

namespace zeter {

enum class BarcodeKind { Ean13 = 0, Code39 = 1, Code128 = 2 };

// The kind digit of a bar-code record; false for any other value.
bool barcode_kind_from_digit(int digit, BarcodeKind* kind);

struct BarcodeRequest {
    BarcodeKind kind = BarcodeKind::Code128;
    QString text;
    double x_mm = 0;            // left edge of the cell
    double top_mm = 0;          // top of the bars
    double cell_width_mm = 0;   // the cell the code must fit (its width less 1 mm)
    double bar_width_mm = 0.3;  // the narrow bar
    double bar_height_mm = 10;  // the bars, the readable text not included
    bool readable_text = false; // the text under the bars
    bool fit_to_cell = true;    // false: the narrow bar is bar_width_mm as it is
};

struct BarcodeResult {
    bool drawn = false;
    QString error;            // why nothing was drawn
    double bar_width_mm = 0;  // the narrow bar after fitting
    QRectF painted_mm;        // what was painted, text included
};

// The narrow bar fitted to the cell: up to three times, while the code (modules x bar
// width) is wider than cell width - 1, the bar width is scaled down to fit; the result
// is held within 0.1 to 0.5 mm.
double fit_bar_width(double bar_width_mm, double modules, double cell_width_mm);

// Modules across the encoded code (quiet zones included); 0 when the encoder refuses
// the text.
double barcode_modules(BarcodeKind kind, const QString& text, bool readable_text);

// Encodes and paints the code; a text the encoder refuses, an empty text or a size
// that is not positive draws nothing and says why. The painter's pen, brush and font
// are left as they were.
BarcodeResult draw_barcode(QPainter& painter, const BarcodeRequest& request, double dots_per_mm);

}  // namespace zeter
