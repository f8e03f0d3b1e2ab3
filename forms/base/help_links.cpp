/*
 * Makes labels behave as help links: make_help_link styles a label and gives it an event filter,
 * which passes mouse events to the three handlers, and a click ends in the show_help_topic hook
 * shared through form_hooks().
 */
#include "forms/base/help_links.h"

#include "forms/base/control_kind.h"
#include "forms/interfaces/form_hooks.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace zeter {

// Created at the first call and shared by all callers, so a hook set through the reference holds
// for each link.
FormHooks& form_hooks() {
    static FormHooks hooks;
    return hooks;
}

namespace {

void style_link(QLabel* label, bool bold, Qt::CursorShape cursor) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(true);
    font.setBold(bold);
    label->setFont(font);
    label->setCursor(cursor);
}

// Passes events on to the base class, so the label still handles them itself.
class HelpLinkFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Enter:
            link_label_hover(watched);
            break;
        case QEvent::Leave:
            link_label_leave(watched);
            break;
        case QEvent::MouseButtonRelease:
            // The click counts when the left button is released, not when it is pressed.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                link_label_click(watched);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void link_label_hover(QObject* sender) {
    if (auto* label = qobject_cast<QLabel*>(sender))
        style_link(label, true, Qt::WhatsThisCursor);
}

void link_label_leave(QObject* sender) {
    if (auto* label = qobject_cast<QLabel*>(sender))
        style_link(label, false, Qt::ArrowCursor);
}

void link_label_click(QObject* sender) {
    auto* label = qobject_cast<QLabel*>(sender);
    if (!label)
        return;
    // Without a hook set the click does nothing.
    if (const auto& show = form_hooks().show_help_topic)
        show(help_context(label));
}

void make_help_link(QLabel* label) {
    // The property marks a finished label; a second filter would open the topic twice per click.
    if (!label || label->property("zeter_help_link").toBool())
        return;
    label->setProperty("zeter_help_link", true);
    style_link(label, false, Qt::ArrowCursor);
    // The label is the filter's parent and deletes it along with itself.
    label->installEventFilter(new HelpLinkFilter(label));
}

}  // namespace zeter
