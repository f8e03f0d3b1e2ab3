// The program zeter run as a process: the help, the exit codes of batch words and of
// bad arguments, with no screen.
#include "admin/help_text.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/db/services.h"
#include "core/settings/settings.h"
#include "testsupport/child_process.h"
#include "testsupport/firebird_server.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QTemporaryDir>

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace zeter {
namespace {

struct ProgramRun {
    std::string status;
    std::string output;
};

class ProgramRunTest : public ::testing::Test {
protected:
    test::ChildLaunch launch_of(std::vector<std::string> args, const std::string& output, const QString& folder) {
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
        return launch;
    }
    void put(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    ProgramRun run(std::vector<std::string> args, const QString& folder = {}) {
        const std::string output = (dir_.path() + "/output" + QString::number(++runs_) + ".txt").toStdString();
        const pid_t pid = test::spawn_child(launch_of(std::move(args), output, folder));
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

TEST_F(ProgramRunTest, ADataFolderWithoutSettingsOrWithAWrongMapEndsWithExitCodeOne) {
    ProgramRun r = run({});
    EXPECT_EQ(r.status, "exit code 1") << r.output;
    EXPECT_NE(r.output.find("ni datoteke merko.ini"), std::string::npos) << r.output;
    put(dir_.path() + "/merko.ini", "[PARAMS]\r\nMAP=strežnik\r\n");
    r = run({});
    EXPECT_EQ(r.status, "exit code 1") << r.output;
    EXPECT_NE(r.output.find("Napaka v MAP nastavitvi"), std::string::npos) << r.output;
}

// The updater's close request: the main form closes its databases and the program ends
// normally, also when the request comes while the showing still creates and reads the
// companies database (the request then waits for the end of that work).
TEST_F(ProgramRunTest, TerminateRequestClosesTheMainFormNormally) {
    for (const int after_ms : {0, 1500}) {
        SCOPED_TRACE(after_ms);
        const QString folder = dir_.path() + "/term" + QString::number(after_ms);
        ASSERT_TRUE(QDir().mkpath(folder));
        put(folder + "/merko.ini", "[PARAMS]\r\n[PODJETJA]\r\n1=Prvo\r\n2=Drugo\r\n");
        const std::string output = (folder + "/term.txt").toStdString();
        const pid_t pid = test::spawn_child(launch_of({"GOTOID=2"}, output, folder));
        for (int i = 0; i < 600 && !QFile::exists(folder + "/firme.fdb"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(QFile::exists(folder + "/firme.fdb")) << test::read_file_tail(output, 4000);
        std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
        ASSERT_FALSE(test::wait_child(pid, std::chrono::milliseconds(0)).has_value()) << test::read_file_tail(output, 4000);
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        // The bound only guards against a close that never comes.
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(60));
        if (!status) ::kill(pid, SIGKILL);
        ASSERT_TRUE(status.has_value()) << "zeter did not end within 60 s";
        const std::string said = test::read_file_tail(output, 4000);
        EXPECT_EQ(test::describe_wait_status(*status), "exit code 0") << said;
        // Nothing was cut off under the showing's feet.
        EXPECT_EQ(said.find("connection shutdown"), std::string::npos) << said;
        EXPECT_EQ(said.find("Napaka"), std::string::npos) << said;
        // The database was closed cleanly: another process opens it at once.
        db::Connection c(QStringLiteral("po_koncu"));
        define_connection(u'I', TUporabnik::Sysdba, folder + "/firme.fdb", c);
        EXPECT_NO_THROW(c.open());
        c.close();
    }
}

TEST_F(ProgramRunTest, FbUserOnTheLoopbackServer) {
    test::LoopbackFirebirdServer server;
    server.start();
    const QString data = QString::fromStdString(server.data_folder().string());
    put(data + "/merko.ini", "[PARAMS]\r\nMAP=127.0.0.1/" + QByteArray::number(server.port()) + ":" + data.toUtf8() + "\r\n");
    ASSERT_TRUE(write_setting("Gesla", "server_user_password", "Mrk-9fq2", RegistryRoot::Default, true));
    ASSERT_TRUE(write_setting("Gesla", "default_admin_password", "napacno", RegistryRoot::Default, true));
    ProgramRun r = run({"FbUser"}, data);
    EXPECT_EQ(r.status, "exit code 1") << r.output;
    EXPECT_NE(r.output.find("Napaka pri logiranju z uporabnikom SYSDBA"), std::string::npos) << r.output;
    ASSERT_TRUE(write_setting("Gesla", "default_admin_password", QString::fromStdString(server.sysdba_password()),
                              RegistryRoot::Default, true));
    r = run({"fbuser"}, data);
    EXPECT_EQ(r.status, "exit code 0") << r.output;
    EXPECT_NE(r.output.find("Dodajanje uporabnika MERKO je končano!"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Mrk-9fq2"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(server.sysdba_password()), std::string::npos) << r.output;
    db::ServiceManager svc(db::ServiceLogin{"127.0.0.1/" + QString::number(server.port()), "MERKO", "Mrk-9fq2"});
    EXPECT_NO_THROW(svc.attach());
}

}  // namespace
}  // namespace zeter
