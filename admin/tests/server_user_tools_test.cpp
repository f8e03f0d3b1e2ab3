// The Firebird versions installed on this computer, told by their tools folders, and the
// GSEC way of the server users, run against a fake gsec in a folder of the test's own:
// each command line it got, its environment and its standard input.
#include "admin/command_line.h"
#include "admin/company_connections.h"
#include "admin/program_globals.h"
#include "admin/server_users.h"
#include "core/settings/settings.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/ui/batch_run.h"
#include "core/ui/batch_user_interaction.h"
#include "core/ui/user_interaction.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class ServerUserTools : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        reset_batch_run_outcome();
        installation_folder() = dir_.path() + "/";
    }
    void TearDown() override {
        reset_company_state();
        reset_batch_run_outcome();
    }
    // An executable script at folder/name.
    void put_tool(const QString& folder, const QString& name, const QByteArray& script) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\n" + script);
        f.close();
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    static void set_tools(const char* key, const QString& folder) {
        ASSERT_TRUE(write_setting("Firebird", key, folder, RegistryRoot::Default, true));
    }
    QString read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("(missing)");
    }
    // A gsec that writes down what it got; with the file "fail_add" beside it an add fails.
    void put_fake_gsec(const QString& folder) {
        put_tool(folder, "gfix", "exit 0\n");
        put_tool(folder, "gsec",
                 "d=$(dirname \"$0\")\n"
                 "printf '%s\\n' \"$*\" >> \"$d/args.txt\"\n"
                 "printf '%s|%s\\n' \"$ISC_USER\" \"$ISC_PASSWORD\" >> \"$d/env.txt\"\n"
                 "in=$(cat)\n"
                 "printf '%s\\n--\\n' \"$in\" >> \"$d/stdin.txt\"\n"
                 "case \"$in\" in add*) if [ -f \"$d/fail_add\" ]; then echo 'add record error' >&2; exit 1; fi ;; esac\n"
                 "exit 0\n");
    }

    QTemporaryDir dir_;
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
};

// A version counts as installed only where its own tools folder names it; asking shows
// nothing and leaves the program's version flags as they were.
TEST_F(ServerUserTools, AVersionIsInstalledOnlyWhereItsToolsFolderIs) {
    current_company().IBInfo.ver_fb_3x = true;
    EXPECT_FALSE(firebird25_installed());
    EXPECT_FALSE(firebird50_installed());
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().size();

    put_tool(dir_.path() + "/Firebird_2_5/bin", "gfix", "exit 0\n");
    put_tool(dir_.path() + "/Firebird_5_0", "gfix", "exit 0\n");
    put_tool(dir_.path() + "/drugje", "gfix", "exit 0\n");
    set_tools("MapaOrodij_2_5", dir_.path() + "/Firebird_2_5");
    EXPECT_TRUE(firebird25_installed());
    EXPECT_FALSE(firebird50_installed());
    set_tools("MapaOrodij_5_0", dir_.path() + "/drugje");  // tools, but not of that version
    EXPECT_FALSE(firebird50_installed());
    set_tools("MapaOrodij_5_0", dir_.path() + "/Firebird_5_0");
    EXPECT_TRUE(firebird50_installed());
    EXPECT_TRUE(ui_->messages().empty());
    EXPECT_TRUE(current_company().IBInfo.ver_fb_3x);
    EXPECT_FALSE(current_company().IBInfo.ver_fb_25);
    EXPECT_FALSE(current_company().IBInfo.ver_fb_5x);
}

// The GSEC way: the delete, then the add, each a run of its own with the same command
// line, which holds no password; SYSDBA's login is in the environment and the new
// password on the standard input. A password gsec would split, a failed add and a missing
// tool are each refused with the reason.
TEST_F(ServerUserTools, TheGsecWayPutsNoPasswordOnACommandLine) {
    const QString tools = dir_.path() + "/orodja";
    put_fake_gsec(tools);
    set_tools("MapaOrodij", tools);
    database_login(TUporabnik::Sysdba) = {"SYSDBA", "Skrito-1"};
    ServerUserParams p;
    p.server = "streznik";
    p.protocol = 1;
    p.password_file = "/opt/firebird/security2.fdb";
    QString error;
    ASSERT_TRUE(gsec_replace_user(p, "MERKO", "Mrk-9fq2", &error)) << error.toStdString();
    const QStringList args = read(tools + "/args.txt").split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(args, QStringList(2, "-database streznik:/opt/firebird/security2.fdb"));
    for (const QString& line : args) {
        EXPECT_FALSE(line.contains("Skrito-1")) << line.toStdString();
        EXPECT_FALSE(line.contains("Mrk-9fq2")) << line.toStdString();
    }
    EXPECT_EQ(read(tools + "/env.txt"), "SYSDBA|Skrito-1\nSYSDBA|Skrito-1\n");
    EXPECT_EQ(read(tools + "/stdin.txt"), "delete MERKO\nquit\n--\nadd MERKO -pw Mrk-9fq2\nquit\n--\n");

    struct Refused {
        QString user, password, says;
    };
    for (const Refused& r : {Refused{"MERKO", "dve besedi", "presledek"}, Refused{"MERKO", "nare\"kovaj", "narekovaj"},
                             Refused{"MERKO", "", "ni podano"}, Refused{"MER KO", "Mrk-9fq2", "ni dovoljeno"}}) {
        QFile::remove(tools + "/args.txt");
        EXPECT_FALSE(gsec_replace_user(p, r.user, r.password, &error)) << r.password.toStdString();
        EXPECT_TRUE(error.contains(r.says)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(tools + "/args.txt")) << "gsec ran for " << r.password.toStdString();
    }

    QFile fail(tools + "/fail_add");
    ASSERT_TRUE(fail.open(QIODevice::WriteOnly));
    fail.close();
    EXPECT_FALSE(gsec_replace_user(p, "MERKO", "Mrk-9fq2", &error));
    EXPECT_TRUE(error.contains("add record error")) << error.toStdString();
    EXPECT_FALSE(error.contains("Mrk-9fq2"));

    set_tools("MapaOrodij", dir_.path() + "/prazna");
    put_tool(dir_.path() + "/prazna", "gfix", "exit 0\n");
    EXPECT_FALSE(gsec_replace_user(p, "MERKO", "Mrk-9fq2", &error));
    EXPECT_EQ(error, "Ne najdem datoteke " + dir_.path() + "/prazna/gsec.");
}

// The maker's user as the dialog asks it, TCP-IP with a password file: the GSEC way with
// its own texts, and nothing said of the versions this computer lacks.
TEST_F(ServerUserTools, TheDialogsGsecWayTellsItsOutcome) {
    const QString tools = dir_.path() + "/orodja";
    put_fake_gsec(tools);
    set_tools("MapaOrodij", tools);
    ASSERT_TRUE(write_setting("Gesla", "server_user_password", "Mrk-9fq2", RegistryRoot::Default, true));
    init_database_logins();
    database_login(TUporabnik::Sysdba) = {"SYSDBA", "Skrito-1"};
    ServerUserParams p;
    p.server = "127.0.0.1/1";  // no server there: no rights are given, and none are said
    p.protocol = 1;
    p.password_file = "/opt/firebird/security2.fdb";
    ASSERT_TRUE(add_merko_server_user_as_asked(u'F', p));
    const QStringList shown = ui_->take_message_texts();
    ASSERT_EQ(shown.size(), 1) << shown.join("|").toStdString();
    EXPECT_EQ(shown[0].trimmed(), "Dodajanje uporabnika MERKO je končano!\r\n\r\nUporabnik MERKO se je uspešno dodal, "
                                  "če je bila pravilna pot\r\nin ime datoteke gesel \"127.0.0.1/1:/opt/firebird/security2.fdb\".");
    EXPECT_TRUE(read(tools + "/stdin.txt").contains("add MERKO -pw "));

    QFile fail(tools + "/fail_add");
    ASSERT_TRUE(fail.open(QIODevice::WriteOnly));
    fail.close();
    EXPECT_FALSE(add_merko_server_user_as_asked(u'F', p));
    const QStringList failed = ui_->take_message_texts();
    ASSERT_FALSE(failed.isEmpty());
    EXPECT_TRUE(failed[0].startsWith("Dodajanje uporabnika Merko NI BILO USPEŠNO!\r\nUporabnik MERKO verjetno že obstaja."))
        << failed[0].toStdString();
}

// The words FbUser and Public take the menu's road: the dialog asks the server, the kind
// (Debian's Firebird 3 among them) and SYSDBA's password, and the GSEC way adds the user
// in that password file; a cancelled dialog adds nobody.
TEST_F(ServerUserTools, TheWordsAskTheDialogAndTakeTheGsecWay) {
    const QString tools = dir_.path() + "/orodja";
    put_fake_gsec(tools);
    set_tools("MapaOrodij", tools);
    ASSERT_TRUE(write_setting("Gesla", "server_user_password", "Mrk-9fq2", RegistryRoot::Default, true));
    init_database_logins();
    const QString debian = "/var/lib/firebird/3.0/system/security3.fdb";
    auto fill = [&](test::EkranDriver& d, const QString& sysdba) {
        d.set_text("VNOS_1", "127.0.0.1/1");
        d.set_choice("VNOS_2", 1);  // TCP-IP
        d.set_choice("VNOS_3", 5);  // Firebird 3.0 (Debian)
        d.set_text("VNOS_5", sysdba);
        d.f9();
    };
    {
        test::EkranScript script;
        script.then([&](test::EkranDriver& d) {
            EXPECT_EQ(d.dialog().windowTitle(), "Instalacija uporabnika MERKO za FIREBIRD");
            fill(d, "Skrito-1");
        });
        const CommandOutcome out = run_server_user_words({"FbUser"});
        EXPECT_EQ(script.played(), 1);
        EXPECT_TRUE(out.ends);
        EXPECT_EQ(out.exit_code, kExitSuccess);
    }
    EXPECT_EQ(read(tools + "/args.txt"), "-database 127.0.0.1/1:" + debian + "\n-database 127.0.0.1/1:" + debian + "\n");
    EXPECT_EQ(read(tools + "/env.txt"), "SYSDBA|Skrito-1\nSYSDBA|Skrito-1\n");
    EXPECT_TRUE(read(tools + "/stdin.txt").contains("add MERKO -pw Mrk-9fq2"));
    QStringList shown = ui_->take_message_texts();
    ASSERT_EQ(shown.size(), 1) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[0].startsWith("Dodajanje uporabnika MERKO je končano!")) << shown[0].toStdString();

    // PUBLIC: its password is asked first in its own dialog (tabs move the fields along).
    QFile::remove(tools + "/stdin.txt");
    {
        test::EkranScript script;
        script.then([&](test::EkranDriver& d) {
            EXPECT_EQ(d.dialog().windowTitle(), "Instalacija uporabnika PUBLIC");
            d.set_text("VNOS_1", "Pub-77x");
            d.set_text("VNOS_2", "127.0.0.1/1");
            d.set_choice("VNOS_3", 1);
            d.set_choice("VNOS_5", 5);
            d.f9();
        });
        EXPECT_EQ(run_server_user_words({"Public"}).exit_code, kExitSuccess);
        EXPECT_EQ(script.played(), 1);
    }
    EXPECT_TRUE(read(tools + "/stdin.txt").contains("add PUBLIC -pw Pub-77x"));
    shown = ui_->take_message_texts();
    ASSERT_EQ(shown.size(), 1) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[0].startsWith("Dodajanje uporabnika PUBLIC je končano!")) << shown[0].toStdString();

    QFile::remove(tools + "/args.txt");
    {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) { d.esc(); });
        EXPECT_EQ(run_server_user_words({"IbUser"}).exit_code, kExitSuccess);
    }
    EXPECT_FALSE(QFile::exists(tools + "/args.txt"));
    EXPECT_TRUE(ui_->take_message_texts().isEmpty());
}

// Without a screen (the batch log is the user interaction) the words cannot ask their
// dialog: they fail at once and say why, and gsec never runs.
TEST_F(ServerUserTools, WithoutAScreenTheWordsFailAndSayWhy) {
    const QString tools = dir_.path() + "/orodja";
    put_fake_gsec(tools);
    set_tools("MapaOrodij", tools);
    std::unique_ptr<UserInteraction> recorder = set_user_interaction(std::make_unique<BatchUserInteraction>());
    for (const char* word : {"FbUser", "IbUser", "Public"}) {
        const CommandOutcome out = run_server_user_words({word});
        EXPECT_TRUE(out.ends) << word;
        EXPECT_EQ(out.exit_code, kExitFailure) << word;
    }
    set_user_interaction(std::move(recorder));
    EXPECT_FALSE(QFile::exists(tools + "/args.txt"));
}

}  // namespace
}  // namespace zeter
