#pragma once
// The Slovenian tax number (davčna številka, 8 digits with a check digit) and the
// normal forms of VAT identification numbers.

#include <QString>

namespace zeter {

// Mode 0 removes a leading "SI", mode 1 puts "SI" in front of a number that begins with
// a digit; the text is trimmed and upper-cased. An empty text stays empty with
// keep_empty; without it the company's own tax number (the program parameter
// DAVCNA_STEVILKA) stands in, which is empty here since the parameter store is never open.
QString format_vat_id(int mode, const QString& text, bool keep_empty);

// True for a valid tax number (with or without "SI"), an empty text, "44444444" and
// "33333333".
bool is_valid_tax_number(const QString& text);
// What is_valid_tax_number asks, in a sentence for the user.
QString tax_number_rule();

}  // namespace zeter
