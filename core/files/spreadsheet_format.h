#pragma once
// The spreadsheet formats the workbook writers produce (printing/sheets), named where a
// format is chosen: one type from the choice to the writer.

#include <QString>

#include <optional>

namespace zeter {

enum class SpreadsheetFormat { Xls, Xlsx };

// ".xls" or ".xlsx".
QString spreadsheet_extension(SpreadsheetFormat format);

// The format a file name's extension names (any case); none for any other name, which no
// writer may guess.
std::optional<SpreadsheetFormat> spreadsheet_format_for(const QString& file_name);

// The error for a file name whose extension names no spreadsheet format.
QString unknown_spreadsheet_extension_text(const QString& file_name);

}  // namespace zeter
