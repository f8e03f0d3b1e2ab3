/*
 * Encodes a text with libzint into vector rectangles and strings, and paints these with QPainter.
 * Both barcode_modules and draw_barcode derive the size of one module from the extent of the bars,
 * so a width worked out beforehand agrees with the painted code. Painting goes through two scales:
 * vector units to millimetres, then millimetres to device units. Each call owns its own zint
 * symbol, and nothing is kept between calls.
 */
#include "printing/pages/barcode_paint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zeter {

namespace {

// Frees the symbol on every return path. The rectangle and string lists belong to the symbol, so
// pointers into them are valid only while the Symbol lives.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

int symbology_of(BarcodeKind kind) {
    switch (kind) {
    case BarcodeKind::Ean13: return BARCODE_EANX;
    case BarcodeKind::Code39: return BARCODE_CODE39;
    case BarcodeKind::Code128: return BARCODE_CODE128;
    }
    // Reached only by a value outside the enumeration, for instance one cast from an unchecked
    // integer.
    return BARCODE_CODE128;
}

QString refused(const QString& why) { return QStringLiteral("Črtne kode ni mogoče narisati: ") + why; }

// libzint's EAN symbology also makes EAN-8 and add-ons from shorter texts; an EAN-13
// record takes 12 digits (the check digit added) or 13 (the check digit verified).
bool ean13_text_ok(const QString& text) {
    if (text.size() != 12 && text.size() != 13) return false;
    // Compares with ASCII digits on purpose: QChar::isDigit would also accept digits of other
    // scripts.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

bool barcode_kind_from_digit(int digit, BarcodeKind* kind) {
    // The range must match the enumerator values 0 to 2, because the digit is cast directly. On
    // false, *kind is left untouched; a null kind just tests the digit.
    if (digit < 0 || digit > 2) return false;
    if (kind) *kind = static_cast<BarcodeKind>(digit);
    return true;
}

double fit_bar_width(double bar_width_mm, double modules, double cell_width_mm) {
    double width = bar_width_mm;
    const double room = cell_width_mm - 1;
    // Example: 200 modules at 0.3 mm need 60 mm; a 41 mm cell has room for 40, so the width
    // becomes 0.3 * 40 / 60 = 0.2. The second product test prevents a division by zero and stops
    // once a cell under 1 mm has made the width negative.
    for (int i = 0; i < 3 && modules * width > room && modules * width > 0; ++i)
        width *= room / (modules * width);
    if (!(width >= 0.1)) width = 0.1;  // NaN and negative widths too
    // The limits win over the cell: 400 modules in a 21 mm cell would need 0.05 mm, get 0.1 and
    // run 40 mm wide.
    if (width > 0.5) width = 0.5;
    return width;
}

double barcode_modules(BarcodeKind kind, const QString& text, bool readable_text) {
    if (text.isEmpty() || (kind == BarcodeKind::Ean13 && !ean13_text_ok(text))) return 0;
    Symbol symbol(ZBarcode_Create());
    if (!symbol) return 0;
    // These settings must stay equal to those in draw_barcode, or the modules counted here would
    // belong to a different symbol.
    symbol->symbology = symbology_of(kind);
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = readable_text ? 1 : 0;
    const QByteArray data = text.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                                     int(data.size()), 0);
    // Codes below ZINT_ERROR are warnings that still leave a usable symbol. The width is checked
    // because it is the divisor of the module size below.
    if (rc >= ZINT_ERROR || !symbol->vector || !symbol->vector->rectangles || symbol->width <= 0) return 0;
    const zint_vector* vector = symbol->vector;
    float left = vector->rectangles->x, right = left;
    for (const zint_vector_rect* r = vector->rectangles; r; r = r->next) {
        left = std::min(left, r->x);
        right = std::max(right, r->x + r->width);
    }
    // Example: bars spanning 190 vector units over 95 modules give a unit of 2; a whole vector
    // width of 226 is then 113 modules.
    const double unit = double(right - left) / symbol->width;
    return unit > 0 ? vector->width / unit : 0;
}

BarcodeResult draw_barcode(QPainter& painter, const BarcodeRequest& request, double dots_per_mm) {
    BarcodeResult result;
    const QString text = request.text;
    if (text.isEmpty()) {
        result.error = refused(QStringLiteral("prazno besedilo"));
        return result;
    }
    // Written as negated comparisons so that NaN is refused as well.
    if (!(dots_per_mm > 0) || !(request.bar_height_mm > 0)) {
        result.error = refused(QStringLiteral("velikost ni pozitivna"));
        return result;
    }
    if (request.kind == BarcodeKind::Ean13 && !ean13_text_ok(text)) {
        result.error = refused(QStringLiteral("EAN-13 potrebuje 12 ali 13 števk"));
        return result;
    }

    Symbol symbol(ZBarcode_Create());
    if (!symbol) {
        result.error = refused(QStringLiteral("ni pomnilnika"));
        return result;
    }
    symbol->symbology = symbology_of(request.kind);
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = request.readable_text ? 1 : 0;
    const QByteArray data = text.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                                     int(data.size()), 0);
    if (rc >= ZINT_ERROR || !symbol->vector || !symbol->vector->rectangles || symbol->width <= 0) {
        result.error = refused(QString::fromUtf8(symbol->errtxt));
        return result;
    }

    // One module in vector units, from the extent of the bars; the bars' common bottom
    // (EAN guard bars reach lower) is the bar height.
    const zint_vector* vector = symbol->vector;
    // -1 marks that no bottom has been seen yet; afterwards the smallest bottom wins.
    float left = vector->rectangles->x, right = left, bars_bottom = -1;
    for (const zint_vector_rect* r = vector->rectangles; r; r = r->next) {
        left = std::min(left, r->x);
        right = std::max(right, r->x + r->width);
        const float bottom = r->y + r->height;
        if (bars_bottom < 0 || bottom < bars_bottom) bars_bottom = bottom;
    }
    const double unit = double(right - left) / symbol->width;
    if (!(unit > 0) || !(bars_bottom > 0)) {
        result.error = refused(QStringLiteral("prazna koda"));
        return result;
    }
    const double modules = vector->width / unit;
    result.bar_width_mm = request.fit_to_cell ? fit_bar_width(request.bar_width_mm, modules, request.cell_width_mm)
                                              : request.bar_width_mm;
    // Needed for the unfitted width, which skips the limits of fit_bar_width and may be zero,
    // negative or NaN.
    if (!(result.bar_width_mm > 0)) {
        result.error = refused(QStringLiteral("velikost ni pozitivna"));
        return result;
    }
    const double sx = result.bar_width_mm / unit;        // mm per vector unit across
    // Example: with the common bottom at 100 units and bars of 10 mm, sy is 0.1, so a guard bar
    // reaching 110 units ends at 11 mm.
    const double sy = request.bar_height_mm / bars_bottom;  // mm per vector unit down the bars

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    double painted_bottom = 0;
    for (const zint_vector_rect* r = vector->rectangles; r; r = r->next) {
        const QRectF bar((request.x_mm + r->x * sx) * dots_per_mm, (request.top_mm + r->y * sy) * dots_per_mm,
                         r->width * sx * dots_per_mm, r->height * sy * dots_per_mm);
        painter.fillRect(bar, r->colour == 8 ? Qt::white : Qt::black);
        painted_bottom = std::max(painted_bottom, double(r->y + r->height) * sy);
    }
    // The readable text keeps the code's proportions: below the bars, scaled as across.
    QFont font(QStringLiteral("Arial"));
    // Glyphs are laid out at a small pixel size and then enlarged by the painter's scale; hinting
    // at the small size would distort their widths.
    font.setHintingPreference(QFont::PreferNoHinting);
    for (const zint_vector_string* s = vector->strings; request.readable_text && s; s = s->next) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char*>(s->text));
        font.setPixelSize(std::max(1, int(std::lround(s->fsize))));
        // Example: bars of 10 mm ending at 100 units, a baseline at 118 and sx 0.15 give 10 + 18 *
        // 0.15 = 12.7 mm.
        const double baseline_mm = request.bar_height_mm + (s->y - bars_bottom) * sx;
        painter.save();
        painter.translate((request.x_mm + s->x * sx) * dots_per_mm, (request.top_mm + baseline_mm) * dots_per_mm);
        painter.scale(sx * dots_per_mm, sx * dots_per_mm);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const double width = QFontMetricsF(font).horizontalAdvance(line);
        const double from = s->halign == 1 ? 0.0 : s->halign == 2 ? -width : -width / 2;
        painter.drawText(QPointF(from, 0), line);
        painter.restore();
        painted_bottom = std::max(painted_bottom, baseline_mm + QFontMetricsF(font).descent() * sx);
    }
    painter.restore();
    result.drawn = true;
    result.painted_mm = QRectF(request.x_mm, request.top_mm, vector->width * sx, painted_bottom);
    return result;
}

}  // namespace zeter
