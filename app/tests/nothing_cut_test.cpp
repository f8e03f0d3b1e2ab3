// The main form and every window its commands open, on a screen of 1920x1080 at the
// program's font, as a new user walks through them: each window is grabbed into the
// test's folder (kept when the test fails) and shows every label, button, check box,
// group title and header caption whole in the application's font, nothing outside the
// window and the window inside the work area. A program of its own: the platform's
// screen is set up before the test main makes the application.
#include "admin/main_form.h"
#include "testsupport/window_check.h"
#include "window_sweep.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <gtest/gtest.h>

#include <iostream>

namespace {
// Before the test main makes the application: the offscreen platform with one screen of
// 1920x1080, unless the run is given a real X server of that size (QT_QPA_PLATFORM=xcb).
const bool small_screen = [] {
    if (qgetenv("QT_QPA_PLATFORM") != "xcb")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + ZETER_LARGE_SCREEN);
    return true;
}();
}  // namespace

namespace zeter {
namespace {

class NothingCutTest : public test::DemoFolderTest {
protected:
    void SetUp() override {
        test::DemoFolderTest::SetUp();
        ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1920, 1080));
        ASSERT_EQ(QApplication::font().family(), QStringLiteral("Arial"));
        // ZETER_TEST_PICTURES: a folder that keeps the pictures of a passing run too.
        pictures_ = qEnvironmentVariable("ZETER_TEST_PICTURES", dir_.path() + "/pictures");
        ASSERT_TRUE(QDir().mkpath(pictures_));
    }
    void TearDown() override {
        // The pictures of a failed run stay to be looked at.
        if (HasFailure()) {
            dir_.setAutoRemove(false);
            std::cout << "[nothing cut] the windows' pictures: " << pictures_.toStdString() << "\n";
        }
        test::DemoFolderTest::TearDown();
    }
    QString pictures_;
};

QStringList texts_and_fonts(QWidget* window) {
    return test::texts_cut(window) + test::fonts_not_the_programs(window);
}

TEST_F(NothingCutTest, EveryCommandsWindowShowsItsTextsWholeInTheProgramsFont) {
    make_demo(dir_.path() + "/demo/");
    Tform_zeti_v2 form;
    ASSERT_TRUE(test::show_main_form(form));
    ASSERT_TRUE(form.grab().save(pictures_ + "/000 main form.png"));
    const QStringList main_faults = test::texts_cut(&form) + test::window_off_screen(&form);
    EXPECT_TRUE(main_faults.isEmpty()) << main_faults.join("\n").toStdString();

    test::SweepOptions options;
    options.work_area = true;
    options.also = texts_and_fonts;
    options.pictures = pictures_;
    const test::SweepResult sweep = test::open_every_command(form, ui_.ui(), options);
    std::cout << "[nothing cut] " << sweep.commands << " commands, " << sweep.windows << " windows\n";
    EXPECT_GE(sweep.windows, 20);
    // The windows the walk named among them: F2's entry and F5's printout dialog.
    for (const char* title : {"Vnos novega podjetja", "Izpis seznama podjetij"})
        EXPECT_TRUE(sweep.seen.contains(QString::fromUtf8(title))) << title << ": " << sweep.seen.join("|").toStdString();
    EXPECT_EQ(QDir(pictures_).entryList({"*.png"}).size(), sweep.windows + 1);
    const QStringList all = sweep.all_faults();
    EXPECT_TRUE(all.isEmpty()) << all.size() << " faults:\n" << all.join("\n").toStdString();
}

}  // namespace
}  // namespace zeter
