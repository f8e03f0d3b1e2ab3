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

}  // namespace zeter::memdata
