#pragma once
// Tray mode of the main form: while an archive hour is set, minimizing the program puts
// it into the notification area with the form hidden; the icon's menu shows the form
// again, opens the archive schedule or ends the program. Where the desktop has no
// notification area (or none runs, as offscreen) the form is only minimized, so that it
// can always be brought back; the archive schedule's timer runs either way.

#include <QMenu>
#include <QObject>

#include <functional>

class QAction;
class QSystemTrayIcon;
class QWidget;

namespace zeter {

// The archive schedule dialog (filled by the backup library).
using ArchiveScheduleDialog = std::function<void()>;
ArchiveScheduleDialog set_archive_schedule_dialog(ArchiveScheduleDialog dialog);  // returns the previous one

// The icon's menu: its items 140 pixels wide with their captions from x = 25, and the
// blue side bar with "MERKO" reading upwards over its left edge.
class TrayMenu : public QMenu {
    Q_OBJECT
public:
    explicit TrayMenu(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TrayMode : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<int()> archive_hour;  // ura_za_arhiv; below 1: no schedule
        std::function<void()> quit;         // ends the program; unsaved edits are dropped
    };
    // tray_available: whether the desktop has a notification area (by default asked).
    TrayMode(QWidget* form, Hooks hooks, QObject* parent = nullptr);
    TrayMode(QWidget* form, Hooks hooks, bool tray_available, QObject* parent = nullptr);
    ~TrayMode() override;

    // The form was minimized: with a schedule it goes to the tray. True when it did.
    bool minimized();
    // Icon shown, form hidden; without a notification area the form is minimized instead.
    void enter_tray();
    // "Prikaži zeter": icon hidden, form shown.
    void show_form();

    bool tray_available() const { return tray_available_; }
    bool in_tray() const { return in_tray_; }
    QSystemTrayIcon* icon() const { return icon_; }
    TrayMenu* menu() const { return menu_; }
    QAction* show_action() const { return show_; }
    QAction* settings_action() const { return settings_; }
    QAction* exit_action() const { return exit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void settings();

    QWidget* form_;
    Hooks hooks_;
    bool tray_available_;
    bool in_tray_ = false;
    QSystemTrayIcon* icon_ = nullptr;
    TrayMenu* menu_ = nullptr;
    QAction* show_ = nullptr;
    QAction* settings_ = nullptr;
    QAction* exit_ = nullptr;
};

}  // namespace zeter
