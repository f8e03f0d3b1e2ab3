#pragma once
// Password protection of PDF files in place.

#include <QString>

namespace zeter {

enum PdfEncryption { pdf_rc4_128 = 1, pdf_aes_128 = 2, pdf_aes_256 = 3 };

enum ProtectPdfResult {
    protect_done = 1,
    protect_copy_failed = 2,        // the temporary copy failed (also shown as an error)
    protect_wrong_state = 3,        // already encrypted (encrypting) or not encrypted (decrypting)
    protect_unsupported_method = 4,
    protect_work_failed = 5,        // damaged file, wrong password, qpdf error
    protect_write_back_failed = 6,  // the caller's file is read-only, in use or cannot be replaced
};

// Encrypts the file with the user (opening) and owner passwords and every permission, or
// with decrypt removes the encryption (the owner or else the user password opens it). The
// caller's file changes only when the result is 1. error_text says why otherwise.
int protect_pdf(const QString& file, int algorithm, const QString& user_password, const QString& owner_password,
                bool decrypt, QString* error_text = nullptr);

}  // namespace zeter
