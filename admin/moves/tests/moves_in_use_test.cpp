// The moves on a private loopback Firebird server: a company whose databases another
// workstation has open is refused with its users named; free again, it moves with the
// server's services holding its databases shut down meanwhile.
#include "admin/main_form.h"
#include "admin/moves/company_number_move.h"
#include "admin/moves/hidden_folder_move.h"
#include "core/paths/merko_ini.h"
#include "admin/program_globals.h"
#include "admin/server_users.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "schema/companies/register_tables.h"
#include "testsupport/firebird_server.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Runs company moves against live databases to pin down when a move must refuse and what it leaves
// behind. One server serves the whole suite, while SetUp gives each test its own folder holding a
// register, company 5 with its databases, and a started form. A test holds an attachment from
// attach or attach_other_user, runs a move and expects a refusal that names the user and changes
// nothing. It then drops the attachment and runs the same move again, expecting success. The
// number move works through the form's open register connection, while the tests close that
// connection before a hidden folder move.
class MovesInUseTest : public ::testing::Test {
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
        static int n = 0;
        // The counter outlives each test, so the first gets premik1, the next premik2, and
        // databases left on the shared server by an earlier test never collide with new ones.
        data_ = QString::fromStdString(server_->data_folder().string()) + "/premik" + QString::number(++n);
        ASSERT_TRUE(QDir().mkpath(data_ + "/5"));
        installation_folder() = data_ + "/";
        program_globals().arguments = {};
        QFile ini(data_ + "/merko.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // MAP holds just the server part, host and port with a closing colon, the same prefix
        // server_path puts before a file's path.
        ini.write("[PARAMS]\r\nMAP=" + host().toUtf8() + ":\r\n");
        ini.close();
        ASSERT_TRUE(write_setting("Gesla", "default_admin_password", password(), RegistryRoot::Default, true));
        ASSERT_TRUE(write_setting("Gesla", "server_user_password", "Mrk-9fq2", RegistryRoot::Default, true));
        init_database_logins();
        // The password given to MERKO here must match the one in every create_database and
        // define_connection below that logs in as MERKO. The user lives on the shared server, so
        // later tests replace it rather than add it.
        ASSERT_TRUE(replace_server_user({host(), "SYSDBA", password()}, "MERKO", "Mrk-9fq2"));
        {
            // The grant needs an attachment to run in, and this database exists for nothing else.
            // Without the right, the server would not let MERKO, an ordinary user, create the
            // databases below.
            ASSERT_TRUE(create_database(server_path("priprava.fdb"), "SYSDBA", password()));
            db::Connection c("PRIPRAVA");
            define_connection('I', TUporabnik::Sysdba, server_path("priprava.fdb"), c, "SYSDBA", password());
            c.open();
            execute_sql("grant create database to user MERKO", true, "PRIPRAVA");
            c.close();
        }
        {
            // Created as MERKO, so MERKO owns the register. Its tables must stand before the form
            // starts, and the preparing connection is closed by then.
            ASSERT_TRUE(create_database(server_path("firme.fdb"), "MERKO", "Mrk-9fq2"));
            TDatoteke defs;
            defs.ime_programa = "ZAVIZ";
            defs.ime_baze = "PRIPRAVA_FIRME";
            define_register_tables(defs);
            db::Connection c("PRIPRAVA_FIRME");
            define_connection('I', TUporabnik::Merko, server_path("firme.fdb"), c, "MERKO", "Mrk-9fq2");
            c.open();
            upgrade_register_database_again(defs, "PRIPRAVA_FIRME");
            c.close();
        }
        form_ = std::make_unique<Tform_zeti_v2>();
        ASSERT_TRUE(form_->run_showing());
        ASSERT_TRUE(form_->ok_tabela_firme);
        // The form has already started when this row goes in, so the company is added twice: to
        // the table in the database and to the form's list in memory, which context() hands to the
        // move.
        execute_sql("insert into ZAVIZ (SIFRA, NAZIV) values (5, 'Pet d.o.o.')", true, form_->baza_firme()->name());
        form_->mtFirme().append_record({5, "Pet d.o.o."});
        for (const char* db : {"5/merko.fdb", "5/merko_priloge.fdb"})
            ASSERT_TRUE(create_database(server_path(db), "MERKO", "Mrk-9fq2"));
        // These two rows are the mark the tests look for after a move. The connection is local, so
        // it is gone when SetUp ends; left open, it would itself make the moves refuse.
        auto c = attach("5/merko.fdb");
        execute_sql("create table RACUNI (ID integer)", true, c->name());
        execute_sql("insert into RACUNI values (1)", true, c->name());
        execute_sql("insert into RACUNI values (2)", true, c->name());
    }
    void TearDown() override {
        form_.reset();
        reset_company_state();
    }

    static QString password() { return QString::fromStdString(server_->sysdba_password()); }
    static QString host() { return "127.0.0.1/" + QString::number(server_->port()); }
    QString server_path(const QString& relative) const { return host() + ":" + data_ + "/" + relative; }
    // The attachment lasts as long as the returned pointer: holding it keeps the database in use,
    // dropping it frees the database.
    std::unique_ptr<db::Connection> attach(const QString& relative, const QString& name = "DRUGA_POSTAJA") const {
        auto c = std::make_unique<db::Connection>(name);
        define_connection('I', TUporabnik::Merko, server_path(relative), *c, "MERKO", "Mrk-9fq2");
        c->open();
        return c;
    }
    // A workstation of another server user in a database that SYSDBA owns (as a restore
    // leaves it): only SYSDBA and the owner see that attachment.
    std::unique_ptr<db::Connection> attach_other_user(const QString& relative) const {
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(create_database(server_path(relative), "SYSDBA", password()));
        EXPECT_TRUE(replace_server_user({host(), "SYSDBA", password()}, "DRUGI", "Drg-4kx7"));
        auto c = std::make_unique<db::Connection>("DRUGI_UPORABNIK");
        define_connection('I', TUporabnik::Merko, server_path(relative), *c, "DRUGI", "Drg-4kx7");
        c->open();
        return c;
    }
    // The context points into form_, so it is good only while the form lives.
    CompanyMoveContext context() const {
        CompanyMoveContext ctx;
        ctx.firme_connection = form_->baza_firme()->name();
        ctx.companies = &form_->mtFirme();
        ctx.ini_file = data_ + "/merko.ini";
        return ctx;
    }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QString data_;
    std::unique_ptr<Tform_zeti_v2> form_;
    static test::LoopbackFirebirdServer* server_;
};

test::LoopbackFirebirdServer* MovesInUseTest::server_ = nullptr;

TEST_F(MovesInUseTest, NumberMoveRefusesAnOpenCompanyAndMovesItOnceFree) {
    {
        // Only the second of the company's databases is held; one attachment is enough to refuse
        // the whole company.
        auto other = attach("5/merko_priloge.fdb");
        const NumberMoveResult r = move_company_number(context(), 5, 9);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains("Podjetja (5) Pet d.o.o. ne morem premakniti")) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains("- MERKO")) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains("127.0.0.1")) << r.error.toStdString();
        EXPECT_TRUE(QFileInfo::exists(data_ + "/5/merko_priloge.fdb"));
        EXPECT_FALSE(QFileInfo::exists(data_ + "/9"));
        // The open attachment still works.
        std::unique_ptr<db::Query> q;
        // RDB$DATABASE is a system table present in every Firebird database, so the query works
        // here although no table was created.
        EXPECT_TRUE(odpri_q("select count(*) from RDB$DATABASE", q, other->name()));
    }
    const NumberMoveResult r = move_company_number(context(), 5, 9);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.databases, 2);
    // The whole folder must be gone, not just the two databases.
    EXPECT_FALSE(QFileInfo::exists(data_ + "/5"));
    auto moved = attach("9/merko.fdb", "PREVERI");
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(odpri_q("select count(*) from RACUNI", q, moved->name()));
    EXPECT_EQ(q->field(0).as_integer(), 2);
    // The query goes before the connection it reads from is closed.
    q.reset();
    moved->close();
    EXPECT_NO_THROW(attach("9/merko_priloge.fdb", "PREVERI_PRILOGE"));
}

TEST_F(MovesInUseTest, HiddenFolderMoveRefusesAnOpenCompanyAndMovesThroughTheServerOnceFree) {
    const QString hidden = data_ + "/MerkoDB/";
    ASSERT_TRUE(QDir().mkpath(hidden));
    // The register moves too, as FIRME.FDB below shows, so the form's own attachment must not keep
    // it in use.
    form_->baza_firme()->close();
    HiddenMoveRequest request;
    request.hidden_folder = hidden;
    request.companies = {5};
    request.ini_file = data_ + "/merko.ini";
    {
        auto other = attach("5/merko.fdb");
        const HiddenMoveResult r = move_databases_to_hidden_folder(request);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.startsWith("Premik podatkovnih baz: baze \"Merko.fdb\" so v uporabi.")) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains("- MERKO")) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains("127.0.0.1")) << r.error.toStdString();
        // A refusal leaves no trace: no file in the hidden folder and no DBPATH in the ini file.
        EXPECT_TRUE(QDir(hidden).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(read_ini_value(request.ini_file, "DBPATH").isEmpty());
    }
    const HiddenMoveResult r = move_databases_to_hidden_folder(request);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(read_ini_value(request.ini_file, "DBPATH"), host() + ":" + hidden);
    // The folder number turns into a file prefix padded to four digits: 5/merko.fdb becomes
    // V0005_PODATKI.FDB and 5/merko_priloge.fdb becomes V0005_PRILOGE.FDB.
    auto moved = attach("MerkoDB/V0005_PODATKI.FDB", "PREVERI");
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(odpri_q("select count(*) from RACUNI", q, moved->name()));
    EXPECT_EQ(q->field(0).as_integer(), 2);
    q.reset();
    moved->close();
    EXPECT_NO_THROW(attach("MerkoDB/FIRME.FDB", "PREVERI_FIRME"));
    EXPECT_NO_THROW(attach("MerkoDB/V0005_PRILOGE.FDB", "PREVERI_PRILOGE"));
}

TEST_F(MovesInUseTest, AnotherServerUserInTheCompanyRefusesBothMoves) {
    const QString hidden = data_ + "/MerkoDB/";
    ASSERT_TRUE(QDir().mkpath(hidden));
    // Adds a third database to company 5, owned by SYSDBA and held by DRUGI, while the two from
    // SetUp stay free.
    auto other = attach_other_user("5/2019_merko.fdb");
    const NumberMoveResult number = move_company_number(context(), 5, 9);
    EXPECT_FALSE(number.ok);
    EXPECT_TRUE(number.error.contains("- DRUGI")) << number.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(data_ + "/9"));

    form_->baza_firme()->close();
    HiddenMoveRequest request;
    request.hidden_folder = hidden;
    request.companies = {5};
    request.ini_file = data_ + "/merko.ini";
    const HiddenMoveResult moved = move_databases_to_hidden_folder(request);
    EXPECT_FALSE(moved.ok);
    EXPECT_TRUE(moved.error.startsWith("Premik podatkovnih baz: baze \"Merko.fdb\" so v uporabi.")) << moved.error.toStdString();
    EXPECT_TRUE(moved.error.contains("- DRUGI")) << moved.error.toStdString();
    EXPECT_TRUE(QDir(hidden).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(data_ + "/5/2019_merko.fdb"));
    // Its work goes on.
    std::unique_ptr<db::Query> q;
    EXPECT_TRUE(odpri_q("select count(*) from RDB$DATABASE", q, other->name()));
    q.reset();
    other.reset();

    // Free again, the database the program's user does not own shuts down and moves too.
    form_->baza_firme()->open();
    // Both refusals left the company at 5, so the same numbers serve again; the register is open
    // once more because the context names its connection.
    const NumberMoveResult again = move_company_number(context(), 5, 9);
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(data_ + "/9/2019_merko.fdb"));
    // MERKO is neither owner nor administrator of this database, so its attaching shows that the
    // database is back online after the shutdown.
    EXPECT_NO_THROW(attach("9/2019_merko.fdb", "PREVERI_LETO"));
}

}  // namespace
}  // namespace zeter
