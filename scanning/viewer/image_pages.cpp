/*
 * Turns the bytes of a page file into images and an edited image back into bytes, with the format
 * chosen from the file name. Decoding keeps to the limits of page_budget.h, and a refused image
 * comes back null with a reason that load_page_image puts into its error text. Thumbnails follow a
 * parallel path that reports nothing: what cannot be read gives an empty list. Only the writing of
 * a TIFF goes through a temporary file; the other formats are written in memory.
 */
#include "scanning/viewer/image_pages.h"

#include "core/files/private_temp.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/pages/page_budget.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace zeter::scanning {

namespace {

// Decoded within the pixel budget; a refusal's reason in reason when one is given.
QImage read_with(const QByteArray& data, const char* format, QString* reason = nullptr) {
    return read_image_within(data, format, reason);
}

// The first page at 200 dpi, or at the resolution at which it keeps within the budget.
QImage first_pdf_page(const QByteArray& data, QString* reason) {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(data);
    // A locked, damaged or pageless PDF gives a null image and leaves reason untouched, so the
    // caller shows its general text. reason itself must not be null here, unlike in read_with.
    if (!doc || doc->isLocked() || doc->numPages() < 1) return {};
    std::unique_ptr<Poppler::Page> page = doc->page(0);
    if (!page) return {};
    const double dpi = page_dpi_within(page->pageSizeF(), 200);
    if (dpi < 1) {
        *reason = QStringLiteral("Stran PDF nima veljavne velikosti.");
        return {};
    }
    return page->renderToImage(dpi, dpi);
}

}  // namespace

QString image_error_text(const QString& reason) {
    return QStringLiteral("Napačen format datoteke v funkciji NaloziImageEnDokument. Opis napake: ") + reason;
}

// The name is searched for the marks anywhere, not only at its end, so the order of the tests
// decides: "A.TIF.PDF" is read as TIFF. Three outcomes are possible: ok with an image, not ok with
// an error, and not ok without one for a name that has no reader.
PageImage load_page_image(const QByteArray& data, const QString& file_name) {
    const QString name = file_name.toUpper();
    PageImage r;
    QString refusal;
    auto fail = [&](const QString& reason) {
        r.ok = false;
        r.image = {};
        r.error = image_error_text(reason);
        return r;
    };
    // Empty data is reported only for names known below; with another name it ends like any
    // unknown kind, without an error text.
    if (data.isEmpty() && (name.contains(QLatin1String("TIF")) || name.contains(QLatin1String(".JPG")) ||
                           name.contains(QLatin1String(".JPEG")) || name.contains(QLatin1String(".BMP")) ||
                           name.contains(QLatin1String(".GIF")) || name.contains(QLatin1String(".PNG")) ||
                           name.contains(QLatin1String(".PCX")) || name.contains(QLatin1String(".PDF"))))
        return fail(QStringLiteral("Datoteka je prazna."));
    if (name.contains(QLatin1String("TIF"))) {
        r.image = read_tiff_page(data, 0);
        // When both attempts fail, the reason shown is the one from the JPEG attempt, as the TIFF
        // reader is given nowhere to put its own.
        if (r.image.isNull()) r.image = read_with(data, "jpeg", &refusal);
    } else if (name.contains(QLatin1String(".JPG")) || name.contains(QLatin1String(".JPEG"))) {
        r.image = read_with(data, nullptr, &refusal);
    } else if (name.contains(QLatin1String(".BMP"))) {
        r.image = read_with(data, "bmp", &refusal);
    } else if (name.contains(QLatin1String(".GIF"))) {
        r.image = read_with(data, "gif", &refusal);
    } else if (name.contains(QLatin1String(".PNG"))) {
        r.image = read_with(data, "png", &refusal);
    } else if (name.contains(QLatin1String(".PCX"))) {
        return fail(QStringLiteral("Slike PCX na tem sistemu ni mogoče prebrati."));
    } else if (name.contains(QLatin1String(".PDF"))) {
        r.image = first_pdf_page(data, &refusal);
    } else {
        return r;
    }
    if (r.image.isNull()) return fail(refusal.isEmpty() ? QStringLiteral("Slike ni mogoče prebrati.") : refusal);
    r.ok = true;
    return r;
}

// PDF and PCX names match no branch, so image stays null and the list is empty. A TIFF can give
// several thumbnails, the other kinds one at most.
std::vector<QImage> load_page_thumbnails(const QByteArray& data, const QString& file_name, const QSize& box,
                                         int max_pages) {
    if (max_pages < 1 || box.isEmpty()) return {};
    const QString name = file_name.toUpper();
    if (name.contains(QLatin1String(".TIF"))) return read_tiff_thumbnails(data, box, max_pages);
    QImage image;
    if (name.contains(QLatin1String(".JPG")) || name.contains(QLatin1String(".JPEG"))) image = read_with(data, "jpeg");
    else if (name.contains(QLatin1String(".BMP"))) image = read_with(data, "bmp");
    else if (name.contains(QLatin1String(".GIF"))) image = read_with(data, "gif");
    else if (name.contains(QLatin1String(".PNG"))) image = read_with(data, "png");
    if (image.isNull()) return {};
    // Only a picture that exceeds the box is scaled: 1000 x 2000 in a box of 100 x 100 becomes 50
    // x 100, while 40 x 30 stays as it is.
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return {image};
}

// An empty box is turned away first because its area is the divisor. The area is computed in 64
// bits, since 50000 x 50000 would not fit an int. A box larger than the whole budget still gets
// one thumbnail.
int thumbnail_strip_pages(const QSize& box) {
    if (box.isEmpty()) return 0;
    constexpr qint64 kMaxStripPages = 2000;
    return int(std::min(kMaxStripPages, std::max<qint64>(1, kMaxPagePixels / (qint64(box.width()) * box.height()))));
}

QByteArray save_image_to_stream(const QImage& image, const QString& file_name) {
    if (image.isNull()) return {};
    const QString ext = QFileInfo(file_name).suffix().toUpper();
    if (ext == QLatin1String("TIF") || ext == QLatin1String("TIFF")) {
        const QString folder = private_temp_folder();
        if (folder.isEmpty()) return {};
        // The file is opened only to create it under a unique name, then closed so that the writer
        // can open it by that name. tmp deletes it when it goes out of scope, so the bytes have to
        // be read before the return.
        QTemporaryFile tmp(QDir(folder).filePath(QStringLiteral("SaveXXXXXX.tif")));
        if (!tmp.open()) return {};
        tmp.close();
        if (!write_jpeg_tiff(image, tmp.fileName(), 200, 80)) return {};
        QFile f(tmp.fileName());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }
    const char* format = nullptr;
    if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG")) format = "JPEG";
    else if (ext == QLatin1String("BMP")) format = "BMP";
    else if (ext == QLatin1String("GIF")) format = "GIF";
    else if (ext == QLatin1String("PNG")) format = "PNG";
    // An extension without a writer ends here, before anything is written.
    if (!format) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) return {};
    return out;
}

}  // namespace zeter::scanning
