#pragma once
// CSV files of a report's sheets: one file per sheet, ";" after every value, texts in
// double quotes, decimal comma without thousands points, dates as dd.mm.yyyy, Windows-1250.

#include "printing/report/output_part.h"

#include <QString>

namespace zeter {

struct GridSheet;

// One value as the file holds it: texts by export_text's rule, quoted, quotes doubled, and
// a text a spreadsheet would read as a formula after a single quote. *lossy (when given) is
// set when a character is not in the code page and is written as "?".
QByteArray csv_value(const QVariant& value, bool* lossy = nullptr);
// Writes the sheet's table (hidden fields and the running number left out) into path;
// false with *error set when the file cannot be written. *lossy as csv_value's.
bool write_sheet_csv(const GridSheet& sheet, const QString& path, QString* error, bool* lossy = nullptr);
// The name of sheet n (1-based) of count: "-Snn" before the extension when count > 1.
QString csv_sheet_file_name(const QString& path, int n, int count);

// The CSV back-end of the output part (OTiskal.WriteCsv): true when every file was written.
bool write_report_csv(OTiskal& output);

}  // namespace zeter
