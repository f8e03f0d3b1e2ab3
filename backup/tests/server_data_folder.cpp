/*
 * Starts one loopback Firebird server for the whole suite and gives each test a folder of its own
 * on it. SetUp builds that folder from nothing: the ini file, the settings, the server user, then
 * the databases, each step relying on the ones before it. A test then starts the program there as
 * a child and follows it from outside, through its output, the files it writes and the data
 * folder's lock. Company state and program globals belong to the whole process, so they are reset
 * both before and after a test.
 */
#include "server_data_folder.h"

#include "admin/program_globals.h"
#include "admin/server_users.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/settings/settings.h"
#include "core/sql/executor.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/data_folder_lock.h"
#include "schema/companies/register_tables.h"
#include "testsupport/child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

namespace zeter::test {

// Null except between SetUpTestSuite and TearDownTestSuite; password(), host() and server_pid()
// dereference it unchecked, so they may be called only in between.
LoopbackFirebirdServer* ServerDataFolder::server_ = nullptr;

void ServerDataFolder::SetUpTestSuite() {
    server_ = new LoopbackFirebirdServer();
    server_->start();
}

void ServerDataFolder::TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
}

QString ServerDataFolder::password() { return QString::fromStdString(server_->sysdba_password()); }
QString ServerDataFolder::host() { return "127.0.0.1/" + QString::number(server_->port()); }
pid_t ServerDataFolder::server_pid() { return server_->pid(); }
QString ServerDataFolder::server_path(const QString& relative) const { return host() + ":" + data_ + relative; }

void ServerDataFolder::SetUp() {
    reset_company_state();
    data_ = QString::fromStdString(server_->data_folder().string()) + "/" +
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
    // Creates data_ itself on the way to company 1's folder.
    ASSERT_TRUE(QDir().mkpath(data_ + "1"));
    installation_folder() = data_;
    program_globals().arguments = {};
    QFile ini(data_ + "merko.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[PARAMS]\r\nMAP=" + host().toUtf8() + ":\r\n");
    ini.close();
    ASSERT_TRUE(write_setting("Gesla", "default_admin_password", password(), RegistryRoot::Default, true));
    ASSERT_TRUE(write_setting("Gesla", "server_user_password", "Mrk-9fq2", RegistryRoot::Default, true));
    init_database_logins();
    ASSERT_TRUE(replace_server_user({host(), "SYSDBA", password()}, "MERKO", "Mrk-9fq2"));
    ASSERT_TRUE(create_database(server_path("priprava.fdb"), "SYSDBA", password()));
    {
        db::Connection c("PRIPRAVA");
        define_connection('I', TUporabnik::Sysdba, server_path("priprava.fdb"), c, "SYSDBA", password());
        c.open();
        // MERKO creates the next two databases itself, which Firebird refuses to an ordinary user
        // without this grant. The database priprava.fdb serves here as the place SYSDBA connects
        // to for giving it.
        execute_sql("grant create database to user MERKO", true, "PRIPRAVA");
        c.close();
    }
    ASSERT_TRUE(create_database(server_path("firme.fdb"), "MERKO", "Mrk-9fq2"));
    {
        TDatoteke defs;
        defs.ime_programa = "ZAVIZ";
        defs.ime_baze = "PRIPRAVA_FIRME";
        define_register_tables(defs);
        db::Connection c("PRIPRAVA_FIRME");
        define_connection('I', TUporabnik::Merko, server_path("firme.fdb"), c, "MERKO", "Mrk-9fq2");
        c.open();
        // Must come before the insert, which needs the table ZAVIZ to exist.
        upgrade_register_database_again(defs, "PRIPRAVA_FIRME");
        execute_sql("insert into ZAVIZ (SIFRA, NAZIV) values (1, 'Ena d.o.o.')", true, "PRIPRAVA_FIRME");
        c.close();
    }
    // A company whose backup and restore take long enough to be stopped in.
    ASSERT_TRUE(create_database(server_path("1/merko.fdb"), "MERKO", "Mrk-9fq2"));
    db::Connection c("PRIPRAVA_PODJETJA");
    define_connection('I', TUporabnik::Merko, server_path("1/merko.fdb"), c, "MERKO", "Mrk-9fq2");
    c.open();
    execute_sql("create table PARAM (IME_PROGRAMA varchar(10), OPIS varchar(40), TIP varchar(2), VREDNOST varchar(150))",
                true, c.name());
    execute_sql("insert into PARAM values ('SKUPNI', 'VARNOSTNI_ARHIV', 'I', '1')", true, c.name());
    execute_sql("create table B (ID integer not null primary key, TXT varchar(180))", true, c.name());
    // Each row joins five UUID texts of 36 characters, exactly the 180 that TXT holds, so 120000
    // rows carry about 21.6 million characters. Being random, they compress poorly, which keeps
    // the backup large too.
    execute_sql_keep_semicolon(
        "execute block as declare i integer = 1; begin while (i <= 120000) do begin "
        "insert into B (ID, TXT) values (:i, uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()) || "
        "uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid())); i = i + 1; end end",
        true, c.name());
    c.close();
}

void ServerDataFolder::TearDown() {
    // A test may have left the server stopped, and a stopped server would answer neither the next
    // test nor its own shutdown. SIGCONT does nothing to a running one. Pid 0 is skipped because
    // kill would then signal the test's whole process group.
    if (const pid_t pid = server_->pid()) ::kill(pid, SIGCONT);
    reset_company_state();
    program_globals() = {};
}

pid_t ServerDataFolder::start_program(const std::string& program, const std::vector<std::string>& args) {
    ChildLaunch launch;
    launch.program = program;
    launch.args = args;
    launch.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                      {"MERKO_REGISTRY", settings_.file().toStdString()},
                      {"XDG_RUNTIME_DIR", runtime_.path().toStdString()}};
    // Without these the child cannot reach the desktop of whoever runs the tests.
    launch.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    launch.output_file = output_.toStdString();
    launch.working_folder = data_.toStdString();
    return spawn_child(launch);
}

std::string ServerDataFolder::output() const { return read_file_tail(output_.toStdString(), 20000); }

// Looks once and compares no sizes: a finished file with bytes in it counts as well. Hidden files
// are listed explicitly, since QDir otherwise leaves out names beginning with a dot.
bool ServerDataFolder::file_growing(const QString& folder, const QString& prefix) {
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (f.fileName().startsWith(prefix) && f.size() > 0) return true;
    return false;
}

// Finds out by taking the lock, not by inspecting it. The lock object lives only until the return,
// so the answer describes that moment and reserves nothing for the caller.
bool ServerDataFolder::data_folder_free() const {
    RunLock lock;
    return lock.acquire(data_folder_lock_path(data_), 0);
}

}  // namespace zeter::test
