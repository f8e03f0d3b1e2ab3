// The night's archive of a data folder on a server that stops answering in the middle of
// a backup (SIGSTOP): the run ends at its limit with exit code 1 and the reason in the log,
// leaves no partial archive, and once the server goes on the next run archives.
#include "admin/program_globals.h"
#include "admin/server_users.h"
#include "backup/auto_archive/archive_rotation.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/settings/settings.h"
#include "core/sql/executor.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "schema/companies/register_tables.h"
#include "testsupport/child_process.h"
#include "testsupport/firebird_server.h"
#include "testsupport/process_watch.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "testsupport/zip_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace zeter {
namespace {

class StalledServerArchive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new test::LoopbackFirebirdServer();
        server_->start();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        reset_company_state();
        data_ = QString::fromStdString(server_->data_folder().string()) + "/nocni/";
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
            upgrade_register_database_again(defs, "PRIPRAVA_FIRME");
            execute_sql("insert into ZAVIZ (SIFRA, NAZIV) values (1, 'Ena d.o.o.')", true, "PRIPRAVA_FIRME");
            c.close();
        }
        // A company whose backup takes long enough to be stopped in.
        ASSERT_TRUE(create_database(server_path("1/merko.fdb"), "MERKO", "Mrk-9fq2"));
        db::Connection c("PRIPRAVA_PODJETJA");
        define_connection('I', TUporabnik::Merko, server_path("1/merko.fdb"), c, "MERKO", "Mrk-9fq2");
        c.open();
        execute_sql("create table PARAM (IME_PROGRAMA varchar(10), OPIS varchar(40), TIP varchar(2), VREDNOST varchar(150))",
                    true, c.name());
        execute_sql("insert into PARAM values ('SKUPNI', 'VARNOSTNI_ARHIV', 'I', '1')", true, c.name());
        execute_sql("create table B (ID integer not null primary key, TXT varchar(180))", true, c.name());
        execute_sql_keep_semicolon(
            "execute block as declare i integer = 1; begin while (i <= 120000) do begin "
            "insert into B (ID, TXT) values (:i, uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()) || "
            "uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid())); i = i + 1; end end",
            true, c.name());
        c.close();
    }
    void TearDown() override {
        if (const pid_t pid = server_->pid()) ::kill(pid, SIGCONT);
        reset_company_state();
        program_globals() = {};
    }

    static QString password() { return QString::fromStdString(server_->sysdba_password()); }
    static QString host() { return "127.0.0.1/" + QString::number(server_->port()); }
    QString server_path(const QString& relative) const { return host() + ":" + data_ + relative; }

    pid_t start_archive() {
        test::ChildLaunch launch;
        launch.program = ZETER_PROGRAM;
        launch.args = {"Arhiv", "1", "1"};
        launch.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                          {"MERKO_REGISTRY", settings_.file().toStdString()},
                          {"XDG_RUNTIME_DIR", runtime_.path().toStdString()}};
        launch.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        launch.output_file = output_.toStdString();
        launch.working_folder = data_.toStdString();
        return test::spawn_child(launch);
    }
    std::string output() const { return test::read_file_tail(output_.toStdString(), 20000); }
    QString log_text() const {
        QFile f(data_ + "AvtoArhiv.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The backup the server writes for the run, under its temporary name, has begun.
    bool backup_growing() const {
        for (const QFileInfo& f : QDir(data_ + "1").entryInfoList(QDir::Files | QDir::Hidden))
            if (f.fileName().startsWith(".kopija.mrk.") && f.size() > 0) return true;
        return false;
    }

    static test::LoopbackFirebirdServer* server_;
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir runtime_;
    QString data_;
    QString output_ = runtime_.path() + "/output.txt";
};

test::LoopbackFirebirdServer* StalledServerArchive::server_ = nullptr;

TEST_F(StalledServerArchive, EndsAtItsLimitAndTheNextRunArchivesOnceTheServerGoesOn) {
    ASSERT_TRUE(write_setting(QString(), "CAS_BREZ_NAPREDKA", 5));
    const pid_t run = start_archive();
    bool ended = false;
    ASSERT_TRUE(test::wait_until([&] {
        ended = test::wait_child(run, std::chrono::milliseconds(0)).has_value();
        return ended || backup_growing();
    }, std::chrono::seconds(120)))
        << output();
    ASSERT_FALSE(ended) << "the backup ended before the server could be stopped\n" << output();
    ASSERT_EQ(::kill(server_->pid(), SIGSTOP), 0);
    // Far beyond the limit, which the run must keep.
    const std::optional<int> status = test::wait_child(run, std::chrono::seconds(90));
    ASSERT_TRUE(status.has_value()) << "still waiting for the stopped server\n" << output();
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 1") << output();
    const QString log = log_text();
    EXPECT_TRUE(log.contains("Arhiviranje " + data_ + "1/: varnostna kopija merko.fdb: brez napredka 5 s (strežnik ali "
                             "program se ne odziva); arhiviranje je prekinjeno."))
        << log.toStdString();
    EXPECT_NE(output().find("brez napredka 5 s"), std::string::npos) << output();
    EXPECT_FALSE(QFileInfo::exists(data_ + "1/.mq_01_new.zip"));
    EXPECT_TRUE(QDir(data_ + "1").entryList({"mq_*"}).isEmpty());

    // The server goes on; the next run (with the default limit) takes the data folder and archives.
    ASSERT_EQ(::kill(server_->pid(), SIGCONT), 0);
    ASSERT_TRUE(delete_setting(QString(), "CAS_BREZ_NAPREDKA"));
    const std::optional<int> next = test::wait_child(start_archive(), std::chrono::seconds(180));
    ASSERT_TRUE(next.has_value()) << output();
    EXPECT_EQ(test::describe_wait_status(*next), "exit code 0") << output() << log_text().toStdString();
    EXPECT_EQ(test::zip_names(data_ + "1/" + daily_archive_name(1, QDate::currentDate())), QStringList{"kopija.mrk"});
    EXPECT_TRUE(log_text().contains("Arhiviranje " + data_ + "1/: Arhiv-OK (Merko-Baza)")) << log_text().toStdString();
}

}  // namespace
}  // namespace zeter
