#pragma once
// Document codes in recognised text: letters OCR reads for digits, the first "X" code
// (and on request "D" code) of a text, and the character count of the blank-page test.

#include <QString>

namespace zeter::scanning {

// Letters and marks that OCR reads for digits turned into those digits.
QString fix_ocr_digits(const QString& text);

// The first valid code of the text: "X" (or "×") followed by seven digits, blanks between
// them allowed over at most eleven positions; with d_length above 0 also "D" followed by
// d_length digits. A line break or "-" among the digits breaks the code. Empty when none.
void find_prefixed_code(const QString& text, int d_length, QString& code);
QString find_prefixed_code(const QString& text, int d_length);

// 0 for a blank text, else the characters that are neither CR nor LF.
int count_text_characters(const QString& text);

// The private temporary folder with a trailing "/" (empty when there is none).
void windows_temp_folder(QString& folder);
QString windows_temp_folder();

}  // namespace zeter::scanning
