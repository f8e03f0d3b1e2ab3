#include "einvoice/binding/eslog_loader.h"

#include "core/text/xml_stream_to_text.h"

#include <QBuffer>

namespace zeter::einvoice {

void repair_eslog_text(QString& text) {
    static const QString utf8_bom_as_ansi = QString::fromUtf8("\u010F\u00BB\u017C");
    if (const qsizetype at = text.indexOf(utf8_bom_as_ansi); at >= 0) text.remove(at, utf8_bom_as_ansi.size());

    if (const qsizetype at = text.indexOf(QLatin1String("<?xml version=")); at >= 1 && at <= 8) text.remove(0, at);

    if (const qsizetype at = text.indexOf(QLatin1String("D\x0C")); at >= 0) text.replace(at, 2, QChar(0x010C));
    if (const qsizetype at = text.indexOf(QLatin1String("D\x0D")); at >= 0) text.replace(at, 2, QChar(0x010D));
}

namespace {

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
    return bind_text(xml_stream_to_text(&buffer), schema);
}

}  // namespace zeter::einvoice
