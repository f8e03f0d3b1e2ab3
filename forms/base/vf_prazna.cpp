/*
 * Passes the events of a QDialog on to the shared form services, after QDialog has handled them;
 * the context menu is the exception and is offered to the services first. Closing runs through
 * done(), which lets QDialog finish only when close_steps() agrees.
 */
#include "forms/base/vf_prazna.h"

#include <QKeyEvent>

namespace zeter {

Tvf_prazna::Tvf_prazna(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), FormServices(this, FormKind::Prazna) {
    setObjectName(QStringLiteral("vf_prazna"));
    setWindowTitle(QStringLiteral("vf_prazna"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
}

// Called here because both base classes are still whole; FormServices is destroyed next, before
// QDialog.
Tvf_prazna::~Tvf_prazna() { destroy_form(); }

void Tvf_prazna::done(int result) {
    // The close steps may themselves close the dialog; such a nested call returns at once, so the
    // steps do not run twice.
    if (in_done_)
        return;
    in_done_ = true;
    const bool may_close = close_steps();
    in_done_ = false;
    if (may_close)
        QDialog::done(result);
}

void Tvf_prazna::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    show_event(event);
}

// QDialog turns the close of a visible dialog into reject(), which ends in done(), so the close
// steps are not started here.
void Tvf_prazna::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

void Tvf_prazna::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    resize_event(event);
}

void Tvf_prazna::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    move_event();
}

void Tvf_prazna::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    change_event(event);
}

void Tvf_prazna::contextMenuEvent(QContextMenuEvent* event) {
    if (!context_menu_event(event))
        QDialog::contextMenuEvent(event);
}

void Tvf_prazna::mouseReleaseEvent(QMouseEvent* event) {
    QDialog::mouseReleaseEvent(event);
    mouse_click(this, event);
}

void Tvf_prazna::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepting the key keeps it from travelling on to a parent widget.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace zeter
