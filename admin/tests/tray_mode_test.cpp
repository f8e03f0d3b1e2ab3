// Tray mode of the main form, offscreen: with and without a notification area, the
// icon's menu and its side bar.
#include "admin/tray/tray_mode.h"
#include "core/registration/registration_points.h"
#include "testsupport/recording_ui.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace zeter {
namespace {

struct TrayFixture {
    explicit TrayFixture(bool tray_available, int hour = 3) : hour_(hour) {
        form.show();
        TrayMode::Hooks hooks;
        hooks.archive_hour = [this] { return hour_; };
        hooks.quit = [this] { ++quits; };
        tray = std::make_unique<TrayMode>(&form, hooks, tray_available);
    }
    QWidget form;
    int hour_;
    int quits = 0;
    std::unique_ptr<TrayMode> tray;
};

// Minimizes the form and waits until the tray mode has reacted: its reaction is queued
// after the state change, so a marker queued behind it runs only after it.
void minimize_and_settle(QWidget& form) {
    form.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMinimized() || form.isHidden(); }, 30000));
    bool settled = false;
    QTimer::singleShot(0, qApp, [&] { settled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 30000));
}

TEST(TrayMode, OffscreenHasNoTrayAndTheFormStaysReachable) {
    // The offscreen platform has no notification area; the default asks for it.
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    TrayMode asked(nullptr, {});
    EXPECT_FALSE(asked.tray_available());
    {
        QWidget form;
        form.show();
        TrayMode::Hooks hooks;
        hooks.archive_hour = [] { return 3; };
        TrayMode asking(&form, hooks);
        minimize_and_settle(form);
        EXPECT_FALSE(asking.in_tray());
        EXPECT_FALSE(form.isHidden());
    }

    TrayFixture f(false);
    minimize_and_settle(f.form);
    EXPECT_FALSE(f.tray->in_tray());
    EXPECT_FALSE(f.form.isHidden());
    EXPECT_FALSE(f.tray->minimized());
    EXPECT_FALSE(f.tray->icon()->isVisible());
}

TEST(TrayMode, MinimizeWithAScheduleGoesToTheTrayAndBack) {
    TrayFixture f(true);
    minimize_and_settle(f.form);
    EXPECT_TRUE(f.tray->in_tray());
    EXPECT_TRUE(f.form.isHidden());
    f.tray->show_action()->trigger();
    EXPECT_FALSE(f.tray->in_tray());
    EXPECT_TRUE(f.form.isVisible());
    EXPECT_FALSE(f.form.isMinimized());
    EXPECT_FALSE(f.tray->icon()->isVisible());

    // Without a schedule a minimize is only a minimize.
    TrayFixture g(true, 0);
    minimize_and_settle(g.form);
    EXPECT_FALSE(g.tray->in_tray());
    EXPECT_FALSE(g.form.isHidden());
}

TEST(TrayMode, MenuItemsSettingsAndExit) {
    TrayFixture f(true);
    QStringList captions;
    for (QAction* a : f.tray->menu()->actions()) captions << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(captions, QStringList({"Prikaži zeter", "Nastavitve", "-", "Izhod iz programa"}));

    test::RecordingUiGuard ui;
    f.tray->settings_action()->trigger();
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().text.trimmed(), function_unavailable_text());
    int shown = 0;
    auto previous = set_archive_schedule_dialog([&] { ++shown; });
    f.tray->settings_action()->trigger();
    EXPECT_EQ(shown, 1);
    set_archive_schedule_dialog(previous);

    f.tray->enter_tray();
    f.tray->exit_action()->trigger();
    EXPECT_EQ(f.quits, 1);
}

TEST(TrayMode, MenuIsDrawnWithTheBlueSideBar) {
    TrayFixture f(true);
    TrayMenu* menu = f.tray->menu();
    menu->ensurePolished();
    menu->adjustSize();
    EXPECT_GE(menu->width(), 140);
    const QImage image = menu->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const qreal ratio = image.devicePixelRatio();
    EXPECT_EQ(image.pixelColor(int(3 * ratio), int(3 * ratio)), QColor(0, 0, 255));
    // Some white text on the bar, and no blue right of it.
    int white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < int(20 * ratio); ++x) white += image.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_GT(white, 10);
    EXPECT_NE(image.pixelColor(int(60 * ratio), int(3 * ratio)), QColor(0, 0, 255));
}

}  // namespace
}  // namespace zeter
