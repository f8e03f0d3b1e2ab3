#pragma once
// TDragActionObject: what a drag of the arrangement mode carries, an action of the form
// with its caption (empty = the action's own) and tag, and the button it came from.

#include <QMimeData>
#include <QPointer>

class QAction;

namespace zeter {

class TDragActionObject : public QMimeData {
    Q_OBJECT

public:
    static QString mime_type() { return QStringLiteral("application/x-zeter-action"); }

    TDragActionObject();

    QPointer<QAction> Action;
    QString Caption;
    int Tag = 0;
    QPointer<QWidget> Source;  // the variable button dragged, none for other sources
};

// The carried action object of a drag, none for anything else.
const TDragActionObject* drag_action_of(const QMimeData* data);

}  // namespace zeter
