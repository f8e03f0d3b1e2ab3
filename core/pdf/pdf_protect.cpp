/*
 * Encrypts or decrypts a PDF through a temporary copy, with qpdf doing the conversion. The copy is
 * opened and its encryption state checked, the result is built in memory, and only a complete
 * result replaces the original. Failures return a distinct code for the stage through fail, with a
 * text for the caller; a failed copy also shows a message box.
 */
#include "core/pdf/pdf_protect.h"

#include "core/pdf/pdf_head_comments.h"
#include "core/pdf/pdf_work_copy.h"
#include "core/ui/messages.h"

#include <QFile>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

namespace zeter {

using pdfdetail::fail;
using pdfdetail::PdfWorkCopy;

int protect_pdf(const QString& file, int algorithm, const QString& user_password, const QString& owner_password,
                bool decrypt, QString* error_text) {
    if (error_text) error_text->clear();
    PdfWorkCopy copy(file);
    if (!copy.copied()) {
        show_error(QStringLiteral("Neuspešno kreiranje TMP datoteke.\r\n(Napaka pri kopiranju PDF datoteke: %1\r\n"
                                  "v začasno datoteko za kriptiranje: %2).")
                       .arg(file, copy.temp_path()));
        return fail(error_text, protect_copy_failed, copy.copy_error());
    }

    std::string output;
    // qpdf reports errors by exceptions; those not handled inside end in the catch below as
    // protect_work_failed, before the original is written.
    try {
        std::unique_ptr<QPDF> pdf;
        if (decrypt) {
            // Either password opens the document.
            bool refused = false;
            pdf = pdfdetail::open_with_any(copy.temp_path(), {owner_password, user_password}, &refused);
            if (!pdf) return fail(error_text, protect_work_failed, QStringLiteral("napačno geslo"));
            // Opening succeeds for a plain document too, so its state has to be checked
            // separately.
            if (!pdf->isEncrypted()) return fail(error_text, protect_wrong_state, QStringLiteral("dokument ni kriptiran"));
        } else {
            // An encrypted document shows itself in two ways: one that needs a password to open
            // throws here, while one with an empty user password opens and is found by the
            // isEncrypted test below.
            try {
                pdf = pdfdetail::open_pdf(copy.temp_path(), nullptr);
            } catch (const std::exception& e) {
                if (pdfdetail::is_password_error(e))
                    return fail(error_text, protect_wrong_state, QStringLiteral("dokument je že kriptiran"));
                // Other errors, such as a damaged file, go on to the outer handler.
                throw;
            }
            if (pdf->isEncrypted()) return fail(error_text, protect_wrong_state, QStringLiteral("dokument je že kriptiran"));
        }
        // The range test relies on the order of the method constants. It applies to decryption as
        // well, so a caller must pass a valid method even then.
        if (algorithm < pdf_rc4_128 || algorithm > pdf_aes_256)
            return fail(error_text, protect_unsupported_method, QStringLiteral("nepodprt način kriptiranja %1").arg(algorithm));

        QPDFWriter writer(*pdf);
        // Output goes to memory, so an error while writing leaves no half-written file.
        writer.setOutputMemory();
        // The producer's head lines stay at the head.
        const std::string head = pdfdetail::pdf_head_comments(copy.temp_path());
        if (!head.empty()) writer.setExtraHeaderText(head);
        if (decrypt) {
            // QPDFWriter keeps the encryption of its input by default; without this call the
            // output would stay encrypted.
            writer.setPreserveEncryption(false);
        } else {
            // AES-256 takes passwords as UTF-8, which toStdString gives; the older methods use a
            // single-byte encoding, so the password is converted for them.
            const std::string user = algorithm == pdf_aes_256 ? user_password.toStdString()
                                                               : pdfdetail::pdf_doc_password(user_password);
            const std::string owner = algorithm == pdf_aes_256 ? owner_password.toStdString()
                                                                : pdfdetail::pdf_doc_password(owner_password);
            // The flags allow every operation and full printing in all three methods. The final
            // true values encrypt the metadata as well and, for the R4 call, choose AES.
            switch (algorithm) {
            case pdf_rc4_128:
                writer.setR3EncryptionParametersInsecure(user.c_str(), owner.c_str(), true, true, true, true, true, true,
                                                         qpdf_r3p_full);
                break;
            case pdf_aes_128:
                writer.setR4EncryptionParametersInsecure(user.c_str(), owner.c_str(), true, true, true, true, true, true,
                                                         qpdf_r3p_full, true, true);
                break;
            // After the range test above this branch serves pdf_aes_256.
            default:
                writer.setR6EncryptionParameters(user.c_str(), owner.c_str(), true, true, true, true, true, true,
                                                 qpdf_r3p_full, true);
                break;
            }
        }
        writer.write();
        // The buffer exists only after write(); its bytes are copied by length, since PDF data may
        // hold zero bytes, and output outlives the writer.
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        output.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (const std::exception& e) {
        return fail(error_text, protect_work_failed, QString::fromStdString(e.what()));
    }

    QString write_error;
    // Reached only with a finished result; a failure here has its own code, so the caller can tell
    // it from a failed conversion.
    if (!copy.replace_original(output, &write_error)) return fail(error_text, protect_write_back_failed, write_error);
    return protect_done;
}

}  // namespace zeter
