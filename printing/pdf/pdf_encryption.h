#pragma once
// Password protection of a finished PDF with the strength and owner password of the
// program parameters, its result told to the user in the output's own words.

#include <QString>

namespace zeter {

// Program parameters read here: true = AES-256, else AES-128; the owner password, kept
// scrambled.
inline constexpr const char* kPdfAes256Parameter = "PDF_KRIPTIRANJE_AES_256";
inline constexpr const char* kPdfOwnerPasswordParameter = "PDF_KRIPTIRANJE_OWNER_PASS";

// The strength written for a requested level: 2 and 3 as they are; RC4 (1) is written as
// AES-128 (2); anything else as the AES-256 parameter says (3 when true, else 2).
int pdf_encryption_level(int level);
// The owner password for a user password: the given one unless it is empty or equals the
// user password, then the owner-password parameter (unscrambled), then the user password.
QString pdf_owner_password(const QString& user_password, const QString& owner_password);

// Protects (or with decrypt unprotects) the file in place; returns the protection's result
// code (1 done, 2 temporary copy, 3 already encrypted, 4 strength, 5 protection error,
// 6 write back) and with messages shows its box. The file changes only on 1.
int encrypt_pdf_file(const QString& file, const QString& user_password, const QString& owner_password,
                     bool messages, int level, bool decrypt);

// The box text of a result code; empty for 1.
QString pdf_encryption_message(int result, bool not_a_pdf = false);

}  // namespace zeter
