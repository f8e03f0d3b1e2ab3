// The entry form of a new saved set: the users listed from the companies database by the
// kind of shared passwords, the set's own users checked, the checks of "Shrani" and the
// keys of the users list.
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/executor.h"
#include "core/startup/company_databases.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "forms/controls/vdb_edit.h"
#include "paramdialog/saved_sets/saved_set_entry_form.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Opens the entry form on a one-row in-memory dataset and checks its user list, its messages and
// its exit code. The fixture puts the company state, table definitions and main connection into
// globals, and a test adjusts these and the row before it opens a form, because the form picks
// them up from there. Depending on the shared-password flags, the users come from the rights
// tables of a separate companies database, which a test must create first, or from a table in the
// main one. The tests then drive the form by clicks and keys.
class SavedSetEntryForm : public ::testing::Test {
protected:
    // Starts from a reset company state so that nothing carries over from another test. The
    // program ZAVIZ, firm 7 and user ana set here decide which of the rights rows below a form
    // lists.
    SavedSetEntryForm() {
        reset_company_state();
        init_database_logins();
        TPodatkiPodjetja& cc = current_company();
        cc.IBInfo.ver_fb_3x = true;
        cc.exe_dir = folder_.path() + "/";
        cc.dbExt = "fdb";
        cc.linux = true;
        cc.user = "ana";
        cc.izbrano_podjetje = 7;
        defs_.ime_programa = "ZAVIZ";
        defs_.ime_baze = db_.connection_name();
        // The globals receive addresses of fixture members, so they are valid only as long as the
        // fixture lives.
        set_table_definitions(&defs_);
        set_main_connection(&db_.connection());
        db_.exec("CREATE TABLE ZAVIZ_NASTAVITVE (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60), "
                 "PREGLED VARCHAR(60), SHRANJEVANJE_GRIDA INTEGER, UPORABNIKI VARCHAR(500), PRIVZETI_FILTER INTEGER)");
        row_.add_field("SIFRA", db::FieldType::Integer);
        row_.add_field("NAZIV", db::FieldType::VarChar, 60);
        row_.add_field("PREGLED", db::FieldType::VarChar, 60);
        row_.add_field("SHRANJEVANJE_GRIDA", db::FieldType::Integer);
        row_.add_field("UPORABNIKI", db::FieldType::VarChar, 500);
        row_.open();
        row_.append_record({4, "Moja", "POGLED", 1, "ana"});
        // The row stays in edit state, so tests can change its values with set_value before they
        // open the next form.
        row_.edit();
    }
    // Runs before the members are destroyed, so the globals are cleared while defs_ and the
    // connection of db_ still exist.
    ~SavedSetEntryForm() override {
        set_main_connection(nullptr);
        set_table_definitions(nullptr);
        reset_company_state();
    }

    // firme.fdb with both rights tables and their rows: firm, user, program.
    void create_companies_database() {
        auto firme = open_firme_connection(true, "_SETUP");
        for (const char* table : {"UPORABNIK_PRAVICE", "UPORABNIK_PRAVICE_V3"}) {
            execute_sql(QString("CREATE TABLE %1 (AUTO_ID INTEGER, FIRMA INTEGER, NAZIV CHAR(20), "
                                "IME_PROGRAMA CHAR(10), MENUJI BLOB SUB_TYPE 1, OPOMBE BLOB SUB_TYPE 1)")
                            .arg(table),
                        true, firme->name());
            // For firm 7 and ZAVIZ these rows give ana, bojan and eva. Cene belongs to firm 8 and
            // dora to another program, so both drop out, and ana, present under firms 0 and 7,
            // must be listed once. NAZIV is CHAR(20), which the database pads with blanks, while
            // the expected names have none.
            const char* rows[][3] = {{"0", "ana", "ZAVIZ"},   {"7", "ana", "ZAVIZ"},   {"7", "bojan", "ZAVIZ"},
                                     {"8", "cene", "ZAVIZ"},  {"7", "dora", "DRUGI"},  {"7", "eva", "ZAVIZ"}};
            for (const auto& r : rows)
                execute_sql(QString("INSERT INTO %1 (FIRMA, NAZIV, IME_PROGRAMA) VALUES (%2, '%3', '%4')")
                                .arg(table, r[0], r[1], r[2]),
                            true, firme->name());
        }
        firme->close();
    }

    // Gives the names in list order, with "+" after each checked one, so that a single comparison
    // covers the users, their order and their checks.
    QStringList listed(TfNastavitvePregledovVnos& f) {
        QStringList out;
        for (int i = 0; i < f.clbUporabniki->count(); ++i)
            out << f.clbUporabniki->item(i)->text() + (f.clbUporabniki->item(i)->checkState() == Qt::Checked ? "+" : "");
        return out;
    }
    // The mode and the data source are set before the form is shown, and the list is ready when
    // this returns. The form works on row_ itself, so the caller must let it go before the fixture
    // ends.
    std::unique_ptr<TfNastavitvePregledovVnos> shown_form() {
        auto f = std::make_unique<TfNastavitvePregledovVnos>();
        f->nov_vnos = true;
        f->set_data_source(&row_);
        f->show();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        return f;
    }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir folder_{test::private_temp_root() + "/snp-XXXXXX"};
    test::TempDatabase db_;
    TDatoteke defs_;
    memdata::MemDataset row_;
};

TEST_F(SavedSetEntryForm, UsersComeFromTheRightsOfTheSharedPasswordsKind) {
    create_companies_database();
    db_.exec("CREATE TABLE UPORABNIK (NAZIV VARCHAR(20), IME_PROGRAMA VARCHAR(10))");
    db_.exec("INSERT INTO UPORABNIK VALUES ('zala', 'ZAVIZ')");
    // Inserted after zala but expected before her: the list is ordered by name, not by insertion.
    db_.exec("INSERT INTO UPORABNIK VALUES ('ana', 'ZAVIZ')");
    db_.exec("INSERT INTO UPORABNIK VALUES ('cene', 'DRUGI')");
    struct Case {
        bool v3, v2;
        QStringList users;
    };
    const Case cases[] = {
        {true, true, {"ana+", "bojan", "eva"}},  // firm 0 or the chosen one; v3 wins
        {false, true, {"ana+", "bojan", "eva"}},
        {false, false, {"ana+", "zala"}},  // the program's users of the default connection
    };
    for (const Case& c : cases) {
        current_company().skupna_gesla_v3 = c.v3;
        current_company().skupna_gesla_uporabnikov = c.v2;
        auto f = shown_form();
        EXPECT_EQ(listed(*f), c.users) << c.v3 << c.v2;
    }
    // The second kind reads only the chosen firm's rights.
    current_company().skupna_gesla_uporabnikov = true;
    // Both flags matter here: v3 is still false from the last case, so the second kind applies.
    // Firm 8 has only cene, and ana's row for firm 0 does not bring her in.
    current_company().izbrano_podjetje = 8;
    auto f = shown_form();
    EXPECT_EQ(listed(*f), QStringList({"cene"}));
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(SavedSetEntryForm, TheSetsUsersAreCheckedFromEitherForm) {
    create_companies_database();
    current_company().skupna_gesla_v3 = true;
    // Names may stand in brackets or between commas, with or without a comma at the end. Zala has
    // no rights row, so she is passed over without adding an item, and ana stays unchecked
    // although she is the current user.
    for (const char* users : {"[bojan][zala][eva]", "bojan,eva,", "eva,bojan"}) {
        row_.set_value("UPORABNIKI", QString(users));
        auto f = shown_form();
        EXPECT_EQ(listed(*f), QStringList({"ana", "bojan+", "eva+"})) << users;
    }
}

TEST_F(SavedSetEntryForm, AnUnreachableCompaniesDatabaseLeavesNoUserToConfirm) {
    current_company().skupna_gesla_v3 = true;  // no firme.fdb in the folder
    auto f = shown_form();
    EXPECT_EQ(f->clbUporabniki->count(), 0);
    EXPECT_TRUE(ui_->messages().empty());
    // The row's code, name and view are all filled in, so the empty user list is what stops the
    // save.
    f->btnShrani->click();
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Vnesi najmanj enega uporabnika!");
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->izhod, 1);
}

TEST_F(SavedSetEntryForm, ShraniChecksCodeNameAndViewInTurn) {
    create_companies_database();
    current_company().skupna_gesla_v3 = true;
    struct Case {
        QVariant sifra;
        const char* naziv;
        const char* pregled;
        const char* message;
    };
    const Case cases[] = {
        {0, "Moja", "POGLED", "Vnesi šifro!"},
        {4, "  ", "POGLED", "Vnesi naziv nastavitve!"},
        {4, "Moja", "", "Vnesi naziv pregleda!"},
    };
    for (const Case& c : cases) {
        // All three values are written for each case, so the bad value of the one before does not
        // linger. A code of 0 and a name of blanks both count as missing.
        row_.set_value("SIFRA", c.sifra);
        row_.set_value("NAZIV", QString(c.naziv));
        row_.set_value("PREGLED", QString(c.pregled));
        auto f = shown_form();
        f->btnShrani->click();
        EXPECT_EQ(ui_->last_message().text.trimmed(), QString::fromUtf8(c.message));
        EXPECT_TRUE(f->isVisible()) << c.message;
        EXPECT_EQ(f->izhod, 1);
    }
    // Only the view needs restoring, as the last case left a valid code and name. With ana checked
    // from the row, the save now reaches its question.
    row_.set_value("PREGLED", QString("POGLED"));
    auto f = shown_form();
    f->btnShrani->click();  // "Ali je vnos pravilen?" Yes by default
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Ali je vnos pravilen?");
    EXPECT_FALSE(f->isVisible());
    // The exit code is 0 only after a confirmed save; a refused save or a close by Esc leaves it
    // at 1.
    EXPECT_EQ(f->izhod, 0);
    EXPECT_EQ(f->slUporabniki, QStringList({"ana"}));
}

TEST_F(SavedSetEntryForm, TheUsersKeysWorkOnlyWhileTheUserMayShare) {
    create_companies_database();
    current_company().skupna_gesla_v3 = true;
    {
        auto f = shown_form();
        EXPECT_FALSE(f->gbUporabniki->isEnabled());
        EXPECT_FALSE(f->cb_privzeti_filter->isVisible());
        // The key goes to the name field, not to the list. With the group disabled F4 changes
        // nothing, so only ana from the row stays checked.
        QTest::keyClick(f->db_naziv, Qt::Key_F4);
        EXPECT_EQ(listed(*f), QStringList({"ana+", "bojan", "eva"}));
    }
    // Set before the second form is made, this text enables the users group. F4 then checks every
    // user and F7 clears them all.
    current_company().menuji_opombe = "x*snp";
    auto f = shown_form();
    EXPECT_TRUE(f->gbUporabniki->isEnabled());
    QTest::keyClick(f->db_naziv, Qt::Key_F4);
    EXPECT_EQ(listed(*f), QStringList({"ana+", "bojan+", "eva+"}));
    QTest::keyClick(f->db_naziv, Qt::Key_F7);
    EXPECT_EQ(listed(*f), QStringList({"ana", "bojan", "eva"}));
    // Esc asks; No keeps the form open.
    ui_->answer_next(false);
    QTest::keyClick(f->db_naziv, Qt::Key_Escape);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Ali želite zaprti okno brez shranitve?");
    EXPECT_TRUE(f->isVisible());
    // The No was good for one question only, so this Esc gets the default Yes and closes the form.
    QTest::keyClick(f->db_naziv, Qt::Key_Escape);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->izhod, 1);
}

}  // namespace
}  // namespace zeter
