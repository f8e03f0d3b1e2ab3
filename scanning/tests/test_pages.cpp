/*
 * Makes scanned pages in memory and writes them to disk as test input. A blank page is a white
 * canvas, bar codes are drawn onto it pixel by pixel, and the finished pages go into one TIFF with
 * a directory for each.
 */
#include "scanning/tests/test_pages.h"

#include <QFile>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <tiffio.h>

namespace zeter::scanning::test {

QImage blank_page(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    // 300 dots per inch / 0.0254 metres per inch = 11811 dots per metre.
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    return image;
}

void draw_code128(QImage& page, const QString& text, const QRect& where) {
    const ZXing::BitMatrix m =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).encode(text.toStdString(), where.width(), where.height());
    // Loops over the matrix's own size, which can exceed the requested one when the code needs
    // more modules than fit.
    for (int x = 0; x < m.width(); ++x)
        for (int y = 0; y < m.height(); ++y)
            if (m.get(x, y)) page.setPixel(where.x() + x, where.y() + y, 0);
}

bool write_gray_tiff(const QString& file, const std::vector<QImage>& pages, int dpi) {
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "w");
    if (!tif) return false;
    bool ok = true;
    for (const QImage& source : pages) {
        const QImage page = source.convertToFormat(QImage::Format_Grayscale8);
        // Tags belong to one directory, so they are set again for every page.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height()));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // Writing row by row leaves out the padding that QImage may add at the end of a line.
        for (int y = 0; y < page.height() && ok; ++y)
            ok = TIFFWriteScanline(tif, const_cast<uchar*>(page.constScanLine(y)), uint32_t(y), 0) == 1;
        ok = ok && TIFFWriteDirectory(tif) == 1;
    }
    TIFFClose(tif);
    return ok;
}

}  // namespace zeter::scanning::test
