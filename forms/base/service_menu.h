#pragma once
// The service menu "pu_merko" of a base form (its context menu and the window menu's
// "Merko Funkcije"), the traceability menu "puSledDok" of Tvf_prazna_cel (its items
// are bound by the forms that use them) and the click-position display of the menu.

#include <QString>

class QAction;
class QContextMenuEvent;
class QMenu;
class QMouseEvent;
class QWidget;

namespace zeter {

class FormServices;

class ServiceMenu {
public:
    explicit ServiceMenu(FormServices& form);
    ServiceMenu(const ServiceMenu&) = delete;
    ServiceMenu& operator=(const ServiceMenu&) = delete;

    QMenu* pu_merko() const { return pu_merko_; }
    QMenu* puSledDok() const { return puSledDok_; }

    // At show: the items the user and the grid block allow.
    void update_items(bool grids_blocked);
    // Opens the menu where the window menu's item would open it.
    void open();
    void popup_at(QContextMenuEvent* event);

    // "Prikažem pozicijo klika miške": on, every click on the form and its panels is
    // reported; true when this click was.
    bool PrikazemPozicijoKlikaMiske() const { return click_position_; }
    void toggle_click_position();
    bool report_click(QWidget* sender, QMouseEvent* event);

private:
    FormServices& form_;
    QWidget* widget_;
    QMenu* pu_merko_ = nullptr;
    QMenu* puSledDok_ = nullptr;
    QAction* click_position_action_ = nullptr;
    bool click_position_ = false;
    bool click_filter_installed_ = false;
};

}  // namespace zeter
