#include "core/ui/messages.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QGroupBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

namespace zeter {

namespace {

constexpr int kMaxParentLevels = 30;

// A page of a stacked widget, that of a tab widget included, becomes the current one.
void activate_page(QWidget* page) {
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    if (!stack)
        return;
    if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
        tabs->setCurrentWidget(page);
    else
        stack->setCurrentWidget(page);
}

// Containers passed on the way from a field up to its form: scroll areas and their
// viewports, group boxes, frames and plain container widgets (panels), stacked and
// tab widgets and their pages. A window or any other widget ends the walk.
bool is_passable_container(QWidget* w) {
    if (w->isWindow())
        return false;
    return qobject_cast<QFrame*>(w) || qobject_cast<QGroupBox*>(w) || qobject_cast<QTabWidget*>(w) ||
           qobject_cast<QAbstractScrollArea*>(w->parentWidget()) ||
           w->metaObject() == &QWidget::staticMetaObject;
}

}  // namespace

void show_error_and_focus(const QString& text, QWidget* control) {
    QString message = text.trimmed();
    if (!message.isEmpty()) {
        if (!QStringLiteral("!,.:;?").contains(message.back()))
            message += QLatin1Char('!');
        show_error(message, QStringLiteral("Napaka"));
    }
    if (!control)
        return;

    QWidget* child = control;
    for (int level = 0; level < kMaxParentLevels; ++level) {
        QWidget* parent = child->parentWidget();
        if (!parent)
            break;
        // The level examined is the parent; a page is activated through its own parent.
        if (qobject_cast<QStackedWidget*>(parent->parentWidget()))
            activate_page(parent);
        else if (!is_passable_container(parent))
            break;
        child = parent;
    }
    // A field directly on a page (its parent being the stack itself).
    if (qobject_cast<QStackedWidget*>(control->parentWidget()))
        activate_page(control);

    if (control->focusPolicy() != Qt::NoFocus && control->isEnabled() && control->window()->isVisible())
        control->setFocus(Qt::OtherFocusReason);
}

}  // namespace zeter
