// Converting a whole table's texts to proper Windows-1250 letters: all rows or none.
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/lookups/table_code_page.h"
#include "core/sql/explicit_transactions.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/win1250.h"

#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include "utf8_literal.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::u;

// Dialect, and whether the table definitions exist (the explicit-transaction registry
// serves the connection only then).
class TableCodePage : public ::testing::TestWithParam<std::tuple<int, bool>> {
protected:
    // Runs once per test and per parameter pair, before the test body. The definitions are
    // registered only when the second parameter is true, so each test using this fixture also
    // meets a connection that the explicit-transaction registry does not serve.
    void SetUp() override {
        reset_company_state();
        transaction_registry().clear();
        current_company().direktorij = db_.folder() + "/";
        defs_.ime_baze = db_.connection_name();
        if (std::get<1>(GetParam())) set_table_definitions(&defs_);
        set_main_connection(&db_.connection());
        db_.exec("CREATE TABLE K (ID INTEGER, A VARCHAR(30), B CHAR(10), N INTEGER)");
        // Each row holds another source form: 7-bit letters in both columns, CP852 codes beside a
        // NULL, UTF-8 bytes read as single characters beside an address whose "@" must stay, and a
        // row that is already proper.
        insert(1, "{ola", "~a`");
        insert(2, u("çola"), QString());
        insert(3, from_win1250(u("Čašča").toUtf8()), "janez@x.si");
        insert(4, u("Žaba"), u("čez"));
    }
    // The main connection and the definitions are held by pointer to members of this fixture, so
    // both are unset here, before db_ and defs_ are destroyed.
    void TearDown() override {
        set_main_connection(nullptr);
        set_table_definitions(nullptr);
        transaction_registry().clear();
        reset_company_state();
    }
    void insert(int id, const QString& a, const QString& b) {
        db::Query q;
        q.set_connection(&db_.connection());
        q.set_param_create(true);
        q.set_sql("INSERT INTO K (ID, A, B) VALUES (:ID, :A, :B)");
        q.set_param("ID", id);
        q.set_param("A", a);
        // A null QString goes in as an invalid QVariant and is stored as NULL; an empty but
        // non-null one would be passed on as text.
        q.set_param("B", b.isNull() ? QVariant() : QVariant(b));
        q.exec_sql();
    }
    // Column A and B of every row as another attachment sees them (committed data only).
    QStringList committed() {
        // Declared before the query, so the query is destroyed first, while its connection still
        // exists.
        auto other = db_.open_second("K_READER");
        db::Query q;
        q.set_connection(other.get());
        q.set_sql("SELECT A, B FROM K ORDER BY ID");
        q.open();
        QStringList out;
        // B is CHAR(10) and comes back padded with blanks, hence the trim; a NULL is spelled out
        // so that it differs from a blank text.
        for (; !q.eof(); q.next())
            out << q.field(0).as_string() + "|" + (q.field(1).is_null() ? "NULL" : q.field(1).as_string().trimmed());
        return out;
    }
    // What committed() gives while nothing has been converted, in ID order.
    const QStringList before_{"{ola|~a`", u("çola|NULL"), from_win1250(u("Čašča").toUtf8()) + "|janez@x.si",
                              u("Žaba|čez")};

    test::TempDatabase db_{std::get<0>(GetParam())};
    TDatoteke defs_;
    test::RecordingUiGuard ui_;
};

// The name is given in lower case and without a connection: the main connection set in SetUp
// serves, and the splash shows the name as K.
TEST_P(TableCodePage, EveryRowIsRepaired) {
    EXPECT_TRUE(convert_table_code_page("k"));
    EXPECT_EQ(committed(), (QStringList{u("šola|čaž"), u("šola|NULL"), u("Čašča|janez@x.si"), u("Žaba|čez")}));
    ASSERT_FALSE(ui_->splashes().empty());
    EXPECT_EQ(ui_->last_splash().text, "Sprememba kodne strani za tabelo K");
    EXPECT_FALSE(ui_->last_splash().open);
    EXPECT_TRUE(ui_->messages().empty());
    // The connection must be back on its own update transaction, or later updates would run in the
    // one used for the conversion.
    EXPECT_EQ(db_.connection().update_transaction(), db_.connection().own_update_transaction());
}

// The trigger refuses only row 3, so the failure comes when earlier rows have already been changed
// in the same transaction.
TEST_P(TableCodePage, AFailingRowUndoesTheWholeTable) {
    db_.exec("CREATE EXCEPTION E_NE_SMEM 'Vrstica 3 ne sme biti spremenjena'");
    db_.exec("CREATE TRIGGER K_BU FOR K BEFORE UPDATE AS BEGIN IF (NEW.ID = 3) THEN EXCEPTION E_NE_SMEM; END");
    EXPECT_FALSE(convert_table_code_page("K", &db_.connection()));
    EXPECT_EQ(committed(), before_) << "rows 1 and 2 were converted before the failure and rolled back";
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.contains("Vrstica 3 ne sme biti spremenjena"));
    QFile log(db_.folder() + "/DBErr.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Vrstica 3"));
    EXPECT_FALSE(db_.connection().transaction()->active());
    EXPECT_EQ(db_.connection().update_transaction(), db_.connection().own_update_transaction());
    // Without table definitions there may be no registry entry; where there is one, its count must
    // be back at 0.
    if (auto* entry = find_transaction_entry(db_.connection_name())) {
        EXPECT_EQ(entry->stevec, 0);
    }

    // Nothing is left in a state that stops the next conversion.
    db_.exec("DROP TRIGGER K_BU");
    EXPECT_TRUE(convert_table_code_page("K"));
    EXPECT_EQ(committed()[0], u("šola|čaž"));
}

// One message for each refused name: the first is no valid identifier and is quoted whole in the
// message, the second names a table that does not exist.
TEST_P(TableCodePage, BadTableNamesChangeNothing) {
    EXPECT_FALSE(convert_table_code_page("K; DELETE FROM K"));
    EXPECT_FALSE(convert_table_code_page("NIKJER"));
    EXPECT_EQ(ui_->messages().size(), 2u);
    EXPECT_TRUE(ui_->messages()[0].text.startsWith("Neveljavno ime tabele: K; DELETE FROM K"));
    EXPECT_EQ(committed(), before_);
}

TEST_P(TableCodePage, InsideTheCallersTransactionTheCallerCommits) {
    if (!std::get<1>(GetParam())) GTEST_SKIP() << "explicit transactions need the table definitions";
    start_transaction(&db_.connection());
    EXPECT_TRUE(convert_table_code_page("K"));
    // The conversion reported success, yet the second attachment still sees the old texts, because
    // the transaction belongs to the caller until commit_transaction.
    EXPECT_EQ(committed(), before_);
    EXPECT_TRUE(commit_transaction(&db_.connection()));
    EXPECT_EQ(committed()[0], u("šola|čaž"));
}

// Four runs of each test: dialects 1 and 3, each without and with the table definitions.
INSTANTIATE_TEST_SUITE_P(DialectsAndRegistry, TableCodePage,
                         ::testing::Combine(::testing::Values(1, 3), ::testing::Bool()));

}  // namespace
}  // namespace zeter
