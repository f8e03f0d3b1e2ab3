/*
 * Ties a push button to a QAction and lets its bar rearrange it by dragging. A click reaches
 * run_action, which marks the button on the action while it triggers, so that a handler can fetch
 * it with running_component. Mouse moves and drag events are passed to the VarButtonHost, which
 * accepts or refuses a drop and carries it out. The host is held by reference, so it has to
 * outlive the button's events.
 */
#include "forms/buttons/var_button.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>

namespace zeter {

QObject* running_component(const QAction* action) {
    return action ? action->property(kRunningComponent).value<QObject*>() : nullptr;
}

VarButton::VarButton(VarButtonHost& host, QWidget* parent) : QPushButton(parent), host_(host) {
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
    connect(this, &QPushButton::clicked, this, &VarButton::run_action);
}

// Caption, icon and hint are copied once, so later changes of the action do not show until it is
// bound again. A null action drops only the binding; empty() also clears the looks and the tag.
void VarButton::set_action(QAction* action) {
    action_ = action;
    if (!action)
        return;
    setText(action->text());
    setIcon(action->icon());
    setToolTip(action->toolTip() != action->text() ? action->toolTip() : QString());
}

void VarButton::empty() {
    action_ = nullptr;
    setText(QString());
    setIcon(QIcon());
    setToolTip(QString());
    tag = 0;
}

void VarButton::run_action() {
    // Clicks run nothing while the bar is being arranged.
    if (!action_ || host_.arranging() || !action_->isEnabled())
        return;
    // The action's handler may ask which component ran it (its tag).
    QPointer<QAction> action = action_;
    action->setProperty(kRunningComponent, QVariant::fromValue(static_cast<QObject*>(this)));
    action->trigger();
    // The handler may have deleted the action, which turns this pointer null, or bound the button
    // to another one, so action_ is not used here.
    if (action)
        action->setProperty(kRunningComponent, QVariant());
}

void VarButton::mousePressEvent(QMouseEvent* event) {
    press_pos_ = event->position().toPoint();
    QPushButton::mousePressEvent(event);
}

void VarButton::mouseMoveEvent(QMouseEvent* event) {
    if (host_.arranging() && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - press_pos_).manhattanLength() >= QApplication::startDragDistance()) {
        // A drag normally takes the mouse release, without which the button would stay drawn as
        // pressed.
        setDown(false);
        host_.VarButtonStartDrag(this);
        return;
    }
    QPushButton::mouseMoveEvent(event);
}

void VarButton::dragEnterEvent(QDragEnterEvent* event) {
    if (host_.VarButtonDragOver(this, event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VarButton::dragMoveEvent(QDragMoveEvent* event) {
    if (host_.VarButtonDragOver(this, event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VarButton::dropEvent(QDropEvent* event) {
    if (!host_.VarButtonDragOver(this, event->mimeData())) {
        event->ignore();
        return;
    }
    host_.VarButtonDragDrop(this, event->mimeData());
    event->acceptProposedAction();
}

}  // namespace zeter
