// Page images in gray: the quick conversion gives Qt's own pixels for every kind of line.

#include "scanning/ocr_io/gray_image.h"
#include "scanning/ocr_io/tiff_image.h"

#include <QColorSpace>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

namespace zeter::scanning {
namespace {

// Every gray level in each line, with what the case puts into it.
QImage gray_lines(int lines, QImage::Format format = QImage::Format_RGB32) {
    // The column is the gray level: pixel v of each line has the value v, so a case that changes
    // pixel 128 replaces level 128.
    QImage image(256, lines, format);
    for (int y = 0; y < lines; ++y)
        for (int v = 0; v < 256; ++v) image.setPixel(v, y, qRgb(v, v, v));
    return image;
}

// Each case makes a picture, which is then converted by gray_image and by Qt. The single coloured
// pixels stand at the start, the middle and the very end, so a line taken for gray too early shows
// up as a difference.
TEST(GrayImage, GivesQtsOwnConversionPixelForPixel) {
    struct Case {
        const char* name;
        std::function<QImage()> make;
    };
    // The fixed seed gives the same random picture in every run.
    QRandomGenerator random(95);
    const Case cases[] = {
        {"every gray level", [] { return gray_lines(3); }},
        {"a colour at the start of a line", [] {
             QImage i = gray_lines(3);
             i.setPixel(0, 1, qRgb(10, 200, 30));
             return i;
         }},
        {"a colour at the end of the last line", [] {
             QImage i = gray_lines(3);
             i.setPixel(255, 2, qRgb(0, 0, 1));
             return i;
         }},
        {"one channel off by one in the middle", [] {
             QImage i = gray_lines(4);
             // Here only green differs, and in the next pixel only blue, so comparing just two of
             // the channels would miss one of them.
             i.setPixel(128, 0, qRgb(128, 129, 128));
             i.setPixel(77, 3, qRgb(77, 77, 76));
             return i;
         }},
        {"every pixel a random colour", [&random] {
             QImage i(300, 200, QImage::Format_RGB32);
             for (int y = 0; y < i.height(); ++y)
                 for (int x = 0; x < i.width(); ++x) i.setPixel(x, y, 0xff000000u | random.generate());
             return i;
         }},
        {"gray pixels with another alpha byte", [] {
             QImage i = gray_lines(2);
             // setPixel writes 0xff into the alpha byte of an RGB32 image, so the 3 has to go in
             // through the raw line.
             auto* line = reinterpret_cast<QRgb*>(i.scanLine(1));
             for (int v = 0; v < 256; ++v) line[v] = qRgba(v, v, v, 3);
             return i;
         }},
        {"a colour space of its own", [] {
             QImage i = gray_lines(2);
             // This only labels the pixels with a colour space and leaves their values as they
             // are; the label can still affect Qt's conversion.
             i.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
             i.setPixel(5, 1, qRgb(90, 10, 200));
             return i;
         }},
        {"translucent ARGB32", [] {
             QImage i = gray_lines(2, QImage::Format_ARGB32);
             i.setPixel(7, 0, qRgba(100, 100, 100, 20));
             return i;
         }},
        {"a scanned page read back from a JPEG-in-TIFF file", [] {
             QImage page(600, 400, QImage::Format_Grayscale8);
             page.fill(Qt::white);
             {
                 // The inner block ends the painter before the page is written.
                 QPainter p(&page);
                 p.setFont(QFont(QStringLiteral("Liberation Sans"), 14));
                 for (int line = 0; line < 8; ++line) p.drawText(20, 40 + line * 45, QStringLiteral("Račun številka %1").arg(line));
             }
             // The folder is deleted when the lambda returns, so the image read from it must not
             // need the file any more.
             QTemporaryDir dir;
             const QString file = dir.filePath(QStringLiteral("page.tif"));
             EXPECT_TRUE(write_jpeg_tiff(page, file, 200, 75));
             return read_tiff_image(file);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = c.make();
        ASSERT_FALSE(image.isNull());
        const QImage ours = gray_image(image);
        const QImage qt = image.convertToFormat(QImage::Format_Grayscale8);
        ASSERT_EQ(ours.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(ours, qt);
        // Comparing two QImages leaves out their resolution, so it is checked separately against
        // the source.
        EXPECT_EQ(ours.dotsPerMeterX(), image.dotsPerMeterX());
    }
}

}  // namespace
}  // namespace zeter::scanning
