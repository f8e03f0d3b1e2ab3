#pragma once
// The database engine speaks English ("Unable to complete network request to host ...",
// "operation was cancelled"): a box says what happened in our own Slovenian sentence
// and keeps the engine's text below it as the detail.

#include <QString>

namespace zeter::db {

// Our sentence for the engine's text; empty when the text is none we know.
QString engine_error_sentence(const QString& engine_text);
// The sentence (a general one for a text we do not know), an empty line, then
// "Sporočilo strežnika: " and the engine's text. An empty text gives an empty result.
QString engine_error_text(const QString& engine_text);

}  // namespace zeter::db
