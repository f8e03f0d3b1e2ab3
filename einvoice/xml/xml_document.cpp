/*
 * Turns raw bytes, a stream or decoded text into a shared pugixml document. Bytes go through the
 * size check, then through normalise_xml_bytes, which settles their encoding, and then into
 * parse_buffer, where all ways of parsing meet and where a DOCTYPE or a syntax error becomes an
 * XmlError. Text that reaches the parser as UTF-8 is copied once and parsed in that copy, which
 * also allows line numbers in errors and the count of namespace declarations. The input limit is
 * the only state shared between calls.
 */
#include "einvoice/xml/xml_document.h"

#include "einvoice/xml/xml_error.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zeter::einvoice {

namespace {

std::atomic<qint64> g_input_limit{qint64(64) * 1024 * 1024};

// By default pugixml skips a DOCTYPE without a trace. With parse_doctype it becomes a node, which
// parse_buffer needs in order to find and refuse it.
constexpr unsigned k_parse_options = pugi::parse_default | pugi::parse_doctype;

// The length is passed because some marks hold zero bytes, at which a C string would end.
bool starts_with(const QByteArray& bytes, const char* mark, int n) {
    return bytes.size() >= n && std::equal(mark, mark + n, bytes.constData());
}

// The little-endian UTF-32 mark FF FE 00 00 needs no test of its own, as it begins with the UTF-16
// mark FF FE.
bool has_bom(const QByteArray& b) {
    return starts_with(b, "\xEF\xBB\xBF", 3) || starts_with(b, "\xFF\xFE", 2) ||
           starts_with(b, "\xFE\xFF", 2) || starts_with(b, "\x00\x00\xFE\xFF", 4);
}

// The byte-order mark that "<" written in UTF-16 or UTF-32 without a mark calls for.
QByteArray missing_bom(const QByteArray& b) {
    // Four bytes are needed to tell the forms apart: "<" in little-endian order is 3C 00 00 00 in
    // UTF-32, but 3C 00 and then a character with a nonzero low byte in UTF-16. Shorter input
    // counts as having no wide form.
    if (b.size() < 4) return {};
    const char* p = b.constData();
    if (p[0] == '<' && p[1] == 0 && p[2] == 0 && p[3] == 0) return QByteArray("\xFF\xFE\x00\x00", 4);
    if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == '<') return QByteArray("\x00\x00\xFE\xFF", 4);
    if (p[0] == '<' && p[1] == 0 && p[2] != 0 && p[3] == 0) return QByteArray("\xFF\xFE", 2);
    if (p[0] == 0 && p[1] == '<' && p[2] == 0 && p[3] != 0) return QByteArray("\xFE\xFF", 2);
    return {};
}

bool is_utf8_name(const QByteArray& upper) { return upper == "UTF-8" || upper == "UTF8"; }

bool is_ansi_name(const QByteArray& upper) {
    return upper == "WINDOWS-1250" || upper == "CP1250" || upper == "CP-1250" || upper == "WIN-1250";
}

bool is_wide_name(const QByteArray& upper) {
    return upper.startsWith("UTF-16") || upper.startsWith("UTF-32") || upper.startsWith("UCS-") ||
           upper == "UNICODE" || upper == "UTF16" || upper == "UTF32";
}

QString describe_position(const QByteArray& utf8, ptrdiff_t offset) {
    if (offset < 0 || offset > utf8.size()) return QStringLiteral("odmik %1").arg(offset);
    int line = 1;
    qsizetype line_start = 0;
    for (qsizetype i = 0; i < offset; ++i)
        if (utf8[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    return QStringLiteral("odmik %1, vrstica %2, stolpec %3").arg(offset).arg(line).arg(offset - line_start + 1);
}

// Every declaration's name holds "xmlns": when the text holds it no more often than the
// document element has declarations, no other element has one.
bool declarations_only_on_root(const XmlDocument& doc, std::size_t in_text) {
    // The test may err only towards false. With two declarations on the root and the word "xmlns"
    // once more in some text, in_text is 3 against 2, and the answer is false although no other
    // element declares anything.
    std::size_t on_root = 0;
    for (pugi::xml_attribute a = doc.document_element().first_attribute(); a; a = a.next_attribute())
        if (std::string_view(a.name()).substr(0, 5) == "xmlns") ++on_root;
    return in_text <= on_root;
}

bool xmlns_at(const char* p) { return p[0] == 'x' && p[1] == 'm' && p[2] == 'l' && p[3] == 'n' && p[4] == 's'; }

// Copies the text for the parser, as pugixml copies it (a null after the last byte), and
// counts the "xmlns" in it on the way, so that the text is read once.
std::size_t copy_counting_xmlns(const char* from, std::size_t size, char* to) {
    // After the vector loop, "at" is the first byte not yet copied, and the loop at the end goes
    // on from there.
    std::size_t count = 0, at = 0;
    // An "xmlns" must end within the text; the last four bytes cannot start one.
    const std::size_t starts = size >= 5 ? size - 4 : 0;
#if defined(__SSE2__)
    const __m128i x = _mm_set1_epi8('x');
    const __m128i m = _mm_set1_epi8('m');
    const auto load = [&](std::size_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)); };
    const auto store = [&](std::size_t i, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v); };
    // An "x" followed by an "m": the bytes one further on are loaded beside each block.
    const auto xm = [&](__m128i v, std::size_t i) {
        return _mm_and_si128(_mm_cmpeq_epi8(v, x), _mm_cmpeq_epi8(load(i + 1), m));
    };
    const auto mask = [](__m128i v) { return std::uint64_t(unsigned(_mm_movemask_epi8(v))); };
    // 64 bytes a round (and the byte after them); "xm" is rare, so its places are looked
    // at only when there is one.
    for (; at + 65 <= size; at += 64) {
        // The loop condition asks for 65 bytes because the last block is also loaded one byte
        // further on. An "xmlns" that crosses into the next round is still counted, and once only,
        // as it is found by its first byte and compared in the source.
        const __m128i a = load(at), b = load(at + 16), c = load(at + 32), d = load(at + 48);
        store(at, a);
        store(at + 16, b);
        store(at + 32, c);
        store(at + 48, d);
        const __m128i ha = xm(a, at), hb = xm(b, at + 16), hc = xm(c, at + 32), hd = xm(d, at + 48);
        if (!_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(ha, hb), _mm_or_si128(hc, hd)))) continue;
        // Joins the four 16-bit masks into one, with bit k standing for byte at + k; each step
        // clears the lowest set bit. In the round that starts at 64, bit 18 is byte 82, the third
        // byte of the second block.
        for (std::uint64_t bits = mask(ha) | mask(hb) << 16 | mask(hc) << 32 | mask(hd) << 48; bits; bits &= bits - 1) {
            const std::size_t i = at + unsigned(__builtin_ctzll(bits));
            // The bound keeps the five-byte comparison inside the text when "xm" stands close to
            // its end.
            if (i < starts && xmlns_at(from + i)) ++count;
        }
    }
#endif
    // Takes the fewer than 65 bytes that the rounds leave, or the whole text where SSE2 is not
    // there.
    for (; at < size; ++at) {
        to[at] = from[at];
        if (at < starts && xmlns_at(from + at)) ++count;
    }
    to[size] = '\0';
    return count;
}

XmlDocumentPtr parse_buffer(const QByteArray& data, pugi::xml_encoding encoding, bool utf8_positions,
                            XmlTexts texts = XmlTexts::Editable) {
    auto doc = std::make_shared<XmlDocument>();
    doc->texts = texts;
    // parse_embed_pcdata stores the first text of an element as the element's own value, which is
    // what XmlTexts::ReadOnly promises.
    const unsigned options = k_parse_options | (texts == XmlTexts::ReadOnly ? pugi::parse_embed_pcdata : 0u);
    pugi::xml_parse_result result;
    std::size_t xmlns_in_text = 0;
    if (utf8_positions) {
        // UTF-8 needs no conversion: the parser gets a copy that it owns, made as its own
        // copy would be.
        const auto size = std::size_t(data.size());
        // The memory must come from pugixml's own allocation function, because
        // load_buffer_inplace_own takes the buffer over and releases it with the matching
        // function, also when parsing fails.
        char* const copy = static_cast<char*>(pugi::get_memory_allocation_function()(size + 1));
        if (!copy) throw std::bad_alloc();
        // Counting has to come before parsing, since the parser rewrites this buffer as it ends
        // names and decodes values in place.
        xmlns_in_text = copy_counting_xmlns(data.constData(), size, copy);
        result = doc->dom.load_buffer_inplace_own(copy, size + 1, options, encoding);
        // The view stays valid as long as the document does, because dom owns the buffer.
        doc->in_place_text = std::string_view(copy, size + 1);
    } else {
        // Here pugixml converts the input into a buffer of its own, so in_place_text stays empty
        // and namespaces_declared_on_root_only stays false.
        result = doc->dom.load_buffer(data.constData(), std::size_t(data.size()), options, encoding);
    }
    // A malformed DOCTYPE stops the parser with this status; it is reported as a DOCTYPE and not
    // as a syntax error. A well-formed one parses and is caught by the loop at the end.
    if (result.status == pugi::status_bad_doctype)
        throw XmlError(XmlErrorKind::Doctype,
                       QStringLiteral("Dokument XML vsebuje DOCTYPE, ki ni dovoljen (definicije DTD in entitete se ne berejo)."));
    if (!result) {
        // The offset can be turned into a line and a column only when the parser read the very
        // bytes in data. For converted input the bare offset is given.
        const QString where = utf8_positions ? describe_position(data, result.offset)
                                             : QStringLiteral("odmik %1").arg(result.offset);
        throw XmlError(XmlErrorKind::Parse, QStringLiteral("Dokument ni pravilen XML: %1 (%2).")
                                                .arg(QString::fromUtf8(result.description()), where));
    }
    if (utf8_positions) doc->namespaces_declared_on_root_only = declarations_only_on_root(*doc, xmlns_in_text);
    for (pugi::xml_node n = doc->dom.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype)
            throw XmlError(XmlErrorKind::Doctype,
                           QStringLiteral("Dokument XML vsebuje DOCTYPE, ki ni dovoljen (definicije DTD in entitete se ne berejo)."));
    return doc;
}

}  // namespace

// A size equal to the limit is accepted.
void check_xml_input_size(qint64 size) {
    const qint64 limit = xml_input_limit();
    if (size > limit)
        throw XmlError(XmlErrorKind::TooLarge,
                       QStringLiteral("Dokument je prevelik (%1 bajtov, dovoljenih je največ %2).").arg(size).arg(limit));
}

namespace {

QByteArray decode_to_utf8(const QByteArray& bytes, const QByteArray& encoding) {
    // Stateless, because the whole text is decoded in one call and nothing is carried over to
    // another.
    QStringDecoder decoder(encoding.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        throw XmlError(XmlErrorKind::Encoding,
                       QStringLiteral("Neznano kodiranje »%1« v deklaraciji XML.").arg(QString::fromLatin1(encoding)));
    const QString text = decoder.decode(bytes);
    // Bytes that do not fit the encoding stop the load; otherwise replacement characters would
    // pass silently into the document.
    if (decoder.hasError())
        throw XmlError(XmlErrorKind::Encoding,
                       QStringLiteral("Dokumenta ni mogoče prebrati v kodiranju »%1«.").arg(QString::fromLatin1(encoding)));
    return text.toUtf8();
}

}  // namespace

qint64 xml_input_limit() { return g_input_limit.load(); }

void set_xml_input_limit(qint64 bytes) { g_input_limit.store(bytes); }

// A null stream gives empty bytes, while a stream that is closed or not readable throws. A stream
// that can seek is read from its start wherever it stood before, and its size is checked before
// anything is read into memory.
QByteArray read_xml_input(QIODevice* stream) {
    if (!stream) return {};
    if (!stream->isOpen() || !stream->isReadable())
        throw XmlError(XmlErrorKind::Read, QStringLiteral("Dokumenta ni mogoče prebrati."));
    if (!stream->isSequential()) {
        if (!stream->seek(0)) throw XmlError(XmlErrorKind::Read, QStringLiteral("Dokumenta ni mogoče prebrati."));
        check_xml_input_size(stream->size());
        return stream->readAll();
    }
    // A sequential stream tells its size only by ending: read in pieces, one byte past
    // the limit at most.
    const qint64 limit = xml_input_limit();
    QByteArray bytes;
    while (bytes.size() <= limit) {
        // Asks for at most 1 MiB, and for no more than one byte over the limit. With a limit of
        // 100 and 100 bytes read, one byte more is asked for; if it comes, the size is 101, the
        // loop ends and the check below throws.
        const QByteArray piece = stream->read(std::min<qint64>(limit + 1 - bytes.size(), 1 << 20));
        // An empty read need not be the end, as a device may still be waiting for data. The input
        // counts as ended only when nothing arrives within 30 seconds or the device reports that
        // it cannot wait.
        if (piece.isEmpty() && !stream->waitForReadyRead(30000)) break;
        bytes += piece;
    }
    check_xml_input_size(bytes.size());
    return bytes;
}

QByteArray declared_encoding(const QByteArray& bytes) {
    const qsizetype at = bytes.indexOf("<?xml");
    // Up to eight bytes, such as a byte-order mark, may stand before the declaration; one found
    // further in is not taken for it.
    if (at < 0 || at > 8) return {};
    const qsizetype end = bytes.indexOf("?>", at);
    // When the declaration is not closed, only its first 200 bytes are searched.
    const QByteArray declaration = bytes.mid(at, end < 0 ? 200 : end - at);
    qsizetype key = declaration.indexOf("encoding");
    if (key < 0) return {};
    // Steps over the eight letters of "encoding". From encoding = 'ISO-8859-2' the blanks, the
    // equals sign and the opening quote are then passed in turn, and the result is ISO-8859-2.
    key += 8;
    while (key < declaration.size() && (declaration[key] == ' ' || declaration[key] == '\t' ||
                                        declaration[key] == '\r' || declaration[key] == '\n'))
        ++key;
    if (key >= declaration.size() || declaration[key] != '=') return {};
    ++key;
    while (key < declaration.size() && (declaration[key] == ' ' || declaration[key] == '\t')) ++key;
    if (key >= declaration.size() || (declaration[key] != '"' && declaration[key] != '\'')) return {};
    const char quote = declaration[key];
    // The value must close with the same kind of quote that opened it; without one the result is
    // empty, as if no encoding were named.
    const qsizetype close = declaration.indexOf(quote, key + 1);
    if (close < 0) return {};
    return declaration.mid(key + 1, close - key - 1).trimmed();
}

QByteArray normalise_xml_bytes(const QByteArray& bytes) {
    // A byte-order mark outranks whatever the declaration says, and so does the pattern of a wide
    // "<" tested next.
    if (has_bom(bytes)) return bytes;
    if (const QByteArray bom = missing_bom(bytes); !bom.isEmpty()) return bom + bytes;
    const QByteArray encoding = declared_encoding(bytes);
    const QByteArray upper = encoding.toUpper();
    // Windows-1250 is passed on undecoded; parse_xml_bytes looks at the declaration again and
    // decodes it there.
    if (encoding.isEmpty() || is_utf8_name(upper) || is_ansi_name(upper)) return bytes;
    // Wide input has already returned above, so a wide name at this point contradicts bytes that
    // are plainly not in that form.
    if (is_wide_name(upper))
        throw XmlError(XmlErrorKind::Encoding,
                       QStringLiteral("Dokument navaja kodiranje »%1«, vsebina pa ni v tem kodiranju.")
                           .arg(QString::fromLatin1(encoding)));
    // The text still declares its old encoding. The mark in front overrides that, so the bytes are
    // not decoded a second time, here or in parse_xml_bytes.
    return QByteArray("\xEF\xBB\xBF") + decode_to_utf8(bytes, encoding);
}

XmlDocumentPtr parse_xml_bytes(const QByteArray& raw, XmlTexts texts) {
    check_xml_input_size(raw.size());
    const QByteArray bytes = normalise_xml_bytes(raw);
    // With a mark, pugixml finds the encoding itself. Only UTF-8 is parsed in place; UTF-16 and
    // UTF-32 take the converting way in parse_buffer.
    if (has_bom(bytes)) {
        const bool utf8 = starts_with(bytes, "\xEF\xBB\xBF", 3);
        return parse_buffer(bytes, pugi::encoding_auto, utf8, texts);
    }
    const QByteArray upper = declared_encoding(bytes).toUpper();
    if (is_ansi_name(upper))
        return parse_buffer(decode_to_utf8(bytes, "windows-1250"), pugi::encoding_utf8, true, texts);
    return parse_buffer(bytes, pugi::encoding_utf8, true, texts);
}

XmlDocumentPtr parse_xml_text(const QString& text) {
    QStringView view(text);
    // A leading U+FEFF is a byte-order mark left over from decoding and is not part of the
    // document. The limit is then applied to the UTF-8 bytes, not to the number of characters.
    if (view.startsWith(QChar(0xFEFF))) view = view.sliced(1);
    const QByteArray utf8 = view.toUtf8();
    check_xml_input_size(utf8.size());
    return parse_buffer(utf8, pugi::encoding_utf8, true);
}

}  // namespace zeter::einvoice
