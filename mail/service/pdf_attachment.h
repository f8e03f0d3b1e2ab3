#pragma once
// Password protection of a PDF attachment in place, with the encryption and owner
// password the program parameters choose (PDF_KRIPTIRANJE_AES_256,
// PDF_KRIPTIRANJE_OWNER_PASS).

#include <QString>

namespace zeter {

// 1 done; otherwise the result of core's protect_pdf, with the user's text in message.
int protect_pdf_attachment(const QString& file, const QString& password, QString* message);

}  // namespace zeter
