#include "scanning/pages/tiff_image.h"

#include <QFile>

#include <tiffio.h>

#include <cstring>
#include <vector>

namespace zeter::scanning {

namespace {

// libtiff reports through handlers; the results are checked instead.
void silent_handler(const char*, const char*, va_list) {}

struct Handlers {
    TIFFErrorHandler error = TIFFSetErrorHandler(silent_handler);
    TIFFErrorHandler warning = TIFFSetWarningHandler(silent_handler);
    ~Handlers() {
        TIFFSetErrorHandler(error);
        TIFFSetWarningHandler(warning);
    }
};

}  // namespace

QImage read_tiff_image(const QString& file, int* dpi) {
    Handlers quiet;
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif) return {};
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    float xres = 0;
    if (dpi) *dpi = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) == 1 ? int(xres + 0.5f) : 0;
    QImage image;
    if (width > 0 && height > 0 && quint64(width) * height < 400'000'000ULL) {
        std::vector<uint32_t> raster(std::size_t(width) * height);
        if (TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) == 1) {
            image = QImage(int(width), int(height), QImage::Format_RGB32);
            for (uint32_t y = 0; y < height; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
                for (uint32_t x = 0; x < width; ++x) {
                    const uint32_t p = raster[std::size_t(y) * width + x];
                    line[x] = qRgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)));
                }
            }
        }
    }
    TIFFClose(tif);
    return image;
}

bool write_jpeg_tiff(const QImage& source, const QString& file, int dpi, int quality) {
    if (source.isNull()) return false;
    Handlers quiet;
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "w");
    if (!tif) return false;
    const uint32_t w = uint32_t(image.width());
    const uint32_t h = uint32_t(image.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, quality);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    if (dpi > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    bool ok = true;
    std::vector<unsigned char> row(std::size_t(w) * 3);
    for (uint32_t y = 0; y < h && ok; ++y) {
        std::memcpy(row.data(), image.constScanLine(int(y)), row.size());
        ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    if (ok) ok = TIFFFlush(tif) == 1;
    TIFFClose(tif);
    if (!ok) QFile::remove(file);
    return ok;
}

}  // namespace zeter::scanning
