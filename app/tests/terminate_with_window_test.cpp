// SIGTERM while the program shows a modal window (a box, a dialog), on a real X server:
// the window closes as Esc closes it, the program ends as a terminated program does
// (exit code 0) and leaves its databases closed, so that the next start runs at once;
// also under every dialog of the main form's commands that asks again until its input
// is right, and under every window that waits modally (the mail of a printout with the
// windows over it, the service table view, the print preview), which then closes as
// "close without saving" does and leaves nothing written.
#include "testsupport/child_process.h"
#include "testsupport/temp_settings.h"
#include "testsupport/x_server/x_server.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace zeter {
namespace {

constexpr const char* kMainForm = "ZETER (";

struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* key;     // typed into the main form; none: the window comes by itself
    const char* window;  // the title of the modal window
};

class TerminateWithWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        data_ = dir_.path() + "/demo";
        const QString bin = dir_.path() + "/bin";
        ASSERT_TRUE(QDir().mkpath(bin));
        // The program in a folder of the test's own: what it leaves beside itself stays there.
        program_ = bin + "/zeter";
        if (::link(ZETER_PROGRAM, QFile::encodeName(program_).constData()) != 0) {
            ASSERT_TRUE(QFile::copy(ZETER_PROGRAM, program_));
        }
        x_.emplace(dir_.path().toStdString());
        ASSERT_TRUE(x_->ok()) << x_->error();
        const pid_t maker = start(ZETER_DEMO_DATA_PROGRAM, {data_.toStdString(), bin.toStdString()}, dir_.path());
        const std::optional<int> made = test::wait_child(maker, std::chrono::seconds(300));
        ASSERT_TRUE(made && test::describe_wait_status(*made) == "exit code 0") << said();
    }

    // A run a failed step left is ended, before the X server it shows on.
    void TearDown() override {
        for (const pid_t pid : running_)
            if (!test::wait_child(pid, std::chrono::milliseconds(0))) {
                ::kill(pid, SIGKILL);
                test::wait_child(pid, std::chrono::seconds(60));
            }
        x_.reset();
    }

    pid_t start(const std::string& program, const std::vector<std::string>& args, const QString& folder) {
        output_ = (dir_.path() + "/output" + QString::number(++runs_) + ".txt").toStdString();
        test::ChildLaunch launch;
        launch.program = program;
        launch.args = args;
        launch.env_set = {{"QT_QPA_PLATFORM", "xcb"},
                          {"DISPLAY", x_->display_name()},
                          {"MERKO_REGISTRY", settings_.file().toStdString()},
                          {"XDG_RUNTIME_DIR", runtime_.path().toStdString()},
                          {"FIREBIRD_LOCK", dir_.path().toStdString()}};
        launch.env_unset = {"WAYLAND_DISPLAY", "XAUTHORITY"};
        launch.output_file = output_;
        launch.working_folder = folder.toStdString();
        running_.push_back(test::spawn_child(launch));
        return running_.back();
    }

    // SIGTERM, and the end it brings; the bound only guards against an end that never comes.
    std::string terminate(pid_t pid) {
        if (::kill(pid, SIGTERM) != 0) return "not running";
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(120));
        if (status) return test::describe_wait_status(*status);
        ::kill(pid, SIGKILL);
        test::wait_child(pid, std::chrono::seconds(60));
        return "still running 120 s after SIGTERM";
    }

    std::string said() const { return test::read_file_tail(output_, 4000); }

    std::string titles() {
        std::string all;
        for (const std::string& t : x_->shown_titles()) all += "\"" + t + "\" ";
        return all;
    }

    test::TempSettings settings_;
    QTemporaryDir dir_;
    QTemporaryDir runtime_;
    std::optional<test::XServer> x_;
    QString data_;
    QString program_;
    std::string output_;
    std::vector<pid_t> running_;
    int runs_ = 0;
};

TEST_F(TerminateWithWindowTest, EndsWithTheModalWindowOpenAndTheNextStartRuns) {
    const Case cases[] = {
        {"the help box of ?", {"?"}, nullptr, "Obvestilo"},
        {"the box of the main form's help key", {}, "F1", "Opozorilo"},
        {"the main form's new company dialog", {}, "F2", "Vnos novega podjetja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t pid = start(program_.toStdString(), c.args, data_);
        if (c.key) {
            const std::optional<unsigned long> main = x_->wait_for_window(pid, kMainForm);
            ASSERT_TRUE(main) << titles() << said();
            ASSERT_TRUE(x_->press_key(*main, c.key));
        }
        ASSERT_TRUE(x_->wait_for_window(pid, c.window, std::chrono::seconds(60))) << titles() << said();
        EXPECT_EQ(terminate(pid), "exit code 0") << said();
        // The client library cut nothing off on its own: the program closed its databases.
        EXPECT_EQ(said().find("connection shutdown"), std::string::npos) << said();
        EXPECT_EQ(said().find("Napaka"), std::string::npos) << said();
    }
    // Nothing of the ended runs is in the way of the next one: its main form shows and a
    // request ends it as well.
    const pid_t next = start(program_.toStdString(), {}, data_);
    ASSERT_TRUE(x_->wait_for_window(next, kMainForm)) << titles() << said();
    EXPECT_EQ(terminate(next), "exit code 0") << said();
    EXPECT_EQ(said().find("Napaka"), std::string::npos) << said();
}

// Every dialog whose code asks again until its input is right (a password, a number,
// a file) ends on a request as on Esc: the loop around it stops and the program ends.
// Each is opened as a user opens it, from the main form's keys and its menus, and the
// request comes once its window shows.
struct LoopCase {
    std::vector<std::string> keys;  // typed into the main form, in order
    const char* window;             // the title of the dialog
};

std::vector<std::string> data_menu_item(int n) {
    std::vector<std::string> keys{"F6"};
    keys.insert(keys.end(), std::size_t(n), "Down");
    keys.push_back("Return");
    return keys;
}

std::vector<std::string> misc_menu_item(int n) {
    std::vector<std::string> keys{"Alt+r"};
    keys.insert(keys.end(), std::size_t(n), "Down");
    keys.push_back("Return");
    return keys;
}

TEST_F(TerminateWithWindowTest, EndsEveryDialogThatAsksAgain) {
    const LoopCase cases[] = {
        {{"Alt+n"}, "Premik podjetja na novo"},
        {data_menu_item(2), "Nastavitve za avtomatski arhiv"},
        {data_menu_item(3), "Reindex podatkovne baze podjetja"},
        {data_menu_item(8), "Preimenovanje baze v končnico FDB (Arhiv/Restore)"},
        {data_menu_item(10), "Arhiv/Restore podatkov za iKavo"},
        {data_menu_item(12), "Reindeks podatkov vseh podjetij"},
        {data_menu_item(13), "Prepis nazivov podjetij iz parametrov programa"},
        {data_menu_item(14), "Restore nazivov podjetij iz skupnega"},
        {data_menu_item(15), "Arhiviranje podatkovne baze ZAVIZ"},
        {data_menu_item(16), "Restavriranje podatkovne baze ZAVIZ"},
        {data_menu_item(17), "Arhiviranje podatkovne baze SKUPNA"},
        {data_menu_item(18), "Restavriranje podatkovne baze SKUPNA"},
        {data_menu_item(19), "Nastavitev delovne mape Merko programov"},
        {data_menu_item(21), "Premik podatkovnih baz v skrito mapo"},
        {data_menu_item(27), "Merko geslo za pregled tabel"},
        {data_menu_item(28), "Baza podjetja OnLine/ShutDown"},
        {misc_menu_item(2), "Instalacija uporabnika MERKO"},
        {misc_menu_item(3), "Instalacija uporabnika PUBLIC"},
        {misc_menu_item(5), "Spreminjanje gesla SYSDBA uporabnika"},
        {misc_menu_item(6), "Arhiviranje vseh podjetij (stara ver. Firebird)"},
        {misc_menu_item(7), "Restavriranje vseh podjetij (nova ver. Firebird)"},
        {misc_menu_item(8), "Arhiv-Restore vseh podjetij (nova ver. Firebird)"},
        {misc_menu_item(9), "Restavriranje vseh podjetij (Firebird-5.0)"},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.window);
        const pid_t pid = start(program_.toStdString(), {}, data_);
        const std::optional<unsigned long> main = x_->wait_for_window(pid, kMainForm);
        ASSERT_TRUE(main) << titles() << said();
        for (const std::string& key : c.keys) ASSERT_TRUE(x_->press_key(*main, key)) << key;
        ASSERT_TRUE(x_->wait_for_window(pid, c.window, std::chrono::seconds(60))) << titles() << said();
        EXPECT_EQ(terminate(pid), "exit code 0") << titles() << said();
        EXPECT_EQ(said().find("connection shutdown"), std::string::npos) << said();
    }
}

// The files of the data folder besides the databases (which the engine writes on every
// attach) and the locks every start takes, each with its size and time of change.
QMap<QString, QString> folder_files(const QString& folder) {
    QMap<QString, QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        const QString name = QDir(folder).relativeFilePath(f.filePath());
        if (f.suffix().compare(QLatin1String("fdb"), Qt::CaseInsensitive) == 0 || f.suffix() == QLatin1String("lock") ||
            name.startsWith(QLatin1String(".firebird-lock/")))
            continue;
        files.insert(name, QString::number(f.size()) + " " + f.lastModified().toString(Qt::ISODateWithMs));
    }
    return files;
}

// What the run wrote since the snapshot: files that are new or changed.
std::string written_since(const QMap<QString, QString>& before, const QMap<QString, QString>& after) {
    std::string written;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value()) written += it.key().toStdString() + " ";
    return written;
}

// A step: the window the program shows, and the keys then typed into it.
struct Step {
    const char* window;
    std::vector<std::string> keys;
};

std::vector<Step> mail_of_the_companies_list() {
    return {{kMainForm, {"F5"}}, {"Izpis seznama podjetij", {"Tab", "4", "F9"}}};
}

std::vector<Step> with(std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

std::vector<std::string> service_table_view_keys() {
    std::vector<std::string> keys{"F6"};
    keys.insert(keys.end(), 27, "Down");
    keys.push_back("Return");
    return keys;
}

// Every window that waits modally ends on a request, with the windows over it, as the
// user would have closed it without saving: the program ends and the files it made for
// the window (the mail's PDF) are gone, nothing else written.
TEST_F(TerminateWithWindowTest, EndsEveryWindowThatWaitsModallyWithNothingWritten) {
    settings_.set_contents("[HKEY_CURRENT_USER\\SOFTWARE\\Merko\\Gesla]\nadmin_password_1=sz:geslo-1\n");
    struct WaitCase {
        const char* what;
        std::vector<Step> steps;
        const char* window;  // the window open when the request comes
    };
    const std::string mail = "Dokument po elektronski pošti";
    const WaitCase cases[] = {
        {"the mail of a printout", mail_of_the_companies_list(), "Dokument po elektronski pošti"},
        {"the sent mail list over the mail", with(mail_of_the_companies_list(), {{mail.c_str(), {"F3"}}}),
         "Seznam poslane pošte"},
        {"the mail settings over the mail", with(mail_of_the_companies_list(), {{mail.c_str(), {"Alt+n"}}}),
         "Nastavitve za elektronsko pošto"},
        {"the save dialog over the mail", with(mail_of_the_companies_list(), {{mail.c_str(), {"F5"}}}), "Shrani kot"},
        {"the service table view",
         {{kMainForm, service_table_view_keys()},
          {"Merko geslo za pregled tabel", {"g", "e", "s", "l", "o", "minus", "1", "F9"}}},
         "SQL POIZVEDBE"},
        {"the print preview", {{kMainForm, {"F5"}}, {"Izpis seznama podjetij", {"F9"}}}, "Pregled izpisa na zaslon"},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QMap<QString, QString> before = folder_files(data_);
        const pid_t pid = start(program_.toStdString(), {}, data_);
        for (const Step& step : c.steps) {
            const std::optional<unsigned long> window = x_->wait_for_window(pid, step.window, std::chrono::seconds(60));
            ASSERT_TRUE(window) << step.window << ": " << titles() << said();
            for (const std::string& key : step.keys) ASSERT_TRUE(x_->press_key(*window, key)) << key;
        }
        ASSERT_TRUE(x_->wait_for_window(pid, c.window, std::chrono::seconds(60))) << titles() << said();
        EXPECT_EQ(terminate(pid), "exit code 0") << titles() << said();
        EXPECT_EQ(said().find("connection shutdown"), std::string::npos) << said();
        EXPECT_EQ(written_since(before, folder_files(data_)), "") << said();
    }
}

}  // namespace
}  // namespace zeter
