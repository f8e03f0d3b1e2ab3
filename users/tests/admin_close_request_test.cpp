// A close request (SIGTERM) while a user administration is open, as the main form opens
// it on a demo data folder, in a child process of its own (the handler and the ended loops
// stay with the process): the window closes without its own exit and without saving, the
// opener goes on, and the close path runs once the window is gone.
#include "admin/close_request.h"
#include "admin/company_connections.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/startup/service_passwords.h"
#include "core/state/company_state.h"
#include "grids/register_grids.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "users/admin/vp_skupna_gesla.h"
#include "users/shared/shared_passwords_entry.h"
#include "users/v3/admin_v3.h"
#include "users/v3/vp_skupna_gesla_v3.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace zeter {
namespace {

const char* const kChild = "ZETER_ADMIN_CLOSE_REQUEST_CHILD";

template <typename Form>
Form* open_window_of() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<Form*>(w); f && f->isVisible()) return f;
    return nullptr;
}

// Told to the parent through the output file once the window shows: a request may come.
template <typename Form>
void say_ready_when_shown(QTimer& poll) {
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&poll] {
        if (!open_window_of<Form>()) return;
        poll.stop();
        std::fputs("window open\n", stdout);
        std::fflush(stdout);
    });
    poll.start();
}

TEST(AdminCloseRequest, ChildWithTheAdministrationOpen) {
    const char* scenario = std::getenv(kChild);
    if (!scenario) GTEST_SKIP() << "runs only as the child of TheAdministrationClosesAndTheClosePathRuns";
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    QTemporaryDir data, program;
    register_grids();
    reset_company_state();
    DemoDataOptions options;
    options.register_users = true;
    ASSERT_TRUE(make_demo_data_folder(data.path() + "/", options).ok);
    program_globals().program_folder = program.path() + "/";
    installation_folder() = data.path() + "/";
    ASSERT_TRUE(set_service_password(1, "Servis-1"));
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    ui->clear_messages();

    ASSERT_TRUE(install_close_request());
    int close_path_runs = 0;
    bool window_left = false;
    set_close_path([&] {
        ++close_path_runs;
        window_left = open_window_of<Tvf_skupna_gesla>() || open_window_of<Tvf_skupna_gesla_v3>();
    });
    // The shared database is open while an administration is, as the main form's commands
    // open it (the grid layouts live there).
    std::unique_ptr<db::Connection> shared;
    ASSERT_TRUE(connect_shared_database(shared));
    QTimer poll;
    if (std::string(scenario) == "v3") {
        say_ready_when_shown<Tvf_skupna_gesla_v3>(poll);
        show_user_administration_v3(SiteProgramCodes(form), nullptr);
    } else {
        say_ready_when_shown<Tvf_skupna_gesla>(poll);
        show_user_administration_v2(SiteProgramCodes(form));
    }
    // Back in the opener: the window is gone, and nothing asked (no question, no error).
    EXPECT_EQ(open_window_of<Tvf_skupna_gesla>(), nullptr);
    EXPECT_EQ(open_window_of<Tvf_skupna_gesla_v3>(), nullptr);
    EXPECT_EQ(close_path_runs, 0) << "the close path ran under the window";
    for (int i = 0; i < 6000 && close_path_runs == 0; ++i) QTest::qWait(10);
    EXPECT_EQ(close_path_runs, 1);
    EXPECT_FALSE(window_left);
    disconnect_database(shared);
    const QStringList told = ui->take_message_texts();
    EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
    set_close_path({});
}

TEST(AdminCloseRequest, TheAdministrationClosesAndTheClosePathRuns) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* scenario : {"v2", "v3"}) {
        SCOPED_TRACE(scenario);
        const std::string output = (dir.path() + "/" + scenario + ".txt").toStdString();
        test::ChildLaunch child;
        child.program = QFile::symLinkTarget("/proc/self/exe").toStdString();
        child.args = {"--gtest_filter=AdminCloseRequest.ChildWithTheAdministrationOpen"};
        child.env_set = {{kChild, scenario}};
        child.output_file = output;
        const pid_t pid = test::spawn_child(child);
        const bool ready = test::wait_until([&] {
            return test::read_file_tail(output, 100000).find("window open") != std::string::npos ||
                   test::process_ended(pid);
        });
        ASSERT_TRUE(ready && !test::process_ended(pid)) << test::read_file_tail(output, 4000);
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        // The bound only guards against an end that never comes.
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(120));
        if (!status) {
            ::kill(pid, SIGKILL);
            test::wait_child(pid, std::chrono::seconds(60));
        }
        ASSERT_TRUE(status.has_value()) << "still running 120 s after SIGTERM";
        const std::string said = test::read_file_tail(output, 8000);
        EXPECT_EQ(test::describe_wait_status(*status), "exit code 0") << said;
        EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace zeter
