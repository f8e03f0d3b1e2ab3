// The program zeter run as a process: the help, the exit codes of batch words and of
// bad arguments, with no screen.
#include "admin/help_text.h"
#include "backup/copies/copy_definitions.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/settings/settings.h"
#include "core/startup/server_logins.h"
#include "testsupport/file_mode.h"
#include "testsupport/loopback_port.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_settings.h"
#include "testsupport/zip_entries.h"

#include <QDir>
#include <QTemporaryDir>

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zeter {
namespace {

using test::zip_names;

struct ProgramRun {
    std::string status;
    std::string output;
};

class ProgramRunTest : public ::testing::Test {
protected:
    // The program in a folder of the test's own: the check file a start leaves beside it
    // goes there.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(dir_.path() + "/program"));
        program_ = dir_.path() + "/program/zeter";
        if (::link(ZETER_PROGRAM, QFile::encodeName(program_).constData()) != 0) {
            ASSERT_TRUE(QFile::copy(ZETER_PROGRAM, program_));
        }
    }
    test::ChildLaunch launch_of(std::vector<std::string> args, const std::string& output, const QString& folder) {
        test::ChildLaunch launch;
        launch.program = program_.toStdString();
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
    ProgramRun run(std::vector<std::string> args, const QString& folder = {}, const QString& program = {},
                   const QString& input = {}) {
        const std::string output = (dir_.path() + "/output" + QString::number(++runs_) + ".txt").toStdString();
        test::ChildLaunch launch = launch_of(std::move(args), output, folder);
        if (!program.isEmpty()) launch.program = program.toStdString();
        if (!input.isEmpty()) launch.input_file = input.toStdString();
        const pid_t pid = test::spawn_child(launch);
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(60));
        return {status ? test::describe_wait_status(*status) : "still running", test::read_file_tail(output, 20000)};
    }
    test::TempSettings settings_;
    QTemporaryDir dir_;
    QTemporaryDir runtime_;
    QString program_;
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
    // Only as the first argument: here the archive word runs, on a folder that is no data
    // folder.
    EXPECT_EQ(run({"Arhiv", "?"}).status, "exit code 1");
}

TEST_F(ProgramRunTest, ExitCodesOfBatchWordsAndBadArguments) {
    struct Case {
        std::vector<std::string> args;
        const char* status;
        const char* says;
    };
    const Case cases[] = {
        {{"KX"}, "exit code 2", "številka kopije"},
        {{"kopija"}, "exit code 2", "številka kopije"},
        {{"arhiv", "x", "y"}, "exit code 2", "P1 in P2"},
        {{"Prenos", "x"}, "exit code 2", "od kje naj prenašam podatke, je napačen"},
        {{"LOCALSTART=/ni/take/mape"}, "exit code 2", "mapa ne obstaja"},
        {{"MENJAJVERZIJO"}, "exit code 2", "manjka ime programa"},
        // Unknown words, also a typo of one: the usage, never the main form.
        {{"Nesmisel"}, "exit code 2", "neznan parameter \"Nesmisel\""},
        {{"Arhv", "1"}, "exit code 2", "Arhiv   - Program naredi avtomatski arhiv"},
        {{"--help"}, "exit code 2", "Parametri programa"},
        // A bare ? the shell turned into the company folders: how to ask for the list.
        {{"1", "2"}, "exit code 2", "Seznam parametrov izpiše zeter '?' ali zeter /?"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args[0] << ": " << r.output;
    }
}

// A word that shows no window starts without the window system: the dynamic loader's own
// record of the run (LD_DEBUG) names no platform, printer or input plugin loaded; a run
// that may show a window (the help) loads its platform as before.
TEST_F(ProgramRunTest, WindowlessWordsStartWithoutTheWindowSystem) {
    struct Case {
        std::vector<std::string> args;
        const char* status;
        bool windows;
    };
    const std::string arhivi = (dir_.path() + "/arhivi").toStdString();
    const Case cases[] = {
        {{"arhiv", "x", "y"}, "exit code 2", false},
        {{"Nesmisel"}, "exit code 2", false},
        {{"ArhivRw", arhivi, "99", "99"}, "exit code 1", false},
        {{"K9"}, "exit code 1", false},
        {{"?"}, "exit code 0", true},
    };
    for (const Case& c : cases) {
        const QString record = dir_.path() + "/loaded" + QString::number(++runs_);
        ASSERT_TRUE(QDir().mkpath(record));
        const std::string output = (dir_.path() + "/output" + QString::number(runs_) + ".txt").toStdString();
        test::ChildLaunch launch = launch_of(c.args, output, {});
        launch.env_set.push_back({"LD_DEBUG", "files"});
        launch.env_set.push_back({"LD_DEBUG_OUTPUT", (record + "/ld").toStdString()});
        const std::optional<int> status = test::wait_child(test::spawn_child(launch), std::chrono::seconds(60));
        ASSERT_TRUE(status) << c.args[0];
        EXPECT_EQ(test::describe_wait_status(*status), c.status)
            << c.args[0] << ": " << test::read_file_tail(output, 4000);
        QStringList plugins;
        const QStringList records = QDir(record).entryList(QDir::Files);
        ASSERT_FALSE(records.isEmpty()) << c.args[0];
        for (const QString& name : records) {
            QFile f(record + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.contains("dynamically loaded") && line.contains("/qt6/plugins/"))
                    plugins << QString::fromUtf8(line.simplified());
        }
        EXPECT_EQ(!plugins.isEmpty(), c.windows) << c.args[0] << ": " << plugins.join(u'\n').toStdString();
    }
}

// An installation script sets a service password by piping it in: the program stores
// its hash and writes the password nowhere, not even into its own output.
TEST_F(ProgramRunTest, ServicePasswordWordTakesThePasswordFromStandardInput) {
    const QString input = dir_.path() + "/geslo.txt";
    put(input, "Namestitev-9\n");
    // A settings file an older program left open to others is private once it holds the hash.
    put(settings_.file(), "[HKEY_CURRENT_USER\\SOFTWARE\\Merko]\n");
    ASSERT_EQ(::chmod(QFile::encodeName(settings_.file()).constData(), 0644), 0);
    const ProgramRun r = run({"SERVISNO_GESLO", "3"}, {}, {}, input);
    EXPECT_EQ(r.status, "exit code 0") << r.output;
    EXPECT_EQ(test::file_mode(settings_.file()), 0600u);
    EXPECT_EQ(QString::fromStdString(r.output).toUpper().indexOf("NAMESTITEV-9"), -1) << r.output;
    const QByteArray stored = settings_.contents();
    EXPECT_TRUE(stored.contains("admin_password_3=sz:scrypt$")) << stored.toStdString();
    EXPECT_FALSE(stored.toUpper().contains("NAMESTITEV-9"));
    EXPECT_TRUE(is_admin_password(QStringLiteral("namestitev-9")));

    // Nothing on standard input: a usage error, the stored hash stays.
    const ProgramRun empty = run({"SERVISNO_GESLO", "3"});
    EXPECT_EQ(empty.status, "exit code 2") << empty.output;
    EXPECT_NE(empty.output.find("na standardnem vhodu ni gesla"), std::string::npos) << empty.output;
    EXPECT_EQ(settings_.contents(), stored);
}

// With LOCALSTART in merko.ini the program runs from its local copy; a batch word then
// ends with the copy's exit code, and the copy sees the parent's words unchanged.
TEST_F(ProgramRunTest, BatchWordsThroughTheLocalCopyKeepTheirExitCodes) {
    const QString data = dir_.path() + "/lokalni_zagon";
    const QString local = dir_.path() + "/lokalno";
    ASSERT_TRUE(QDir().mkpath(data));
    put(data + "/merko.ini", "[PARAMS]\r\nLOCALSTART=" + local.toUtf8() + "\r\n");
    struct Case {
        std::vector<std::string> args;
        const char* status;
        const char* says;
    };
    const Case cases[] = {
        {{"K0"}, "exit code 2", "številka kopije"},
        {{"Arhiv", "x", "y"}, "exit code 2", "P1 in P2"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.args, data);
        EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args[0] << ": " << r.output;
    }
    EXPECT_TRUE(QFileInfo(local + "/zeter").isExecutable());
    // A good run ends with 0: the copy finds the definitions beside itself, where the
    // program started from the build folder has none.
    ASSERT_TRUE(QDir().mkpath(data + "/b"));
    put(data + "/b/f.txt", "vsebina");
    const QString archive = dir_.path() + "/lokalni_arhiv.zip";
    const rec_kopije list = {{}, {2, 1, "Lokalna", archive, data + "/b", "", "", "NE"}};
    ASSERT_TRUE(write_backup_copies(list, local + "/kopija.xml"));
    const ProgramRun good = run({"K2"}, data);
    EXPECT_EQ(good.status, "exit code 0") << good.output;
    EXPECT_TRUE(QFileInfo::exists(archive)) << good.output;
    // A folder others can write is refused: the program runs from where it was started.
    const QString shared = dir_.path() + "/skupno";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    put(data + "/merko.ini", "[PARAMS]\r\nLOCALSTART=" + shared.toUtf8() + "\r\n");
    const ProgramRun r = run({"K0"}, data);
    EXPECT_EQ(r.status, "exit code 2") << r.output;
    EXPECT_NE(r.output.find("drugi uporabniki"), std::string::npos) << r.output;
    EXPECT_FALSE(QFileInfo::exists(shared + "/zeter"));
}

// K<n> with the definitions beside the program: the program is linked into a folder of
// the test's own, where its kopija.xml lies.
TEST_F(ProgramRunTest, BackupCopyWord) {
    const QString bin = dir_.path() + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString program = bin + "/zeter";
    if (::link(ZETER_PROGRAM, QFile::encodeName(program).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(ZETER_PROGRAM, program));
    }
    const QString data = dir_.path() + "/R&D";
    for (const char* file : {"a/x.dbf", "a/y.txt", "a/z.exe", "a/sub/s.dbf", "a/sub/deep/d.dbf", "b/f.txt"}) {
        QDir().mkpath(QFileInfo(data + "/" + file).absolutePath());
        put(data + "/" + file, file);
    }
    const QString archive = dir_.path() + "/arhivi/druga.zip";
    QDir().mkpath(dir_.path() + "/arhivi");
    const rec_kopije list = {{},
                             {1, 0, "Prva", dir_.path() + "/arhivi/prva.zip", data + "/b", "", "", "NE"},
                             {2, 1, "Druga", archive, data + "/a", "*.dbf;*.txt;", "", "DA"},
                             {2, 1, "Druga", archive, data + "/b", "", "", "NE"}};
    ASSERT_TRUE(write_backup_copies(list, bin + "/kopija.xml"));

    ProgramRun r = run({"K2"}, {}, program);
    EXPECT_EQ(r.status, "exit code 0") << r.output;
    EXPECT_NE(r.output.find("Kopija številka 2 je narejena"), std::string::npos) << r.output;
    const QString root = data.mid(1);
    EXPECT_EQ(zip_names(archive),
              QStringList({root + "/a/sub/s.dbf", root + "/a/x.dbf", root + "/a/y.txt", root + "/b/f.txt"}));

    // No such word or copy: an exit code that says so, and nothing made.
    const QStringList before = QDir(dir_.path() + "/arhivi").entryList(QDir::Files | QDir::Hidden);
    struct Case {
        const char* word;
        const char* status;
        const char* says;
    };
    for (const Case& c : {Case{"KX", "exit code 2", "številka kopije"},
                          Case{"K9", "exit code 1", "Kopija številka 9 ne obstaja."}}) {
        r = run({c.word}, {}, program);
        EXPECT_EQ(r.status, c.status) << c.word << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.word << ": " << r.output;
    }
    EXPECT_EQ(QDir(dir_.path() + "/arhivi").entryList(QDir::Files | QDir::Hidden), before);

    // A copy that fails (its folder is gone) ends with 1 and keeps the archive it made before.
    QFile old(archive);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray made = old.readAll();
    old.close();
    ASSERT_TRUE(QDir(data + "/b").removeRecursively());
    r = run({"K2"}, {}, program);
    EXPECT_EQ(r.status, "exit code 1") << r.output;
    EXPECT_NE(r.output.find("ne obstaja"), std::string::npos) << r.output;
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), made);
    old.close();

    put(bin + "/kopija.xml", "<KOPIJA><ZAPOREDNA>abc</ZAPOREDNA></KOPIJA>");
    r = run({"K2"}, {}, program);
    EXPECT_EQ(r.status, "exit code 1") << r.output;
    EXPECT_NE(r.output.find("ZAPOREDNA \"abc\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find((bin + "/kopija.xml").toStdString()), std::string::npos) << r.output;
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

// "Arhiv 1" with a MAP naming this machine where no server answers: the log's line stays,
// and the error output says which file at which address, and that this machine's server
// does not run.
TEST_F(ProgramRunTest, TheArchiveWordTellsAServerThatDoesNotAnswer) {
    const int port = test::closed_loopback_port();
    ASSERT_GT(port, 0);
    put(dir_.path() + "/merko.ini", QString("[PARAMS]\r\nMAP=127.0.0.1/%1:\r\n").arg(port).toUtf8());
    const ProgramRun r = run({"Arhiv", "1"});
    EXPECT_EQ(r.status, "exit code 1") << r.output;
    EXPECT_NE(r.output.find("Ne morem odpreti"), std::string::npos) << r.output;
    const std::string said = QString(
                                 "Podatkovni strežnik na naslovu 127.0.0.1 (vrata %1) se ne odziva, zato baze "
                                 "firme.fdb ni mogoče odpreti.")
                                 .arg(port)
                                 .toStdString();
    EXPECT_NE(r.output.find(said), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("je na tem računalniku nameščen, a ne teče"), std::string::npos) << r.output;
    QFile log(dir_.path() + "/AvtoArhiv.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(log.readAll()).contains("se ne odziva"));
}

// The updater's close request: the main form closes its databases and the program ends
// normally, also when the request comes while the showing still creates and reads the
// companies database (the request then waits for the end of that work).
// The program holds keys and passwords: a signal that dumps core leaves no core of it, where
// an ordinary program's core is written.
TEST_F(ProgramRunTest, NoCoreDumpOfTheProgram) {
    const QString folder = dir_.path() + "/core";
    ASSERT_TRUE(QDir().mkpath(folder));
    test::ChildLaunch plain;
    plain.program = "/bin/sleep";
    plain.args = {"60"};
    plain.working_folder = folder.toStdString();
    const std::optional<bool> plain_dumps = test::dumps_core_on_quit(plain, [] { return true; });
    for (const QString& name : QDir(folder).entryList({"core*"}, QDir::Files)) QFile::remove(folder + "/" + name);
    if (plain_dumps != true) GTEST_SKIP() << "this machine writes no core dumps";
    put(folder + "/merko.ini", "[PARAMS]\r\n[PODJETJA]\r\n1=Prvo\r\n");
    const std::string output = (folder + "/zeter.txt").toStdString();
    const std::optional<bool> dumps =
        test::dumps_core_on_quit(launch_of({"GOTOID=1"}, output, folder), [&] { return QFile::exists(folder + "/firme.fdb"); });
    EXPECT_EQ(dumps, false) << test::read_file_tail(output, 4000);
    EXPECT_TRUE(QDir(folder).entryList({"core*"}, QDir::Files).isEmpty());
}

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

// PREIMENUJ_FDB on a data folder of ".gdb" databases: every kind is renamed and DBEXT
// becomes "fdb"; with one rename that cannot be done the extension stays and the exit
// code is 1.
TEST_F(ProgramRunTest, RenameDatabasesWord) {
    const QString data = dir_.path() + "/podatki";
    QDir().mkpath(data + "/1");
    QDir().mkpath(data + "/2");
    put(data + "/merko.ini", "[PARAMS]\r\nDriverName=FIREBIRD\r\nDBEXT=gdb\r\n");
    for (const char* f : {"/firme.gdb", "/skupna.gdb", "/1/merko.gdb", "/1/merko_priloge.gdb", "/1/merko_dokumenti.gdb",
                          "/1/2022_merko.gdb", "/2/merko.gdb"})
        put(data + f, f);
    put(data + "/2/merko.fdb", "already there");
    ProgramRun r = run({"PREIMENUJ_FDB"}, data);
    EXPECT_EQ(r.status, "exit code 1") << r.output;
    QFile ini(data + "/merko.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("DBEXT=gdb"));
    ini.close();
    EXPECT_TRUE(QFile::exists(data + "/2/merko.gdb"));

    ASSERT_TRUE(QFile::remove(data + "/2/merko.fdb"));
    r = run({"PREIMENUJ_FDB"}, data);
    EXPECT_EQ(r.status, "exit code 0") << r.output;
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("DBEXT=fdb"));
    for (const char* f : {"/firme.fdb", "/skupna.fdb", "/1/merko.fdb", "/1/merko_priloge.fdb", "/1/merko_dokumenti.fdb",
                          "/1/2022_merko.fdb", "/2/merko.fdb"})
        EXPECT_TRUE(QFile::exists(data + f)) << f;
    EXPECT_TRUE(QDir(data).entryList({"*.gdb"}).isEmpty());
    EXPECT_TRUE(QDir(data + "/1").entryList({"*.gdb"}).isEmpty());
}

}  // namespace
}  // namespace zeter
