#pragma once
// Digital signatures of PDF files in place: a visible field with a detached PKCS#7
// (CMS) signature over the whole file, verifiable with poppler's pdfsig.

#include <QString>

namespace zeter {

enum SignPdfResult {
    sign_done = 1,
    sign_copy_failed = 2,
    sign_encrypted = 3,           // the passwords do not open the encrypted document
    sign_no_certificate = 5,      // the index is outside the certificate store
    sign_work_failed = 6,         // damaged file, already signed, certificate or key problems
    sign_write_back_failed = 7,   // the caller's file is read-only, in use or cannot be replaced
};

// Signs with the certificate at certificate_index of the user's store (certificate.h).
// Geometry in millimetres, see signature_field.h. The signed file is stored unencrypted.
// Author: current_company().naziv + " (C)"; reason "I am the author of this document".
// A document that already carries a signature is refused (rewriting it would break
// that signature). The caller's file changes only when the result is 1.
int sign_pdf(const QString& file, int certificate_index, double left, double top, double width, double height,
             const QString& user_password, const QString& owner_password, QString* error_text = nullptr);

class SigningCertificate;
// The work of sign_pdf with a certificate in hand (the store's lookup left out).
int sign_pdf_with(const QString& file, const SigningCertificate& certificate, double left, double top, double width,
                  double height, const QString& user_password, const QString& owner_password,
                  QString* error_text = nullptr);

}  // namespace zeter
