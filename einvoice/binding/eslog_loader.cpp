/*
 * Turns e-SLOG bytes into a bound XmlView. Both entry points meet in bind_text, which repairs the
 * text, parses it and binds its root. A null stream goes there directly as empty text; any other
 * stream is read, normalised and passed to load_eslog_bytes. A failed decoding shows only as empty
 * text, so it has to be told from an empty document before binding.
 */
#include "einvoice/binding/eslog_loader.h"

#include "core/text/xml_stream_to_text.h"
#include "einvoice/xml/xml_error.h"

#include <QBuffer>

namespace zeter::einvoice {

void repair_eslog_text(QString& text) {
    static const QString utf8_bom_as_ansi = QString::fromUtf8("\u010F\u00BB\u017C");
    if (const qsizetype at = text.indexOf(utf8_bom_as_ansi); at >= 0) text.remove(at, utf8_bom_as_ansi.size());

    // Runs after the mark is gone, because the limit counts from the cleaned start: a 3-character
    // mark and 8 stray characters put the declaration at 11, and removing the mark brings it to 8,
    // just within reach.
    if (const qsizetype at = text.indexOf(QLatin1String("<?xml version=")); at >= 1 && at <= 8) text.remove(0, at);

    if (const qsizetype at = text.indexOf(QLatin1String("D\x0C")); at >= 0) text.replace(at, 2, QChar(0x010C));
    if (const qsizetype at = text.indexOf(QLatin1String("D\x0D")); at >= 0) text.replace(at, 2, QChar(0x010D));
}

namespace {

// Also decides what counts as empty in load_eslog_bytes: for a file of just EF BB BF, 3 > 3 is
// false and no error is thrown.
int byte_order_mark_length(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return 3;
    // Tested before UTF-16, since FF FE also begins FF FE 00 00. The explicit length 4 keeps the
    // zero bytes in the pattern.
    if (bytes.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)) || bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
        return 4;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return 2;
    return 0;
}

// The encoding the text is read in (see xml_stream_to_text), for the message.
QByteArray text_encoding_of(const QByteArray& bytes) {
    switch (byte_order_mark_length(bytes)) {
    case 3: return "UTF-8";
    case 4: return "UTF-32";
    case 2: return "UTF-16";
    default: break;
    }
    if (const QByteArray declared = declared_encoding(bytes); !declared.isEmpty()) return declared;
    const qsizetype at = bytes.indexOf("<?xml version");
    return at >= 0 && at <= 8 ? "UTF-8" : "windows-1250";
}

XmlView bind_text(QString text, const Schema& schema) {
    repair_eslog_text(text);
    XmlDocumentPtr doc = text.isEmpty() ? std::make_shared<XmlDocument>() : parse_xml_text(text);
    return bind_root(doc, schema);
}

}  // namespace

XmlView load_eslog_document(QIODevice* stream, const Schema& schema) {
    if (!stream) return bind_text(QString(), schema);
    return load_eslog_bytes(normalise_xml_bytes(read_xml_input(stream)), schema);
}

XmlView load_eslog_bytes(const QByteArray& normalised, const Schema& schema) {
    QByteArray bytes = normalised;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString text = xml_stream_to_text(&buffer);
    // The text is empty also when the bytes do not decode: that is no empty document.
    if (text.isEmpty() && bytes.size() > byte_order_mark_length(bytes))
        throw XmlError(XmlErrorKind::Encoding,
                       QStringLiteral("Dokumenta ni mogoče prebrati v kodiranju »%1«: vsebuje znake, ki v tem "
                                      "kodiranju niso veljavni.")
                           .arg(QString::fromLatin1(text_encoding_of(bytes))));
    return bind_text(std::move(text), schema);
}

}  // namespace zeter::einvoice
