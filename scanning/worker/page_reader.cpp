/*
 * Reads one scanned page in two independent ways: tesseract runs as a child process on the image
 * file itself, and zxing searches a gray copy held in memory. read_page joins both into one
 * PageResult and reports each failure as text in its error field, returning early with the other
 * fields empty. The functions share no state, which lets several threads read different pages at
 * once.
 */
#include "scanning/worker/page_reader.h"

#include "scanning/ocr_io/gray_image.h"
#include "scanning/ocr_io/tiff_image.h"

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>

#include <ZXing/ReadBarcode.h>

namespace zeter::ocr_worker {

// Auto transform has to be set before read, so that an orientation stored in the file is applied
// to the pixels. The result is null only when both readers fail.
QImage load_page_image(const QString& image) {
    QImageReader reader(image);
    reader.setAutoTransform(true);
    QImage img = reader.read();
    // JPEG-in-TIFF pages of the import: libtiff reads what Qt's plugins may not.
    if (img.isNull()) img = scanning::read_tiff_image(image);
    return img;
}

namespace {

// Expects one byte per pixel. The row stride is passed separately because QImage pads rows to 4
// bytes: a row 1001 pixels wide takes 1004.
QString first_barcode_of_gray(const QImage& img) {
    if (img.isNull()) return {};
    const ZXing::ImageView view(img.constBits(), img.width(), img.height(), ZXing::ImageFormat::Lum,
                                int(img.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::LinearCodes | ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryDownscale(false);  // zxing 1.4 asserts in its downscaled pass on linear codes
    const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
    for (const ZXing::Result& r : results)
        if (r.isValid()) return QString::fromStdString(r.text());
    return {};
}

}  // namespace

QString first_barcode(const QString& image) {
    const QImage img = load_page_image(image);
    return img.isNull() ? QString() : first_barcode_of_gray(scanning::gray_image(img));
}

PageResult read_page(const QString& tesseract, const QString& image, int page, int dpi, int timeout_s) {
    PageResult out;
    // The page is read once, for the check that it can be read and for its bar codes (kept
    // in gray, a quarter of the colour image, while tesseract reads it).
    QImage gray;
    {
        const QImage img = load_page_image(image);
        // A null image alone is not an error: if Qt still recognises the format, tesseract gets
        // its try and only the bar code stays empty.
        if (img.isNull() && !QImageReader(image).canRead()) {
            out.error = "Ne morem prebrati slike strani: " + image;
            return out;
        }
        if (!img.isNull()) gray = scanning::gray_image(img);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Pages are read in parallel by the caller, so each tesseract is held to one thread to keep
    // them from competing for the processors.
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(tesseract, {image, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("slv"),
                        QStringLiteral("--dpi"), QString::number(dpi > 0 ? dpi : 300), QStringLiteral("tsv")});
    if (!p.waitForStarted(30000)) {
        out.error = "Programa tesseract ni mogoče zagnati (" + tesseract + "): " + p.errorString();
        return out;
    }
    if (!p.waitForFinished(timeout_s * 1000)) {
        // After the kill, a short wait lets the child end before the QProcess is destroyed.
        p.kill();
        p.waitForFinished(5000);
        out.error = QStringLiteral("tesseract ni končal strani %1 v %2 s.").arg(page).arg(timeout_s);
        return out;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        out.error = QStringLiteral("tesseract je pri strani %1 končal z napako %2: %3")
                        .arg(page)
                        .arg(p.exitCode())
                        .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return out;
    }
    out.page = scanning::parse_tesseract_tsv(p.readAllStandardOutput(), page);
    out.barcode = first_barcode_of_gray(gray);
    return out;
}

}  // namespace zeter::ocr_worker
