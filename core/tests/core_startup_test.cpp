/*
 * Checks the steps between the start of a program and its first use of data: command words, screen
 * notices, seller data, passwords, connection parameters, company databases and child processes.
 * Much of the outcome is kept in state shared by the whole process, such as the current company,
 * the logins and the switches, so the tests reset what they depend on before they act.
 * core_startup() in particular is preceded by reset_core_startup(). Settings go to a temporary
 * store, while the database and process tests work with real files and programs.
 */
#include "core/branding/seller_data.h"
#include "core/startup/company_databases.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/system/process_runner.h"
#include "core/state/company_state.h"
#include "core/startup/core_startup.h"
#include "core/settings/settings.h"
#include "core/startup/server_logins.h"
#include "testsupport/file_mode.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QLocale>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zeter {
namespace {

// A word counts only when it stands alone, so a leading slash or dash makes it a different word.
// OPENSQLSCRIPT switches on both trace flags. The empty list after the SysDba row shows that a
// call overwrites the earlier result instead of adding to it.
TEST(CoreStartup, SwitchesCountOnlyAsExactWordsInAnyCase) {
    struct Case {
        QStringList args;
        bool trace, open_trace, sysdba;
    } cases[] = {
        {{"sqlscript"}, true, false, false},
        {{"/SQLSCRIPT"}, false, false, false},
        {{"-SQLSCRIPT"}, false, false, false},
        {{"OPENSQLSCRIPT"}, true, true, false},
        {{"SysDba", "x"}, false, false, true},
        {{}, false, false, false},
    };
    for (const auto& c : cases) {
        record_command_switches(c.args);
        EXPECT_EQ(command_switches().sql_trace_on, c.trace) << c.args.join(' ').toStdString();
        EXPECT_EQ(command_switches().open_trace_on, c.open_trace);
        EXPECT_EQ(command_switches().sysdba_switch, c.sysdba);
    }
}

TEST(CoreStartup, ScreenNoticeAndFormats) {
    test::TempSettings settings;
    struct Case {
        const char* program;
        QStringList args;
        int right;
        // The notice and the decision to go on are separate: at a width of 640 ZETER.EXE shows the
        // notice only when started without arguments and still runs, while FAKT.EXE shows it and
        // ends.
        bool notice, keeps_running;
    } cases[] = {
        {"/opt/zeter/ZETER.EXE", {"KX1"}, 640, false, true},
        {"/opt/zeter/ZETER.EXE", {}, 640, true, true},
        {"/opt/zeter/FAKT.EXE", {}, 640, true, false},
        {"/opt/zeter/FAKT.EXE", {}, 1024, false, true},
    };
    for (const auto& c : cases) {
        test::RecordingUiGuard ui;
        // Start-up state left by the previous row would otherwise carry over into this one.
        reset_core_startup();
        reset_company_state();
        const bool running = core_startup({c.program, c.args, c.right});
        EXPECT_EQ(running, c.keeps_running) << c.program;
        EXPECT_EQ(!ui->messages().empty(), c.notice) << c.program;
        if (c.notice) {
            // Only the first message is compared, and only its beginning.
            EXPECT_TRUE(ui->messages().front().text.startsWith("Zahteve MERKO Windows programov:"));
        }
    }
    // Start-up also sets the default locale of the process, which a plain QLocale() then shows: a
    // point between thousands and a comma before decimals.
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 2), "1.234,50");
    EXPECT_EQ(QLocale().toString(QDate(2024, 3, 5), "dd.MM.yyyy"), "05.03.2024");
    EXPECT_EQ(database_login(TUporabnik::Sysdba).user, "SYSDBA");
    EXPECT_EQ(database_login(TUporabnik::Merko).user, "MERKO");
    EXPECT_TRUE(database_login(TUporabnik::Merko).password.isEmpty());
    // Taken from the program path, with the slash kept at the end.
    EXPECT_EQ(current_company().exe_dir, "/opt/zeter/");
    reset_core_startup();
}

// The limit is a width of 800 inclusive, so 801 passes. The date of the program file decides
// whether the program ends: 30 April 2005 only gets the message, 1 May 2005 already stops.
// QOFAKT.EXE and ZETER.EXE are exempt.
TEST(CoreStartup, SecondNoticeBelowTheNewerScreenSize) {
    test::TempSettings settings;
    const QString dir = test::private_temp_root() + "/second-notice";
    QDir().mkpath(dir);
    struct Case {
        const char* program;
        int right;
        QDate dated;
        bool notice, keeps_running;
    } cases[] = {
        {"FAKT.EXE", 800, {2024, 1, 10}, true, false},
        {"FAKT.EXE", 800, {2005, 5, 1}, true, false},
        {"FAKT.EXE", 700, {2005, 4, 30}, true, true},  // older program files only hear of it
        {"FAKT.EXE", 801, {2024, 1, 10}, false, true},
        {"QOFAKT.EXE", 800, {2024, 1, 10}, false, true},
        {"ZETER.EXE", 800, {2024, 1, 10}, false, true},
    };
    for (const auto& c : cases) {
        const QString program = dir + "/" + c.program;
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The date is read from the file itself, so an empty file is made for it. Qt can set the
        // time only while the file is open.
        ASSERT_TRUE(f.setFileTime(QDateTime(c.dated, QTime(12, 0)), QFileDevice::FileModificationTime));
        f.close();
        test::RecordingUiGuard ui;
        reset_core_startup();
        reset_company_state();
        // Set after the reset, which would clear it; the message shows it in capitals.
        current_company().appl_title = "Fakturiranje";
        EXPECT_EQ(core_startup({program, {"X"}, c.right}), c.keeps_running) << c.program << " " << c.right;
        ASSERT_EQ(ui->messages().size(), c.notice ? 1u : 0u) << c.program << " " << c.right;
        if (c.notice) {
            EXPECT_EQ(ui->last_message().text,
                      QStringLiteral("Vaš računalnik ima nastavljeno resolucijo 800*600.\r\nŽal program FAKTURIRANJE od "
                                     "1.5.2005 dalje te resolucije ne podpira več.\r\nResolucijo ekrana si nastavite "
                                     "vsaj na 1024*768!"));
        }
    }
    reset_core_startup();
}

TEST(CoreStartup, SellerDataIsTheMakersAfterStartUp) {
    test::TempSettings settings;
    write_setting("Prodajalec", "Naziv0", "Izdelovalec d.o.o.", RegistryRoot::Default, true);
    write_setting("Prodajalec", "Url0", "https://izdelovalec.example", RegistryRoot::Default, true);
    write_setting("Prodajalec", "Eposta0", "info@izdelovalec.example", RegistryRoot::Default, true);
    // Chooses another seller first, so that the checks below show start-up going back to number 0,
    // whose settings end in 0.
    set_seller_data(1);
    test::RecordingUiGuard ui;
    reset_core_startup();
    reset_company_state();
    ASSERT_TRUE(core_startup({"/opt/zeter/ZETER.EXE", {"X"}, 1024}));
    const TPodatkiProdajalca& s = seller_data();
    EXPECT_EQ(s.Sifra, 0);
    EXPECT_EQ(s.Naziv, "Izdelovalec d.o.o.");
    EXPECT_EQ(s.Eposta, "info@izdelovalec.example");
    // The address was stored without its final slash. Start-up adds it, and the download address
    // on the next line is built from the result.
    EXPECT_EQ(s.Url, "https://izdelovalec.example/");
    EXPECT_EQ(s.UrlClient2, "https://izdelovalec.example/datoteke/ISLLightClient.exe");
    reset_core_startup();
}

TEST(CoreStartup, PasswordsAreSettingsWithTheirDefaults) {
    test::TempSettings settings;
    EXPECT_EQ(default_admin_password(), "masterkey");
    // Not accepted as long as no such setting exists; the same word passes once it is written
    // below.
    EXPECT_FALSE(is_admin_password("ABCDEFGH"));
    write_setting("Gesla", "admin_password_2", "ABCDEFGH", RegistryRoot::Default, true);
    EXPECT_TRUE(is_admin_password("  abcdefgh "));
    // A setting is compared as the entry is, trimmed and upper-cased, whatever its case.
    write_setting("Gesla", "admin_password_3", " Skrito-geslo ", RegistryRoot::Default, true);
    for (const char* entered : {"skrito-geslo", "SKRITO-GESLO", " Skrito-geslo"})
        EXPECT_TRUE(is_admin_password(entered)) << entered;
    EXPECT_FALSE(is_admin_password("skrito"));
    // Spaces alone are trimmed to nothing, and that must not match a password that is not set.
    EXPECT_FALSE(is_admin_password("   "));
    // The fourth password serves the batch dialogs only.
    write_setting("Gesla", "admin_password_4", "cetrto", RegistryRoot::Default, true);
    EXPECT_FALSE(is_admin_password("CETRTO"));
    EXPECT_TRUE(is_batch_admin_password(" cetrto"));
    EXPECT_TRUE(is_batch_admin_password("skrito-geslo"));
    write_setting("Gesla", "default_admin_password", "drugo", RegistryRoot::Default, true);
    // The login takes the password over when the logins are set up, so this call must follow the
    // write.
    init_database_logins();
    EXPECT_EQ(database_login(TUporabnik::Sysdba).password, "drugo");
}

TEST(CoreStartup, VersionTexts) {
    struct Case {
        bool two_digits, build, release;
        const char* expected;
    } cases[] = {{true, false, false, "6.03"}, {true, false, true, "6.03.0"}, {true, true, true, "6.03.0.12"},
                 {false, false, false, "6.3"}};
    for (const auto& c : cases)
        EXPECT_EQ(format_version("6.3.0.12", c.two_digits, c.build, c.release), c.expected);
    // A file without version data gives an empty text instead of an error.
    EXPECT_TRUE(file_version(true, true, "/bin/sh", true).isEmpty());
}

TEST(ConnectionRules, DefinitionsByServerKind) {
    reset_company_state();
    init_database_logins();
    database_login(TUporabnik::Sysdba).password = "adm";
    // Set before the definition is made, where it turns up as lock_wait being false.
    current_company().LockNoWait = true;
    db::Connection c("RULES_TEST");
    define_connection('I', TUporabnik::Sysdba, "/data/x.fdb", c);
    const auto& d = c.definition();
    EXPECT_EQ(d.driver_name, "FB");
    // The whole list is compared, so the order of the parameters counts as well. Dialect 1 and the
    // empty protocol belong to a server not marked as ver_fb_3x.
    EXPECT_EQ(d.params, (QStringList{"DATABASE=/data/x.fdb", "USER_NAME=SYSDBA", "PASSWORD=adm", "PageSize=8192",
                                     "SQLDialect=1", "CharacterSet=WIN1250", "Protocol=", "DriverID=FB"}));
    EXPECT_FALSE(d.lock_wait);
    current_company().IBInfo.ver_fb_3x = true;
    // The marked server gets dialect 3, and the empty path comes with the protocol Local. A user
    // given in the call goes before the login's user and is kept in IBInfo.
    define_connection('I', TUporabnik::Sysdba, "", c, "ANA", "x");
    EXPECT_EQ(c.definition().param("SQLDialect"), "3");
    EXPECT_EQ(c.definition().param("Protocol"), "Local");
    EXPECT_EQ(c.definition().param("USER_NAME"), "ANA");
    EXPECT_EQ(current_company().IBInfo.UserName, "ANA");

    define_connection('O', TUporabnik::Merko, "ORCL", c);
    EXPECT_EQ(c.definition().driver_name, "ORA");
    EXPECT_FALSE(c.definition().has_param("USER_NAME"));
    EXPECT_EQ(c.definition().params.last(), "OBJECT MODE=True");
    // Defining the same connection again replaces the whole definition: of the earlier parameters
    // nothing is left but the new PATH.
    define_connection('S', TUporabnik::Merko, "/tabele", c);
    EXPECT_EQ(c.definition().params, QStringList{"PATH=/tabele"});
    try {
        // This kind can be defined but not opened; the refusal comes as an exception only at this
        // point.
        c.open();
        FAIL();
    } catch (const db::DbException& e) {
        EXPECT_TRUE(e.message().contains("ni podprt"));
    }
}

// Only a host name without dots is looked up, and a port after the slash is kept. Numeric
// addresses, full names, share paths, plain paths and a drive letter before the colon pass
// unchanged, as does a name that cannot be resolved.
TEST(ConnectionRules, PlainHostNamesAreResolvedOthersStay) {
    reset_company_state();
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"localhost:/data/x.fdb", "127.0.0.1:/data/x.fdb"},
                 {"localhost/3051:/data/x.fdb", "127.0.0.1/3051:/data/x.fdb"},
                 {"10.0.0.5:C:\\x.fdb", "10.0.0.5:C:\\x.fdb"},
                 {"srv.example.com:/x.fdb", "srv.example.com:/x.fdb"},
                 {"\\\\srv\\share\\x.fdb", "\\\\srv\\share\\x.fdb"},
                 {"/data/x.fdb", "/data/x.fdb"},
                 {"C:\\data\\x.fdb", "C:\\data\\x.fdb"},
                 {"no-such-host-zeter.invalid:/x.fdb", "no-such-host-zeter.invalid:/x.fdb"}};
    for (const auto& c : cases) EXPECT_EQ(resolve_server_host(c.in), c.out) << c.in;
    // Keeps the name as written, not the address found for it, and the later rows have not
    // replaced it.
    EXPECT_EQ(current_company().HostName, "localhost");
}

TEST(CompanyDatabases, FolderLayoutCreatesTheCompanyDatabaseAndFirmeOpens) {
    test::TempDatabase scratch;
    // The databases hold the users' password hashes: nothing for other accounts.
    const mode_t old_mask = ::umask(022);
    test::RecordingUiGuard ui;
    reset_company_state();
    init_database_logins();
    // These fields are set after reset_company_state(), which would clear them, and before the
    // databases are made, since the paths are built from them.
    current_company().IBInfo.ver_fb_3x = true;
    current_company().exe_dir = scratch.folder() + "/";
    current_company().dbExt = "fdb";
    current_company().linux = true;

    db::Connection c("COMPANY_5");
    CompanyDatabaseRequest r;
    r.company = 5;
    // The file does not exist yet, so the call has to create it along with the folder of company
    // 5.
    r.create_if_missing = true;
    open_company_database(c, r);
    // The path is made of exe_dir, the company number and the file name.
    EXPECT_EQ(c.definition().param("DATABASE"), scratch.folder() + "/5/merko.fdb");
    EXPECT_TRUE(QFile::exists(scratch.folder() + "/5/merko.fdb"));
    EXPECT_NO_THROW(c.open());
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_TRUE(company_database_ok("merko.fdb", -1, 5, scratch.folder() + "/"));

    auto firme = open_firme_connection(true, "X");
    // The suffix goes into the name of the connection only; the file is still called firme.fdb.
    EXPECT_EQ(firme->name(), "MERKO_FIRMEX");
    EXPECT_TRUE(firme->connected());
    EXPECT_TRUE(QFile::exists(scratch.folder() + "/firme.fdb"));
    // The mask of 022 would still let other accounts read, so the missing last digit comes from
    // the code that makes the file.
    EXPECT_EQ(test::file_mode(scratch.folder() + "/5/merko.fdb"), 0640u);
    EXPECT_EQ(test::file_mode(scratch.folder() + "/firme.fdb"), 0640u);
    ::umask(077);
    // With a mask of 077 the group loses access too: the code narrows the rights but does not
    // override a stricter mask.
    db::Connection strict("COMPANY_6");
    r.company = 6;
    open_company_database(strict, r);
    EXPECT_EQ(test::file_mode(scratch.folder() + "/6/merko.fdb"), 0600u);
    ::umask(old_mask);
}

TEST(CompanyDatabases, TestDatabaseFindsExistingAndShutDownDatabases) {
    test::TempDatabase db;
    reset_company_state();
    init_database_logins();
    current_company().linux = true;
    // In this layout the databases lie together in DBPath, with the company number in the file
    // name.
    current_company().DBPath = db.folder() + "/";
    // Closed before the copy, so that the file on disk is not in use while it is read.
    db.connection().close();
    // The data-folder layout writes its names in upper case.
    ASSERT_TRUE(QFile::copy(db.path(), db.folder() + "/V0005_PODATKI.FDB"));
    EXPECT_TRUE(test_database("V0005_PODATKI.FDB", -1, 5, {}, 1));
    EXPECT_FALSE(test_database("V0006_PODATKI.FDB", -1, 6, {}, 1));

    RunOptions o;
    // The Firebird tools read the user name from this variable, so it need not be among the
    // arguments.
    o.environment.insert("ISC_USER", "SYSDBA");
    const auto r = run_and_wait("gfix", {"-shut", "full", "-force", "0", db.folder() + "/V0005_PODATKI.FDB"}, o);
    ASSERT_TRUE(r.started);
    // Without a successful shutdown the last check would merely repeat the earlier one.
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_TRUE(test_database("V0005_PODATKI.FDB", -1, 5, {}, 1));  // shut down, but there
}

TEST(ProcessRunner, ArgumentListsExitCodesAndMissingPrograms) {
    const QString dir = test::private_temp_root();
    RunOptions o;
    o.stdout_file = dir + "/out.txt";
    // A file left by an earlier run could hide a missing output.
    QFile::remove(o.stdout_file);
    // The word after the script becomes $0 and the next one $1. The script prints $1 without
    // running it, and the exit code 3 must come through unchanged.
    auto r = run_and_wait("/bin/sh", {"-c", "printf '%s' \"$1\"; exit 3", "sh", "a b; rm -rf /nothing"}, o);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 3);
    QFile f(o.stdout_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "a b; rm -rf /nothing");  // one argument, never a shell line

    // A program that cannot be started is reported through the result, not by an exception, and
    // the text says why.
    r = run_and_wait(dir + "/no-such-program", {});
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.error_text.isEmpty());

    r = run_and_wait("/bin/cat", {});  // reads standard input: gets end of file at once
    EXPECT_EQ(r.exit_code, 0);
}

TEST(ProcessRunner, EventsRunWhileWaitingAndALimitKillsTheChild) {
    // The child ends once the fifth tick of a timer of this process has made its file (or
    // after a minute, which fails the test).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ticked = dir.filePath("ticked");
    int ticks = 0;
    QTimer timer;
    // The file appears only if events are processed during the wait, so the child's early end
    // depends on the timer being served.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 5) QFile(ticked).open(QIODevice::WriteOnly);
    });
    timer.start(20);
    RunOptions o;
    // Output and error text are collected separately, as the two comparisons below show.
    o.capture_output = true;
    auto r = run_and_wait("/bin/sh",
                          {"-c", "i=0; while [ ! -e \"$0\" ] && [ $i -lt 3000 ]; do sleep 0.02; i=$((i+1)); done; "
                                 "echo izhod; echo napaka >&2",
                           ticked},
                          o);
    timer.stop();
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_GE(ticks, 5);  // the user interface stayed alive
    EXPECT_EQ(r.standard_output, "izhod\n");
    EXPECT_EQ(r.standard_error, "napaka\n");

    ticks = 0;
    o.process_messages = false;
    r = run_and_wait("/bin/sh", {"-c", "sleep 0.2"}, o);
    EXPECT_EQ(ticks, 0);

    QElapsedTimer waited;
    waited.start();
    o.process_messages = true;
    o.timeout_ms = 300;
    // exec turns the shell into the sleeping process, so ending the child ends the sleep as well
    // and leaves no process behind.
    r = run_and_wait("/bin/sh", {"-c", "exec sleep 30"}, o);
    // Ten seconds is far above the limit of 300 ms and far below the 30 s sleep, so a slow machine
    // passes while a limit that does not work fails.
    EXPECT_LT(waited.elapsed(), 10000);
    EXPECT_TRUE(r.started);
    // A child stopped at the limit did start but did not finish, which sets it apart from a
    // program that is missing.
    EXPECT_FALSE(r.finished);
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.error_text.isEmpty());
}

}  // namespace
}  // namespace zeter
