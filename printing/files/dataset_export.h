#pragma once
// Export of any open dataset into a file (semicolon text, fixed columns, an HTML table, a
// workbook) and the printout of its fields through a report. Text files are Windows-1250
// with CR LF, their texts by export_text's rule (core/text/export_text.h); a file that got
// "?" for a character the code page lacks is written with a warning saying so. A cancel in
// a dialog writes nothing; a file that cannot be written is an error box naming it.

#include <QString>

#include <functional>

namespace zeter::db {
class Dataset;
}

namespace zeter::printing {

// The dialogs of the export: the format, the file name and the all-fields box; then the
// writer of the format.
void export_dataset_dialog(db::Dataset& dataset);

// Called per line written (counter from 1, the heading line included) with the argument.
using DatasetLineCallback = std::function<void(int counter, int argument)>;

// Every line ends in ";": the heading line of field names, then one line per record of
// display texts with CR LF and LF as "$&" and ";" as "$#", a text field's value that a
// spreadsheet would read as a formula after a single quote. With a tag the first line is
// "1;tag;" and the heading and record lines begin with "2;" and "3;". With quiet every
// field is taken and no window is shown. True when the file was written.
bool write_dataset_csv(db::Dataset& dataset, const QString& file_name, bool all_fields, bool skip_field_dialog = false,
                       bool append = false, const QString& tag = {}, bool quiet = false,
                       const DatasetLineCallback& line_callback = {}, int callback_argument = 0);
// Fixed columns, each followed by a blank.
bool write_dataset_ascii(db::Dataset& dataset, const QString& file_name, bool all_fields,
                         bool skip_field_dialog = false);
// An HTML table; values escaped, an empty cell "&nbsp". The workbook is write_dataset_excel
// (printing/export/dataset_excel.h).
bool write_dataset_html(db::Dataset& dataset, const QString& file_name, bool all_fields,
                        bool skip_field_dialog = false);

// The fields, captions, output and field choice asked, then a report of the records.
void print_dataset_fields(db::Dataset& dataset, const QString& title);

// Fills the dataset-output points with the two dialogs above.
void register_dataset_output();

}  // namespace zeter::printing
