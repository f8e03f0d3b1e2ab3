// The drawing primitives of report pages, painted into real PDF files and read back with
// poppler (pixels) and zxing-cpp (bar codes).
#include "printing/pages/barcode_paint.h"
#include "printing/pages/memo_text.h"
#include "printing/pages/picture_paint.h"
#include "printing/pages/shape_style.h"
#include "printing/tests/page_images.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <functional>

namespace zeter {
namespace {

// Whole number of dots per inch, because paint_pdf passes it to the writer as an int. A fraction
// would be cut there while kDotsPerMm kept it, and every painted position would drift.
constexpr double kPdfDpi = 600;
// Turns millimetres into painter units: 600 / 25.4 is about 23.6 dots, so a 0.4 mm bar is about
// 9.4 dots wide.
constexpr double kDotsPerMm = kPdfDpi / 25.4;
// One pixel read back at 300 dpi is about 0.085 mm, so the tolerances of 0.2 and 0.3 mm below
// allow for two or three pixels of edge rounding.
constexpr double kReadDpi = 300;

// Paints on an A4 page of a new PDF file and gives the file's name.
QString paint_pdf(const QTemporaryDir& dir, const std::function<void(QPainter&)>& paint) {
    // Counts on through all tests of the process, so painting repeatedly into one directory gives
    // page1.pdf, page2.pdf and so on, and no case reads the page of an earlier one.
    static int n = 0;
    const QString file = dir.filePath(QStringLiteral("page%1.pdf").arg(++n));
    QPdfWriter writer(file);
    // Has to come before the painter is opened, since the painter takes its units from the
    // writer's resolution.
    writer.setResolution(int(kPdfDpi));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // With no margins the painter's origin is the corner of the paper, so a request at 30 mm is
    // looked for at 30 mm in the rendered page.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    paint(painter);
    // Ending the painting completes the PDF, so the caller can render the file as soon as it has
    // the name.
    painter.end();
    return file;
}

// The text asked for and the text read back are kept apart because an EAN-13 given with 12 digits
// comes back with 13.
struct BarcodeCase {
    BarcodeKind kind;
    QString text;
    QString format;
    QString decoded;
};

TEST(PageBarcodes, EachKindDecodesBackInsideItsCell) {
    // The first row leaves the check digit to the painter: the weights 1 and 3 in turn over
    // 400638133393 sum to 89, and 1 more makes 90, hence the final 1. The second row brings its
    // own check digit, 3, which must be kept and not added again.
    const std::vector<BarcodeCase> cases = {
        {BarcodeKind::Ean13, QStringLiteral("400638133393"), QStringLiteral("EAN-13"), QStringLiteral("4006381333931")},
        {BarcodeKind::Ean13, QStringLiteral("3838000123453"), QStringLiteral("EAN-13"), QStringLiteral("3838000123453")},
        {BarcodeKind::Code39, QStringLiteral("ABC-123"), QStringLiteral("Code39"), QStringLiteral("ABC-123")},
        {BarcodeKind::Code128, QStringLiteral("Zeter 128/x"), QStringLiteral("Code128"), QStringLiteral("Zeter 128/x")},
    };
    QTemporaryDir dir;
    for (const bool readable : {false, true}) {
        for (const BarcodeCase& c : cases) {
            SCOPED_TRACE((c.text + (readable ? " with text" : "")).toStdString());
            BarcodeRequest request;
            request.kind = c.kind;
            request.text = c.text;
            request.x_mm = 30;
            request.top_mm = 40;
            request.cell_width_mm = 60;
            request.bar_width_mm = 0.4;
            request.bar_height_mm = 15;
            request.readable_text = readable;
            BarcodeResult result;
            // The paint callback returns nothing, so the outcome leaves it through the captured
            // result.
            const QString pdf = paint_pdf(dir, [&](QPainter& p) { result = draw_barcode(p, request, kDotsPerMm); });
            ASSERT_TRUE(result.drawn) << result.error.toStdString();
            const QImage page = testing::render_pdf_page(pdf, 0, kReadDpi);
            const auto found = testing::decode_barcodes(page);
            // Exactly one code, checked with ASSERT because the next lines read found[0].
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].format, c.format);
            EXPECT_EQ(found[0].text, c.decoded);
            // Everything painted stays in the cell, less its last millimetre.
            const QRectF ink = testing::dark_box_in_mm(page, QRectF(0, 0, 210, 297), kReadDpi);
            // A cell from 30 to 90 mm, less 1 mm, leaves 89 mm as the last place for ink. The box
            // covers the readable text as well as the bars.
            EXPECT_GE(ink.left(), 30 - 0.2);
            EXPECT_LE(ink.right(), 30 + 60 - 1 + 0.2);
            EXPECT_NEAR(ink.top(), 40, 0.2);
            // The bars end at 40 + 15 = 55 mm. The readable line may reach down to 60 mm; without
            // it only 2 mm of slack is left, so text painted by mistake is likely to show up here.
            EXPECT_LE(ink.bottom(), 40 + 15 + (readable ? 5 : 2));
            // The lower bound catches bars that are painted shorter than the 15 mm asked for.
            EXPECT_GE(ink.bottom(), 40 + 15 - 0.2);
        }
    }
}

TEST(PageBarcodes, BarWidthIsFittedToTheCellAndHeldWithinLimits) {
    struct Case {
        double bar, modules, cell, expected;
    };
    // The expected width is the asked one, reduced to (cell - 1) / modules if that is smaller,
    // then held between 0.1 and 0.5 mm. For a 41 mm cell and 100 modules that is 40 / 100 = 0.4.
    // With no cell the quotient is negative, and the lower limit decides.
    const std::vector<Case> cases = {
        {0.3, 100, 50, 0.3},           // fits as asked
        {0.5, 100, 41, 0.4},           // scaled to cell - 1
        {0.3, 100, 11, 0.1},           // scaled below the least width: 0.1
        {0.9, 100, 500, 0.5},          // wider than the greatest: 0.5
        {0.05, 100, 500, 0.1},         // thinner than the least
        {-1, 100, 50, 0.1},            // a negative width
        {0.3, 100, 0, 0.1},            // no cell at all
        {std::nan(""), 100, 50, 0.1},  // unreadable
    };
    // A result that is itself not a number fails too, because no comparison with NaN holds.
    for (const Case& c : cases) EXPECT_NEAR(fit_bar_width(c.bar, c.modules, c.cell), c.expected, 1e-9) << c.cell;

    // Painted: a Code 128 at 0.5 mm asked into a 35 mm cell is narrowed and still reads.
    QTemporaryDir dir;
    // Kind and bar height are left at the request's defaults here; only the width is under test.
    BarcodeRequest request;
    request.text = QStringLiteral("NARROW-12345");
    request.x_mm = 20;
    request.top_mm = 20;
    request.cell_width_mm = 35;
    request.bar_width_mm = 0.5;
    BarcodeResult result;
    const QString pdf = paint_pdf(dir, [&](QPainter& p) { result = draw_barcode(p, request, kDotsPerMm); });
    ASSERT_TRUE(result.drawn);
    EXPECT_LT(result.bar_width_mm, 0.5);
    // The 35 mm cell less 1 mm gives 34; the tiny allowance is for floating-point rounding.
    EXPECT_LE(result.painted_mm.width(), 34 + 1e-6);
    const QImage page = testing::render_pdf_page(pdf, 0, kReadDpi);
    // The same limit seen on the page, this time against the cell's own right edge at 20 + 35 = 55
    // mm.
    EXPECT_LE(testing::dark_box_in_mm(page, QRectF(0, 0, 210, 297), kReadDpi).right(), 55 + 0.2);
    const auto found = testing::decode_barcodes(page);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, request.text);
}

TEST(PageBarcodes, RefusedTextsDrawNothingAndSayWhy) {
    // Each row breaks one rule of its kind. The wrong check digit is the valid 4006381333931 of
    // the first test with its last digit raised by one, and Č is U+010C, past the last Latin-1
    // character U+00FF.
    const std::vector<std::pair<BarcodeKind, QString>> cases = {
        {BarcodeKind::Ean13, QStringLiteral("12AB56789012")},   // letters
        {BarcodeKind::Ean13, QStringLiteral("1234567")},        // an EAN-8 length
        {BarcodeKind::Ean13, QStringLiteral("4006381333932")},  // wrong check digit
        {BarcodeKind::Code39, QStringLiteral("ABC#123")},       // outside Code 39
        {BarcodeKind::Code128, QString::fromUtf8("Čevapčiči")},  // outside Latin-1
        {BarcodeKind::Code128, QString()},
    };
    QTemporaryDir dir;
    for (const auto& [kind, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        BarcodeRequest request;
        request.kind = kind;
        request.text = text;
        request.x_mm = 10;
        request.top_mm = 10;
        request.cell_width_mm = 80;
        BarcodeResult result;
        const QString pdf = paint_pdf(dir, [&](QPainter& p) { result = draw_barcode(p, request, kDotsPerMm); });
        EXPECT_FALSE(result.drawn);
        EXPECT_TRUE(result.error.startsWith(QStringLiteral("Črtne kode ni mogoče narisati: "))) << result.error.toStdString();
        // The fixed opening is 31 characters long, so more than 32 means that at least two
        // characters of actual reason follow it.
        EXPECT_GT(result.error.size(), 32);
        // The result alone could claim a refusal after some bars were painted, so the page itself
        // must be blank. A coarse 100 dpi is enough to see that.
        EXPECT_EQ(testing::dark_pixels_in_mm(testing::render_pdf_page(pdf, 0, 100), QRectF(0, 0, 210, 297), 100), 0);
    }
    // Left unset on purpose of the first call, which must fill it in; after the two refused digits
    // it is not read again.
    BarcodeKind kind;
    EXPECT_TRUE(barcode_kind_from_digit(2, &kind));
    EXPECT_EQ(kind, BarcodeKind::Code128);
    EXPECT_FALSE(barcode_kind_from_digit(3, &kind));
    EXPECT_FALSE(barcode_kind_from_digit(-1, &kind));
}

TEST(PagePictures, RectangleStretchedOrProportional) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("wide.png"));
    // Twice as wide as high, so a side worked out from the other shows which way the ratio was
    // applied. The black fill makes the ink box the same as the picture's rectangle.
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    ASSERT_TRUE(image.save(png));

    struct Case {
        double w, h;
        QRectF expected;
    };
    // A side of 0 means "work it out": 20 mm high gives 20 * 200 / 100 = 40 mm wide, and 60 mm
    // wide gives 60 * 100 / 200 = 30 mm high.
    const std::vector<Case> cases = {
        {50, 40, QRectF(10, 50, 50, 40)},  // both sides: stretched
        {0, 20, QRectF(10, 50, 40, 20)},   // width from the height
        {60, 0, QRectF(10, 50, 60, 30)},   // height from the width
    };
    for (const Case& c : cases) {
        // Packs both sides into one number for the failure message: 50 by 40 reads 50040, 60 by 0
        // reads 60000.
        SCOPED_TRACE(c.w * 1000 + c.h);
        PictureResult result;
        const QString pdf = paint_pdf(dir, [&](QPainter& p) {
            result = draw_picture(p, png, 10, 50, c.w, c.h, kDotsPerMm);
        });
        ASSERT_TRUE(result.drawn) << result.error.toStdString();
        EXPECT_EQ(result.painted_mm, c.expected);
        const QImage page = testing::render_pdf_page(pdf, 0, kReadDpi);
        const QRectF ink = testing::dark_box_in_mm(page, QRectF(0, 0, 210, 297), kReadDpi);
        EXPECT_NEAR(ink.left(), c.expected.left(), 0.3);
        EXPECT_NEAR(ink.top(), c.expected.top(), 0.3);
        EXPECT_NEAR(ink.right(), c.expected.right(), 0.3);
        EXPECT_NEAR(ink.bottom(), c.expected.bottom(), 0.3);
    }
    // An empty rectangle stands for "nothing to draw": no side given, a negative side, or an image
    // without a valid size, where no ratio exists.
    EXPECT_TRUE(picture_rect(0, 0, 0, 0, QSize(10, 10)).isEmpty());
    EXPECT_TRUE(picture_rect(0, 0, -5, 10, QSize(10, 10)).isEmpty());
    EXPECT_TRUE(picture_rect(0, 0, 5, 10, QSize()).isEmpty());
}

TEST(PagePictures, MissingTextOrCorruptFilesDrawNothing) {
    QTemporaryDir dir;
    // Named as a picture though it holds words, so the content and not the suffix has to decide.
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Just some words, no picture at all.\n");
    }
    const QString cut = dir.filePath(QStringLiteral("cut.png"));
    {
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(Qt::black);
        // Encoded in memory first, so that a real PNG can be cut at a chosen byte.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.left(40));  // the header and nothing else
    }
    const QString empty = dir.filePath(QStringLiteral("empty.bmp"));
    // Opening for writing creates the file with no bytes in it, and the temporary closes it at
    // once.
    QFile(empty).open(QIODevice::WriteOnly);
    // Besides the three bad files, the list tries a name that does not exist, a directory and an
    // empty name.
    for (const QString& file : {dir.filePath(QStringLiteral("missing.png")), text, cut, empty, dir.path(), QString()}) {
        SCOPED_TRACE(file.toStdString());
        PictureResult result;
        const QString pdf = paint_pdf(dir, [&](QPainter& p) { result = draw_picture(p, file, 10, 10, 50, 50, kDotsPerMm); });
        EXPECT_FALSE(result.drawn);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(testing::dark_pixels_in_mm(testing::render_pdf_page(pdf, 0, 100), QRectF(0, 0, 210, 297), 100), 0);
    }
}

TEST(PageMemos, RtfBecomesPlainText) {
    struct Case {
        const char* rtf;
        QString text;
    };
    const std::vector<Case> cases = {
        {R"({\rtf1\ansi\ansicpg1250\deff0{\fonttbl{\f0\fswiss Arial;}{\f1 Courier;}}{\colortbl;\red255\green0\blue0;})"
         R"(\viewkind4\uc1\pard\f0\fs20 Prva vrstica\par {\b krepko} in \cf1 rde\'e8e\par\pard Tretja\par})",
         QString::fromUtf8("Prva vrstica\nkrepko in rdeče\nTretja")},
        {R"({\rtf1 \'8a\'9a \'c8\'e8 \'8e\'9e})", QString::fromUtf8("Šš Čč Žž")},
        {R"({\rtf1\uc1 \u269?u\u382?a \u-3913?x})", QString::fromUtf8("čuža ") + QChar(char16_t(65536 - 3913)) + "x"},
        {R"({\rtf1\uc2 \u352\'8a?X})", QString::fromUtf8("ŠX")},
        {R"({\rtf1{\*\generator Msftedit 5.41;}{\*\unknowndest skipped}Besedilo})", QStringLiteral("Besedilo")},
        {R"({\rtf1{\info{\title Naslov}{\author Nekdo}}A\tab B\line C})", QStringLiteral("A\tB\nC")},
        {R"({\rtf1 a\{b\}c\\d})", QStringLiteral("a{b}c\\d")},
        {"{\\rtf1 Vrstica\r\n ena}", QStringLiteral("Vrstica ena")},
        {R"({\rtf1{\pict\pngblip 89504e470d0a}Za sliko})", QStringLiteral("Za sliko")},
        {R"({\rtf1 x\bin4 {}}}y})", QStringLiteral("xy")},
        {R"({\rtf1 Odrezano {\b sredi)", QStringLiteral("Odrezano sredi")},
        {R"(}}}{\rtf1 Preve\'e8 zaklepajev}}})", QString::fromUtf8("Preveč zaklepajev")},
        {"", QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(rtf_to_plain_text(QByteArray(c.rtf)), c.text) << c.rtf;
    // A text that arrived as characters reads the same.
    EXPECT_EQ(rtf_to_plain_text(QString::fromUtf8(R"({\rtf1 Čas \'9ala})")), QString::fromUtf8("Čas šla"));
    // Blanks before the opening brace are allowed, but other text in front of it makes the whole a
    // plain text.
    EXPECT_TRUE(is_rtf_text(QStringLiteral("  {\\rtf1 x}")));
    EXPECT_FALSE(is_rtf_text(QStringLiteral("rtf {\\rtf1")));
}

TEST(PageMemos, WrapKeepsEveryLineInsideTheWidth) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    const QFontMetricsF m(font);
    // Exactly as wide as two words with one blank, so the first case also proves that a line which
    // just fits is not broken. Measuring with the same metrics keeps the expectations valid if
    // another font stands in for Arial.
    const double w = m.horizontalAdvance(QStringLiteral("aaaa bbbb"));

    EXPECT_EQ(wrap_memo_lines(QStringLiteral("aaaa bbbb cccc"), m, w), (QStringList{"aaaa bbbb", "cccc"}));
    // Three blanks make the first two words wider than w, so each word gets its own line; the
    // blanks at a break and at the end are dropped.
    EXPECT_EQ(wrap_memo_lines(QStringLiteral("aaaa   bbbb   cccc  "), m, w), (QStringList{"aaaa", "bbbb", "cccc"}));
    // A word wider than the line is broken between characters.
    const QStringList broken = wrap_memo_lines(QString(30, u'x'), m, m.horizontalAdvance(QString(10, u'x')));
    // Thirty characters at the width of ten give three full lines, with no empty one after them.
    EXPECT_EQ(broken, (QStringList{QString(10, u'x'), QString(10, u'x'), QString(10, u'x')}));
    // Line breaks of every kind, an empty paragraph kept.
    EXPECT_EQ(wrap_memo_lines(QStringLiteral("a\r\n\rb\nc"), m, w), (QStringList{"a", "", "b", "c"}));
    // No width: one line a paragraph.
    EXPECT_EQ(wrap_memo_lines(QStringLiteral("one two three\nfour"), m, 0), (QStringList{"one two three", "four"}));

    const QString text = QString::fromUtf8(
        "Čez tri gore, čez tri vode, kjer se stikajo poti, leži mesto, ki ga nihče ne pozna. "
        "Neskončnobesedaskaterojenemogočekončati in še nekaj kratkih besed za konec.");
    // From the width of a single x, where nearly every word is broken, up to widths that hold
    // several words.
    for (const double width : {m.horizontalAdvance("x"), 40.0, 120.0, 333.0}) {
        const QStringList lines = wrap_memo_lines(text, m, width);
        QString joined;
        for (const QString& line : lines) {
            // A single character may stick out, for instance an m in the width of an x: something
            // has to be placed on each line or the wrapping would never get on.
            EXPECT_TRUE(line.size() == 1 || m.horizontalAdvance(line) <= width) << line.toStdString();
            joined += line;
        }
        // Breaks swallow blanks, so both sides are compared without them; every other character
        // must be there once and in order.
        QString letters = text;
        letters.remove(u' ');
        joined.remove(u' ');
        EXPECT_EQ(joined, letters) << width;  // nothing lost
    }
}

TEST(PageShapes, ColoursWidthsAndShadesAsDrawn) {
    // 64 bits hold both spellings of a system colour, the negative signed one and the unsigned one
    // above 0x7FFFFFFF.
    struct Colour {
        qint64 value;
        QColor expected;
    };
    // Red is in the lowest byte: 0x123456 gives red 0x56, green 0x34, blue 0x12. A set top bit
    // picks a system colour by index, and -2147483643 is the same 32 bits as 0x80000005.
    const std::vector<Colour> colours = {
        {0x0000FF, QColor(255, 0, 0)},         {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},         {0x123456, QColor(0x56, 0x34, 0x12)},
        {0x02FF0000, QColor(0, 0, 255)},       // palette-relative flag
        {0x1FFFFFFF, QColor(Qt::transparent)},  // no colour
        {-2147483643, QColor(Qt::white)},       // window, as a signed integer
        {0x80000005, QColor(Qt::white)},        {0x80000008, QColor(Qt::black)},
        {0x8000000F, QColor(240, 240, 240)},
    };
    for (const Colour& c : colours) EXPECT_EQ(windows_colour(c.value), c.expected) << c.value;

    // A negative width counts tenths of a millimetre, so -4 is 0.4 mm; a positive one is already
    // in millimetres. NaN and infinity become 0.
    const std::vector<std::pair<double, double>> widths = {
        {-1, 0.1}, {-4, 0.4}, {0, 0}, {0.5, 0.5}, {std::nan(""), 0}, {INFINITY, 0}};
    for (const auto& [in, out] : widths) EXPECT_DOUBLE_EQ(pen_width_mm(in), out) << in;
    EXPECT_EQ(clamp_size_mm(-3), 0);
    EXPECT_EQ(clamp_size_mm(12.5), 12.5);

    // Shades are rounded and held within 0 to 255, and NaN counts as 0.
    const std::vector<std::pair<double, int>> shades = {{300, 255}, {-5, 0}, {127.6, 128}, {std::nan(""), 0}, {64, 64}};
    for (const auto& [in, out] : shades) EXPECT_EQ(clamp_shade(in), out) << in;
    // Shade 0 is see-through rather than white, so it cannot cover what lies beneath.
    EXPECT_EQ(shade_colour(0).alpha(), 0);
    EXPECT_EQ(shade_colour(255), QColor(Qt::black));
    EXPECT_EQ(shade_colour(300), QColor(Qt::black));
    // A shade is the amount of black: 255 - 55 = 200 in each channel.
    EXPECT_EQ(shade_colour(55), QColor(200, 200, 200));
}

}  // namespace
}  // namespace zeter
