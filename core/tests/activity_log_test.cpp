// The activity log LOGDAT: the statement's form, the cuts the server makes, the second
// text's rule, and that the companies and administration programs write nothing.
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/settings/setting_change_log.h"
#include "core/settings/settings.h"
#include "core/sql/activity_log.h"
#include "core/state/company_state.h"
#include "core/startup/core_startup.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"

#include "testsupport/parameter_store.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include "logdat_table.h"

#include <QDate>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::kLogdat;

// Each test gets its own LOGDAT in a temporary database, company values that reappear in the
// expected rows, and a recorder for user messages. defs_ is registered by address, so a test can
// change its program name or driver afterwards and the next call sees it.
class ActivityLog : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        TPodatkiPodjetja& cc = current_company();
        cc.direktorij = db_.folder() + "/";
        cc.ime_programa = "ZETER";
        cc.user = "JANEZ";
        cc.user_id = 17;
        cc.izbran_menu = "0102";
        cc.IBInfo.ver_firebird = true;
        defs_.ime_programa = "FAKT";  // another program's definitions: it keeps a LOGDAT
        defs_.ime_baze = db_.connection_name();
        set_table_definitions(&defs_);
        db_.exec(kLogdat);
    }
    // Unregisters defs_ while it still exists, so that no pointer to it outlives the fixture.
    void TearDown() override {
        set_table_definitions(nullptr);
        reset_company_state();
    }
    std::unique_ptr<db::Query> rows() {
        auto q = std::make_unique<db::Query>();
        q->set_connection(&db_.connection());
        q->set_sql("SELECT * FROM LOGDAT");
        q->open();
        return q;
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    test::RecordingUiGuard ui_;
};

// Compares the whole text, so a change in column order shows. The empty first argument falls back
// to the menu choice "0102", the quote in K'1 is doubled, and an empty last argument leaves out
// the opis2 column. The cuts are written as Left calls for the server, at 10, 20 and 80
// characters.
TEST_F(ActivityLog, StatementHasTheColumnOrderAndTheServerSideCuts) {
    const QString station = activity_log_station(station_name(), false);
    EXPECT_EQ(log_activity_statement("", "SUB", "K'1", "opis", ""),
              "insert into LOGDAT (ime_programa, uporabnik, id_uporabnik, kdaj, opravilo, podopravilo, sifra, opis, "
              "postaja) values ('FAKT', 'JANEZ', 17, 'NOW', Left('0102', 10), Left('SUB', 10), Left('K''1', 20), "
              "Left('opis', 80), Left('" + station + "', 20))");
    EXPECT_EQ(log_activity_statement("T", "S", "K", "O", "drugi"),
              "insert into LOGDAT (ime_programa, uporabnik, id_uporabnik, kdaj, opravilo, podopravilo, sifra, opis, "
              "postaja, opis2) values ('FAKT', 'JANEZ', 17, 'NOW', Left('T', 10), Left('S', 10), Left('K', 20), "
              "Left('O', 80), Left('" + station + "', 20),'drugi')");
}

// The description has 100 characters and 80 are kept, the second text has 30005 and 30000 are
// kept, and SQL_ERR_TR12 loses its last two. The key carries a quote and a second statement, which
// must arrive as plain data; its leading { is stored as š, and its 20 characters end at "TABLE
// LO".
TEST_F(ActivityLog, RowIsWrittenWithCutsCodePageAndHostileTexts) {
    const QString description = QString(95, 'd') + "KONEC";
    const QString key = "{ola'; DROP TABLE LOGDAT; --";
    const QString second = QString(30000, 'x') + "ODVEC";
    log_activity("", "SQL_ERR_TR12", key, description, second, db_.connection_name());
    ASSERT_TRUE(ui_->messages().empty()) << ui_->last_message().text.toStdString();

    auto q = rows();
    ASSERT_EQ(q->record_count(), 1);
    EXPECT_EQ(q->field("IME_PROGRAMA").as_string(), "FAKT");
    EXPECT_EQ(q->field("UPORABNIK").as_string(), "JANEZ");
    EXPECT_EQ(q->field("ID_UPORABNIK").as_integer(), 17);
    EXPECT_EQ(q->field("KDAJ").as_date_time().date(), QDate::currentDate());
    EXPECT_EQ(q->field("OPRAVILO").as_string(), "0102");
    EXPECT_EQ(q->field("PODOPRAVILO").as_string(), "SQL_ERR_TR");
    EXPECT_EQ(q->field("SIFRA").as_string(), QString::fromUtf8("šola'; DROP TABLE LO"));
    EXPECT_EQ(q->field("OPIS").as_string(), description.left(80));
    EXPECT_EQ(q->field("POSTAJA").as_string(), station_name().left(20));
    EXPECT_EQ(q->field("OPIS2").as_string(), second.left(30000));
}

// The prefix counts towards the 20 characters: 19 letters and "IP:" make 22, so the last two
// letters go. Without the prefix, 23 letters lose three.
TEST_F(ActivityLog, IpStationsArePrefixedAndCutAgain) {
    EXPECT_EQ(activity_log_station("ABCDEFGHIJKLMNOPQRS", true), "IP:ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(activity_log_station("ABCDEFGHIJKLMNOPQRSTUVW", false), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(activity_log_station("PC1", true), "IP:PC1");
    current_company().ip_povezava = true;
    log_activity("1", "2", "", "", "", "");
    auto q = rows();
    EXPECT_EQ(q->field("POSTAJA").as_string(), activity_log_station(station_name(), true));
    EXPECT_TRUE(q->field("POSTAJA").as_string().startsWith("IP:"));
}

// With the store closed the Firebird flag decides alone; with it open the version must also reach
// 1.10, and a missing one counts as too old. "1.2" passes, as it does when compared as text or as
// decimals; part by part, 2 would be below 10.
TEST_F(ActivityLog, SecondTextNeedsFirebirdAndTheNewerSharedTables) {
    struct Case {
        bool store_open;
        const char* version;  // nullptr: not in the store
        bool firebird;
        bool written;
    };
    const Case cases[] = {
        {false, nullptr, true, true}, {true, "1.09", true, false}, {true, "1.10", true, true},
        {true, "1.2", true, true},    {true, nullptr, true, false}, {false, nullptr, false, false},
    };
    current_company().ime_programa = "FAKT";  // the administration program reads no parameters
    for (const Case& c : cases) {
        // A new guard for each case: the open store without a version follows "1.2" and must not
        // find that value still there.
        test::ParameterStoreGuard store;
        store->open = c.store_open;
        if (c.version) store->values["verzija_skupne_tabele"] = QString(c.version);
        current_company().IBInfo.ver_firebird = c.firebird;
        EXPECT_EQ(log_activity_statement("1", "2", "k", "o", "drugi").contains(", opis2)"), c.written)
            << c.store_open << " " << (c.version ? c.version : "-") << " " << c.firebird;
    }
    EXPECT_FALSE(log_activity_statement("1", "2", "k", "o", "").contains("opis2"));
}

// The program name in the table definitions decides, not the one in the company state, which is
// ZETER also in the tests above that do write a row. Having no definitions at all gives the same
// result, and no message may appear.
TEST_F(ActivityLog, CompaniesAndAdministrationProgramsWriteNothing) {
    for (const char* program : {"ZAVIZ", "ZETER"}) {
        defs_.ime_programa = program;
        log_activity("1", "2", "k", "o", "x", db_.connection_name());
        EXPECT_TRUE(log_activity_statement("1", "2", "k", "o", "x").isEmpty());
    }
    set_table_definitions(nullptr);
    log_activity("1", "2", "k", "o", "x", db_.connection_name());
    EXPECT_EQ(rows()->record_count(), 0);
    EXPECT_TRUE(ui_->messages().empty());
}

// Of the five writes just the second leaves a row. The first sets ANA with logging off, the second
// changes it to MIHA, the third changes nothing, the fourth has logging off, and the fifth is a
// logged change after the main connection is gone: it must still succeed, without a message.
TEST_F(ActivityLog, StartUpMakesLoggedSettingChangesRowsOnTheMainConnection) {
    test::TempSettings settings;
    reset_core_startup();
    ASSERT_TRUE(core_startup({"/opt/zeter/ZETER", {"X"}, 1024}));
    set_main_connection(&db_.connection());
    ASSERT_TRUE(write_setting("Test", "VERZIJE_USER", "ANA", RegistryRoot::Default, true, false));
    ASSERT_TRUE(write_setting("Test", "VERZIJE_USER", "MIHA", RegistryRoot::Default, true, true));
    ASSERT_TRUE(write_setting("Test", "VERZIJE_USER", "MIHA", RegistryRoot::Default, true, true));  // unchanged
    ASSERT_TRUE(write_setting("Test", "VERZIJE_USER", "PETER", RegistryRoot::Default, true, false));  // not logged
    set_main_connection(nullptr);
    ASSERT_TRUE(write_setting("Test", "VERZIJE_USER", "ANA", RegistryRoot::Default, true, true));  // nowhere to log
    // Cleared so that settings written by later tests do not reach this logger.
    setting_change_logger = {};
    reset_core_startup();

    EXPECT_TRUE(ui_->messages().empty()) << ui_->last_message().text.toStdString();
    auto q = rows();
    ASSERT_EQ(q->record_count(), 1);
    EXPECT_EQ(q->field("OPRAVILO").as_string(), "006");
    EXPECT_EQ(q->field("PODOPRAVILO").as_string(), "002");
    EXPECT_EQ(q->field("SIFRA").as_string(), "S:ANA; N:MIHA");
    EXPECT_EQ(q->field("OPIS").as_string(), "VERZIJE_USER (Register)");
    EXPECT_TRUE(q->field("OPIS2").is_null());
}

// The driver letter selects the form: the default gives the quoted words TODAY or NOW, O gives
// sysdate and S an empty text. "D" and "datum" both ask for the date, while an empty argument
// counts as NOW.
TEST_F(ActivityLog, CurrentDateExpressionByServerKind) {
    EXPECT_EQ(sql_current_date("D"), "'TODAY'");
    EXPECT_EQ(sql_current_date("datum"), "'TODAY'");
    EXPECT_EQ(sql_current_date("NOW"), "'NOW'");
    EXPECT_EQ(sql_current_date(""), "'NOW'");
    defs_.driver = 'O';
    EXPECT_EQ(sql_current_date("d"), "sysdate");
    defs_.driver = 'S';
    EXPECT_EQ(sql_current_date("d"), "");
}

}  // namespace
}  // namespace zeter
