#pragma once
// The words of the viewer's search in OCR text and the LIKE condition built from them.

#include <QString>
#include <QStringList>

namespace zeter::scanning {

// A blank or "+" ends a word; empty words and "+" alone are left out.
QStringList split_search_words(const QString& text);
// joiner + field + " like '%word%'" per word (quotes doubled); the joiner is " or " with
// or_words, else " and ", so the text starts with it.
void build_like_condition(const QString& text, const QString& field, bool or_words, QString& condition);

}  // namespace zeter::scanning
