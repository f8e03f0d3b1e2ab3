// Format detection, the text test, unit names, and what the reader does with input
// that is not an e-invoice.

#include "einvoice/binding/ubl_binding.h"
#include "einvoice/tests/test_support.h"

#include "einvoice/xml/strict_null_conversion.h"
#include "einvoice/xml/xml_document.h"

#include <QBuffer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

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

// A stream that tells its size only by ending: the start of a UBL invoice, then blanks up
// to its length; it counts what was read from it.
class GeneratedInvoiceStream : public QIODevice {
public:
    explicit GeneratedInvoiceStream(qint64 length) : length_(length) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 given() const { return done_; }

protected:
    qint64 readData(char* data, qint64 max) override {
        static const QByteArray head = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Invoice xmlns=\"") +
                                       k_ubl_invoice_ns + "\">";
        const qint64 n = std::min(max, length_ - done_);
        for (qint64 i = 0; i < n; ++i) {
            const qint64 at = done_ + i;
            data[i] = at < head.size() ? head[at] : ' ';
        }
        done_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 length_;
    qint64 done_ = 0;
};

long resident_kib(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').at(0).toLong();
    return -1;
}

// An e-invoice of 100 MB, above the default limit: a file is refused by its size before
// it is read, a stream once one byte past the limit has come; both say the document is
// too large and read nothing of it, within memory of the limit's order.
// (The file is mostly a hole: its zeros take no room on the disk.)
TEST(Reader, AHundredMegabyteDocumentIsRefusedWithinBoundedMemory) {
    const qint64 size = qint64(100) * 1024 * 1024;
    const qint64 limit = xml_input_limit();
    ASSERT_LT(limit, size);
    {
        QFile peak(QStringLiteral("/proc/self/clear_refs"));
        if (peak.open(QIODevice::WriteOnly)) peak.write("5");
    }
    const long before = resident_kib("VmRSS:");
    ASSERT_GT(before, 0);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("racun.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    GeneratedInvoiceStream head(200);
    ASSERT_EQ(file.write(head.readAll()), 200);
    ASSERT_TRUE(file.resize(size));  // the rest a hole of zeros
    ASSERT_TRUE(file.seek(0));
    TvESlog from_file;
    from_file.ParsajXml(&file);
    EXPECT_FALSE(from_file.bufHeader.blnAssigned);
    EXPECT_TRUE(from_file.error_text().contains(QLatin1String("prevelik"))) << from_file.error_text().toStdString();
    EXPECT_TRUE(from_file.bufPostavka.isEmpty());

    GeneratedInvoiceStream stream(size);
    TvESlog from_stream;
    from_stream.ParsajXml(&stream);
    EXPECT_FALSE(from_stream.bufHeader.blnAssigned);
    EXPECT_TRUE(from_stream.error_text().contains(QLatin1String("prevelik"))) << from_stream.error_text().toStdString();
    // One byte past the limit is read, and what the device reads ahead of it (a piece).
    EXPECT_LE(stream.given(), limit + (1 << 20));

    const long grown_mib = (resident_kib("VmHWM:") - before) / 1024;
    std::printf("peak memory growth while refusing a document of 100 MiB: %ld MiB (limit %lld MiB)\n", grown_mib,
                static_cast<long long>(limit >> 20));
    // A sanitizer's red zones, held-back blocks and shadow memory make any figure larger.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The stream's bytes up to the limit are held while they come, in a buffer that grows.
    EXPECT_LT(grown_mib, 2 * (limit >> 20) + 16);
#endif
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
