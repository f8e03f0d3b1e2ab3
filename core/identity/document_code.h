#pragma once
// Codes printed as barcodes on scanned documents: "V" + 6 characters, "X" + 7 digits and
// "D" + 7 to 17 digits; the X and D codes end in a modulo-11 check digit.

#include <QString>

namespace zeter {

// A V code of exactly 7 characters, or an X code whose characters 2 to 8 are digits with
// a valid check digit (anything after them is not looked at).
bool is_valid_document_code(const QString& text);

// A D code: 8 to 18 characters, "D", then digits that form a positive number whose last
// digit checks the ones before it.
bool is_valid_d_document_code(const QString& text);
inline bool is_valid_d_code(const QString& text) { return is_valid_d_document_code(text); }

}  // namespace zeter
