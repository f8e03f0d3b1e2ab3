#pragma once
// Scanned pages made for tests: white 8-bit gray pages at 300 dpi, Code 128 labels drawn
// on them, and multi-page gray TIFF files of them.

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

namespace zeter::scanning::test {

// A white 8-bit gray page of that many pixels at 300 dpi.
QImage blank_page(int width, int height);

// A Code 128 label of the text drawn in black into `where`.
void draw_code128(QImage& page, const QString& text, const QRect& where);

// The pages, made 8-bit gray, as one LZW-compressed TIFF of that resolution.
bool write_gray_tiff(const QString& file, const std::vector<QImage>& pages, int dpi = 300);

}  // namespace zeter::scanning::test
