/*
 * Turns a dataset into a one-sheet workbook with typed cells. The record count settles the format
 * first, because the dialog title, the file extension and the column limit all follow from it. The
 * fields are then chosen, by dialog or by all_fields, and kept as a list of field indexes in
 * dataset order. That list drives headings, styles and cells alike, so position c means the same
 * worksheet column in all three. A writer that stops being ok ends the record loop, and a failed
 * close() is what gets reported.
 */
#include "printing/export/dataset_excel.h"

#include "core/db/dataset.h"
#include "core/ui/messages.h"
#include "forms/interfaces/param_dialog.h"
#include "printing/sheets/sheet_writer.h"

#include <QDir>
#include <QFileInfo>

#include <deque>
#include <vector>

namespace zeter {

namespace {

// Whether the dataset holds more than max records; fetches no further than it must.
bool more_records_than(db::Dataset& dataset, int max) {
    // The bound is <= max because one record past the limit must be fetched to know that it is
    // exceeded: with 65500, the answer is settled once 65501 are in. A failed fetch ends the loop
    // too, and the rows fetched so far then decide.
    while (dataset.fetched_count() <= max && dataset.can_fetch_more())
        if (!dataset.fetch_next_rows()) break;
    return dataset.fetched_count() > max;
}

QString excel_name_with_extension(const QString& file_name, const QString& extension) {
    const QFileInfo info(file_name);
    // Only the last extension is dropped: "a.b.xls" gives "a.b". A name like ".xls" has nothing
    // before its dot, so the whole of it serves as the base.
    const QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    // Cut from the given text, so a relative folder stays relative.
    const QString folder = file_name.left(file_name.size() - info.fileName().size());
    return folder + base + extension;
}

QString number_format_for(const db::FieldDef& def) {
    if (db::is_integer_type(def.type)) return QStringLiteral("0");
    // A scale of 3 gives "#,##0.000".
    if (def.type == db::FieldType::Numeric && def.scale > 0)
        return QStringLiteral("#,##0.") + QString(def.scale, QLatin1Char('0'));
    return QStringLiteral("#,##0.00");
}

}  // namespace

DatasetExcelResult write_dataset_excel(db::Dataset& dataset, const QString& file_name, bool all_fields,
                                       bool skip_field_dialog) {
    DatasetExcelResult result;
    const SpreadsheetFormat format =
        more_records_than(dataset, kDatasetXlsMaxRecords) ? SpreadsheetFormat::Xlsx : SpreadsheetFormat::Xls;

    const int count = dataset.field_count();
    // A deque because the dialog writes its answer into each bool, and std::vector<bool> has no
    // real bool elements to refer to.
    std::deque<bool> chosen(static_cast<std::size_t>(count), all_fields);
    if (!skip_field_dialog) {
        auto dialog =
            create_param_dialog(format == SpreadsheetFormat::Xlsx ? QStringLiteral("Izvoz podatkov v XlsX datoteko")
                                                                  : QStringLiteral("Izvoz podatkov v XLS datoteko"));
        if (!dialog) {
            result.error = QStringLiteral("Funkcija ni na voljo.");
            show_error(result.error);
            return result;
        }
        for (int i = 0; i < count; ++i)
            dialog->add_checkbox(dataset.field_def(i).name, chosen[static_cast<std::size_t>(i)], all_fields);
        // Giving up returns before a writer is created. The cancelled flag tells this apart from a
        // failure, which fills error.
        if (dialog->ShowModal() == 2) {
            result.cancelled = true;
            return result;
        }
    }
    std::vector<int> fields;
    for (int i = 0; i < count; ++i)
        if (chosen[static_cast<std::size_t>(i)]) fields.push_back(i);

    // The extensions as the suite has always written them.
    result.file_name = excel_name_with_extension(
        file_name.trimmed(), format == SpreadsheetFormat::Xlsx ? QStringLiteral(".XlsX") : QStringLiteral(".XLS"));
    auto writer = create_sheet_writer(format, result.file_name);
    // The limit belongs to the format, so the cut waits for the writer. The fields left out are
    // the last ones in dataset order.
    if (static_cast<int>(fields.size()) > SheetWriter::max_columns(writer->format()))
        fields.resize(static_cast<std::size_t>(SheetWriter::max_columns(writer->format())));

    writer->add_sheet(QStringLiteral("Stran1"));
    writer->freeze_rows(1);
    const CellStyle heading{.bold = true};
    for (std::size_t c = 0; c < fields.size(); ++c)
        writer->write_text(0, static_cast<int>(c), dataset.field_def(fields[c]).name, heading);

    // A style is pushed for each field, plain or not, so that styles[c] belongs to fields[c].
    std::vector<CellStyle> styles;
    for (int f : fields) {
        const db::FieldDef& def = dataset.field_def(f);
        CellStyle style;
        if (db::is_integer_type(def.type) || db::is_float_type(def.type))
            style.number_format = number_format_for(def);
        else if (def.type == db::FieldType::Date)
            style.number_format = QStringLiteral("dd.mm.yyyy");
        else if (def.type == db::FieldType::Timestamp)
            style.number_format = QStringLiteral("dd.mm.yyyy hh:mm:ss");
        else if (def.type == db::FieldType::Time)
            style.number_format = QStringLiteral("hh:mm:ss");
        styles.push_back(style);
    }

    int row = 1;
    for (dataset.first(); !dataset.eof() && writer->ok(); dataset.next(), ++row) {
        const db::Row* values = dataset.current_row();
        if (!values) break;
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const int f = fields[c];
            const QVariant& v = (*values)[static_cast<std::size_t>(f)];
            const int col = static_cast<int>(c);
            // A null leaves its cell unwritten, so it is not mistaken for a zero or an empty text.
            if (!v.isValid() || v.isNull()) continue;
            const db::FieldType type = dataset.field_def(f).type;
            if (db::is_integer_type(type) || db::is_float_type(type)) {
                writer->write_number(row, col, v.toDouble(), styles[c]);
            } else if (type == db::FieldType::Date) {
                writer->write_date(row, col, v.toDate(), styles[c]);
            } else if (type == db::FieldType::Timestamp) {
                writer->write_datetime(row, col, v.toDateTime(), styles[c]);
            } else if (type == db::FieldType::Time) {
                // A time is stored as a fraction of a day: 06:00 is 21600000 ms, and 21600000 /
                // 86400000 gives 0.25.
                writer->write_number(row, col, v.toTime().msecsSinceStartOfDay() / 86400000.0, styles[c]);
            } else if (type == db::FieldType::Blob) {
                // A blob column keeps its heading, but its cells stay empty.
                continue;
            } else {
                writer->write_text(row, col, dataset.field(f).as_string());
            }
        }
    }
    writer->best_fit_columns();
    if (!writer->close()) {
        result.error = QStringLiteral("Napaka pri zapisu datoteke %1:\r\n%2")
                           .arg(QDir::toNativeSeparators(result.file_name), writer->last_error());
        show_error(result.error);
        return result;
    }
    result.written = true;
    return result;
}

}  // namespace zeter
