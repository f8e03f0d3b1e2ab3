#pragma once
// The document of every rich edit: pasted or loaded HTML may name images, style sheets
// and other resources, and none of them is ever fetched, from the network or from a file,
// whatever resource provider the program installs for documents in general.

#include <QTextDocument>

namespace zeter {

class SafeTextDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit SafeTextDocument(QObject* parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

}  // namespace zeter
