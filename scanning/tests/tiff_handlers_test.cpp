// libtiff's messages about our own files stay with them: the process-wide handlers that
// another libtiff user in the process set are never called for them and stay in place,
// and our calls still report the failure themselves.
#include "scanning/ocr_io/tiff_image.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zeter::scanning {
namespace {
namespace tiff_handlers {

// Every kind of process-wide handler libtiff has, set as another part of the program would
// set them, each message recorded; the ones before are put back at the end.
class ProcessHandlers {
public:
    ProcessHandlers()
        : error_(TIFFSetErrorHandler(on_error)),
          warning_(TIFFSetWarningHandler(on_warning)),
          error_ext_(TIFFSetErrorHandlerExt(on_error_ext)),
          warning_ext_(TIFFSetWarningHandlerExt(on_warning_ext)) {
        messages().clear();
    }
    ~ProcessHandlers() {
        TIFFSetErrorHandler(error_);
        TIFFSetWarningHandler(warning_);
        TIFFSetErrorHandlerExt(error_ext_);
        TIFFSetWarningHandlerExt(warning_ext_);
    }
    ProcessHandlers(const ProcessHandlers&) = delete;
    ProcessHandlers& operator=(const ProcessHandlers&) = delete;

    static std::vector<std::string>& messages() {
        static std::vector<std::string> m;
        return m;
    }
    static std::string joined() {
        std::string all;
        for (const std::string& m : messages()) all += m + "\n";
        return all;
    }

private:
    static void keep(const char* kind, const char* fmt, va_list ap) {
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        messages().push_back(std::string(kind) + ": " + text);
    }
    static void on_error(const char*, const char* fmt, va_list ap) { keep("error", fmt, ap); }
    static void on_warning(const char*, const char* fmt, va_list ap) { keep("warning", fmt, ap); }
    static void on_error_ext(thandle_t, const char*, const char* fmt, va_list ap) { keep("error ext", fmt, ap); }
    static void on_warning_ext(thandle_t, const char*, const char* fmt, va_list ap) { keep("warning ext", fmt, ap); }

    TIFFErrorHandler error_;
    TIFFErrorHandler warning_;
    TIFFErrorHandlerExt error_ext_;
    TIFFErrorHandlerExt warning_ext_;
};

QImage page() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < 64; ++x) image.setPixel(x, x % 48, qRgb(0, 0, 0));
    return image;
}

QByteArray bytes_of(const QString& file) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QString put(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// The tag of the first directory's last entry (a little-endian file) turned into one
// libtiff does not know: reading it gives warnings, and the page is still read.
QByteArray with_unknown_tag(QByteArray tiff) {
    auto* at = reinterpret_cast<uchar*>(tiff.data());
    EXPECT_EQ(tiff.left(2), "II");
    const quint32 directory = qFromLittleEndian<quint32>(at + 4);
    const quint16 entries = qFromLittleEndian<quint16>(at + directory);
    qToLittleEndian<quint16>(65000, at + directory + 2 + (entries - 1) * 12);
    return tiff;
}

TEST(TiffHandlers, AFailedWriteReportsItselfAndNoProcessWideHandlerHearsOfIt) {
    QTemporaryDir dir;
    // A disk that is full at once, through a link of ours (a failed write removes its file).
    const QString full = dir.filePath(QStringLiteral("full.tif"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    const QString missing = dir.filePath(QStringLiteral("ni/mape.tif"));
    struct Case {
        const char* name;
        std::function<bool()> write;
        QString file;
    };
    const Case cases[] = {
        {"JPEG onto a full disk", [&] { return write_jpeg_tiff(page(), full, 200, 75); }, full},
        {"group 4 onto a full disk", [&] { return write_g4_tiff(page(), full, 200); }, full},
        {"JPEG into a missing folder", [&] { return write_jpeg_tiff(page(), missing, 200, 75); }, missing},
        {"group 4 into a missing folder", [&] { return write_g4_tiff(page(), missing, 200); }, missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file == full && !QFileInfo(full).isSymLink()) {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
        }
        const ProcessHandlers handlers;
        EXPECT_FALSE(c.write());
        EXPECT_FALSE(QFileInfo(c.file).isFile() && !QFileInfo(c.file).isSymLink());
        EXPECT_TRUE(ProcessHandlers::messages().empty()) << ProcessHandlers::joined();
    }
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/dev/full")));
}

TEST(TiffHandlers, AFailedReadReportsItsReasonAndNoProcessWideHandlerHearsOfIt) {
    QTemporaryDir dir;
    // A small page's file without its last bytes (the JPEG tables): its directory is read,
    // its page is not.
    const QString small = dir.filePath(QStringLiteral("majhen.tif"));
    ASSERT_TRUE(write_jpeg_tiff(page(), small, 200, 75));
    const QByteArray tail_cut = bytes_of(small).chopped(40);
    const QString tail_cut_file = put(dir, QStringLiteral("brez_konca.tif"), tail_cut);
    // A page of noise cut in half: its directory (written after the strips) is gone.
    QImage noise(400, 300, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, 0xff000000u | random.generate());
    const QString big = dir.filePath(QStringLiteral("velik.tif"));
    ASSERT_TRUE(write_jpeg_tiff(noise, big, 200, 75));
    const QByteArray cut = bytes_of(big).left(QFileInfo(big).size() / 2);
    const QString cut_file = put(dir, QStringLiteral("odrezan.tif"), cut);
    const QString missing = dir.filePath(QStringLiteral("ni.tif"));
    struct Case {
        const char* name;
        std::function<bool(QString*)> read;  // true when read
    };
    const Case cases[] = {
        {"count of a file cut short", [&](QString* e) { return tiff_page_count(cut_file, e) > 0; }},
        {"page of a file without its end",
         [&](QString* e) { return !read_tiff_page(tail_cut_file, 0, nullptr, e).isNull(); }},
        {"page of data without its end", [&](QString* e) { return !read_tiff_page(tail_cut, 0, e).isNull(); }},
        {"pages of data cut short",
         [&](QString* e) {
             return read_tiff_data_pages(
                 cut, [](TiffPage&&) { return true; }, e);
         }},
        {"stream of a file cut short",
         [&](QString* e) {
             PageStream out;
             return tiff_page_stream(cut_file, 0, out, e) != StreamUse::Damaged;
         }},
        {"count of a missing file", [&](QString* e) { return tiff_page_count(missing, e) > 0; }},
        {"count of data that is no TIFF", [&](QString* e) { return tiff_page_count(QByteArray(64, 'a'), e) > 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessHandlers handlers;
        QString error;
        EXPECT_FALSE(c.read(&error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(ProcessHandlers::messages().empty()) << ProcessHandlers::joined();
    }
}

TEST(TiffHandlers, WarningsOfAReadStayWithItAndTheProcessWideHandlersStayInPlace) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("dober.tif"));
    ASSERT_TRUE(write_g4_tiff(page(), good, 200));
    const QByteArray odd = with_unknown_tag(bytes_of(good));
    const QString odd_file = put(dir, QStringLiteral("neznana.tif"), odd);
    const ProcessHandlers handlers;
    // Another libtiff user's warning on the same file reaches its handlers...
    TIFF* other = TIFFOpen(QFile::encodeName(odd_file).constData(), "r");
    ASSERT_NE(other, nullptr);
    TIFFClose(other);
    ASSERT_FALSE(ProcessHandlers::messages().empty());
    ProcessHandlers::messages().clear();
    // ...ours do not, and the page is read.
    QString error;
    EXPECT_EQ(read_tiff_page(odd_file, 0, nullptr, &error).size(), QSize(64, 48)) << error.toStdString();
    EXPECT_EQ(read_tiff_page(odd, 0, &error).size(), QSize(64, 48)) << error.toStdString();
    ASSERT_FALSE(write_g4_tiff(page(), dir.filePath(QStringLiteral("ni/mape.tif")), 200));
    EXPECT_TRUE(ProcessHandlers::messages().empty()) << ProcessHandlers::joined();
    // Every handler of the other user is still the one it set: its next error reaches it.
    EXPECT_EQ(TIFFOpen(QFile::encodeName(dir.filePath(QStringLiteral("ni.tif"))).constData(), "r"), nullptr);
    EXPECT_FALSE(ProcessHandlers::messages().empty());
}

}  // namespace tiff_handlers
}  // namespace
}  // namespace zeter::scanning
