// The Firebird tools of this machine: lookup by settings, PATH and Debian's folders, and
// gfix run for real on an embedded database.
#include "core/db/connection.h"
#include "core/fbtools/firebird_tools.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Checks how the Firebird tools are found and how gfix is run, partly with the tools installed on
// the machine and partly with shell scripts in their place. A test sets the server version flags
// in the company state and the tool folders in temporary settings, then asks for a folder or runs
// gfix and reads the result and the messages recorded by the UI guard. The company state is shared
// by the whole process, so it is reset before and after each test. A folder left unset in the
// settings matters too: it sends the search on to the next place.
class FirebirdTools : public ::testing::Test {
protected:
    void SetUp() override { reset_company_state(); }
    void TearDown() override { reset_company_state(); }

    // An executable script standing in for a tool.
    void script(const QString& path, const QByteArray& body) const {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        // The contents must be on the disk, and the file no longer open for writing, before it can
        // be run. Execute permission for the owner is enough, since the same user starts it.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Stores the folder under the name the lookup reads, either for one version, such as
    // MapaOrodij_3_0, or the general MapaOrodij.
    void set_folder(const QString& name, const QString& folder) const {
        ASSERT_TRUE(write_setting("Firebird", name, folder, RegistryRoot::Default, true));
    }
    // The flags add up: 3 sets the flags for 2.1, 2.5 and 3 and clears those for 4 and 5. 0 clears
    // them all, and a later call with a lower number also takes the higher flags back.
    static void set_version(int major) {
        TPodatkiIBInfo& i = current_company().IBInfo;
        i.ver_fb_21 = i.ver_fb_25 = major >= 2;
        i.ver_fb_3x = major >= 3;
        i.ver_fb_4x = major >= 4;
        i.ver_fb_5x = major >= 5;
    }

    test::TempSettings settings;
    test::RecordingUiGuard ui;
    QTemporaryDir dir{qEnvironmentVariable("ZETER_TEST_TMP") + "/fbtools-XXXXXX"};
};

TEST_F(FirebirdTools, VersionTable) {
    struct Case {
        int major;
        const char* key;
        bool system_tools;
    };
    // The highest flag decides: version 5 has all the lower flags set too and still gives "5_0".
    // With no flag at all the key is "2_0". From 4 on the tools of the system no longer serve.
    const Case cases[] = {{0, "2_0", true}, {2, "2_5", true}, {3, "3_0", true}, {4, "4_0", false}, {5, "5_0", false}};
    for (const Case& c : cases) {
        set_version(c.major);
        const FirebirdToolsRule r = firebird_tools_rule(current_company().IBInfo);
        EXPECT_STREQ(r.version_key, c.key);
        EXPECT_EQ(r.system_tools_serve, c.system_tools);
    }
}

// No folder is set here, so the search has to reach the tools installed on the machine; the test
// needs them for Firebird 3. An empty message list comes first, because a failed search would
// report itself there.
TEST_F(FirebirdTools, FoundOnThisMachine) {
    set_version(3);
    const QString folder = firebird_tools_folder(true);
    EXPECT_TRUE(ui->messages().empty()) << ui->last_message().text.toStdString();
    ASSERT_TRUE(folder.endsWith('/'));
    for (FirebirdTool t : {FirebirdTool::Gbak, FirebirdTool::Gfix, FirebirdTool::Gsec, FirebirdTool::Isql, FirebirdTool::Fbsvcmgr})
        EXPECT_TRUE(QFileInfo(firebird_tool_path(t)).isExecutable()) << firebird_tool_path(t).toStdString();
    // Debian installs this tool as isql-fb, so the path cannot be built from the plain name alone.
    EXPECT_TRUE(firebird_tool_path(FirebirdTool::Isql).endsWith("/isql-fb"));
}

TEST_F(FirebirdTools, SettingsComeFirstPerVersionThenGeneralWithItsBinFolder) {
    script(dir.filePath("fb30/gfix"), "exit 0\n");
    script(dir.filePath("opt/bin/gfix"), "exit 0\n");
    script(dir.filePath("opt/bin/isql"), "exit 0\n");
    set_version(3);
    set_folder("MapaOrodij_3_0", dir.filePath("fb30"));
    set_folder("MapaOrodij", dir.filePath("opt"));
    // Both settings hold a usable gfix, and the one for the version wins over the general one.
    EXPECT_EQ(firebird_tools_folder(), dir.filePath("fb30") + '/');
    set_version(5);
    // Version 5 has no folder of its own here, so the general one is used. Its tools lie in the
    // bin folder below it, and the answer names that folder. The plain name isql is accepted as
    // well, and a tool that is not there gives an empty path without a message.
    EXPECT_EQ(firebird_tools_folder(), dir.filePath("opt/bin") + '/');
    EXPECT_EQ(firebird_tool_path(FirebirdTool::Isql), dir.filePath("opt/bin/isql"));
    EXPECT_EQ(firebird_tool_path(FirebirdTool::Gbak), QString());
    EXPECT_TRUE(ui->messages().empty());
}

TEST_F(FirebirdTools, NewerServerWithoutAFolderFailsTheOperationNotTheProgram) {
    // A Firebird 4 or 5 server is not served by Debian's 3.0 tools.
    clear_termination_request();
    for (int major : {4, 5}) {
        set_version(major);
        const QString key = major == 4 ? "MapaOrodij_4_0" : "MapaOrodij_5_0";
        // With nothing found the folder part is empty and only the closing slash is left, so a
        // caller cannot take a non-empty answer as success.
        EXPECT_EQ(firebird_tools_folder(), "/");
        ASSERT_EQ(ui->messages().size(), 1u);
        EXPECT_EQ(ui->last_message().kind, MessageKind::Error);
        EXPECT_TRUE(ui->last_message().text.contains(key)) << ui->last_message().text.toStdString();
        // The failure comes back in the result with the name of the setting to fill in, while the
        // program keeps running: no quit request and no termination flag.
        const GfixResult r = run_gfix("/x.fdb", {"-online"});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error_text.contains(key)) << r.error_text.toStdString();
        EXPECT_EQ(ui->quit_requests(), 0);
        EXPECT_FALSE(termination_requested());
        // The next version expects exactly one message again, so the list starts empty for it.
        ui->clear_messages();
    }
}

TEST_F(FirebirdTools, MissingToolsInAConfiguredFolderAreFatal) {
    set_version(4);
    script(dir.filePath("fb40/gfix"), "exit 0\n");
    set_folder("MapaOrodij_4_0", dir.filePath("fb40"));
    // With true the lookup also checks for isql and gbak. Only gfix is in this folder, so each of
    // the two gets its own message, isql-fb first, and the folder is returned all the same.
    EXPECT_EQ(firebird_tools_folder(true), dir.filePath("fb40") + '/');
    ASSERT_EQ(ui->messages().size(), 2u);
    const QString folder = dir.filePath("fb40") + '/';
    // The box breaks long lines, at spaces: the test folder's path may be long.
    EXPECT_EQ(test::unwrapped(ui->messages()[0].text),
              "Ne najdem programa (" + folder + "isql-fb) za generiranje baze podatkov MERKO!");
    EXPECT_EQ(test::unwrapped(ui->messages()[1].text),
              "Ne najdem programa (" + folder + "gbak) za generiranje baze podatkov MERKO!");
}

TEST_F(FirebirdTools, GfixGetsTheLoginInItsEnvironmentOnly) {
    const QString log = dir.filePath("gfix.log");
    script(dir.filePath("fake/gfix"), ("echo \"args:$*\" > '" + log + "'\necho \"user:$ISC_USER pass:$ISC_PASSWORD\" >> '" + log +
                                       "'\nexit 0\n").toUtf8());
    set_folder("MapaOrodij", dir.filePath("fake"));
    current_company().ib_user = TUporabnik::Merko;
    database_login(TUporabnik::Merko) = {"MERKO", "skrito geslo"};
    const GfixResult r = run_gfix("server:/data/db.fdb", {"-sh", "full", " -fo ", "10", ""});
    EXPECT_TRUE(r.ok) << r.error_text.toStdString();
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The exact text shows several rules at once: " -fo " is trimmed, the empty argument is
    // dropped and the database comes last. $* joins with single spaces, so an empty argument would
    // show up as a doubled space. The password appears only on the line of the environment.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "args:-sh full -fo 10 server:/data/db.fdb\nuser:MERKO pass:skrito geslo\n");

    EXPECT_FALSE(run_gfix("-z", {"-online"}).ok);  // a database that reads as an option
}

TEST_F(FirebirdTools, LongGfixRunsWithTheProgressWindowAndTheEventLoop) {
    // The stand-in ends only once a timer of this process saw the progress window open
    // (or after a minute, which fails the test).
    const QString seen = dir.filePath("seen");
    // 3000 rounds of 0.02 seconds make the minute. The script ends with 0 even then, so in that
    // case it is splash_meanwhile, still false, that fails the test.
    script(dir.filePath("fake/gfix"), ("i=0\nwhile [ ! -e '" + seen + "' ] && [ $i -lt 3000 ]; do sleep 0.02; i=$((i+1)); done\n"
                                       "exit 0\n").toUtf8());
    set_folder("MapaOrodij", dir.filePath("fake"));
    bool ran_meanwhile = false;
    bool splash_meanwhile = false;
    QTimer watch;
    // This can run only if run_gfix keeps the event loop going while it waits. Opening the file
    // for writing creates it, and that lets the script end.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ran_meanwhile = true;
        if (!splash_open()) return;
        splash_meanwhile = true;
        watch.stop();
        QFile(seen).open(QIODevice::WriteOnly);
    });
    watch.start(10);
    GfixResult r = run_gfix("/x.fdb", {"-sh", "full", "-fo", "10"});
    watch.stop();
    EXPECT_TRUE(r.ok) << r.error_text.toStdString();
    EXPECT_TRUE(ran_meanwhile);
    EXPECT_TRUE(splash_meanwhile);
    EXPECT_FALSE(splash_open());
    ASSERT_EQ(ui->splashes().size(), 1u);
    EXPECT_FALSE(ui->last_splash().open);

    // exec replaces the shell with sleep, so ending the started process ends the sleep itself and
    // leaves no child behind.
    script(dir.filePath("fake/gfix"), "exec sleep 30\n");
    QElapsedTimer waited;
    waited.start();
    r = run_gfix("/x.fdb", {"-online"}, 300);
    // The limit given is 300 ms and the sleep lasts 30 seconds. Staying below 10 seconds proves
    // that the wait was cut short, with room for a slow machine.
    EXPECT_LT(waited.elapsed(), 10000);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error_text, "Program gfix se ni končal.");
    EXPECT_FALSE(splash_open());
}

TEST_F(FirebirdTools, GfixFailuresAreReportedEvenWithExitCodeZero) {
    // gfix can report damage and still end with 0, so the output has to be looked at too. The exit
    // code is passed on unchanged, and ok alone tells the outcome.
    script(dir.filePath("fake/gfix"), "echo 'Summary of validation errors'\necho 'Number of record level errors: 1'\nexit 0\n");
    set_folder("MapaOrodij", dir.filePath("fake"));
    const GfixResult r = run_gfix("/x.fdb", {"-v", "-full"});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.error_text.contains("validation errors"));
    // Success needs both a zero exit code and no error text; either one alone makes it a failure.
    EXPECT_FALSE(gfix_failed(0, "", ""));
    EXPECT_TRUE(gfix_failed(0, "", "I/O error"));
    EXPECT_TRUE(gfix_failed(1, "", ""));
}

TEST_F(FirebirdTools, RealGfixOnAnEmbeddedDatabase) {
    set_version(3);
    database_login(TUporabnik::Sysdba) = {"SYSDBA", ""};
    test::TempDatabase db;
    // gfix is a separate process and is about to shut the database down fully, so this process
    // must first let go of its own connection.
    db.connection().close();

    GfixResult r = run_gfix(db.path(), {"-online"});  // it is online already
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_TRUE(r.error_text.contains("shutdown mode is invalid")) << r.error_text.toStdString();

    // A forced shutdown with 0 seconds does not wait for others. It takes the database offline, so
    // the same -online that failed above now has something to do and succeeds.
    r = run_gfix(db.path(), {"-shut", "full", "-force", "0"});
    EXPECT_TRUE(r.ok) << r.error_text.toStdString();
    r = run_gfix(db.path(), {"-online"});
    EXPECT_TRUE(r.ok) << r.error_text.toStdString();

    // The folder exists and the file does not, so the failure comes from the engine, and its text
    // must reach the caller with the name of the file.
    r = run_gfix(db.folder() + "/missing.fdb", {"-online"});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error_text.contains("missing.fdb")) << r.error_text.toStdString();
}

}  // namespace
}  // namespace zeter
