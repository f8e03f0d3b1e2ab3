#pragma once
// Texts as every export file writes them (workbooks, CSV, HTML, fixed columns): one rule
// for the characters no file format holds, and the guard of a text that a spreadsheet
// opening a CSV file would take for a formula.

#include <QString>
#include <QStringView>

namespace zeter {

// The text with U+FFFD for every character no export holds: NUL, a lone surrogate and the
// non-characters (U+FDD0 to U+FDEF and the last two of every plane). The same text when
// it has none.
QString export_text(const QString& text);

// The first `count` code units of text, one fewer when the cut would part a surrogate pair.
QString left_whole(const QString& text, qsizetype count);

// Whether a spreadsheet reads the text as a formula: it starts with "=", "+", "-", "@", a
// tab or a carriage return.
bool starts_formula(QStringView text);
// Such a text with a single quote before it, so that it is shown as it stands; any other
// text as it is.
QString formula_guarded(const QString& text);

// The sentence an export's message adds when a file in Windows-1250 got "?" for a
// character that code page lacks.
QString lossy_code_page_note();

}  // namespace zeter
