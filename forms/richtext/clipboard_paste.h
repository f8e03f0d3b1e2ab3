#pragma once
// Pasting with conversion: the clipboard's RTF, else its HTML, else its plain text, read
// in the code page it declares and brought into the editor's RTF subset. Pasted HTML is
// only parsed: nothing in it runs and none of its resources is fetched.

#include <QByteArray>
#include <QString>

class QMimeData;
class QTextEdit;

namespace zeter {

enum class ClipboardKind { None, Rtf, Html, Text };

struct ClipboardContent {
    ClipboardKind kind = ClipboardKind::None;
    QByteArray bytes;  // RTF and HTML as they lie on the clipboard
    QString text;      // plain text
};

// The first format present: RTF, HTML, plain text. A format announced without data
// gives None.
ClipboardContent choose_clipboard_content(const QMimeData& mime);

// HTML bytes: 1252 or 1250 when they declare charset="windows-1252" / "windows-1250"
// (in any case), otherwise UTF-8.
int html_code_page(const QByteArray& html);
// From "<html" up to and including "/html>" (in any case); the whole text without them.
QString html_document_part(const QString& html);

// The content as RTF of the editor's subset; empty with error set when it cannot be read.
QByteArray clipboard_content_to_rtf(const ClipboardContent& content, QString* error);

// Inserts the converted content at the edit's cursor and leaves it on the clipboard.
// False (edit unchanged) when there is nothing to paste or it cannot be read; error (may
// be null) then holds the reason, empty for an empty clipboard or a read-only edit.
bool paste_converted(QTextEdit& edit, const QMimeData& mime, QString* error = nullptr);

}  // namespace zeter
