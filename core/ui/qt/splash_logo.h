#pragma once
// The logo picture of the progress window.

#include <QByteArray>

namespace zeter {

// The program's "LOGO" resource: a JPEG picture (PNG where no JPEG writer exists).
QByteArray splash_logo_resource();

// The logo kept in current_company().MsSplLogo, loaded on first use.
const QByteArray& splash_logo();

}  // namespace zeter
