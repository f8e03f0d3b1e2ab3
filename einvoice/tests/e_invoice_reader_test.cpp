// Format detection, the text test, unit names, and what the reader does with input
// that is not an e-invoice.

#include "einvoice/binding/ubl_binding.h"
#include "einvoice/tests/test_support.h"

#include "einvoice/xml/strict_null_conversion.h"
#include "einvoice/xml/xml_document.h"

#include <QBuffer>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace zeter::einvoice {
namespace {

using test::Read;

// The UBL Invoice namespace, from the binding.
const QByteArray k_ubl_invoice_ns(TEST_UBL_URN "Invoice-2");

qint32 detect(const QByteArray& text, bool test_dhl, bool pdf_switch = false) {
    TvESlog reader;
    reader.FPredalZzi = pdf_switch;
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return reader.VerzijaeRacuna(&buffer, test_dhl);
}

TEST(FormatDetection, Markers) {
    struct Case {
        const char* text;
        bool test_dhl;
        qint32 expected;
    } cases[] = {
        {"<IzdaniRacunEnostavni/>", true, 1},
        {"<IzdaniRacunEnostavni><Invoice/></IzdaniRacunEnostavni>", true, 2},  // 2 wins over 1
        {"<n0:Invoice xmlns:n0=\"urn:eslog:2.00\"/>", false, 2},
        {"<x>eSLOG20_INVOIC_v200.xsd</x>", false, 2},
        {"<Invoice a=\"AccountisXML_Invoice_1\"/>", true, 21},
        {"<Invoice a=\"AccountisXML_Invoice_1\"/>", false, 2},
        {"<Invoice a=\"AccountisXML_Invoice_1 AccountisXML_GRE_Global_Invoice_2\"/>", true, 22},
        // Without an e-SLOG 2.0 marker the DHL markers are not looked at.
        {"<IzdaniRacunEnostavni a=\"AccountisXML_GRE_Global_Invoice_\"/>", true, 1},
        {"<Racun a=\"AccountisXML_Invoice_\"/>", true, 0},
        {"<invoice/>", true, 0},  // markers are case-sensitive
        {"", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(detect(c.text, c.test_dhl), c.expected);
    }
}

TEST(FormatDetection, UblNeedsTheMatchingRoot) {
    const QByteArray ns = k_ubl_invoice_ns;
    EXPECT_EQ(detect("<Invoice xmlns=\"" + ns + "\"/>", true), 3);
    // The marker is looked for as written; the root's namespace is compared ignoring case.
    EXPECT_EQ(detect("<u:Invoice xmlns:u=\"" + ns.toUpper() + "\"/>", true), 0);
    EXPECT_EQ(detect("<u:Invoice xmlns:u=\"" + ns.toUpper() + "\" schemaLocation=\"" + ns + " x.xsd\"/>", true), 3);
    // A UBL text whose root is Invoice in another namespace is not tried as e-SLOG.
    EXPECT_EQ(detect("<Invoice xmlns=\"urn:other\" xmlns:u=\"" + ns + "\"/>", true), 0);
    EXPECT_EQ(detect("<CreditNote xmlns=\"" TEST_UBL_URN "CreditNote-2\"/>", true), 3);
    EXPECT_EQ(detect("<CreditNote xmlns=\"" + ns + "\"/>", true), 0);
    EXPECT_EQ(detect("<Invoice xmlns=\"" + ns + "\">", true), 0);  // not well-formed
    // An Invoice in a foreign namespace without any UBL namespace in the text looks like
    // e-SLOG 2.0, which its own reader will refuse.
    EXPECT_EQ(detect("<Invoice xmlns=\"urn:foreign\"/>", true), 2);
}

TEST(FormatDetection, PdfSwitch) {
    const QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\n<IzdaniRacunEnostavni>";
    EXPECT_EQ(detect(pdf, true, true), 0);
    EXPECT_EQ(detect(pdf, true, false), 1);
    EXPECT_EQ(detect("12345678%PDF-1.4 <IzdaniRacunEnostavni>", true, true), 0);
    EXPECT_EQ(detect("123456789%PDF-1.4 <IzdaniRacunEnostavni>", true, true), 1);
}

TEST(FormatDetection, WideTextsAreDecodedFirst) {
    const QString text = "<IzdaniRacunEnostavni/>";
    QStringEncoder le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    EXPECT_EQ(detect(le.encode(text), true), 1);
    QStringEncoder be(QStringConverter::Utf16BE);  // no mark
    EXPECT_EQ(detect(be.encode(text), true), 1);
}

TEST(EInvoiceText, Markers) {
    struct Case {
        const char* text;
        bool pdf_test;
        bool expected;
    } cases[] = {
        {"<IzdaniRacunEnostavni>", false, true},
        {"<Invoice>", false, true},
        {"<n0:Invoice>", false, true},
        {"x eSLOG20_INVOIC_v200.xsd", false, true},
        {TEST_UBL_URN "Invoice-2", false, true},
        {TEST_UBL_URN "CreditNote-2", false, true},
        {"<Racun>", false, false},
        {"%PDF-1.7 <Invoice>", true, false},
        {"%PDF-1.7 <Invoice>", false, true},
        {"12345678901%PDF-1 <Invoice>", true, true},  // %PDF-1 at the 12th character
        {"", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_e_invoice_text(QString::fromLatin1(c.text), c.pdf_test), c.expected);
    }
}

TEST(UnitOfMeasure, NamesIgnoringCase) {
    EXPECT_EQ(TvESlog::UnitOfMeasureName("pce"), "Kos");
    EXPECT_EQ(TvESlog::UnitOfMeasureName("APX"), "Troy ounce");
    EXPECT_EQ(TvESlog::UnitOfMeasureName("c0"), "Klic");
    EXPECT_EQ(TvESlog::UnitOfMeasureName("YRD"), "Jard");
    EXPECT_EQ(TvESlog::UnitOfMeasureName("ACR"), "Aker");
    EXPECT_EQ(TvESlog::UnitOfMeasureName("MTQ"), QString::fromUtf8("Kubični meter"));
    EXPECT_EQ(TvESlog::UnitOfMeasureName("C62"), "");
    EXPECT_EQ(TvESlog::UnitOfMeasureName(""), "");
}

TEST(Reader, EmptyBuffersKeepsTheFormatAndEnvelope) {
    Read r(test::document("racun_stopnje.xml"));
    ASSERT_TRUE(r.h().blnAssigned);
    r.reader.bufOvojnica.StevecPrilog = 2;
    r.reader.EmptyBuffers();
    EXPECT_EQ(r.reader.XmlSlog, 3);
    EXPECT_FALSE(r.h().blnAssigned);
    EXPECT_TRUE(r.h().StRacuna.isEmpty());
    EXPECT_TRUE(r.h().PoljubnoBesedilo.isEmpty());
    EXPECT_TRUE(r.lines().isEmpty());
    EXPECT_EQ(r.reader.bufOvojnica.StevecPrilog, 2);
}

TEST(Reader, EnvelopeIsNeverFilled) {
    const Read r(test::document("racun_stopnje.xml"));  // it has an attachment
    EXPECT_FALSE(r.reader.bufOvojnica.blnAssigned);
    EXPECT_EQ(r.reader.bufOvojnica.StevecPrilog, 0);
    EXPECT_TRUE(r.reader.bufOvojnica.Priloga.isEmpty());
}

TEST(Reader, StreamIsReadFromItsStart) {
    QByteArray xml = test::document("dobropis.xml");
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(500);
    TvESlog reader;
    reader.ParsajXml(&buffer);
    EXPECT_TRUE(reader.bufHeader.blnAssigned);
    EXPECT_EQ(reader.bufPostavka.size(), 2);
}

// Input that is no e-invoice, or cannot be read: a clear reason, empty buffers, no
// exception, and the strict-null switch as it was.
TEST(Reader, BadInputIsRefusedWithAReason) {
    const QByteArray ubl_head = QByteArray("<Invoice xmlns=\"") + k_ubl_invoice_ns + "\">";
    struct Case {
        const char* what;
        QByteArray xml;
        qint32 format;
        const char* reason;  // a part of the error text
    } cases[] = {
        {"empty", "", 0, "prepoznan"},
        {"not XML", "\x01\x02 just bytes \xff", 0, "prepoznan"},
        {"PDF", "%PDF-1.5\n1 0 obj <<>> endobj", 0, "PDF"},
        {"malformed UBL", ubl_head + "<a></b></Invoice>", 0, "odmik"},
        {"malformed e-SLOG", "<IzdaniRacunEnostavni><Racun></IzdaniRacunEnostavni>", 1, "odmik"},
        {"wrong e-SLOG root", "<Racun><IzdaniRacunEnostavni/></Racun>", 1, "ni prepoznan kot e-račun"},
        {"e-SLOG 2.0 root in no namespace", "<Invoice><M_INVOIC/></Invoice>", 2, "ni prepoznan kot e-račun"},
        {"e-SLOG 2.0 marker on a UBL document of another version",
         "<Invoice xmlns=\"" TEST_UBL_URN "Invoice-3\"/>", 2,
         "ni prepoznan kot e-račun"},
        // Bytes that do not decode in the declared encoding are no empty invoice.
        {"declared UTF-8, written in Windows-1250",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><IzdaniRacunEnostavni><Racun><GlavaRacuna><StevilkaRacuna>"
         "R-\xE8-1</StevilkaRacuna></GlavaRacuna></Racun></IzdaniRacunEnostavni>",
         1, "kodiranju »UTF-8«"},
        {"e-SLOG 2.0, no encoding declared, Windows-1250 byte",
         "<?xml version=\"1.0\"?><Invoice xmlns=\"urn:eslog:2.00\"><M_INVOIC>\xE8</M_INVOIC></Invoice>", 2,
         "kodiranju »UTF-8«"},
        {"UTF-8 mark, Windows-1250 byte", "\xEF\xBB\xBF<IzdaniRacunEnostavni>\xE8</IzdaniRacunEnostavni>", 1,
         "kodiranju »UTF-8«"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-klingon\"?>" + ubl_head + "</Invoice>", 0,
         "x-klingon"},
        {"unknown encoding, e-SLOG", "<?xml version=\"1.0\" encoding=\"x-klingon\"?><IzdaniRacunEnostavni/>", 0,
         "x-klingon"},
        {"doctype", "<?xml version=\"1.0\"?><!DOCTYPE Invoice>" + ubl_head + "</Invoice>", 0, "DOCTYPE"},
        {"entity bomb",
         "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">"
         "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;\">]><IzdaniRacunEnostavni><Racun><GlavaRacuna><StevilkaRacuna>"
         "&lol3;</StevilkaRacuna></GlavaRacuna></Racun></IzdaniRacunEnostavni>",
         1, "DOCTYPE"},
        {"declared UTF-16, written in 8 bits", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><IzdaniRacunEnostavni/>", 0,
         "UTF-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_strict_null_conversion(true);
        const Read r(c.xml);
        EXPECT_FALSE(r.h().blnAssigned);
        EXPECT_TRUE(r.lines().isEmpty());
        EXPECT_EQ(r.reader.XmlSlog, c.format);
        EXPECT_TRUE(r.reader.error_text().contains(QString::fromUtf8(c.reason))) << r.reader.error_text().toStdString();
        EXPECT_TRUE(strict_null_conversion());
    }
}

TEST(Reader, NoStream) {
    TvESlog reader;
    reader.ParsajXml(static_cast<QIODevice*>(nullptr));
    EXPECT_FALSE(reader.bufHeader.blnAssigned);
    EXPECT_FALSE(reader.error_text().isEmpty());
    EXPECT_EQ(reader.VerzijaeRacuna(nullptr, true), 0);
}

TEST(Reader, InputAboveTheLimitIsRefused) {
    const QByteArray xml = test::document("racun_stopnje.xml");
    const qint64 limit = xml_input_limit();
    set_xml_input_limit(xml.size() - 1);
    const Read refused(xml);
    QByteArray copy = xml;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TvESlog streamed;
    streamed.ParsajXml(&buffer);
    set_xml_input_limit(xml.size());
    const Read accepted(xml);
    set_xml_input_limit(limit);
    EXPECT_FALSE(refused.h().blnAssigned);
    EXPECT_TRUE(refused.reader.error_text().contains(QLatin1String("prevelik")));
    EXPECT_FALSE(streamed.bufHeader.blnAssigned);
    EXPECT_TRUE(accepted.h().blnAssigned);
}

TEST(Reader, HugeEmbeddedAttachmentBelowTheLimitIsRead) {
    QByteArray xml = test::document("racun_stopnje.xml");
    const QByteArray small = "UHJpbG9nYSByYcSNdW5hIDIwMjUtMDE0Nw==";
    ASSERT_TRUE(xml.contains(small));
    xml.replace(small, QByteArray(20 * 1024 * 1024, 'A'));
    const Read r(xml);
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    EXPECT_EQ(r.lines().size(), 5);
    EXPECT_DOUBLE_EQ(r.h().Znesek, 241.32);
}

TEST(Reader, Utf16WithAndWithoutByteOrderMark) {
    const QString text = QString::fromUtf8(test::document("dobropis.xml"))
                             .replace(QLatin1String("encoding='UTF-8'"), QLatin1String("encoding='UTF-16'"));
    ASSERT_TRUE(text.contains(QLatin1String("encoding='UTF-16'")));
    for (bool bom : {true, false}) {
        SCOPED_TRACE(bom);
        QStringEncoder encoder(QStringConverter::Utf16LE,
                               bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        const Read r(encoder.encode(text));
        ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
        EXPECT_EQ(r.h().VrstaRacuna, 381);
        EXPECT_EQ(r.lines().value(1).Artikel.Opis1, QString::fromUtf8("Vračilo embalaže (palete, žični okvir)"));
    }
}

TEST(Reader, DeepNestingNeitherRecursesNorFails) {
    constexpr int depth = 200000;
    QByteArray xml = QByteArray("<Invoice xmlns=\"") + k_ubl_invoice_ns +
                     "\" xmlns:cbc=\"" TEST_UBL_URN "CommonBasicComponents-2\">"
                     "<cbc:ID>D-1</cbc:ID><cbc:Note>";
    xml.reserve(xml.size() + depth * 8 + 100);
    for (int i = 0; i < depth; ++i) xml += "<a>";
    for (int i = 0; i < depth; ++i) xml += "</a>";
    xml += "x</cbc:Note></Invoice>";
    const Read r(xml);
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    EXPECT_EQ(r.h().StRacuna, "D-1");
    ASSERT_EQ(r.h().PoljubnoBesedilo.size(), 1);
    EXPECT_EQ(r.h().PoljubnoBesedilo[0].Tekst[0], "x");
}

}  // namespace
}  // namespace zeter::einvoice
