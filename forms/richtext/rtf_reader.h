#pragma once
// Our own reader of the RTF subset the rich-text editor keeps: character formats, font
// and colour tables, paragraph alignment, indents and bullets, Unicode and code-page
// escapes. Unknown control words and destinations are skipped, pictures too.

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace zeter {

// An RTF text held as a string (a database field, a snippet): characters above ASCII
// that a writer left unescaped go back to bytes of the code page the text declares.
QByteArray rtf_bytes_of_text(const QString& text);

// Starts (after blanks) with "{\rtf".
bool looks_like_rtf(const QByteArray& bytes);

// Skipped picture data above this many bytes makes the text unreadable.
constexpr qsizetype kRtfMaxPictureBytes = 16 * 1024 * 1024;

// Replaces the document's content. On failure the document is untouched and error (may
// be null) holds the reason as a user text.
bool read_rtf(const QByteArray& rtf, QTextDocument& document, QString* error = nullptr);

}  // namespace zeter
