#pragma once
// The numbers of an XLSX file that need all 17 significant digits. libxlsxwriter writes
// every number with 16 (printf's %.16G), which reads back as another double for about
// half of them; the cells of such numbers get the shortest digits that read back as the
// very double, in the closed workbook's sheet XML, one sheet at a time and streamed.

#include <QByteArray>
#include <QString>

#include <vector>

namespace zeter {

struct XlsxNumberDigits {
    int sheet = 0;  // 1-based, in the order the sheets were added
    int row = 0;
    int col = 0;
    double value = 0;
};

// The shortest text that reads back as value when 16 significant digits do not; empty
// otherwise.
QByteArray digits_beyond_sixteen(double value);

// Writes the digits into their cells of the workbook at path (a number cell still: a cell
// written over by a text keeps its text). False, with the reason in error, when the file
// cannot be read or written.
bool put_number_digits(const QString& path, std::vector<XlsxNumberDigits> cells, QString& error);

}  // namespace zeter
