/*
 * Decodes TIFF pages from memory or from a file into RGB32 images and writes images as
 * JPEG-compressed TIFFs, all through libtiff. Data in memory goes through with_memory_tiff, which
 * opens it over the mem_ callbacks, lends the handle to a function and closes it again. Files are
 * opened by name. Each open happens while a Handlers object lives, so libtiff prints nothing and a
 * failure shows only in the result: a null image, a short or empty list, zero or false.
 */
#include "scanning/pages/tiff_image.h"

#include <QFile>

#include <tiffio.h>

#include <cstring>
#include <vector>

namespace zeter::scanning {

namespace {

// libtiff reports through handlers; the results are checked instead.
void silent_handler(const char*, const char*, va_list) {}

// Silences libtiff while it lives. The handlers belong to the whole process, so the previous ones
// are kept and put back at the end. Declare it before opening a TIFF, so that it also covers the
// messages of TIFFClose.
struct Handlers {
    TIFFErrorHandler error = TIFFSetErrorHandler(silent_handler);
    TIFFErrorHandler warning = TIFFSetWarningHandler(silent_handler);
    ~Handlers() {
        TIFFSetErrorHandler(error);
        TIFFSetWarningHandler(warning);
    }
};

// The current directory of an open TIFF as an image.
QImage decode_directory(TIFF* tif) {
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // Checked before anything is allocated, and in 64 bits because the product can overflow 32.
    // 20,000 x 20,000 is exactly the limit and is refused; just below it the raster alone takes
    // about 1.6 GB.
    if (width == 0 || height == 0 || quint64(width) * height >= 400'000'000ULL) return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull()) return {};
    // libtiff's ABGR raster, bottom-up by default; read top-left straight into the image.
    std::vector<uint32_t> raster(std::size_t(width) * height);
    if (TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) != 1) return {};
    for (uint32_t y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        const uint32_t* src = raster.data() + std::size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x)
            line[x] = qRgb(int(TIFFGetR(src[x])), int(TIFFGetG(src[x])), int(TIFFGetB(src[x])));
    }
    return image;
}

// The read position over borrowed data; the byte array must outlive the open TIFF.
struct MemoryFile {
    const QByteArray* data;
    toff_t pos = 0;
};

tsize_t mem_read(thandle_t h, tdata_t buf, tsize_t size) {
    auto* m = static_cast<MemoryFile*>(h);
    const toff_t len = toff_t(m->data->size());
    if (m->pos >= len) return 0;
    // Gives only what is left: with 100 bytes and pos 90, a request for 20 returns 10, and the
    // next one returns 0.
    const tsize_t n = tsize_t(qMin<toff_t>(toff_t(size), len - m->pos));
    std::memcpy(buf, m->data->constData() + m->pos, std::size_t(n));
    m->pos += toff_t(n);
    return n;
}
tsize_t mem_write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemoryFile*>(h);
    const qint64 len = m->data->size();
    // toff_t is unsigned, so a step back arrives as a huge number; the cast to qint64 makes it
    // negative again. A position past the end is accepted, and mem_read then returns 0.
    qint64 p = whence == SEEK_SET ? qint64(off) : whence == SEEK_CUR ? qint64(m->pos) + qint64(off) : len + qint64(off);
    if (p < 0) return toff_t(-1);
    m->pos = toff_t(p);
    return m->pos;
}
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return toff_t(static_cast<MemoryFile*>(h)->data->size()); }
int mem_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void mem_unmap(thandle_t, tdata_t, toff_t) {}

template <typename F>
void with_memory_tiff(const QByteArray& data, F&& f) {
    // A TIFF header takes 8 bytes; with less, f is not called and the caller's result keeps its
    // starting value.
    if (data.size() < 8) return;
    Handlers quiet;
    MemoryFile m{&data};
    // The "m" turns memory mapping off, so libtiff reads through mem_read; mem_map refuses as
    // well.
    TIFF* tif = TIFFClientOpen("memory", "rm", &m, mem_read, mem_write, mem_seek, mem_close, mem_size, mem_map,
                               mem_unmap);
    if (!tif) return;
    f(tif);
    TIFFClose(tif);
}

}  // namespace

std::vector<QImage> read_tiff_pages(const QByteArray& data, int max_pages) {
    std::vector<QImage> pages;
    with_memory_tiff(data, [&](TIFF* tif) {
        // Opening has already read the first directory, so it is decoded before TIFFReadDirectory
        // moves to the next.
        do {
            QImage page = decode_directory(tif);
            if (page.isNull()) break;
            pages.push_back(std::move(page));
        } while (int(pages.size()) < max_pages && TIFFReadDirectory(tif) == 1);
    });
    return pages;
}

QImage read_tiff_page(const QByteArray& data, int page) {
    QImage image;
    with_memory_tiff(data, [&](TIFF* tif) {
        // The sign is checked first because tdir_t is unsigned and a negative index would turn
        // into a large one.
        if (page >= 0 && TIFFSetDirectory(tif, tdir_t(page)) == 1) image = decode_directory(tif);
    });
    return image;
}

// Counts directories without decoding them, so the number can be higher than the pages
// read_tiff_pages returns.
int tiff_page_count(const QByteArray& data) {
    int n = 0;
    with_memory_tiff(data, [&](TIFF* tif) { n = int(TIFFNumberOfDirectories(tif)); });
    return n;
}

QImage read_tiff_image(const QString& file, int* dpi) {
    Handlers quiet;
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif) return {};
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    float xres = 0;
    // Rounded to the nearest whole number, 199.6 giving 200; 0 when the tag is absent. When the
    // file cannot be opened, dpi is not written at all.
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
    // Lets libtiff take RGB rows and convert them to the YCbCr declared above. The tag belongs to
    // the JPEG codec, so it must follow TIFFTAG_COMPRESSION.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, quality);
    // JPEG strips need a multiple of 16 rows under libtiff's default 2 x 2 colour subsampling.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    if (dpi > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    bool ok = true;
    std::vector<unsigned char> row(std::size_t(w) * 3);
    for (uint32_t y = 0; y < h && ok; ++y) {
        // QImage pads its lines to 4 bytes, so only w * 3 bytes are taken: 15 of 16 for a width of
        // 5. The copy also gives libtiff a buffer that it may change.
        std::memcpy(row.data(), image.constScanLine(int(y)), row.size());
        ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    // TIFFClose returns nothing, so the last data is flushed here, where a failure can still be
    // seen.
    if (ok) ok = TIFFFlush(tif) == 1;
    TIFFClose(tif);
    // Removed only after the close, so that no half-written file stays behind.
    if (!ok) QFile::remove(file);
    return ok;
}

}  // namespace zeter::scanning
