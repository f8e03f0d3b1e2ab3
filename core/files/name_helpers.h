#pragma once
// Small helpers for generated names and separated lists.

#include <QString>
#include <QStringList>

namespace zeter {

// "Name_12" -> "Name", "A_1_2" -> "A_1"; "Name_" and "Name12" stay as they are.
QString strip_number_suffix(const QString& name);

// From the first "_" at or after start (0-based) that a digit follows: the digits after
// it are removed and every "__" becomes "_" ("A_12_B" -> "A_B").
QString drop_number_after_underscore(const QString& text, qsizetype start = 0);

// Parts of the trimmed text at each separator: a part is added untrimmed, the rest is
// trimmed; empty parts between two separators are added, a separator at the end adds
// nothing.
void split_to_list(QStringList& list, const QString& text, QChar separator);

}  // namespace zeter
