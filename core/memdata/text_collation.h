#pragma once
// Text order of in-memory datasets and of SQL over them: the Slovenian alphabet
// (c < č < d, s < š < t, z < ž), lower case before upper case of the same letter.
// Texts that the alphabet ranks equal are ordered by their code points, so only
// identical texts compare equal when case counts.

#include <QString>

namespace zeter::memdata {

// <0, 0, >0. With case_insensitive, "abc" and "ABC" are equal (letters with
// carons stay distinct from those without).
int compare_text(const QString& a, const QString& b, bool case_insensitive = false);
int compare_text(QStringView a, QStringView b, bool case_insensitive = false);
// The same order for UTF-8 texts.
int compare_text_utf8(const char* a, qsizetype na, const char* b, qsizetype nb, bool case_insensitive = false);
// The same order, always asked of the collator (texts of spaces, ASCII letters and digits
// are otherwise ranked without it).
int collator_compare_text(QStringView a, QStringView b, bool case_insensitive = false);

}  // namespace zeter::memdata
