#include "forms/richtext/safe_text_document.h"

#include <QVariant>

namespace zeter {

// Resources added to the document itself are found before this is asked.
QVariant SafeTextDocument::loadResource(int, const QUrl&) { return {}; }

}  // namespace zeter
