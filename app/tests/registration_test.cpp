// The program's start-up, as main() runs it: every registration point is filled except
// those this program never fills, which are named here with the reason; and the program
// itself starts and ends cleanly.
#include "app/zeter_start.h"
#include "core/registration/registration_points.h"
#include "testsupport/child_process.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace zeter {
namespace {

// The points this program leaves empty, each with why.
const std::map<QString, const char*> kLeftEmpty = {
    {"folder_block_reader",
     "BLOKADA_MAPA is a program parameter, and the administration program opens no parameter store: the folder "
     "lock stays off"},
    {"folder_choice_mode_reader",
     "E_MAIL_MAPA_ARHIV_NACIN_IZBIRE is a program parameter, and the administration program opens no parameter "
     "store: the folder choice keeps its default"},
    {"information_service.create_client",
     "the company-data search of the information service has no messages in this program: its client speaks only "
     "the version service's login and list"},
    {"program_parameters", "the administration program never creates or loads a program-parameter store"},
    {"shared_parameters", "the shared parameter store is not opened in the administration program"},
};

// Runs the start-up inside the test process and compares the enrolled points with kLeftEmpty in
// both directions, so the map can neither miss an empty point nor keep an entry for one that has
// since been filled.
TEST(Registration, StartUpFillsEveryPointButThoseThisProgramLeavesEmpty) {
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    reset_core_startup();
    // applicationDirPath() needs the application object to exist already; the path given is that
    // of a zeter beside the test binary, and no child process is started here.
    ASSERT_TRUE(start_zeter({QCoreApplication::applicationDirPath() + "/zeter", {}, 1024}));

    QStringList enrolled;
    // The checks are EXPECT, so one run reports every mismatch. For example, "program_parameters"
    // passes while it is empty, and fails in the else branch once something fills it, until its
    // entry leaves the map.
    for (const RegistrationPointState& p : registration_points()) {
        enrolled << p.name;
        if (!p.filled)
            EXPECT_TRUE(kLeftEmpty.count(p.name))
                << "Registration point " << p.name.toStdString()
                << " is empty after start-up: fill it in its library's register function, or name it among "
                   "the points left empty with what will fill it.";
        else
            EXPECT_FALSE(kLeftEmpty.count(p.name))
                << "Registration point " << p.name.toStdString()
                << " is filled now: take it off the points left empty.";
    }
    // The loop above sees only enrolled points, so an entry whose point was renamed would go
    // unnoticed there. After a rename the old name fails here, and the new one fails above if it
    // is empty.
    for (const auto& [name, reason] : kLeftEmpty)
        EXPECT_TRUE(enrolled.contains(name)) << "Registration point " << name.toStdString() << " (empty: " << reason
                                             << ") is not enrolled: it was renamed or its file is not linked.";
    // Read before core_shutdown(), so this covers the messages of the start-up alone.
    EXPECT_TRUE(ui->messages().empty());
    core_shutdown();
    reset_core_startup();
}

// Starts the built program as a real process, with its settings file, working folder and output
// all in temporary places.
TEST(Registration, ProgramStartsAndEnds) {
    test::TempSettings settings;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string output = (dir.path() + "/output.txt").toStdString();
    test::ChildLaunch launch;
    launch.program = ZETER_PROGRAM;
    // The help word makes the program print its parameters and end by itself, so no signal is
    // needed to stop it.
    launch.args = {"?"};
    launch.working_folder = dir.path().toStdString();
    launch.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                      {"MERKO_REGISTRY", settings.file().toStdString()},
                      {"FIREBIRD_LOCK", dir.path().toStdString()}};
    launch.output_file = output;
    const pid_t pid = test::spawn_child(launch);
    const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(60));
    // Must be ASSERT: the next line dereferences status, which is empty if the child has not ended
    // within the 60 seconds.
    ASSERT_TRUE(status.has_value()) << "zeter did not end";
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 0") << test::read_file_tail(output, 2000);
    // Exit code 0 alone would also pass for a run that printed nothing, so a piece of the help
    // text is looked for in the end of the output.
    EXPECT_NE(test::read_file_tail(output, 2000).find("ArhResFb4 StaraBaza NovaBaza"), std::string::npos)
        << test::read_file_tail(output, 2000);
}

}  // namespace
}  // namespace zeter
