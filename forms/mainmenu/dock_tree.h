#pragma once
// Docked windows without grabber bars or frames: TMyDockTree is the dock widget every
// dock site of the program uses; its docked content fills the whole dock area.

#include <QDockWidget>

namespace zeter {

class TMyDockTree : public QDockWidget {
    Q_OBJECT
public:
    explicit TMyDockTree(const QString& title = {}, QWidget* parent = nullptr);
};

// Gives an existing dock widget the same look: an empty title bar and no frame.
void hide_dock_grabber(QDockWidget* dock);

}  // namespace zeter
