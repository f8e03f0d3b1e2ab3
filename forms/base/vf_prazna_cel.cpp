/*
 * Passes the events of a plain QWidget window on to the shared form services and stretches
 * ResizePanel1 over the form with a layout without margins. Show, resize, move, change and mouse
 * release go to QWidget first, the context menu to the services first.
 */
#include "forms/base/vf_prazna_cel.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace zeter {

Tvf_prazna_cel::Tvf_prazna_cel(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), FormServices(this, FormKind::PraznaCel) {
    setObjectName(QStringLiteral("vf_prazna_cel"));
    setWindowTitle(QStringLiteral("vf_prazna_cel"));
    ResizePanel1 = new QWidget(this);
    ResizePanel1->setObjectName(QStringLiteral("ResizePanel1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ResizePanel1);
}

// Must run before the base classes go, while the widget and its controls still exist.
Tvf_prazna_cel::~Tvf_prazna_cel() { destroy_form(); }

void Tvf_prazna_cel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    show_event(event);
}

// A QWidget has no done() to hold the closing steps, so the event itself is handed over and
// QWidget's own handler is not called here.
void Tvf_prazna_cel::closeEvent(QCloseEvent* event) { close_event(event); }

void Tvf_prazna_cel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    resize_event(event);
}

void Tvf_prazna_cel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    move_event();
}

void Tvf_prazna_cel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    change_event(event);
}

void Tvf_prazna_cel::contextMenuEvent(QContextMenuEvent* event) {
    if (!context_menu_event(event))
        QWidget::contextMenuEvent(event);
}

void Tvf_prazna_cel::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    mouse_click(this, event);
}

}  // namespace zeter
