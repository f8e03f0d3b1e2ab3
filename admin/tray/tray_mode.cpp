/*
 * Moves a form into the notification area when it is minimized and brings it back from there. The
 * event filter on the form queues minimized(), which asks the archive_hour hook and then calls
 * enter_tray(); the menu or a click on the icon leads to show_form(), which undoes it. in_tray_
 * changes only in enter_tray() and show_form(). The settings item runs a function kept in one slot
 * shared by the whole process.
 */
#include "admin/tray/tray_mode.h"

#include "core/registration/registration_points.h"
#include "core/ui/messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace zeter {

namespace {

// A local static exists from the first call on, so other files may set the dialog while their own
// globals are still being initialized.
ArchiveScheduleDialog& schedule_dialog() {
    static ArchiveScheduleDialog dialog;
    return dialog;
}

// The lambda looks at the slot when it is called, so a dialog set later still counts.
[[maybe_unused]] const bool g_schedule_dialog_enrolled =
    enrol_registration_point("admin.archive_schedule_dialog", [] { return bool(schedule_dialog()); });

constexpr int kBarWidth = 20;

}  // namespace

ArchiveScheduleDialog set_archive_schedule_dialog(ArchiveScheduleDialog dialog) {
    ArchiveScheduleDialog previous = std::move(schedule_dialog());
    schedule_dialog() = std::move(dialog);
    return previous;
}

TrayMenu::TrayMenu(QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("pusystem_tray"));
    setMinimumWidth(140);
    // The captions start right of the side bar.
    setStyleSheet(QStringLiteral("QMenu::item { padding-left: 25px; padding-right: 12px; min-width: 103px; }"
                                 "QMenu::separator { height: 1px; background: #a0a0a0; margin: 3px 4px 3px 25px; }"));
}

void TrayMenu::paintEvent(QPaintEvent* event) {
    QMenu::paintEvent(event);
    QPainter p(this);
    p.fillRect(QRect(0, 0, kBarWidth, height()), QColor(0, 0, 255));
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::white);
    const QString text = QStringLiteral("MERKO");
    const QFontMetrics metrics(font);
    // Reads from bottom to top, centred along the bar.
    p.translate(kBarWidth - 5, (height() + metrics.horizontalAdvance(text)) / 2);
    // After the turn the text runs up the screen. With a height of 100 and a text 40 wide it
    // starts at y = 70 and ends at 30, leaving 30 free at both ends.
    p.rotate(-90);
    p.drawText(0, 0, text);
}

TrayMode::TrayMode(QWidget* form, Hooks hooks, QObject* parent)
    : TrayMode(form, std::move(hooks), QSystemTrayIcon::isSystemTrayAvailable(), parent) {}

TrayMode::TrayMode(QWidget* form, Hooks hooks, bool tray_available, QObject* parent)
    : QObject(parent), form_(form), hooks_(std::move(hooks)), tray_available_(tray_available) {
    setObjectName(QStringLiteral("TrayIcon1"));
    menu_ = new TrayMenu(form_);
    show_ = menu_->addAction(QStringLiteral("Prikaži zeter"));
    show_->setObjectName(QStringLiteral("Prikaizeter1"));
    settings_ = menu_->addAction(QStringLiteral("Nastavitve"));
    settings_->setObjectName(QStringLiteral("Nastavitve1"));
    menu_->addSeparator()->setObjectName(QStringLiteral("N1"));
    exit_ = menu_->addAction(QStringLiteral("Izhod iz programa"));
    exit_->setObjectName(QStringLiteral("Izhodizprograma1"));
    connect(show_, &QAction::triggered, this, &TrayMode::show_form);
    connect(settings_, &QAction::triggered, this, &TrayMode::settings);
    connect(exit_, &QAction::triggered, this, [this] {
        if (hooks_.quit)
            hooks_.quit();
        else
            QCoreApplication::quit();
    });

    icon_ = new QSystemTrayIcon(this);
    QIcon image = form_ ? form_->windowIcon() : QIcon();
    if (image.isNull()) image = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    icon_->setIcon(image);
    icon_->setToolTip(QStringLiteral("Zeter"));
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) show_form();
    });
    if (form_) form_->installEventFilter(this);
}

TrayMode::~TrayMode() {
    // form_ is a plain pointer, so a form that was given must outlive this object.
    if (form_) form_->removeEventFilter(this);
    icon_->hide();
}

bool TrayMode::minimized() {
    // The hour is asked at each minimize, so a changed schedule counts at once; an hour of 0 or a
    // missing hook leaves a plain minimize.
    if (!hooks_.archive_hour || hooks_.archive_hour() < 1) return false;
    enter_tray();
    return in_tray_;
}

void TrayMode::enter_tray() {
    // showMinimized() can make the event filter queue another call here; the isMinimized() test
    // ends that round.
    if (!tray_available_) {
        // Nowhere to come back from: the form stays in the task bar.
        if (form_ && !form_->isMinimized()) form_->showMinimized();
        in_tray_ = false;
        return;
    }
    icon_->show();
    if (form_) form_->hide();
    in_tray_ = true;
}

void TrayMode::show_form() {
    icon_->hide();
    in_tray_ = false;
    if (!form_) return;
    // The form may have been hidden while minimized, and a plain show() would bring it back in
    // that state.
    form_->showNormal();
    form_->raise();
    form_->activateWindow();
}

void TrayMode::settings() {
    if (schedule_dialog())
        schedule_dialog()();
    else
        show_info(point_unavailable("admin.archive_schedule_dialog"));
}

bool TrayMode::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_ && event->type() == QEvent::WindowStateChange && form_->isMinimized()) {
        // After the state change has been handled; hiding inside it leaves the window in between.
        QTimer::singleShot(0, this, [this] {
            // Asked again because the form may have been restored before the queued call runs.
            // With this as the timer's context, the call is dropped if the object is gone by then.
            if (form_ && form_->isMinimized()) minimized();
        });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zeter
