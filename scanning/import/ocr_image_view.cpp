/*
 * Finds the words of a shown page image and their positions. ocr_image_view first tries the
 * positions in the page's record, if scan_new_libraries allows it, and otherwise writes the image
 * to a work file and runs the recognition on that one page. Both ways end in words_of_packet, so
 * the caller gets the same kind of list.
 */
#include "scanning/import/ocr_image_view.h"

#include "core/db/dataset.h"
#include "core/files/private_temp.h"
#include "core/settings/program_parameters.h"
#include "scanning/import/scanned_page_store.h"
#include "scanning/ocr/ocr_environment.h"
#include "scanning/ocr/ocr_run.h"
#include "scanning/ocr_io/tiff_image.h"

#include <QFile>

namespace zeter::scanning {

bool scan_new_libraries() {
    QVariant value = false;
    get_shared_parameter(QStringLiteral("SKEN_NOVE_KNJIZNICE"), value);
    // A text value is compared with the accepted words, because QVariant would read a text such as
    // "N" as true. Here " da " gives true and "NE" gives false.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toUpper();
        return text == u"1" || text == u"D" || text == u"DA" || text == u"T" || text == u"TRUE";
    }
    return value.toBool();
}

bool ocr_image_view(bool new_environment, const QImage& view, int document_number, const db::Dataset* record,
                    std::vector<OcrWord>& positions, const QString& word, QString* error) {
    Q_UNUSED(document_number);
    Q_UNUSED(word);
    // Cleared first, so no exit leaves words of an earlier image behind.
    positions.clear();
    if (error) error->clear();
    // Stored positions need no OCR run, nor its environment.
    if (record && scan_new_libraries()) {
        const int column = record->field_index(QStringLiteral("OCRPozicije"));
        if (column >= 0) {
            const QByteArray packet = positions_of_stored(record->field(column).as_bytes());
            // An empty packet is not an answer: the code goes on to the OCR run.
            if (!packet.isEmpty()) {
                positions = words_of_packet(packet);
                return true;
            }
        }
    }
    QString why;
    if (!check_ocr_environment(new_environment, true, &why)) {
        if (error) *error = why;
        return false;
    }
    const QString folder = ocr_work_folder(new_environment);
    if (folder.isEmpty() || view.isNull()) {
        if (error) *error = QStringLiteral("Slike za prepoznavanje besedila ni mogoče pripraviti.");
        return false;
    }
    const QString image_file = folder + QStringLiteral("/tempfile.tif");
    // The work file has a fixed name, so one left from an earlier run is removed before writing.
    QFile::remove(image_file);
    if (!write_jpeg_tiff(view, image_file, 300, 90)) {
        if (error) *error = QStringLiteral("Slike za prepoznavanje besedila ni mogoče pripraviti.");
        return false;
    }
    Tvp_form_OCR run;
    run.NovoOkolje2022 = new_environment;
    run.Silent = true;
    run.MaxDPI = 300;
    TScanPages page;
    page.stran = 1;
    page.ime_datoteke = image_file;
    run.Tif = {page};
    const bool ok = run.ObdelajOCR();
    // Removed before the result is tested, so a failed run leaves no image behind either.
    QFile::remove(image_file);
    if (!ok) {
        if (error) *error = run.error();
        return false;
    }
    // The run was given exactly one page, so its first entry holds the result.
    positions = words_of_packet(run.Tif.front().pozicije);
    return true;
}

}  // namespace zeter::scanning
