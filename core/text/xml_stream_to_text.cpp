/*
 * Reads a stream to its end, chooses one decoder for all the bytes and rewrites the line ends. The
 * choice runs in a fixed order: byte-order mark, XML declaration, then the 8-bit code page. A
 * decoding error discards the whole text, so callers get a complete document or an empty one.
 */
#include "core/text/xml_stream_to_text.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>

namespace zeter {

namespace {

// The code page that 8-bit texts of the suite are written in.
constexpr const char* k_ansi_code_page = "windows-1250";

// The length is the number of bytes to skip before decoding.
struct Bom {
    QStringConverter::Encoding encoding;
    int length;
};

// UTF-32 marks first: FF FE 00 00 also starts like the UTF-16 LE mark.
bool bom_of(const QByteArray& bytes, Bom& bom) {
    // Takes the length explicitly, as the UTF-32 marks contain zero bytes that would end a C
    // string.
    const auto starts = [&](const char* mark, int n) {
        return bytes.size() >= n && std::equal(mark, mark + n, bytes.constData());
    };
    if (starts("\xEF\xBB\xBF", 3)) bom = {QStringConverter::Utf8, 3};
    else if (starts("\xFF\xFE\x00\x00", 4)) bom = {QStringConverter::Utf32LE, 4};
    else if (starts("\x00\x00\xFE\xFF", 4)) bom = {QStringConverter::Utf32BE, 4};
    else if (starts("\xFF\xFE", 2)) bom = {QStringConverter::Utf16LE, 2};
    else if (starts("\xFE\xFF", 2)) bom = {QStringConverter::Utf16BE, 2};
    else return false;
    return true;
}

bool decode(QStringDecoder& decoder, QByteArrayView bytes, QString& out) {
    // A decoder chosen by name is invalid when Qt has no converter for that name.
    if (!decoder.isValid()) return false;
    // Assigning to the QString runs the decoding, so hasError() means something only after this
    // line.
    out = decoder.decode(bytes);
    return !decoder.hasError();
}

// UTF-8 unless the declaration near the start names another encoding.
bool declares_utf8(const QByteArray& bytes) {
    const qsizetype at = bytes.indexOf("<?xml version");
    if (at < 0 || at > 8) return false;
    // Upper case lets encoding="utf-8" match as well.
    const QByteArray declaration = bytes.mid(at, 100).toUpper();
    return declaration.contains("UTF-8") || !declaration.contains("ENCODING");
}

// CR, LF and CR LF each end one line: "a\rb\nc" becomes "a\r\nb\r\nc\r\n".
QString with_crlf_lines(const QString& text) {
    QString out;
    if (text.isEmpty()) return out;
    out.reserve(text.size() + text.size() / 16 + 2);
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    const QChar* line = p;
    while (p < end) {
        if (*p == u'\r' || *p == u'\n') {
            out.append(line, p - line);
            out.append(u"\r\n");
            // Steps over the LF of a pair, which would otherwise add an empty line.
            if (*p == u'\r' && p + 1 < end && p[1] == u'\n') ++p;
            line = ++p;
        } else {
            ++p;
        }
    }
    // Only an unfinished last line gets an ending here; after a final line break, line equals end.
    if (line < end) {
        out.append(line, end - line);
        out.append(u"\r\n");
    }
    return out;
}

}  // namespace

QString xml_stream_to_text(QIODevice* stream) {
    try {
        if (!stream || !stream->isOpen() || !stream->isReadable()) return {};
        // A sequential stream cannot seek and is read from where it stands.
        if (!stream->isSequential() && !stream->seek(0)) return {};
        const QByteArray bytes = stream->readAll();

        QString text;
        Bom bom{};
        if (bom_of(bytes, bom)) {
            // Stateless makes a sequence cut off at the end count as an error instead of waiting
            // for more bytes.
            QStringDecoder decoder(bom.encoding, QStringDecoder::Flag::Stateless);
            if (!decode(decoder, QByteArrayView(bytes).sliced(bom.length), text)) return {};
        } else if (declares_utf8(bytes)) {
            QStringDecoder decoder(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
            if (!decode(decoder, bytes, text)) return {};
        } else {
            QStringDecoder decoder(k_ansi_code_page, QStringDecoder::Flag::Stateless);
            if (!decode(decoder, bytes, text)) return {};
        }
        return with_crlf_lines(text);
    } catch (...) {
        return {};
    }
}

}  // namespace zeter
