#include "forms/mainmenu/dock_tree.h"

#include <QWidget>

namespace zeter {

TMyDockTree::TMyDockTree(const QString& title, QWidget* parent) : QDockWidget(title, parent) {
    hide_dock_grabber(this);
}

void hide_dock_grabber(QDockWidget* dock) {
    if (!dock)
        return;
    // An empty title bar widget replaces the grabber; it takes no room.
    auto* bar = new QWidget(dock);
    bar->setFixedHeight(0);
    dock->setTitleBarWidget(bar);
    dock->setContentsMargins(0, 0, 0, 0);
}

}  // namespace zeter
