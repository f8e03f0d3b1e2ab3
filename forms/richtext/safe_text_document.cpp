#include "forms/richtext/safe_text_document.h"

#include <QVariant>

namespace zeter {

// A provider of its own, answering nothing, keeps the application's default one away.
SafeTextDocument::SafeTextDocument(QObject* parent) : QTextDocument(parent) {
    setResourceProvider([](const QUrl&) { return QVariant(); });
}

// Resources added to the document itself are found before this is asked.
QVariant SafeTextDocument::loadResource(int, const QUrl&) { return {}; }

}  // namespace zeter
