// The program zeter run as a process: the help, the exit codes of batch words and of
// bad arguments, with no screen.
#include "admin/help_text.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

struct ProgramRun {
    std::string status;
    std::string output;
};

class ProgramRunTest : public ::testing::Test {
protected:
    ProgramRun run(std::vector<std::string> args, const QString& folder = {}) {
        const std::string output = (dir_.path() + "/output" + QString::number(++runs_) + ".txt").toStdString();
        test::ChildLaunch launch;
        launch.program = ZETER_PROGRAM;
        launch.args = std::move(args);
        launch.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                          {"MERKO_REGISTRY", settings_.file().toStdString()},
                          {"XDG_RUNTIME_DIR", runtime_.path().toStdString()},
                          {"FIREBIRD_LOCK", dir_.path().toStdString()}};
        launch.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        launch.output_file = output;
        launch.working_folder = (folder.isEmpty() ? dir_.path() : folder).toStdString();
        const pid_t pid = test::spawn_child(launch);
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(60));
        return {status ? test::describe_wait_status(*status) : "still running", test::read_file_tail(output, 20000)};
    }
    test::TempSettings settings_;
    QTemporaryDir dir_;
    QTemporaryDir runtime_;
    int runs_ = 0;
};

TEST_F(ProgramRunTest, HelpGoesToStandardOutputWithoutAScreen) {
    for (const char* word : {"?", "/?"}) {
        const ProgramRun r = run({word, "Arhiv"});
        EXPECT_EQ(r.status, "exit code 0") << r.output;
        QStringList expected = help_text_lines(QStringLiteral("X"));
        expected.removeFirst();
        const QString out = QString::fromStdString(r.output);
        const qsizetype title = out.indexOf(QLatin1String("ZETER (V-"));
        ASSERT_GE(title, 0) << r.output;
        const QString help = out.mid(title);
        EXPECT_TRUE(help.section(u'\n', 0, 0).endsWith(QLatin1String(") - Parametri programa"))) << r.output;
        EXPECT_EQ(help.section(u'\n', 1), expected.join(u'\n') + u'\n') << r.output;
    }
    // Only as the first argument: here the archive word runs (and is not built yet).
    EXPECT_EQ(run({"Arhiv", "?"}).status, "exit code 2");
}

TEST_F(ProgramRunTest, ExitCodesOfBatchWordsAndBadArguments) {
    struct Case {
        std::vector<std::string> args;
        const char* status;
        const char* says;
    };
    const Case cases[] = {
        {{"K1"}, "exit code 2", "Funkcija ni na voljo."},
        {{"kopija"}, "exit code 2", "številka kopije"},
        {{"arhiv", "x", "y"}, "exit code 2", "P1 in P2"},
        {{"Prenos", "x"}, "exit code 2", "od kje naj prenašam podatke, je napačen"},
        {{"LOCALSTART=/ni/take/mape"}, "exit code 2", "mapa ne obstaja"},
        {{"MENJAJVERZIJO"}, "exit code 2", "manjka ime programa"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args[0] << ": " << r.output;
    }
}

}  // namespace
}  // namespace zeter
