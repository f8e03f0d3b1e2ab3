#pragma once
// The document of every rich edit: pasted or loaded HTML may name images, style sheets
// and other resources, and none of them is ever fetched, from the network or from a file.

#include <QTextDocument>

namespace zeter {

class SafeTextDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

}  // namespace zeter
