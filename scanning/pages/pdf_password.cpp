/*
 * Asks for a PDF password in a modal dialog with one password field; anything but a cancel hands
 * back the text as it stands, even when empty.
 */
#include "scanning/pages/pdf_password.h"

#include "forms/interfaces/param_dialog.h"

namespace zeter::scanning {

std::optional<QString> ask_pdf_password(bool /*wrong*/) {
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Geslo za PDF dostop"));
    if (!dialog)
        return std::nullopt;
    QString password;
    dialog->add_password(QStringLiteral("Geslo za dostop"), password, QString());
    if (dialog->ShowModal() == kModalCancel)
        return std::nullopt;
    return password;
}

}  // namespace zeter::scanning
