/*
 * Turns clipboard content into RTF and inserts it into a text editor. One representation is chosen
 * from the MIME data, converted through a SafeTextDocument and written as RTF. That RTF is read
 * back for the insertion and also replaces the clipboard's content, so both carry the same
 * converted text.
 */
#include "forms/richtext/clipboard_paste.h"

#include "core/text/windows_code_pages.h"
#include "forms/richtext/rtf_reader.h"
#include "forms/richtext/rtf_writer.h"
#include "forms/richtext/safe_text_document.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace zeter {

namespace {

const char* const kRtfFormats[] = {"text/rtf", "application/rtf", "text/richtext",
                                   "application/x-qt-windows-mime;value=\"Rich Text Format\""};
const char* const kHtmlFormats[] = {"text/html", "application/x-qt-windows-mime;value=\"HTML Format\""};

}  // namespace

// The first format present decides, in the order RTF, HTML, plain text. If its data is empty the
// result is None, and later formats are not tried.
ClipboardContent choose_clipboard_content(const QMimeData& mime) {
    ClipboardContent c;
    for (const char* f : kRtfFormats) {
        if (mime.hasFormat(QString::fromLatin1(f))) {
            c.bytes = mime.data(QString::fromLatin1(f));
            c.kind = c.bytes.isEmpty() ? ClipboardKind::None : ClipboardKind::Rtf;
            return c;
        }
    }
    for (const char* f : kHtmlFormats) {
        if (mime.hasFormat(QString::fromLatin1(f))) {
            c.bytes = mime.data(QString::fromLatin1(f));
            c.kind = c.bytes.isEmpty() ? ClipboardKind::None : ClipboardKind::Html;
            return c;
        }
    }
    if (mime.hasText()) {
        c.text = mime.text();
        c.kind = c.text.isEmpty() ? ClipboardKind::None : ClipboardKind::Text;
    }
    return c;
}

// Returns the page named in a quoted charset declaration, so charset="windows-1250" gives 1250.
// Without a match it is 65001, the code page number of UTF-8.
int html_code_page(const QByteArray& html) {
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']windows-(1252|1250)[\"']"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The declaration is ASCII, whatever the page of the rest.
    const auto m = charset.match(QString::fromLatin1(html));
    if (!m.hasMatch())
        return 65001;
    return m.captured(1).toInt();
}

// Cuts away what surrounds the html element, such as the header of the Windows clipboard format.
// In "Version:1<html>x</html>" start is 9 and end is 17, so 17 + 6 - 9 = 14 characters remain; the
// 6 is the length of "/html>". A missing end tag gives -1, which is below start, and the rest of
// the text is kept.
QString html_document_part(const QString& html) {
    const qsizetype start = html.indexOf(QLatin1String("<html"), 0, Qt::CaseInsensitive);
    if (start < 0)
        return html;
    const qsizetype end = html.lastIndexOf(QLatin1String("/html>"), -1, Qt::CaseInsensitive);
    if (end < start)
        return html.mid(start);
    return html.mid(start, end + 6 - start);
}

// An empty result means either no content or a failed read. Only the RTF branch passes error on,
// so after the clearing above the switch a message can come from there alone.
QByteArray clipboard_content_to_rtf(const ClipboardContent& content, QString* error) {
    if (error)
        error->clear();
    switch (content.kind) {
    case ClipboardKind::Rtf: {
        // Read once to refuse what cannot be read and to keep only the subset.
        SafeTextDocument doc;
        if (!read_rtf(content.bytes, doc, error))
            return {};
        return write_rtf(doc);
    }
    case ClipboardKind::Html: {
        SafeTextDocument doc;
        // The page is looked up in the raw bytes, since they cannot be decoded before it is known.
        doc.setHtml(html_document_part(decode_code_page(content.bytes, html_code_page(content.bytes))));
        return write_rtf(doc);
    }
    case ClipboardKind::Text: {
        SafeTextDocument doc;
        doc.setPlainText(content.text);
        return write_rtf(doc);
    }
    case ClipboardKind::None:
        break;
    }
    return {};
}

bool paste_converted(QTextEdit& edit, const QMimeData& mime, QString* error) {
    // A read-only editor takes no paste, converted or not (as its own paste does).
    if (edit.isReadOnly())
        return false;
    const ClipboardContent content = choose_clipboard_content(mime);
    const QByteArray rtf = clipboard_content_to_rtf(content, error);
    if (rtf.isEmpty())
        return false;
    SafeTextDocument converted;
    if (!read_rtf(rtf, converted, error))
        return false;
    // Inserting at the cursor replaces the selected text, if there is any.
    edit.textCursor().insertFragment(QTextDocumentFragment(&converted));
    edit.ensureCursorVisible();
    // The clipboard keeps the converted content, as a copy from the editor would leave it.
    auto* out = new QMimeData;
    out->setData(QStringLiteral("text/rtf"), rtf);
    out->setHtml(converted.toHtml());
    out->setText(converted.toPlainText());
    // The clipboard takes ownership of out. The mime argument may be the clipboard's own data,
    // which this call replaces, so it must not be read afterwards.
    QApplication::clipboard()->setMimeData(out);
    return true;
}

}  // namespace zeter
