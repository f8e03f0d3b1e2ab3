/*
 * Puts a visible, detached CMS signature into a PDF and writes the result over the caller's file.
 * Both entry points take a PdfWorkCopy first and then hand a certificate to sign_copy, which opens
 * the copy with qpdf, refuses a document that is already signed and lets signed_document build the
 * finished file in memory. Only that complete result goes to replace_original, so an earlier
 * failure leaves the caller's file untouched. The helpers report trouble by throwing; sign_copy
 * turns the exceptions into a result code and an error text.
 */
#include "core/pdf/pdf_sign.h"

#include "core/crypto/certificate.h"
#include "core/crypto/crypto_error.h"
#include "core/pdf/pdf_head_comments.h"
#include "core/pdf/pdf_work_copy.h"
#include "core/pdf/signature_field.h"
#include "core/state/company_state.h"

#include <QDateTime>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/x509.h>

#include <memory>

namespace zeter {

using pdfdetail::fail;
using pdfdetail::PdfWorkCopy;

namespace {

// Ten digits wide, so that each of the three numbers filled in later has room without moving any
// byte of the file.
constexpr long long byte_range_placeholder = 9999999999LL;

// The quoted Z is literal text, not a conversion: the argument must already be in UTC.
QString pdf_date(const QDateTime& utc) { return utc.toString(QStringLiteral("'D:'yyyyMMddHHmmss'Z'")); }

// Text for the appearance stream in WinAnsiEncoding: letters it lacks lose their marks.
std::string win_ansi(const QString& text) {
    std::string out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        char b = 0;
        // Printable ASCII and 0xA0 to 0xFF have the same codes in Unicode and WinAnsi; the four
        // letters below sit elsewhere in WinAnsi and are mapped by hand.
        if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF)) b = static_cast<char>(u);
        else if (u == 0x0160) b = static_cast<char>(0x8A);
        else if (u == 0x0161) b = static_cast<char>(0x9A);
        else if (u == 0x017D) b = static_cast<char>(0x8E);
        else if (u == 0x017E) b = static_cast<char>(0x9E);
        else {
            // Decomposition splits a letter from its mark: U+010D becomes c and a combining caron,
            // and the c is kept. A letter without a decomposition, such as U+0111, stays above
            // 0x7F and becomes a question mark.
            const QString base = QString(c).normalized(QString::NormalizationForm_D);
            b = !base.isEmpty() && base.at(0).unicode() < 0x7F ? static_cast<char>(base.at(0).unicode()) : '?';
        }
        // The text ends up between the parentheses of a PDF string, which an unescaped parenthesis
        // or backslash would end early or alter.
        if (b == '(' || b == ')' || b == '\\') out += '\\';
        out += b;
    }
    return out;
}

// Draws in the form's own coordinates, with 0,0 at its lower left corner: a border and two lines
// of text. A height of 55 gives font size 10 (55 / 3 = 18, capped), the first baseline at 43 and
// the second 12 lower, at 31.
QPDFObjectHandle appearance(QPDF& pdf, int width, int height, const QString& signer, const QString& when) {
    const int size = std::max(4, std::min(10, height / 3));
    // The line is 0.5 wide and centred on its path, so an inset of 0.25 keeps the whole stroke
    // inside the BBox.
    std::string content = "q 0 0 0 RG 0.5 w 0.25 0.25 " + std::to_string(width - 0.5) + " " +
                          std::to_string(height - 0.5) + " re S Q\n";
    content += "BT /F1 " + std::to_string(size) + " Tf 3 " + std::to_string(height - size - 2) + " Td (" +
               win_ansi(QStringLiteral("Digitalno podpisal: ") + signer) + ") Tj 0 -" + std::to_string(size + 2) +
               " Td (" + win_ansi(when) + ") Tj ET\n";
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, content);
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
    // The encoding named here must match the bytes win_ansi produces, or accented letters would
    // show as other characters.
    dict.replaceKey("/Resources", QPDFObjectHandle::parse("<< /Font << /F1 << /Type /Font /Subtype /Type1 "
                                                          "/BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >>"));
    return stream;
}

// An empty signature field, prepared for signing but without a value, does not count as a
// signature.
bool already_signed(QPDF& pdf) {
    QPDFAcroFormDocumentHelper forms(pdf);
    for (QPDFFormFieldObjectHelper& field : forms.getFormFields())
        if (field.getFieldType() == "/Sig" && !field.getValue().isNull()) return true;
    return false;
}

// Returns the DER form of a signature that does not contain the signed bytes. CMS_BINARY keeps
// OpenSSL from converting line endings, which would make the digest differ from the bytes in the
// file. The memory BIO reads signed_bytes in place, without a copy.
std::string cms_signature(const SigningCertificate& certificate, const std::string& signed_bytes) {
    std::unique_ptr<BIO, int (*)(BIO*)> data(BIO_new_mem_buf(signed_bytes.data(), static_cast<int>(signed_bytes.size())), BIO_free);
    CMS_ContentInfo* cms = CMS_sign(static_cast<X509*>(certificate.certificate()), static_cast<EVP_PKEY*>(certificate.key()),
                                    static_cast<STACK_OF(X509)*>(certificate.chain()), data.get(),
                                    CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP);
    if (!cms) throw CryptoError(QStringLiteral("Podpisa ni mogoče narediti: %1").arg(openssl_error_text()));
    // Starting from a null pointer makes OpenSSL allocate the output buffer, which therefore has
    // to be released with OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_CMS_ContentInfo(cms, &der);
    CMS_ContentInfo_free(cms);
    if (length <= 0) throw CryptoError(openssl_error_text());
    std::string out(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    return out;
}

std::string to_hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, because a negative char would index before the table; 0xAF gives 10 and 15,
    // written as AF.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Writes the signed document: a placeholder for the signature is written by qpdf, then
// the byte range is filled in and the CMS signature over the bytes around it put in.
std::string signed_document(QPDF& pdf, const SigningCertificate& certificate, const SignatureFieldPlacement& place,
                            const std::string& head) {
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty()) throw std::runtime_error("dokument nima strani");
    QPDFPageObjectHelper page = place.last_page ? pages.back() : pages.front();
    // A media box need not start at 0,0, so the placement is added to its lower left corner. With
    // a corner at 10,20 and a placement of 55,55 the field starts at 65,75.
    const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    const double llx = box.llx + place.x, lly = box.lly + place.y;

    // The signature is sized on a trial run: the same key and chain give the same length.
    const size_t reserved = cms_signature(certificate, std::string("x")).size() + 2048;

    // One reading of the clock serves both the /M entry, in UTC, and the visible text, in local
    // time, so the two agree.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QPDFObjectHandle byte_range = QPDFObjectHandle::newArray();
    byte_range.appendItem(QPDFObjectHandle::newInteger(0));
    for (int i = 0; i < 3; ++i) byte_range.appendItem(QPDFObjectHandle::newInteger(byte_range_placeholder));
    QPDFObjectHandle sig = QPDFObjectHandle::newDictionary();
    sig.replaceKey("/Type", QPDFObjectHandle::newName("/Sig"));
    sig.replaceKey("/Filter", QPDFObjectHandle::newName("/Adobe.PPKMS"));
    sig.replaceKey("/SubFilter", QPDFObjectHandle::newName("/adbe.pkcs7.detached"));
    sig.replaceKey("/Name", QPDFObjectHandle::newUnicodeString((current_company().naziv + QStringLiteral(" (C)")).toStdString()));
    sig.replaceKey("/Reason", QPDFObjectHandle::newUnicodeString("I am the author of this document"));
    sig.replaceKey("/M", QPDFObjectHandle::newString(pdf_date(now).toStdString()));
    sig.replaceKey("/ByteRange", byte_range);
    // Reserves the room for the signature. The search after writing relies on qpdf putting this
    // string out as hexadecimal, two zeros for each reserved byte.
    sig.replaceKey("/Contents", QPDFObjectHandle::newString(std::string(reserved, '\0')));
    sig = pdf.makeIndirectObject(sig);

    // One dictionary serves as both form field and page annotation, which is why the same indirect
    // object is added to /Annots and to /Fields below.
    QPDFObjectHandle widget = QPDFObjectHandle::newDictionary();
    widget.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    widget.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
    widget.replaceKey("/FT", QPDFObjectHandle::newName("/Sig"));
    widget.replaceKey("/T", QPDFObjectHandle::newUnicodeString("Podpis"));
    widget.replaceKey("/F", QPDFObjectHandle::newInteger(4));
    widget.replaceKey("/Rect", QPDFObjectHandle::newArray(
                                   QPDFObjectHandle::Rectangle(llx, lly, llx + place.width, lly + place.height)));
    widget.replaceKey("/V", sig);
    widget.replaceKey("/P", page.getObjectHandle());
    QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
    ap.replaceKey("/N", appearance(pdf, place.width, place.height, certificate.subject_name(),
                                   now.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
    widget.replaceKey("/AP", ap);
    widget = pdf.makeIndirectObject(widget);

    QPDFObjectHandle page_dict = page.getObjectHandle();
    QPDFObjectHandle annots = page_dict.getKey("/Annots");
    // Existing annotations are kept. A new array can be attached while still empty, because the
    // handle refers to the same object and the later append reaches it.
    if (!annots.isArray()) {
        annots = QPDFObjectHandle::newArray();
        page_dict.replaceKey("/Annots", annots);
    }
    annots.appendItem(widget);

    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle acro = root.getKey("/AcroForm");
    // The form and its field list are likewise created only when absent, so the document's other
    // fields survive.
    if (!acro.isDictionary()) {
        acro = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        root.replaceKey("/AcroForm", acro);
    }
    QPDFObjectHandle fields = acro.getKey("/Fields");
    if (!fields.isArray()) {
        fields = QPDFObjectHandle::newArray();
        acro.replaceKey("/Fields", fields);
    }
    fields.appendItem(widget);
    acro.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));

    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // A document opened with a password is written without its encryption.
    writer.setPreserveEncryption(false);
    // In a compressed object stream the signature dictionary would not appear as plain text, and
    // the searches below could not find its placeholders.
    writer.setObjectStreamMode(qpdf_o_disable);
    // The head comments must go in while qpdf writes: adding them afterwards would shift every
    // offset in the file.
    if (!head.empty()) writer.setExtraHeaderText(head);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    std::string out(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());

    // With 2500 bytes reserved this is 5000 zeros between angle brackets, 5002 characters in all.
    const std::string hex_placeholder = '<' + std::string(reserved * 2, '0') + '>';
    const size_t contents = out.find(hex_placeholder);
    const std::string p = std::to_string(byte_range_placeholder);
    const size_t numbers = out.find(p + ' ' + p + ' ' + p);
    // A second run of zeros like this one would leave it unclear which is the signature's place,
    // so the work stops.
    if (contents == std::string::npos || numbers == std::string::npos || out.find(hex_placeholder, contents + 1) != std::string::npos)
        throw std::runtime_error("prostora za podpis ni v dokumentu");
    const size_t open = out.rfind('[', numbers);
    const size_t close = out.find(']', numbers);
    const size_t a = contents;
    const size_t b = contents + hex_placeholder.size();
    // Two stretches, each as offset and length: from the start up to the opening bracket, and from
    // behind the closing one to the end. With a = 20000, b = 25002 and a file of 60000 bytes the
    // text is 0 20000 25002 34998.
    std::string range = "0 " + std::to_string(a) + ' ' + std::to_string(b) + ' ' + std::to_string(out.size() - b);
    const size_t room = close - open - 1;
    if (range.size() > room) throw std::runtime_error("prostora za podpis ni v dokumentu");
    // Padding with spaces keeps the file's length, and with it the offsets just computed and
    // qpdf's cross-reference table.
    range.resize(room, ' ');
    out.replace(open + 1, room, range);

    // The byte range is itself part of the signed bytes, so it has to be final before this step.
    // Only the hexadecimal string and its angle brackets are left out.
    const std::string signature = to_hex(cms_signature(certificate, out.substr(0, a) + out.substr(b)));
    if (signature.size() > reserved * 2) throw std::runtime_error("podpis je daljši od prostora zanj");
    // Starts behind the opening bracket. A signature shorter than the room leaves the remaining
    // zeros as padding.
    out.replace(a + 1, signature.size(), signature);
    return out;
}

int sign_copy(PdfWorkCopy& copy, const SigningCertificate& certificate, double left, double top, double width,
              double height, const QString& user_password, const QString& owner_password, QString* error_text) {
    std::string output;
    try {
        bool refused = false;
        // A document that opens without a password ignores both; otherwise the owner password is
        // tried before the user password.
        std::unique_ptr<QPDF> pdf = pdfdetail::open_with_any(copy.temp_path(), {owner_password, user_password}, &refused);
        if (!pdf) return fail(error_text, sign_encrypted, QStringLiteral("gesli ne odpreta kriptiranega dokumenta"));
        if (already_signed(*pdf)) return fail(error_text, sign_work_failed, QStringLiteral("dokument je že podpisan"));
        output = signed_document(*pdf, certificate, signature_field_placement(left, top, width, height),
                                 pdfdetail::pdf_head_comments(copy.temp_path()));
    } catch (const CryptoError& e) {
        return fail(error_text, sign_work_failed, e.text());
    } catch (const std::exception& e) {
        return fail(error_text, sign_work_failed, QString::fromStdString(e.what()));
    }
    QString write_error;
    if (!copy.replace_original(output, &write_error)) return fail(error_text, sign_write_back_failed, write_error);
    return sign_done;
}

}  // namespace

int sign_pdf_with(const QString& file, const SigningCertificate& certificate, double left, double top, double width,
                  double height, const QString& user_password, const QString& owner_password, QString* error_text) {
    if (error_text) error_text->clear();
    PdfWorkCopy copy(file);
    if (!copy.copied()) return fail(error_text, sign_copy_failed, copy.copy_error());
    return sign_copy(copy, certificate, left, top, width, height, user_password, owner_password, error_text);
}

int sign_pdf(const QString& file, int certificate_index, double left, double top, double width, double height,
             const QString& user_password, const QString& owner_password, QString* error_text) {
    if (error_text) error_text->clear();
    PdfWorkCopy copy(file);
    if (!copy.copied()) return fail(error_text, sign_copy_failed, copy.copy_error());
    // The store is opened after the copy is made, so an unreadable file is reported as such even
    // when the index is wrong too.
    CertificateStore store({});
    open_certificate_store(store);
    // Valid indexes run from 0 to count - 1: with three certificates, 3 is refused.
    if (certificate_index < 0 || certificate_index >= store.count())
        return fail(error_text, sign_no_certificate, QStringLiteral("certifikata %1 ni v shrambi").arg(certificate_index));
    std::unique_ptr<SigningCertificate> certificate;
    try {
        certificate = store.load(certificate_index);
    } catch (const CryptoError& e) {
        return fail(error_text, sign_work_failed, e.text());
    }
    return sign_copy(copy, *certificate, left, top, width, height, user_password, owner_password, error_text);
}

}  // namespace zeter
