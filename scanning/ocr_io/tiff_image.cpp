#include "scanning/ocr_io/tiff_image.h"

#include "scanning/ocr_io/jpeg_strips.h"
#include "scanning/ocr_io/page_pixels.h"

#include <QFile>
#include <QFileInfo>

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter::scanning {

namespace {

// Removes a file this process was writing, through its folder's descriptor and without
// following a link: the name is not judged again by path, whoever else may write the
// folder. (This library links no other of ours: the OCR worker is built from it alone.)
void remove_written_file(const QString& file) {
    const QFileInfo info(file);
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    const QByteArray name = QFile::encodeName(info.fileName());
    struct stat st {};
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid())
        ::unlinkat(folder, name.constData(), 0);
    ::close(folder);
}

// libtiff's messages about one file go to handlers set on that file as it opens: the
// process-wide ones (another libtiff user's in the process) are neither called nor touched.
// The first error is kept as the reason where there is somewhere to keep it; warnings, and
// errors of a write (its result is checked instead), are dropped.
int keep_first_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* error = static_cast<QString*>(user);
    if (error && error->isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        *error = QString::fromLocal8Bit(text).trimmed();
        if (error->isEmpty()) *error = QStringLiteral("napaka TIFF");
    }
    return 1;
}
int drop_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// What a file is opened with: its own handlers and, where set, a bound on libtiff's buffers.
class OpenOptions {
public:
    explicit OpenOptions(QString* error, tmsize_t max_alloc = 0) : opts_(TIFFOpenOptionsAlloc()) {
        if (!opts_) return;
        TIFFOpenOptionsSetErrorHandlerExtR(opts_, keep_first_error, error);
        TIFFOpenOptionsSetWarningHandlerExtR(opts_, drop_warning, nullptr);
        if (max_alloc > 0) TIFFOpenOptionsSetMaxSingleMemAlloc(opts_, max_alloc);
    }
    ~OpenOptions() {
        if (opts_) TIFFOpenOptionsFree(opts_);
    }
    OpenOptions(const OpenOptions&) = delete;
    OpenOptions& operator=(const OpenOptions&) = delete;
    // Null only when libtiff has no memory for them: the open then fails too.
    TIFFOpenOptions* get() const { return opts_; }

private:
    TIFFOpenOptions* opts_;
};

struct MemoryFile {
    const QByteArray* data;
    toff_t pos = 0;
};

tsize_t mem_read(thandle_t h, tdata_t buf, tsize_t size) {
    auto* m = static_cast<MemoryFile*>(h);
    const toff_t len = toff_t(m->data->size());
    if (m->pos >= len) return 0;
    const tsize_t n = tsize_t(qMin<toff_t>(toff_t(size), len - m->pos));
    std::memcpy(buf, m->data->constData() + m->pos, std::size_t(n));
    m->pos += toff_t(n);
    return n;
}
tsize_t mem_write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemoryFile*>(h);
    const qint64 len = m->data->size();
    qint64 p = whence == SEEK_SET ? qint64(off) : whence == SEEK_CUR ? qint64(m->pos) + qint64(off) : len + qint64(off);
    if (p < 0) return toff_t(-1);
    m->pos = toff_t(p);
    return m->pos;
}
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return toff_t(static_cast<MemoryFile*>(h)->data->size()); }
// The bytes are offered as a mapped file: libtiff then reads them as it reads a file
// (unmapped, it fills a strip of no bytes with blanks where a file's read is refused).
// libtiff only reads a mapping opened for reading.
int mem_map(thandle_t h, tdata_t* base, toff_t* size) {
    auto* m = static_cast<MemoryFile*>(h);
    *base = const_cast<char*>(m->data->constData());
    *size = toff_t(m->data->size());
    return 1;
}
void mem_unmap(thandle_t, tdata_t, toff_t) {}

// A TIFF opened for reading, from a file or from memory. libtiff's errors are kept on the
// handle, so that a damaged file (a directory chain that breaks off, a strip that cannot be
// read) is refused whole instead of coming back short or part blank.
class TiffReader {
public:
    explicit TiffReader(const QString& file) : size_(QFileInfo(file).size()) {
        const OpenOptions opts(&error_, kMaxLibraryAlloc);
        if (opts.get()) tif_ = TIFFOpenExt(QFile::encodeName(file).constData(), "r", opts.get());
        not_opened();
    }
    explicit TiffReader(const QByteArray& data) : memory_{&data}, size_(data.size()) {
        if (data.size() < 8) {
            error_ = QStringLiteral("datoteka ni TIFF");
            return;
        }
        const OpenOptions opts(&error_, kMaxLibraryAlloc);
        if (opts.get())
            tif_ = TIFFClientOpenExt("memory", "r", &memory_, mem_read, mem_write, mem_seek, mem_close, mem_size,
                                     mem_map, mem_unmap, opts.get());
        not_opened();
    }
    ~TiffReader() {
        if (tif_) TIFFClose(tif_);
    }
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;

    bool ok() const { return tif_ && error_.isEmpty(); }
    const QString& error() const { return error_; }

    // Every directory of the chain; 0 when the chain breaks off anywhere.
    int count() {
        if (!ok()) return 0;
        int n = 1;
        while (n < kMaxDirectories && TIFFReadDirectory(tif_) == 1) ++n;
        if (n >= kMaxDirectories && error_.isEmpty()) error_ = QStringLiteral("preveč strani");
        return ok() ? n : 0;
    }

    QImage page(int k, int* dpi) {
        if (!ok() || k < 0) return {};
        if (TIFFSetDirectory(tif_, tdir_t(k)) != 1) {
            if (error_.isEmpty()) error_ = QStringLiteral("strani %1 ni").arg(k + 1);
            return {};
        }
        if (dpi) {
            float xres = 0;
            // The tag is any float (NaN, negative, huge): only a plausible resolution counts.
            const bool plausible = TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &xres) == 1 && xres > 0 && xres < 100'000;
            *dpi = plausible ? int(xres + 0.5f) : 0;
        }
        uint32_t width = 0;
        TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &width);
        QImage image = decode();
        if (!ok()) return {};
        if (image.isNull() && error_.isEmpty()) error_ = QStringLiteral("strani %1 ni mogoče brati").arg(k + 1);
        // A page drawn smaller keeps its size on paper.
        if (dpi && !image.isNull() && uint32_t(image.width()) < width)
            *dpi = int(double(*dpi) * image.width() / width + 0.5);
        return image;
    }

    // Pages from the first in order, each drawn into box and let go of at full size before
    // the next is read; at most max_pages, up to the first that cannot be read.
    std::vector<QImage> thumbnails(const QSize& box, int max_pages) {
        std::vector<QImage> out;
        if (!ok()) return out;
        while (int(out.size()) < max_pages) {
            QImage image = decode(box);
            if (!ok() || image.isNull()) break;
            out.push_back(std::move(image));
            if (TIFFReadDirectory(tif_) != 1) break;
        }
        return out;
    }

    // Page k's data as a PDF image holds it unchanged.
    StreamUse stream(int k, PageStream& out, bool keep_bytes) {
        if (!ok() || k < 0) return StreamUse::Damaged;
        if (TIFFSetDirectory(tif_, tdir_t(k)) != 1) {
            if (error_.isEmpty()) error_ = QStringLiteral("strani %1 ni").arg(k + 1);
            return StreamUse::Damaged;
        }
        keep_bytes_ = keep_bytes;
        const StreamUse use = stream_of_directory(out);
        return ok() ? use : StreamUse::Damaged;
    }

    // Every page in order, each directory and strip read once: its stream where it passes
    // through unchanged, else its decoded image. False with the error kept at the first
    // page that cannot be read, when the chain breaks off, or when each refuses a page.
    bool each_page(const std::function<bool(TiffPage&&)>& each) {
        if (!ok()) return false;
        for (int k = 0;; ++k) {
            if (k >= kMaxDirectories) {
                if (error_.isEmpty()) error_ = QStringLiteral("preveč strani");
                return false;
            }
            TiffPage page;
            keep_bytes_ = true;
            page.use = stream_of_directory(page.stream);
            if (!ok() || page.use == StreamUse::Damaged) return false;
            if (page.use != StreamUse::AsIs) {
                page.stream = PageStream{};
                page.image = decode();
                if (!ok()) return false;
                if (page.image.isNull()) {
                    if (error_.isEmpty()) error_ = QStringLiteral("strani %1 ni mogoče brati").arg(k + 1);
                    return false;
                }
            }
            if (!each(std::move(page))) return false;
            if (TIFFReadDirectory(tif_) != 1) return ok();
        }
    }

private:
    static constexpr int kMaxDirectories = 100'000;
    // An A3 page at 600 dpi is 70 million pixels: a page up to this many is read (drawn within
    // the page budget), a larger one refused.
    static constexpr quint64 kMaxPixels = 150'000'000ULL;
    // The pixels of one band of a page read band by band (32 MiB).
    static constexpr quint64 kBandPixels = 8'000'000ULL;
    // A few hundred bytes may declare any size: libtiff's own buffers are bounded too.
    static constexpr tmsize_t kMaxLibraryAlloc = tmsize_t(640) * 1024 * 1024;

    struct Layout {
        uint32_t width = 0, height = 0, rows_per_strip = 0;
        uint16_t compression = 1, photometric = 0, samples = 1, bits = 1, planar = 1, orientation = 1, fill = 1;
    };

    Layout layout() {
        Layout l;
        TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &l.width);
        TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &l.height);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &l.rows_per_strip);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &l.compression);
        TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &l.photometric);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &l.bits);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &l.planar);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_ORIENTATION, &l.orientation);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_FILLORDER, &l.fill);
        return l;
    }

    // The raw bytes of every strip, read into one block (strips are views of it; of data in
    // memory, views of that); false (with the error kept) when one cannot be read.
    bool raw_strips(QByteArray& block, std::vector<QByteArray>& strips) {
        const tstrip_t count = TIFFNumberOfStrips(tif_);
        uint64_t* lengths = nullptr;
        if (count == 0 || TIFFGetField(tif_, TIFFTAG_STRIPBYTECOUNTS, &lengths) != 1 || !lengths) return false;
        quint64 total = 0;
        for (tstrip_t s = 0; s < count; ++s) {
            total += lengths[s];
            // Lengths past the whole file are damage, not something to allocate.
            if (lengths[s] == 0 || total > quint64(size_)) {
                if (error_.isEmpty()) error_ = QStringLiteral("trak %1 je poškodovan").arg(s + 1);
                return false;
            }
        }
        strips.reserve(count);
        // Data in memory is not copied: the strips are views of it.
        if (memory_.data) return strip_views(count, lengths, strips);
        block.resize(qsizetype(total));
        qsizetype at = 0;
        for (tstrip_t s = 0; s < count; ++s) {
            const auto length = tmsize_t(lengths[s]);
            if (TIFFReadRawStrip(tif_, s, block.data() + at, length) != length) {
                if (error_.isEmpty()) error_ = QStringLiteral("trak %1 je poškodovan").arg(s + 1);
                return false;
            }
            strips.push_back(QByteArray::fromRawData(block.constData() + at, qsizetype(length)));
            at += qsizetype(length);
        }
        return true;
    }

    bool strip_views(tstrip_t count, const uint64_t* lengths, std::vector<QByteArray>& strips) {
        uint64_t* offsets = nullptr;
        if (TIFFGetField(tif_, TIFFTAG_STRIPOFFSETS, &offsets) != 1 || !offsets) return false;
        for (tstrip_t s = 0; s < count; ++s) {
            if (offsets[s] > quint64(size_) || lengths[s] > quint64(size_) - offsets[s]) {
                if (error_.isEmpty()) error_ = QStringLiteral("trak %1 je poškodovan").arg(s + 1);
                return false;
            }
            strips.push_back(QByteArray::fromRawData(memory_.data->constData() + offsets[s], qsizetype(lengths[s])));
        }
        return true;
    }

    // The one strip's bytes as the page's own (a copy where it is a view of data in memory).
    static QByteArray own_strip(QByteArray& block, const std::vector<QByteArray>& strips) {
        if (!block.isEmpty()) return std::move(block);
        return QByteArray(strips.front().constData(), strips.front().size());
    }

    StreamUse stream_of_directory(PageStream& out) {
        const Layout l = layout();
        if (l.width == 0 || l.height == 0 || l.width > 0xFFFF || l.height > 0xFFFF) return StreamUse::Decode;
        if (TIFFIsTiled(tif_) || l.planar != PLANARCONFIG_CONTIG || l.orientation != ORIENTATION_TOPLEFT)
            return StreamUse::Decode;
        out = PageStream{};
        out.width = int(l.width);
        out.height = int(l.height);
        out.components = l.samples;
        out.bits = l.bits;
        switch (l.compression) {
        case COMPRESSION_JPEG: return jpeg_stream(l, out);
        case COMPRESSION_CCITTFAX4: return g4_stream(l, out);
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: return flate_stream(l, out);
        default: return StreamUse::Decode;
        }
    }

    StreamUse jpeg_stream(const Layout& l, PageStream& out) {
        const bool keep_bytes = keep_bytes_;
        const bool grey = l.samples == 1 && l.photometric == PHOTOMETRIC_MINISBLACK;
        const bool colour = l.samples == 3 && (l.photometric == PHOTOMETRIC_YCBCR || l.photometric == PHOTOMETRIC_RGB);
        if (l.bits != 8 || !(grey || colour)) return StreamUse::Decode;
        uint32_t table_size = 0;
        void* table_data = nullptr;
        QByteArray tables;
        if (TIFFGetField(tif_, TIFFTAG_JPEGTABLES, &table_size, &table_data) == 1 && table_data && table_size > 0)
            tables = QByteArray(static_cast<const char*>(table_data), qsizetype(table_size));
        QByteArray block;
        std::vector<QByteArray> strips;
        if (!raw_strips(block, strips)) return StreamUse::Damaged;
        const int rows = int(std::min(l.rows_per_strip, l.height));
        if (!join_jpeg_strips(tables, strips, out.width, out.height, rows, keep_bytes ? &out.bytes : nullptr))
            return StreamUse::Decode;
        out.filter = PageStream::Filter::Dct;
        out.rgb_jpeg = l.photometric == PHOTOMETRIC_RGB;
        return StreamUse::AsIs;
    }

    // One strip of group 4 data is one CCITT stream; several cannot be joined unchanged.
    StreamUse g4_stream(const Layout& l, PageStream& out) {
        uint32_t options = 0;
        TIFFGetField(tif_, TIFFTAG_GROUP4OPTIONS, &options);
        const bool bilevel = l.samples == 1 && l.bits == 1 &&
                             (l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK);
        if (!bilevel || options != 0 || l.fill != FILLORDER_MSB2LSB || TIFFNumberOfStrips(tif_) != 1)
            return StreamUse::Decode;
        QByteArray block;
        std::vector<QByteArray> strips;
        if (!raw_strips(block, strips)) return StreamUse::Damaged;
        out.filter = PageStream::Filter::CcittG4;
        out.black_is_1 = l.photometric == PHOTOMETRIC_MINISBLACK;
        out.bytes = own_strip(block, strips);
        return StreamUse::AsIs;
    }

    // One strip of Deflate data is one zlib stream: grey or RGB bytes, or 1-bit pages.
    StreamUse flate_stream(const Layout& l, PageStream& out) {
        uint16_t predictor = 1;
        TIFFGetField(tif_, TIFFTAG_PREDICTOR, &predictor);
        const bool grey = l.samples == 1 && l.bits == 8 && l.photometric == PHOTOMETRIC_MINISBLACK;
        const bool rgb = l.samples == 3 && l.bits == 8 && l.photometric == PHOTOMETRIC_RGB;
        const bool bilevel = l.samples == 1 && l.bits == 1 &&
                             (l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK);
        const bool known_predictor = predictor == 1 || (predictor == 2 && l.bits == 8);
        if (!(grey || rgb || bilevel) || !known_predictor || l.fill != FILLORDER_MSB2LSB || TIFFNumberOfStrips(tif_) != 1)
            return StreamUse::Decode;
        QByteArray block;
        std::vector<QByteArray> strips;
        if (!raw_strips(block, strips)) return StreamUse::Damaged;
        out.filter = PageStream::Filter::Flate;
        out.predictor = predictor;
        out.inverted = bilevel && l.photometric == PHOTOMETRIC_MINISWHITE;
        out.bytes = own_strip(block, strips);
        return StreamUse::AsIs;
    }

    // libtiff refuses some files without a message (a header whose first directory is at
    // offset 0): the refusal still gets its reason.
    void not_opened() {
        if (!tif_ && error_.isEmpty()) error_ = QStringLiteral("datoteka ni TIFF");
    }

    // The current directory as an image; stops at the first strip or tile that fails. A page
    // within the page budget is read whole; a larger one, and any page with a box, is read
    // band by band, each band scaled into the image of the budget's (or the box's) size,
    // so that no more than a band is held at full size.
    QImage decode(const QSize& box = {}) {
        uint32_t width = 0, height = 0;
        TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &height);
        const quint64 pixels = quint64(width) * height;
        if (width == 0 || height == 0 || pixels > kMaxPixels) return {};
        if (width > kBandPixels) return refuse(QStringLiteral("stran je preširoka (%1 točk)").arg(width));
        const QSize full{int(width), int(height)};
        const QSize target = box.isEmpty() ? within_budget(full) : into_box(full, box);
        char message[1024] = "";
        TIFFRGBAImage img;
        if (TIFFRGBAImageOK(tif_, message) != 1 || TIFFRGBAImageBegin(&img, tif_, 1, message) != 1)
            return refuse(QString::fromLocal8Bit(message).trimmed());
        img.req_orientation = ORIENTATION_TOPLEFT;
        QImage image = target == full ? band(img, 0, height) : banded(img, full, target);
        TIFFRGBAImageEnd(&img);
        return image;
    }

    // The largest size of the page's proportions within the page budget.
    static QSize within_budget(const QSize& full) {
        const qint64 pixels = qint64(full.width()) * full.height();
        if (pixels <= kMaxPagePixels) return full;
        const double f = std::sqrt(double(kMaxPagePixels) / double(pixels));
        return QSize(std::max(1, int(full.width() * f)), std::max(1, int(full.height() * f)));
    }
    // The page's proportions within box, never larger than the page.
    static QSize into_box(const QSize& full, const QSize& box) {
        if (full.width() <= box.width() && full.height() <= box.height()) return full;
        return full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }

    // The page drawn into target, a band of rows at a time.
    QImage banded(TIFFRGBAImage& img, const QSize& full, const QSize& target) {
        const auto width = uint32_t(full.width());
        const auto height = uint32_t(full.height());
        // libtiff turns an orientation from the bottom within each band: the bands go upwards.
        const bool upwards = img.orientation == ORIENTATION_BOTLEFT || img.orientation == ORIENTATION_BOTRIGHT ||
                             img.orientation == ORIENTATION_LEFTBOT || img.orientation == ORIENTATION_RIGHTBOT;
        // A band that comes to less than a row of the target leaves that row to the next one.
        const uint32_t rows = std::max(uint32_t(1), uint32_t(kBandPixels / width));
        QImage out(target, QImage::Format_RGB32);
        if (out.isNull()) return {};
        out.fill(Qt::white);
        for (uint32_t r = 0; r < height; r += rows) {
            const uint32_t n = std::min(rows, height - r);
            const quint64 top = upwards ? height - r - n : r;
            const int y0 = int(top * quint64(target.height()) / height);
            const int y1 = int((top + n) * quint64(target.height()) / height);
            QImage part = band(img, r, n);
            if (part.isNull()) return {};
            if (y1 <= y0) continue;
            part = part.scaled(target.width(), y1 - y0, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            for (int y = 0; y < part.height(); ++y)
                std::memcpy(out.scanLine(y0 + y), part.constScanLine(y), std::size_t(out.bytesPerLine()));
        }
        return out;
    }

    // Rows [row, row + n) of the page, turned upright.
    QImage band(TIFFRGBAImage& img, uint32_t row, uint32_t n) {
        const auto width = uint32_t(img.width);
        img.row_offset = int(row);
        img.col_offset = 0;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        // libtiff's ABGR raster is R, G, B, A in memory here: read straight into the image's
        // lines, then turned into the opaque format in place.
        QImage image(int(width), int(n), QImage::Format_RGBA8888);
        if (image.isNull() || image.bytesPerLine() != qsizetype(width) * 4) return {};
        if (TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(image.bits()), width, n) != 1) return {};
        image.convertTo(QImage::Format_RGB32);
        return image;
#else
        QImage image(int(width), int(n), QImage::Format_RGB32);
        if (image.isNull()) return {};
        std::vector<uint32_t> raster(std::size_t(width) * n);
        if (TIFFRGBAImageGet(&img, raster.data(), width, n) != 1) return {};
        for (uint32_t y = 0; y < n; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
            const uint32_t* src = raster.data() + std::size_t(y) * width;
            for (uint32_t x = 0; x < width; ++x)
                line[x] = qRgb(int(TIFFGetR(src[x])), int(TIFFGetG(src[x])), int(TIFFGetB(src[x])));
        }
        return image;
#endif
    }

    QImage refuse(const QString& why) {
        if (error_.isEmpty()) error_ = why.isEmpty() ? QStringLiteral("napaka TIFF") : why;
        return {};
    }

    MemoryFile memory_{nullptr};
    qint64 size_ = 0;
    bool keep_bytes_ = true;
    TIFF* tif_ = nullptr;
    QString error_;
};

// What a written page is: its size, strips and samples.
struct PageLayout {
    uint32_t width, height, rows_per_strip;
    uint16_t compression, photometric, samples, bits;
};

// A TIFF file opened for writing one page of that layout at that resolution (none at 0).
TIFF* open_page(const QString& file, const PageLayout& l, int dpi) {
    const OpenOptions opts(nullptr);
    TIFF* tif = opts.get() ? TIFFOpenExt(QFile::encodeName(file).constData(), "w", opts.get()) : nullptr;
    if (!tif) return nullptr;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, l.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, l.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.rows_per_strip);
    if (dpi > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    return tif;
}

void give(QString* error, const TiffReader& reader) {
    if (error) *error = reader.error();
}

}  // namespace

std::vector<QImage> read_tiff_pages(const QByteArray& data, int max_pages) {
    std::vector<QImage> pages;
    TiffReader reader(data);
    // What the viewer shows of a stored file: the pages up to the first damaged one.
    while (int(pages.size()) < max_pages) {
        QImage page = reader.page(int(pages.size()), nullptr);
        if (page.isNull()) break;
        pages.push_back(std::move(page));
    }
    return pages;
}

std::vector<QImage> read_tiff_thumbnails(const QByteArray& data, const QSize& box, int max_pages) {
    if (box.isEmpty()) return {};
    TiffReader reader(data);
    return reader.thumbnails(box, max_pages);
}

QImage read_tiff_page(const QByteArray& data, int page, QString* error) {
    TiffReader reader(data);
    QImage image = reader.page(page, nullptr);
    give(error, reader);
    return image;
}

int tiff_page_count(const QByteArray& data, QString* error) {
    TiffReader reader(data);
    const int n = reader.count();
    give(error, reader);
    return n;
}

int tiff_page_count(const QString& file, QString* error) {
    TiffReader reader(file);
    const int n = reader.count();
    give(error, reader);
    return n;
}

QImage read_tiff_page(const QString& file, int page, int* dpi, QString* error) {
    TiffReader reader(file);
    QImage image = reader.page(page, dpi);
    give(error, reader);
    return image;
}

QImage read_tiff_image(const QString& file, int* dpi) { return read_tiff_page(file, 0, dpi); }

bool read_tiff_data_pages(const QByteArray& data, const std::function<bool(TiffPage&&)>& each, QString* error) {
    TiffReader reader(data);
    const bool ok = reader.each_page(each);
    if (!ok && error) *error = reader.error().isEmpty() ? QStringLiteral("napaka TIFF") : reader.error();
    return ok;
}

StreamUse tiff_page_stream(const QString& file, int page, PageStream& out, QString* error, bool keep_bytes) {
    TiffReader reader(file);
    const StreamUse use = reader.stream(page, out, keep_bytes);
    give(error, reader);
    if (use != StreamUse::AsIs) out.bytes.clear();
    return use;
}

bool write_jpeg_tiff(const QImage& source, const QString& file, int dpi, int quality, int* error) {
    if (error) *error = 0;
    if (source.isNull()) return false;
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const uint32_t w = uint32_t(image.width());
    const uint32_t h = uint32_t(image.height());
    errno = 0;
    TIFF* tif = open_page(file, {w, h, 16, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 3, 8}, dpi);
    if (!tif) {
        if (error) *error = errno;
        remove_written_file(file);  // an open that failed may have made the file
        return false;
    }
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, quality);
    bool ok = true;
    std::vector<unsigned char> row(std::size_t(w) * 3);
    for (uint32_t y = 0; y < h && ok; ++y) {
        std::memcpy(row.data(), image.constScanLine(int(y)), row.size());
        ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    if (ok) ok = TIFFFlush(tif) == 1;
    const int failed_with = ok ? 0 : errno;
    TIFFClose(tif);
    if (!ok) {
        remove_written_file(file);
        if (error) *error = failed_with;
    }
    return ok;
}

bool write_g4_tiff(const QImage& source, const QString& file, int dpi) {
    if (source.isNull()) return false;
    const QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
    const uint32_t w = uint32_t(grey.width());
    const uint32_t h = uint32_t(grey.height());
    TIFF* tif = open_page(file, {w, h, h, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1}, dpi);
    if (!tif) {
        remove_written_file(file);  // an open that failed may have made the file
        return false;
    }
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    bool ok = true;
    std::vector<unsigned char> row((w + 7) / 8);
    for (uint32_t y = 0; y < h && ok; ++y) {
        std::fill(row.begin(), row.end(), 0);
        const uchar* line = grey.constScanLine(int(y));
        for (uint32_t x = 0; x < w; ++x)
            if (line[x] < 128) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    if (ok) ok = TIFFFlush(tif) == 1;
    TIFFClose(tif);
    if (!ok) remove_written_file(file);
    return ok;
}

}  // namespace zeter::scanning
