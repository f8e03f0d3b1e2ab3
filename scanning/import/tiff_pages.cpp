/*
 * Picks a TIFF compression for a page by trying real encodings through temporary files, and turns
 * an image file into a one-page A4 PDF. The two public functions share no state.
 * best_page_compression calls encoded once per try and sees a failed try as an empty result.
 */
#include "scanning/import/tiff_pages.h"

#include "scanning/pages/file_kinds.h"
#include "scanning/ocr_io/tiff_image.h"

#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

namespace zeter::scanning {

namespace {

// The bytes of one try, written to a file of the work folder and read back.
QByteArray encoded(const QImage& page, int dpi, PageCompression kind, const QString& work_folder) {
    // tmp reserves a unique name and deletes the file on return; it is closed so that the writer
    // can open the path itself.
    QTemporaryFile tmp(work_folder + "/stran-XXXXXX.tif");
    if (!tmp.open()) return {};
    const QString path = tmp.fileName();
    tmp.close();
    bool ok = false;
    switch (kind) {
    case PageCompression::Jpeg70: ok = write_jpeg_tiff(page, path, dpi, 70); break;
    case PageCompression::Jpeg50: ok = write_jpeg_tiff(page, path, dpi, 50); break;
    case PageCompression::G4: ok = write_g4_tiff(page, path, dpi); break;
    case PageCompression::None: break;
    }
    if (!ok) return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

PageCompression best_page_compression(const QImage& page, int dpi, qint64 file_size, const QString& work_folder,
                                      QByteArray* bytes) {
    PageCompression best = PageCompression::None;
    QByteArray best_bytes;
    for (PageCompression kind : {PageCompression::Jpeg70, PageCompression::G4, PageCompression::Jpeg50}) {
        const QByteArray result = encoded(page, dpi, kind, work_folder);
        if (result.size() < 300) continue;
        if (best == PageCompression::None || result.size() < best_bytes.size()) {
            best = kind;
            best_bytes = result;
        }
        // A result this small is also smaller than the ones kept before, which were over the
        // limit. With 600,000, 450,000 and 500,000 bytes the loop runs to its end and G4 stays.
        if (result.size() <= 399'999) break;
    }
    if (best != PageCompression::None && file_size < best_bytes.size()) best = PageCompression::None;
    if (bytes) *bytes = best == PageCompression::None ? QByteArray() : best_bytes;
    return best;
}

bool convert_image_to_pdf(const QString& image_file, QString& pdf_file, QString* error) {
    const QFileInfo info(image_file);
    pdf_file = info.path() + "/" + info.completeBaseName() + ".pdf";
    int dpi = 0;
    QImage image;
    if (document_file_kind(image_file) == 1) image.load(image_file);
    else image = read_tiff_image(image_file, &dpi);
    if (image.isNull()) {
        if (error) *error = "Slike " + image_file + " ni mogoče brati.";
        return false;
    }
    QPdfWriter writer(pdf_file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // dpi is still 0 for a file loaded by QImage, hence the 200.
    writer.setResolution(dpi > 0 ? dpi : 200);
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error) *error = "Datoteke " + pdf_file + " ni mogoče pisati.";
        return false;
    }
    const QRect area = painter.viewport();
    // Fits the image without distortion: 1000 by 1000 in an area of 1600 by 2300 becomes 1600 by
    // 1600, placed at the top left.
    const QSize size = image.size().scaled(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(area.topLeft(), size), image.convertToFormat(QImage::Format_RGB888));
    // Ending the painter finishes the PDF, so the size check must come after it.
    painter.end();
    if (QFileInfo(pdf_file).size() <= 0) {
        if (error) *error = "Datoteke " + pdf_file + " ni mogoče pisati.";
        return false;
    }
    return true;
}

}  // namespace zeter::scanning
