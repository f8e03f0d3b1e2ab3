#pragma once
// The password of a protected PDF, as the viewer and the page editor ask for it.

#include <QString>

#include <functional>
#include <optional>

namespace zeter::scanning {

// Asks for a password; nullopt when cancelled. wrong: the last one was refused.
using PdfPasswordPrompt = std::function<std::optional<QString>(bool wrong)>;

// "Geslo za PDF dostop" through the parameter dialog; nullopt when cancelled or when no
// parameter dialog is registered.
std::optional<QString> ask_pdf_password(bool wrong = false);

}  // namespace zeter::scanning
