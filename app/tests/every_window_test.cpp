// Every command of the main form on the demo folder (app/tests/window_sweep.h): each
// window it opens fits, takes the keyboard, shows no password column and closes alone
// with Esc; the copy list shows the demo copy.
#include "admin/main_form.h"
#include "testsupport/window_check.h"
#include "window_sweep.h"

#include <gtest/gtest.h>

#include <iostream>

namespace zeter {
namespace {

using EveryWindowTest = test::DemoFolderTest;

TEST_F(EveryWindowTest, EveryCommandsWindowsFitTakeTheKeyboardAndCloseAloneWithEsc) {
    make_demo(dir_.path() + "/demo/");
    Tform_zeti_v2 form;
    ASSERT_TRUE(test::show_main_form(form));
    EXPECT_TRUE(test::window_faults(&form).isEmpty()) << test::window_faults(&form).join("\n").toStdString();

    const test::SweepResult sweep = test::open_every_command(form, ui_.ui());
    std::cout << "[every window] " << sweep.commands << " commands, " << sweep.windows << " windows\n";
    EXPECT_GE(sweep.commands, 40);
    EXPECT_GE(sweep.windows, 20);
    // The copy list among them, with the demo copy the demo maker defines beside the program.
    EXPECT_TRUE(sweep.seen.contains(QStringLiteral("Kopija"))) << sweep.seen.join("|").toStdString();
    const QStringList all = sweep.all_faults();
    EXPECT_TRUE(all.isEmpty()) << all.size() << " faults:\n" << all.join("\n").toStdString();
}

}  // namespace
}  // namespace zeter
