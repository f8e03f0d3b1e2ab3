// The main form and every window of its commands, and the SQL console, on a screen of
// 1280x800: each window fits the work area, keeps its controls inside and whole and shows
// its texts whole in the program's font. A program of its own: the platform's screen is set
// up before the test main makes the application.
#include "admin/main_form.h"
#include "schema/browse/browse_window.h"
#include "testsupport/window_check.h"
#include "window_sweep.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace {
// Before the test main makes the application: the offscreen platform with one screen of 1280x800.
const bool medium_screen = [] {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + ZETER_MEDIUM_SCREEN);
    return true;
}();
}  // namespace

namespace zeter {
namespace {

const QRect kArea(0, 0, 1280, 800);

class WorkArea1280Test : public test::DemoFolderTest {
protected:
    void SetUp() override {
        test::DemoFolderTest::SetUp();
        ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), kArea);
    }
};

QStringList window_checks(QWidget* window) {
    return test::texts_cut(window) + test::fonts_not_the_programs(window);
}

TEST_F(WorkArea1280Test, EveryCommandsWindowFitsTheWorkAreaWithNothingCut) {
    make_demo(dir_.path() + "/demo/");
    Tform_zeti_v2 form;
    ASSERT_TRUE(test::show_main_form(form));
    const QStringList main_faults = test::window_faults(&form) + test::window_off_screen(&form) + test::texts_cut(&form);
    EXPECT_TRUE(main_faults.isEmpty()) << main_faults.join("\n").toStdString();
    test::SweepOptions options;
    options.work_area = true;
    options.also = window_checks;
    const test::SweepResult sweep = test::open_every_command(form, ui_.ui(), options);
    std::cout << "[1280x800] " << sweep.commands << " commands, " << sweep.windows << " windows\n";
    EXPECT_GE(sweep.commands, 40);
    EXPECT_GE(sweep.windows, 20);
    const QStringList all = sweep.all_faults();
    EXPECT_TRUE(all.isEmpty()) << all.size() << " faults:\n" << all.join("\n").toStdString();
}

// The SQL console, the largest window the data menu opens (behind its password, so the
// walk above does not reach it): inside the work area with its controls whole.
TEST_F(WorkArea1280Test, TheSqlConsoleFitsTheWorkArea) {
    make_demo(dir_.path() + "/demo/");
    Tform_zeti_v2 form;
    ASSERT_TRUE(test::show_main_form(form));
    Tvf_browse console;
    console.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    QCoreApplication::processEvents();
    const QStringList faults =
        test::controls_too_small(&console) + test::window_off_screen(&console) + test::texts_cut(&console);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    EXPECT_LE(console.frameGeometry().height(), kArea.height());
}

}  // namespace
}  // namespace zeter
