#pragma once
// The help lists of the special user parameters: one fixed list per program code (text
// resources, one line per list line) and the block common to every program. One list
// is held for the whole program; the rights forms copy it into their guidance.

#include <QString>
#include <QStringList>

namespace zeter {

// The list of the program last asked for.
QStringList& help_lines();

// The sixteen program codes that have a list of their own, in their order.
const QStringList& help_list_codes();

// Clears the list and fills it with the list of the program (the code in any case);
// a code without a list leaves it empty.
void build_help_list(const QString& program_code);
// Appends the common block unless one of the last 21 lines is its heading of
// "Skeniranje" or "Ostale nastavitve".
void append_common_help();
// Appends the lines in order, after emptying the list when asked.
void help_append(const QStringList& lines, bool clear_first = false);

// The centred heading of a list (filled with "=" to 50 characters).
QString help_heading(const QString& text);

}  // namespace zeter
