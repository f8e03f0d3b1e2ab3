// The XML layer: namespaces resolved by URI, the safe ways into a document, and the
// text of elements.

#include "einvoice/xml/xml_document.h"
#include "einvoice/xml/xml_error.h"
#include "einvoice/xml/xml_names.h"
#include "einvoice/xml/xml_text.h"
#include "einvoice/tests/test_support.h"

#include <QIODevice>
#include <QList>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>

namespace zeter::einvoice {
namespace {

using test::xml_error_of;

// Tests the XML layer on small documents written into the code: parse_xml_bytes, parse_xml_text
// and read_xml_input produce a document or throw, and the helpers in xml read names, namespaces
// and texts from its pugixml nodes. Failures are caught with xml_error_of and compared by
// XmlErrorKind. Nodes are only handles, so the document pointer has to stay alive while they are
// used; here the temporary lasts until the text has been returned. The tests share one setting,
// the input limit, which the size test changes and puts back.
QString first_text(const QByteArray& xml) {
    return xml::element_text(parse_xml_bytes(xml)->document_element().first_child());
}

TEST(XmlNames, PrefixesResolveAgainstTheDeclarationsInScope) {
    // One document with each way a prefix can be bound: on the root, as the default, taken back
    // with an empty xmlns, on the element itself, not at all, and xml, which needs no declaration.
    const XmlDocumentPtr d = parse_xml_bytes("<a:r xmlns:a=\"urn:a\" xmlns=\"urn:d\"><c><a:e/><f xmlns=\"\"><g/></f>"
                                             "<b:h xmlns:b=\"urn:b\"/><u:i/><j xml:lang=\"sl\"/></c></a:r>");
    const pugi::xml_node r = d->document_element();
    const pugi::xml_node c = r.first_child();
    EXPECT_EQ(xml::namespace_uri(r), "urn:a");
    EXPECT_EQ(xml::namespace_uri(c), "urn:d");  // the default namespace
    // pugixml knows nothing of namespaces, so child() takes the name as written, prefix included.
    EXPECT_EQ(xml::namespace_uri(c.child("a:e")), "urn:a");
    const pugi::xml_node f = c.child("f");
    EXPECT_EQ(xml::namespace_uri(f), "");  // undeclared again
    // g stands inside f, where the default namespace is taken back, yet for matching the outer
    // urn:d counts. namespace_uri and effective_namespace therefore differ on such elements and
    // cannot replace each other.
    EXPECT_EQ(xml::effective_namespace(f.child("g")), "urn:d");  // inherited for matching
    EXPECT_EQ(xml::namespace_uri(c.child("b:h")), "urn:b");
    EXPECT_EQ(xml::namespace_uri(c.child("u:i")), "");  // an unbound prefix
    EXPECT_EQ(xml::resolve_prefix(c.child("j"), "xml"), "http://www.w3.org/XML/1998/namespace");
    EXPECT_EQ(xml::local_name(c.child("b:h")), "h");
    EXPECT_TRUE(xml::name_matches(c.child("b:h"), "b:h"));
    // A name without a prefix is compared with the local part alone; the third argument makes the
    // comparison ignore case, and without it H does not match h.
    EXPECT_TRUE(xml::name_matches(c.child("b:h"), "H", true));
    EXPECT_FALSE(xml::name_matches(c.child("b:h"), "H"));
}

// The reader's own UTF-8 decoding must give what Qt gives, for sound text and for every
// kind of malformed text (which Qt replaces), byte for byte and null for null.
TEST(XmlNames, TextIsDecodedExactlyAsQtDecodesIt) {
    // A null and an empty array are both listed, because null must stay distinct as it does in Qt.
    // The mark before "after" is a literal of its own: an a directly after \xBF would be read as
    // one more hex digit.
    const QByteArray cases[] = {
        QByteArray(), QByteArray(""), "plain ASCII", "\xC5\xA1t. \xC4\x8D\xC5\xBE", "\xE2\x82\xAC 10",
        "\xEF\xBB\xBF" "after a mark", "mid \xEF\xBB\xBF mark", "\xF0\x9F\x98\x80 four bytes",
        "\xC0\xAF overlong", "\xE0\x80\xAF overlong three", "\xED\xA0\x80 surrogate", "\xED\x9F\xBF last before",
        "cut \xC5", "cut \xE2\x82", "\x80 lone continuation", "\xC5\x41 bad continuation", "\xFF\xFE",
        "\xEF\xBF\xBF", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xF4\x90\x80\x80 beyond"};
    // Long texts go sixteen bytes at a time and the last few one by one: every other form
    // at every place of a block, at the end of the text and a few bytes before it.
    QList<QByteArray> long_cases;
    // Forms of two, three and four bytes, a lead byte with nothing after it, a lone continuation
    // byte, and 0x7F, the last value that is still ASCII.
    for (const QByteArray& form : {QByteArray("\xC5\xA1"), QByteArray("\xE2\x82\xAC"), QByteArray("\xF0\x9F\x98\x80"),
                                  QByteArray("\xC5"), QByteArray("\x80"), QByteArray("\x7F")})
        for (int at = 0; at <= 40; ++at) {
            // The filler has 42 characters, so left(at) really gives at bytes up to 40, which
            // moves the form across two blocks of sixteen and into a third.
            const QByteArray before = QByteArray("0123456789abcdefghijklmnopqrstuvwxyzABCDEF").left(at);
            // Three texts for each place: a long tail, the form as the last bytes, and a tail of 0
            // to 6 bytes. With 5 the tail itself ends inside a two-byte character.
            long_cases << before + form + "tail of the text, past one block" << before + form
                       << before + form + QByteArray("tail\xC4\x8D").left(at % 7);
        }
    // Whole blocks with no remainder, and 47 = 2 x 16 + 15, the longest remainder.
    long_cases << QByteArray(16, 'a') << QByteArray(32, 'b') << QByteArray(47, 'c');
    for (const QByteArray& bytes : QList<QByteArray>(std::begin(cases), std::end(cases)) + long_cases) {
        const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
        const QString ours = xml::to_qstring(view);
        // Qt's own result is the expectation, so no replacement characters have to be written out
        // by hand.
        const QString qt = QString::fromUtf8(bytes.constData(), bytes.size());
        EXPECT_EQ(ours, qt) << bytes.toHex().constData();
        EXPECT_EQ(ours.isNull(), qt.isNull()) << bytes.toHex().constData();
    }
}

// The same word must come out of every encoding. The case with a UTF-8 mark declares windows-1250,
// so it passes only if the mark wins over the declaration, and the two UTF-16 cases without a mark
// must be recognised from the bytes themselves.
TEST(XmlDocument, EncodingsFromTheMarkOrTheDeclaration) {
    const QString word = QString::fromUtf8("Šoštanj čaša Žužek");
    // %1 takes the encoding's name, so that the declaration can be made to agree with the bytes,
    // or not.
    const QString doc = "<?xml version=\"1.0\" encoding=\"%1\"?><a><b>" + word + "</b></a>";
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", doc.arg("UTF-8").toUtf8()},
        {"no declaration", ("<a><b>" + word + "</b></a>").toUtf8()},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + doc.arg("windows-1250").toUtf8()},
        {"Windows-1250", QStringEncoder("windows-1250").encode(doc.arg("windows-1250"))},
        {"ISO-8859-2", QStringEncoder("ISO-8859-2").encode(doc.arg("ISO-8859-2"))},
        {"UTF-16 LE with a mark", QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
                                      .encode(doc.arg("UTF-16"))},
        {"UTF-16 BE with a mark", QStringEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom)
                                      .encode(doc.arg("UTF-16"))},
        {"UTF-16 LE without a mark", QStringEncoder(QStringConverter::Utf16LE).encode(doc.arg("UTF-16"))},
        {"UTF-16 BE without a mark", QStringEncoder(QStringConverter::Utf16BE).encode(doc.arg("UTF-16"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(first_text(c.bytes), word);
    }
}

TEST(XmlDocument, EncodingsThatCannotBeReadAreRefused) {
    EXPECT_EQ(xml_error_of([] { parse_xml_bytes("<?xml version=\"1.0\" encoding=\"x-unknown\"?><a/>"); }).kind(),
              XmlErrorKind::Encoding);
    // The declaration can be read as single bytes, so the text cannot be the UTF-16 it claims to
    // be. That is an error of encoding, not one of parsing.
    EXPECT_EQ(xml_error_of([] { parse_xml_bytes("<?xml version=\"1.0\" encoding='UTF-16'?><a/>"); }).kind(),
              XmlErrorKind::Encoding);
    EXPECT_TRUE(xml_error_of([] { parse_xml_bytes("<?xml version=\"1.0\" encoding=\"x-unknown\"?><a/>"); })
                    .message()
                    .contains("x-unknown"));
}

TEST(XmlDocument, ParseErrorsNameWhere) {
    // The closing tag that does not match b is on the third line, and that is the line the message
    // has to name.
    const XmlError e = xml_error_of([] { parse_xml_bytes("<a>\n  <b>\n</a>"); });
    EXPECT_EQ(e.kind(), XmlErrorKind::Parse);
    EXPECT_TRUE(e.message().contains("vrstica 3")) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains("odmik")) << e.message().toStdString();
    // Empty input is an error as well, not an empty document.
    EXPECT_EQ(xml_error_of([] { parse_xml_bytes(""); }).kind(), XmlErrorKind::Parse);
    EXPECT_EQ(xml_error_of([] { parse_xml_text("<a><b></a>"); }).kind(), XmlErrorKind::Parse);
}

// The first document type declares no entities at all and is refused like the others: its presence
// alone decides. Both ways in, bytes and text, have to refuse it.
TEST(XmlDocument, DoctypesAreRefused) {
    const char* doctypes[] = {
        "<!DOCTYPE a><a/>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>",
        "<!DOCTYPE a [<!ENTITY e \"x\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]><a>&f;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"http://127.0.0.1/x\"> %p;]><a/>",
    };
    for (const char* xml : doctypes) {
        SCOPED_TRACE(xml);
        EXPECT_EQ(xml_error_of([&] { parse_xml_bytes(xml); }).kind(), XmlErrorKind::Doctype);
        EXPECT_EQ(xml_error_of([&] { parse_xml_text(QString::fromLatin1(xml)); }).kind(), XmlErrorKind::Doctype);
    }
    // Without a DTD, an entity reference stays as written.
    EXPECT_EQ(first_text("<a><b>&undefined;</b></a>"), "&undefined;");
    // The predefined and the numeric references are decoded without a DTD: 269 is the code of č.
    EXPECT_EQ(first_text("<a><b>&lt;&#269;</b></a>"), QString::fromUtf8("<č"));
}

// A stream that has no size: it only ends.
class EndlessStream : public QIODevice {
public:
    // Opens itself, since a device must be open before it can be read.
    explicit EndlessStream(qint64 length) : length_(length) { open(QIODevice::ReadOnly); }
    // A sequential device does not report its full length through size(), so the limit has to be
    // enforced while reading.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override {
        // Gives what is asked for or what is left: with 4900 of 5000 bytes given, a request for
        // 4096 gets 100, and the next one 0.
        const qint64 n = std::min(max, length_ - done_);
        std::fill(data, data + n, ' ');
        done_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 length_;
    // Bytes given so far; it never passes length_, so the difference above is not negative.
    qint64 done_ = 0;
};

TEST(XmlDocument, InputSizeIsCapped) {
    // The limit holds for the whole process, so the old value is kept and set again below. The
    // checks between are EXPECTs, which carry on after a failure, so the restoring line is still
    // reached.
    const qint64 limit = xml_input_limit();
    set_xml_input_limit(1000);
    EndlessStream long_stream(5000);
    EXPECT_EQ(xml_error_of([&] { read_xml_input(&long_stream); }).kind(), XmlErrorKind::TooLarge);
    // The limit itself is still allowed: 1000 bytes pass, 1001 do not.
    EndlessStream exact(1000);
    EXPECT_EQ(read_xml_input(&exact).size(), 1000);
    // Spaces alone are no document either; the kind TooLarge shows that the size is checked before
    // parsing.
    EXPECT_EQ(xml_error_of([] { parse_xml_bytes(QByteArray(1001, ' ')); }).kind(), XmlErrorKind::TooLarge);
    set_xml_input_limit(limit);
    // The default is 64 MiB. This holds only while no earlier test leaves another limit behind.
    EXPECT_EQ(limit, qint64(64) * 1024 * 1024);
}

// The flag is a promise: true only if no element below the root declares a namespace. False may
// also mean that it was not established, so code may rely on true but must not conclude anything
// from false.
TEST(XmlDocument, WhetherAllDeclarationsAreOnTheRoot) {
    EXPECT_TRUE(parse_xml_bytes("<a xmlns=\"urn:a\" xmlns:b=\"urn:b\"><b:c/></a>")->namespaces_declared_on_root_only);
    EXPECT_TRUE(parse_xml_bytes("<a><c/></a>")->namespaces_declared_on_root_only);
    // Declaring a prefix of the root again counts, since the prefix then means something else
    // further down.
    EXPECT_FALSE(parse_xml_bytes("<a xmlns:b=\"urn:b\"><c xmlns:b=\"urn:c\"/></a>")->namespaces_declared_on_root_only);
    EXPECT_FALSE(parse_xml_bytes("<a><c xmlns=\"urn:c\"/></a>")->namespaces_declared_on_root_only);
    // Not known, so not claimed: the word in a text, and a text that is not UTF-8.
    EXPECT_FALSE(parse_xml_bytes("<a><c>xmlns</c></a>")->namespaces_declared_on_root_only);
    EXPECT_FALSE(parse_xml_bytes(QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
                                     .encode(QStringLiteral("<a/>")))
                     ->namespaces_declared_on_root_only);
    // The text is looked through in blocks: a declaration anywhere in a block, across
    // two blocks and in the last bytes of the text is seen.
    for (int pad = 0; pad <= 140; ++pad) {
        SCOPED_TRACE(pad);
        // Each step moves what follows by one byte, so over the loop the declaration meets block
        // borders at different offsets.
        const QByteArray head = "<a xmlns=\"urn:a\"><p>" + QByteArray(pad, '.') + "</p>";
        EXPECT_TRUE(parse_xml_bytes(head + "<c/></a>")->namespaces_declared_on_root_only);
        EXPECT_FALSE(parse_xml_bytes(head + "<c xmlns=\"urn:c\"/></a>")->namespaces_declared_on_root_only);
        // The word in a comment is no declaration, but it makes the flag false all the same. It
        // ends three bytes before the end of the text, which tests the remainder after the last
        // block.
        EXPECT_FALSE(parse_xml_bytes(head + "</a><!--" + QByteArray(pad % 7, ' ') + "xmlns-->")
                         ->namespaces_declared_on_root_only);
        // Four of the five letters must not count as a find.
        EXPECT_TRUE(parse_xml_bytes(head + "</a><!--" + QByteArray(pad % 7, ' ') + "xmln-->")
                        ->namespaces_declared_on_root_only);
    }
}

// A document parsed in place from UTF-8 keeps its names and values within the text it
// names, its last null included; a document converted from another encoding names none.
TEST(XmlDocument, TextParsedInPlace) {
    for (XmlTexts texts : {XmlTexts::Editable, XmlTexts::ReadOnly}) {
        const QByteArray xml = "<a x=\"1\"><b>text</b><c/></a>";
        const XmlDocumentPtr doc = parse_xml_bytes(xml, texts);
        const std::string_view in = doc->in_place_text;
        // One byte more than the input: the closing null belongs to the range.
        ASSERT_EQ(in.size(), std::size_t(xml.size()) + 1);
        EXPECT_EQ(in.back(), '\0');
        // std::less and std::less_equal order pointers even when they do not point into the same
        // array, which the built-in operators do not promise. The end test is strict so that the
        // string's null lies within the range too.
        const auto within = [&](const char* p) {
            return std::less_equal<>()(in.data(), p) && std::less<>()(p + std::strlen(p), in.data() + in.size());
        };
        const pugi::xml_node a = doc->document_element();
        const pugi::xml_node b = a.first_child();
        EXPECT_TRUE(within(a.name()));
        EXPECT_TRUE(within(a.first_attribute().value()));
        EXPECT_TRUE(within(b.name()));
        // Read-only texts are held by the element itself, editable ones by a child node. Code that
        // walks the nodes directly has to know which way the document was parsed.
        EXPECT_TRUE(within(texts == XmlTexts::ReadOnly ? b.value() : b.first_child().value()));
        EXPECT_TRUE(within(b.next_sibling().name()));
    }
    EXPECT_TRUE(parse_xml_bytes(QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
                                    .encode(QStringLiteral("<a/>")))
                    ->in_place_text.empty());
}

// The texts read the same whether they are nodes of their own or held by their elements.
TEST(XmlText, ElementTextRules) {
    for (const XmlTexts texts : {XmlTexts::Editable, XmlTexts::ReadOnly}) {
        SCOPED_TRACE(texts == XmlTexts::ReadOnly ? "read-only" : "editable");
        const XmlDocumentPtr d = parse_xml_bytes("<r><empty/><t>text</t><c><![CDATA[<raw>]]></c><m>a<b/>c</m>"
                                                 "<n><b>x</b>y</n><w>   </w><deep>1<i>2<j>3</j>4</i>5</deep></r>",
                                                 texts);
        EXPECT_EQ(d->texts, texts);
        const pugi::xml_node r = d->document_element();
        EXPECT_EQ(xml::element_text(r.child("empty")), "");
        // element_text gives an empty string both for an element without text and for one with
        // empty text; element_value tells that there is none.
        EXPECT_FALSE(xml::element_value(r.child("empty")).has_value());
        EXPECT_EQ(xml::element_text(r.child("t")), "text");
        EXPECT_EQ(xml::element_value_or_none(r.child("t")), "text");
        EXPECT_EQ(xml::element_text(r.child("c")), "<raw>");
        EXPECT_EQ(xml::element_text(r.child("w")), "");  // white space between tags is not kept
        // Text beside an element, on either side of it, is not a single text: element_text throws,
        // while element_value_or_none returns nothing.
        for (const char* mixed : {"m", "n"}) {
            const XmlError e = xml_error_of([&] { xml::element_text(r.child(mixed)); });
            EXPECT_EQ(e.kind(), XmlErrorKind::TextNode);
            EXPECT_EQ(e.message(), QStringLiteral("Element \"%1\" does not contain a single text node").arg(mixed));
            EXPECT_FALSE(xml::element_value_or_none(r.child(mixed)).has_value());
        }
        // text_content accepts mixed content and joins the texts at every depth in document order,
        // so deep gives 1, 2, 3, 4, 5 in turn.
        EXPECT_EQ(xml::text_content(r.child("m")), "ac");
        EXPECT_EQ(xml::text_content(r.child("n")), "xy");
        EXPECT_EQ(xml::text_content(r.child("deep")), "12345");
        EXPECT_EQ(xml::text_content(r.child("t")), "text");
        if (texts == XmlTexts::Editable) {
            xml::set_element_text(r.child("empty"), "new");
            EXPECT_EQ(xml::element_text(r.child("empty")), "new");
        } else {
            // A read-only document refuses the change with an exception and keeps the old text.
            EXPECT_EQ(xml_error_of([&] { xml::set_element_text(r.child("t"), "new"); }).kind(), XmlErrorKind::TextNode);
            EXPECT_EQ(xml::element_text(r.child("t")), "text");
        }
    }
}

}  // namespace
}  // namespace zeter::einvoice
