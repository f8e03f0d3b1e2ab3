/*
 * Encrypts a PDF where it lies, taking the key length and owner password from the program
 * parameters, and turns a failure of protect_pdf into text for the user.
 */
#include "mail/service/pdf_attachment.h"

#include "core/pdf/pdf_protect.h"
#include "core/settings/program_parameters.h"

#include <QFileInfo>
#include <QVariant>

namespace zeter {

int protect_pdf_attachment(const QString& file, const QString& password, QString* message) {
    QVariant aes256 = false;
    get_program_parameter(QStringLiteral("PDF_KRIPTIRANJE_AES_256"), aes256);
    QString owner = program_parameter_text(QStringLiteral("PDF_KRIPTIRANJE_OWNER_PASS"));
    // Without a configured owner password the attachment's own password serves for both roles.
    if (owner.isEmpty()) owner = password;
    QString error;
    const int result =
        protect_pdf(file, aes256.toBool() ? pdf_aes_256 : pdf_aes_128, password, owner, false, &error);
    if (result != protect_done && message)
        *message = QStringLiteral("Datoteke %1 ni bilo mogoče zaščititi z geslom: %2")
                       .arg(QFileInfo(file).fileName(), error.isEmpty() ? QString::number(result) : error);
    return result;
}

}  // namespace zeter
