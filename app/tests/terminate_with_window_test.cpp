// SIGTERM while the program shows a modal window (a box, a dialog), on a real X server:
// the window closes as Esc closes it, the program ends as a terminated program does
// (exit code 0) and leaves its databases closed, so that the next start runs at once;
// also under every dialog of the main form's commands that asks again until its input
// is right, and under every window that waits modally (the mail of a printout with the
// windows over it, the service table view, the print preview), which then closes as
// "close without saving" does and leaves nothing written.
#include "core/settings/settings.h"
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

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/stat.h>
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
        x_.emplace(dir_.path().toStdString(), x_options_);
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
    test::XServerOptions x_options_;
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

// The names in a folder, every kind of file.
QStringList test_folder_names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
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

// The long jobs started from their windows, under a window manager. Their gbak (a tools
// folder's, the real one inside) holds after each run until the test lets it go, so that
// the request comes while the job runs; or it runs through and the request comes while the
// job's closing box waits. Either way the program ends within the bound from the signal,
// exit code 0, and every database stands whole under its one name.
class TerminateDuringJobTest : public TerminateWithWindowTest {
protected:
    TerminateDuringJobTest() { x_options_.window_manager = true; }

    void SetUp() override {
        TerminateWithWindowTest::SetUp();
        if (HasFatalFailure()) return;
        settings_.set_contents("[HKEY_CURRENT_USER\\SOFTWARE\\Merko\\Gesla]\nadmin_password_1=sz:geslo-1\n");
        gate_ = dir_.path() + "/gate/";
        const QString tools = dir_.path() + "/orodja";
        ASSERT_TRUE(QDir().mkpath(gate_) && QDir().mkpath(tools));
        for (const char* tool : {"gfix", "isql-fb", "gsec", "fbsvcmgr"})
            if (QFileInfo::exists(QString("/usr/bin/") + tool))
                QFile::link(QString("/usr/bin/") + tool, tools + "/" + tool);
        QFile gbak(tools + "/gbak");
        ASSERT_TRUE(gbak.open(QIODevice::WriteOnly));
        // The real gbak, then a wait of at most 120 s for the test's word.
        const QString held = "'" + gate_ + "held'", go = "'" + gate_ + "go'";
        const QString script = "#!/bin/sh\n/usr/bin/gbak \"$@\"\nrc=$?\n: > " + held + "\ni=0\nwhile [ ! -e " + go +
                               " ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\nexit $rc\n";
        gbak.write(script.toUtf8());
        gbak.close();
        ASSERT_TRUE(gbak.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(write_setting("Firebird", "MapaOrodij", tools, RegistryRoot::Default, true));
        ASSERT_TRUE(write_setting(QString(), QString::fromUtf8("Način arhiviranja"), 1));
    }

    // Holds every gbak run from now on at its end (false: lets each go through).
    void hold_gbak(bool hold) {
        QFile::remove(gate_ + "held");
        if (hold)
            QFile::remove(gate_ + "go");
        else
            QFile(gate_ + "go").open(QIODevice::WriteOnly);
    }

    // Waits for the condition; the bound only guards against a hang.
    static bool wait_until(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(120)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    bool gbak_held() const { return QFileInfo::exists(gate_ + "held"); }

    // The job's window, filled in as a user fills it in, and started.
    bool start_job(pid_t pid, const std::vector<std::string>& keys, const char* dialog,
                   const std::vector<std::string>& dialog_keys) {
        const std::optional<unsigned long> main = x_->wait_for_window(pid, kMainForm);
        if (!main || !x_->wait_until_active(*main)) return false;
        for (const std::string& key : keys)
            if (!x_->press_key(*main, key)) return false;
        const std::optional<unsigned long> window = x_->wait_for_window(pid, dialog, std::chrono::seconds(60));
        if (!window || !x_->wait_until_active(*window)) return false;
        for (const std::string& key : dialog_keys)
            if (!x_->press_key(*window, key)) return false;
        return true;
    }

    // SIGTERM, the held gbak let go, and the end within the bound from the signal.
    std::string terminate_job(pid_t pid) {
        if (::kill(pid, SIGTERM) != 0) return "not running";
        hold_gbak(false);
        const std::optional<int> status = test::wait_child(pid, kJobEndBound);
        if (status) return test::describe_wait_status(*status);
        ::kill(pid, SIGKILL);
        test::wait_child(pid, std::chrono::seconds(60));
        return "still running " + std::to_string(kJobEndBound.count()) + " s after SIGTERM";
    }

    // Every database of the data folder under one name, none under a reindex's temporary one.
    std::string databases_not_whole() const {
        std::string wrong;
        QDirIterator it(data_, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            if (path.contains("_rdx", Qt::CaseInsensitive)) wrong += path.toStdString() + " ";
            if (path.endsWith(".fdb", Qt::CaseInsensitive) && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
                st.st_nlink != 1)
                wrong += path.toStdString() + " (" + std::to_string(st.st_nlink) + " names) ";
        }
        return wrong;
    }

    bool logged_without_errors() const {
        for (const QString& name : QDir(data_).entryList({"Napake*.txt"}, QDir::Files)) {
            QFile log(data_ + "/" + name);
            if (log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).contains("ni bilo javljenih napak"))
                return true;
        }
        return false;
    }

    // The program's own bound on its windows is 10 s from the request.
    static constexpr std::chrono::seconds kJobEndBound{30};
    QString gate_;
};

std::vector<std::string> admin_password_keys() { return {"g", "e", "s", "l", "o", "minus", "1", "F9"}; }

TEST_F(TerminateDuringJobTest, EndsEachJobWhileItRunsAndWhileItsClosingBoxWaits) {
    struct Job {
        const char* what;
        std::vector<std::string> keys;
        const char* dialog;
        std::vector<std::string> dialog_keys;
    };
    const Job jobs[] = {
        {"Reindeks podjetja", data_menu_item(3), "Reindex podatkovne baze podjetja", {"F9"}},
        {"Reindeks vseh podjetij", data_menu_item(12), "Reindeks podatkov vseh podjetij", {"F9"}},
        {"Preimenovanje v FDB", data_menu_item(8), "Preimenovanje baze v končnico FDB (Arhiv/Restore)", {"F9"}},
        {"Arhiviranje Firme", data_menu_item(15), "Arhiviranje podatkovne baze ZAVIZ", admin_password_keys()},
        {"Arhiviranje Skupna", data_menu_item(17), "Arhiviranje podatkovne baze SKUPNA", admin_password_keys()},
    };
    for (const Job& job : jobs) {
        for (const bool running : {true, false}) {
            SCOPED_TRACE(std::string(job.what) + (running ? ", while it runs" : ", while its closing box waits"));
            // A request that comes as a step ends may find the step done: an archive the row
            // before wrote stays, and this row's dialog would refuse its name.
            for (const QString& name : QDir(data_).entryList({"Napake*.txt", "Arh-*.zip"}, QDir::Files))
                QFile::remove(data_ + "/" + name);
            hold_gbak(running);
            const pid_t pid = start(program_.toStdString(), {}, data_);
            ASSERT_TRUE(start_job(pid, job.keys, job.dialog, job.dialog_keys)) << titles() << said();
            if (running) {
                ASSERT_TRUE(wait_until([&] { return gbak_held(); })) << titles() << said();
            } else {
                ASSERT_TRUE(wait_until([&] { return logged_without_errors(); })) << titles() << said();
                ASSERT_TRUE(x_->wait_for_window(pid, "Obvestilo", std::chrono::seconds(60))) << titles() << said();
            }
            EXPECT_EQ(terminate_job(pid), "exit code 0") << titles() << said();
            EXPECT_EQ(said().find("connection shutdown"), std::string::npos) << said();
            EXPECT_EQ(databases_not_whole(), "");
        }
    }
}

// A reindex of a company of three databases with its cancel question open: the request is
// the confirmation, taken once the step under way ends. The program ends within the bound,
// each database stands whole under its one name and nothing is new in the company's folder
// but the backup that was under way.
TEST_F(TerminateDuringJobTest, EndsAReindexWithItsCancelQuestionOpenAtTheNextStep) {
    const QString company = data_ + "/1";
    const QStringList databases = QDir(company).entryList({"*.fdb"}, QDir::Files);
    ASSERT_TRUE(databases.contains("merko.fdb") && databases.contains("merko_priloge.fdb") &&
                databases.contains("merko_dokumenti.fdb"))
        << databases.join(' ').toStdString();
    hold_gbak(true);
    const pid_t pid = start(program_.toStdString(), {}, data_);
    ASSERT_TRUE(start_job(pid, data_menu_item(3), "Reindex podatkovne baze podjetja", {"F9"})) << titles() << said();
    ASSERT_TRUE(wait_until([&] { return gbak_held(); })) << titles() << said();
    const std::optional<unsigned long> progress = x_->wait_for_window(pid, "Obvestilo", std::chrono::seconds(60));
    ASSERT_TRUE(progress) << titles() << said();
    ASSERT_TRUE(x_->press_key(*progress, "Alt+p"));
    ASSERT_TRUE(x_->wait_for_window(pid, "Potrdi", std::chrono::seconds(60))) << titles() << said();
    // The backup under way ends and is kept whole under its name, as after a "Da"; nothing
    // else: no temporary of its own, no name of the database's but its own, no further step.
    QStringList expected;
    for (const QString& name : test_folder_names(company))
        if (!name.startsWith('.') && !name.contains("_rdx")) expected << name;
    if (!expected.contains("kopija.mrk")) expected << "kopija.mrk";
    expected.sort();
    const QMap<QString, QString> before = folder_files(company);
    EXPECT_EQ(terminate_job(pid), "exit code 0") << titles() << said();
    EXPECT_EQ(databases_not_whole(), "");
    EXPECT_EQ(test_folder_names(company), expected);
    EXPECT_EQ(written_since(before, folder_files(company)), "kopija.mrk ") << said();
}

}  // namespace
}  // namespace zeter
