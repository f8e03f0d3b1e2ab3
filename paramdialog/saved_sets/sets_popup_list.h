#pragma once
// The scrolling list of saved sets that "F11 Izberi" opens: a borderless window with one
// flat button per set, as high as the sets need up to a limit, then scrolling. A menu
// cannot scroll, and a view may hold more sets than fit on the screen.

#include <QDialog>
#include <QPoint>

#include <vector>

class QAction;
class QPushButton;
class QScrollArea;

namespace zeter::paramdialog {

// Height of the list for so many sets.
int sets_popup_height(int items);
// Where the list of that height opens for the point: higher up when the room below the
// point is too small and there is room above.
QPoint sets_popup_position(QPoint at, int height, int screen_height);

class TCustomPopupForm : public QDialog {
    Q_OBJECT

public:
    // One button per action, in order; a click triggers the action.
    TCustomPopupForm(const std::vector<QAction*>& items, QWidget* parent = nullptr);
    ~TCustomPopupForm() override;

    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    QScrollArea* scroll_box() const { return scroll_; }

    // Shows the list modally at the point and frees nothing; the caller owns it.
    void show_at(QPoint at);

    // The list open now, if any: a choice closes it.
    static TCustomPopupForm* open_list();

private:
    std::vector<QPushButton*> buttons_;
    QScrollArea* scroll_ = nullptr;
};

}  // namespace zeter::paramdialog
