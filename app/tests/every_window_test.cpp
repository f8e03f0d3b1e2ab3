// Every command of the main form on the demo folder (app/tests/window_sweep.h): each
// window it opens fits, takes the keyboard, shows no password column and closes alone
// with Esc; the copy list shows the demo copy.
#include "admin/main_form.h"
#include "mail/compose/vp_seznam_poslane_poste.h"
#include "testsupport/window_check.h"
#include "window_sweep.h"

#include <QFile>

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

// The main form's default database is the register, which keeps no activity log: the
// sent-mail list reads the selected company's, where the demo's mail is, and says
// nothing; a company without a database names the database it looked in.
TEST_F(EveryWindowTest, TheSentMailListReadsTheSelectedCompanysActivityLog) {
    make_demo(dir_.path() + "/demo/");
    Tform_zeti_v2 form;
    ASSERT_TRUE(test::show_main_form(form));
    ui_->clear_messages();
    {
        Tvf_seznam_poslane_poste list;
        EXPECT_TRUE(ui_->messages().empty()) << ui_->take_message_texts().join("|").toStdString();
        EXPECT_EQ(list.row_count(), 3);
    }
    ASSERT_TRUE(form.go_to_company(2));
    ui_->clear_messages();
    ASSERT_TRUE(QFile::rename(data_folder() + "2/merko.fdb", data_folder() + "2/merko.fdb.stran"));
    {
        Tvf_seznam_poslane_poste list;
        list.ObnoviFilter();
        const QStringList said = ui_->take_message_texts();
        ASSERT_EQ(said.size(), 1) << said.join("|").toStdString();
        EXPECT_TRUE(said[0].contains("ni tabele LOGDAT")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("merko.fdb")) << said[0].toStdString();
    }
}

}  // namespace
}  // namespace zeter
