/*
 * Takes an e-invoice from a stream or byte array, finds out its format and hands it to the
 * matching reader. The bytes are size-checked and normalised first, then detect looks for markers
 * in a text form of them, and read_detected sets XmlSlog and calls the reader. All steps share one
 * ReaderInput, which also keeps the parsed UBL document or its error. Failures end in fail, which
 * empties the buffers and stores the reason, while values that cannot be converted only add
 * warnings through ReadContext.
 */
#include "einvoice/reader/e_invoice_reader.h"

#include "einvoice/binding/eslog_loader.h"
#include "einvoice/binding/ubl_binding.h"
#include "einvoice/reader/reader_input.h"
#include "einvoice/binding/xml_view.h"
#include "einvoice/xml/strict_null_conversion.h"
#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"

#include <QStringDecoder>

namespace zeter::einvoice {

namespace {

// What the formats are told by in the text: a PDF within its first bytes, e-SLOG 1.x by
// its root, e-SLOG 2.0 by its root or its schema.
constexpr const char* k_pdf_marker = "%PDF-1";
// The highest index at which the marker may start, so up to eight other bytes may stand before it.
constexpr qsizetype k_pdf_marker_within = 8;
constexpr const char* k_eslog1_marker = "<IzdaniRacunEnostavni";
// "<Invoice" can open a UBL invoice as well, so detect tries these only after both UBL namespaces
// have been ruled out.
constexpr const char* k_eslog20_markers[] = {"<Invoice", "<n0:Invoice", "eSLOG20_INVOIC_v200.xsd"};

QString not_an_e_invoice() { return QStringLiteral("Dokument ni prepoznan kot e-račun (e-SLOG, UBL ali DHL)."); }

bool pdf_at_start(QByteArrayView text) {
    const qsizetype at = text.indexOf(QByteArrayView(k_pdf_marker));
    return at >= 0 && at <= k_pdf_marker_within;
}

bool has_eslog20_marker(const QByteArray& t) {
    for (const char* marker : k_eslog20_markers)
        if (t.contains(marker)) return true;
    return false;
}

// The text that the markers are looked for in: the bytes themselves for 8-bit and UTF-8
// texts (the markers are ASCII), a UTF-8 form of UTF-16 and UTF-32 ones. It may point into
// the bytes, which outlive it.
QByteArray marker_text_of(const QByteArray& bytes) {
    // Skips the three bytes of the UTF-8 byte order mark without copying. The result shares the
    // memory of bytes, which must not be changed while it is in use.
    if (bytes.startsWith("\xEF\xBB\xBF")) return QByteArray::fromRawData(bytes.constData() + 3, bytes.size() - 3);
    std::optional<QStringConverter::Encoding> wide;
    // The UTF-32 marks are tested before the UTF-16 ones because FF FE 00 00 also begins with FF
    // FE. The length 4 is given since a plain literal would end at its first zero byte.
    if (bytes.startsWith(QByteArray("\xFF\xFE\x00\x00", 4))) wide = QStringConverter::Utf32LE;
    else if (bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4))) wide = QStringConverter::Utf32BE;
    else if (bytes.startsWith("\xFF\xFE")) wide = QStringConverter::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF")) wide = QStringConverter::Utf16BE;
    if (!wide) return bytes;
    QStringDecoder decoder(*wide);
    return QString(decoder.decode(bytes)).toUtf8();
}

// The binding call serves as the test: it throws XmlError when the document is not of the wanted
// kind, and its result is dropped. A failed parse leaves no document and gives false.
bool ubl_root_is(const detail::ReaderInput& in, bool credit_note) {
    if (!in.ubl_document) return false;
    try {
        if (credit_note) get_ubl_credit_note(in.ubl_document);
        else get_ubl_invoice(in.ubl_document);
        return true;
    } catch (const XmlError&) {
        return false;
    }
}
}  // namespace

// Detection and the UBL reader share one parse of the bytes.
void detail::parse_ubl_once(ReaderInput& in) {
    if (in.ubl_parsed) return;
    // Set before the attempt, so a document that failed to parse is not parsed again and ubl_error
    // keeps the reason.
    in.ubl_parsed = true;
    try {
        in.ubl_document = parse_xml_bytes(in.bytes, XmlTexts::ReadOnly);
    } catch (const XmlError& e) {
        in.ubl_error = e.message();
    }
}

TvESlog::TvESlog(QObject*) { EmptyBuffers(); }

TvESlog::~TvESlog() = default;

void TvESlog::EmptyBuffers() {
    bufHeader = TvESGlava();
    bufPostavka.clear();
}

// Lines and header fields read before the error are dropped, so a caller never gets half an
// invoice. Warnings collected so far stay, and so does XmlSlog.
void TvESlog::fail(const QString& reason) {
    EmptyBuffers();
    bufHeader.blnAssigned = false;
    error_text_ = reason;
}

// Clears the messages of the previous read, so each entry point that takes a stream starts without
// old errors. A null stream is reported like any other read error.
bool TvESlog::read_input(QIODevice* stream, Input& in) {
    error_text_.clear();
    warnings_.clear();
    try {
        if (!stream) throw XmlError(XmlErrorKind::Read, QStringLiteral("Ni dokumenta za branje."));
        return take_input(read_xml_input(stream), in);
    } catch (const XmlError& e) {
        fail(e.message());
        return false;
    }
}

bool TvESlog::take_input(const QByteArray& bytes, Input& in) {
    try {
        // The size is checked before normalising, so oversized input is turned away before any
        // conversion work.
        check_xml_input_size(bytes.size());
        in.bytes = normalise_xml_bytes(bytes);
    } catch (const XmlError& e) {
        fail(e.message());
        return false;
    }
    // Must follow the assignment of in.bytes, because the marker text may point into that buffer.
    in.marker_text = marker_text_of(in.bytes);
    return true;
}

// Returns the codes described at VerzijaeRacuna. A UBL namespace alone is not enough for 3, the
// root must match too; when it does not, the e-SLOG markers are not tried and the answer is 0.
qint32 TvESlog::detect(Input& in, bool test_dhl) {
    const QByteArray& text = in.marker_text;
    if (FPredalZzi && pdf_at_start(text)) return 0;
    const bool invoice_ns = contains_ubl_namespace(text, UblSchema::Invoice);
    qint32 result = 0;
    if (invoice_ns) {
        detail::parse_ubl_once(in);
        if (ubl_root_is(in, false)) result = 3;
    }
    // The credit-note namespace is looked for only when the answer depends on it.
    if (result == 3) return result;
    const bool credit_note_ns = contains_ubl_namespace(text, UblSchema::CreditNote);
    if (credit_note_ns) {
        detail::parse_ubl_once(in);
        if (ubl_root_is(in, true)) result = 3;
    }
    if (result != 3 && !invoice_ns && !credit_note_ns) {
        if (text.contains(k_eslog1_marker)) result = 1;
        if (has_eslog20_marker(text)) {
            result = 2;
            if (test_dhl) {
                if (text.contains("AccountisXML_Invoice_")) result = 21;
                // Tested after the other DHL marker, so 22 wins when the text contains both.
                if (text.contains("AccountisXML_GRE_Global_Invoice_")) result = 22;
            }
        }
    }
    return result;
}

// Leaves XmlSlog alone, and the buffers too unless the input cannot be taken, in which case fail
// empties them. It does clear the earlier error text and warnings.
qint32 TvESlog::VerzijaeRacuna(QIODevice* AXmlDat, bool ATestDHL) {
    try {
        Input in;
        if (!read_input(AXmlDat, in)) return 0;
        return detect(in, ATestDHL);
    } catch (...) {
        return 0;
    }
}

void TvESlog::ParsajXml(QIODevice* AXmlDat) {
    XmlSlog = 0;
    try {
        Input in;
        if (read_input(AXmlDat, in)) read_detected(in);
    } catch (const std::exception& e) {
        fail(QStringLiteral("Napaka pri branju e-računa: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        fail(QStringLiteral("Napaka pri branju e-računa."));
    }
}

// Clears the messages itself because take_input, unlike read_input, does not.
void TvESlog::ParsajXml(const QByteArray& xml) {
    XmlSlog = 0;
    error_text_.clear();
    warnings_.clear();
    try {
        Input in;
        if (take_input(xml, in)) read_detected(in);
    } catch (const std::exception& e) {
        fail(QStringLiteral("Napaka pri branju e-računa: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        fail(QStringLiteral("Napaka pri branju e-računa."));
    }
}

// XmlSlog is set before the reader runs, so it names the detected format even if that reader then
// fails. Both DHL codes are stored as 2.
void TvESlog::read_detected(Input& in) {
    switch (detect(in, true)) {
    case 1:
        XmlSlog = 1;
        read_eslog1(in);
        break;
    case 2:
        XmlSlog = 2;
        read_eslog20(in);
        break;
    case 3:
        XmlSlog = 3;
        read_ubl(in);
        break;
    case 21:
    case 22:
        XmlSlog = 2;
        read_dhl(in);
        break;
    default:
        XmlSlog = 0;
        // The most specific reason comes first: a parse error of a text with a UBL namespace, then
        // a PDF, then the general message.
        if (!in.ubl_error.isEmpty()) fail(in.ubl_error);
        else if (pdf_at_start(in.marker_text)) fail(QStringLiteral("Dokument je datoteka PDF, ne XML."));
        else fail(not_an_e_invoice());
        break;
    }
}

// Goes straight to one reader without detect, as do the two methods below, and does not set
// XmlSlog itself.
void TvESlog::ParsajXml20(QIODevice* AXmlDat) {
    try {
        Input in;
        if (read_input(AXmlDat, in)) read_eslog20(in);
    } catch (...) {
        fail(QStringLiteral("Napaka pri branju e-računa."));
    }
}

void TvESlog::ParsajXmlUBL(QIODevice* AXmlDat) {
    try {
        Input in;
        if (read_input(AXmlDat, in)) read_ubl(in);
    } catch (...) {
        fail(QStringLiteral("Napaka pri branju e-računa."));
    }
}

void TvESlog::ParsajXmlDHL(QIODevice* AXmlDat) {
    try {
        Input in;
        if (read_input(AXmlDat, in)) read_dhl(in);
    } catch (...) {
        fail(QStringLiteral("Napaka pri branju e-računa."));
    }
}

// Blank text gives the fallback silently, while text that is not a number gives it with a warning
// that names the element.
double ReadContext::number(const QString& text, const char* what, double fallback) const {
    if (text.trimmed().isEmpty()) return fallback;
    if (const auto v = parse_decimal(text)) return *v;
    warnings_ << QStringLiteral("Vrednost »%1« v %2 ni število; prebrana je kot %3.")
                     .arg(text.trimmed(), QLatin1String(what), QString::number(fallback));
    return fallback;
}

// Looks for a first non-blank byte before building a QString, so blank values cost no conversion.
// Anything else goes through number, which parses it or adds the warning.
double ReadContext::not_a_number(std::string_view utf8, const char* what, double fallback) const {
    for (char c : utf8)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return number(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), what, fallback);
    return fallback;
}

TDayNumber ReadContext::date(const QString& text, const char* what) const {
    return date(text, what, [](const QString& t) { return iso_date(t); });
}

// The parser must return 0 for a text it cannot read; that 0 is both the sign for the warning and
// the value for no date.
TDayNumber ReadContext::date(const QString& text, const char* what, TDayNumber (*parse)(const QString&)) const {
    if (text.trimmed().isEmpty()) return 0;
    const TDayNumber d = parse(text);
    if (d == 0) warnings_ << QStringLiteral("Datum »%1« v %2 ni veljaven.").arg(text.trimmed(), QLatin1String(what));
    return d;
}

// A quick look at the text without parsing, so it can accept a text whose root detect would later
// reject.
bool is_e_invoice_text(const QString& text, bool pdf_test) {
    try {
        if (pdf_test) {
            const qsizetype at = text.indexOf(QLatin1String(k_pdf_marker));
            if (at >= 0 && at <= k_pdf_marker_within) return false;
        }
        if (text.contains(QLatin1String(k_eslog1_marker))) return true;
        for (const char* marker : k_eslog20_markers)
            if (text.contains(QLatin1String(marker))) return true;
        // Characters outside Latin-1 are replaced here, which does no harm to the search because
        // the namespaces are plain ASCII.
        const QByteArray latin1 = text.toLatin1();
        return contains_ubl_namespace(latin1, UblSchema::Invoice) || contains_ubl_namespace(latin1, UblSchema::CreditNote);
    } catch (...) {
        return false;
    }
}

// Shared frame of the e-SLOG readers: it loads the document, then runs the callback once before
// returning. An XmlError that leaves the callback discards the whole invoice through fail, so a
// reader must catch those it wants to survive.
void TvESlog::read_eslog(const Input& in, const Schema& schema,
                         const std::function<void(const XmlView&, const ReadContext&)>& read) {
    XmlView root;
    try {
        // The input is read and normalised already; its size is checked as normalised.
        check_xml_input_size(in.bytes.size());
        root = load_eslog_bytes(in.bytes, schema);
    } catch (const XmlError& e) {
        // A document element of another kind: the binding's cast error means nothing to a user.
        fail(e.kind() == XmlErrorKind::InterfaceCast ? not_an_e_invoice() : e.message());
        return;
    }
    bufHeader.blnAssigned = true;
    // Empty values read as empty texts and zeros while the reader runs; the scope puts
    // the switch back on every way out.
    const StrictNullConversionScope lenient(false);
    const ReadContext ctx(warnings_);
    try {
        read(root, ctx);
    } catch (const XmlError& e) {
        fail(e.message());
    }
}

}  // namespace zeter::einvoice
