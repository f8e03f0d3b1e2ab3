// The account-code change over a real company database: listed columns and program
// parameters move from the old account to the new one, tables the database lacks are
// skipped, KONTO's own row stays when the new account exists, the cache follows.
#include "core/db/query.h"
#include "core/settings/program_parameters.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "schema/accounts/account_code_change.h"
#include "schema/create_tables.h"
#include "schema/parameter_store.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QSet>

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

// Pins the two generated lists by size, by first and last entry and by a few tallies, so an entry
// dropped or added by mistake shows up. A deliberate change to the lists has to change these
// numbers too: 196 columns spread over 82 tables, and 314 parameters.
TEST(AccountCodeLists, HoldTheFixedColumnsAndParameters) {
    const AccountCodeLists l = build_account_code_lists();
    ASSERT_EQ(l.columns.size(), 196u);
    ASSERT_EQ(l.parameters.size(), 314u);
    QSet<QString> tables;
    // Many tables are listed with several columns; the set folds them together, so its size counts
    // distinct tables. JQ_AMORT_SK2 alone gives 27 of the 196 columns but counts once here.
    for (const AccountColumn& c : l.columns) tables.insert(c.table);
    EXPECT_EQ(tables.size(), 82);
    EXPECT_EQ(l.columns.front().table + "." + l.columns.front().column, "KONTO.SIFRA");
    EXPECT_EQ(l.columns.back().table + "." + l.columns.back().column, "QU_SP_TEMELJNICA.KONTO_DOBRO");
    int sk2 = 0, tq = 0;
    for (const AccountColumn& c : l.columns) sk2 += c.table == "JQ_AMORT_SK2";
    for (const AccountParameter& p : l.parameters) tq += p.program == "TQ";
    EXPECT_EQ(sk2, 27);
    EXPECT_EQ(tq, 158);
    EXPECT_EQ(l.parameters.back().program + "." + l.parameters.back().name, "JQ.PRENOS_TQ_KONTO_SKUPAJ_BREME");
    EXPECT_EQ(build_account_code_lists().columns.size(), 196u);  // built afresh, not appended
}

// Builds a small company database in which account 1200 is referred to from its own table, from
// other tables and from parameters of three programs. Rows holding 1300, 7600 or 1201 lie next to
// the matching ones, to show that an update touches equal values and nothing else.
class AccountCodeChange : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is opened further down without a program name, so it takes this one: rows of
        // TQ and of SKUPNI are cached, while those of QO stay in the table alone.
        defs_.ime_programa = "TQ";
        defs_.dodaj("KONTO", false, {"SIFRA:C10", "NAZIV:C40", "EV_KONTO1:C10"}, {"SIFRA"});
        defs_.dodaj("PARTNER", false, {"SIFRA:I", "KONTO_220:C10"}, {"SIFRA"});
        defs_.dodaj("TQ_KNJIZBA", false, {"AUTO_ID:A", "KONTO:C10", "PROTI_KONTO:C10"}, {"AUTO_ID"});
        defs_.dodaj("PARAM", false, {"ID_PARAM:A", "IME_PROGRAMA:C10", "OPIS:C40", "TIP:C2", "VREDNOST:C150"},
                    {"ID_PARAM"});
        defs_.dodaj("LOGDAT", false,
                    {"AUTO_ID:A", "IME_PROGRAMA:C10", "UPORABNIK:C20", "ID_UPORABNIK:I", "KDAJ:D", "OPRAVILO:C10",
                     "PODOPRAVILO:C10", "SIFRA:C20", "OPIS:C80", "POSTAJA:C20", "OPIS2:M"},
                    {"AUTO_ID"});
        // The guard is made once the definitions are complete, and the tables are created from the
        // same definitions. Of the 82 tables named in the column list just a few exist here, which
        // makes each test also a run over missing tables.
        company_.emplace(db_, defs_);
        current_company().ime_programa = "TQ";
        ASSERT_TRUE(kreiraj_vse(defs_).ok());
        db_.exec("INSERT INTO KONTO (SIFRA, NAZIV, EV_KONTO1) VALUES ('1200', 'Kupci', '1200')");
        db_.exec("INSERT INTO PARTNER (SIFRA, KONTO_220) VALUES (1, '1200')");
        db_.exec("INSERT INTO PARTNER (SIFRA, KONTO_220) VALUES (2, '1300')");
        db_.exec("INSERT INTO TQ_KNJIZBA (KONTO, PROTI_KONTO) VALUES ('1200', '7600')");
        param("TQ", "OPOMINI_KONTO", "1200");
        param("TQ", "OPOMINI_PROTIKONTO", "7600");       // another value: stays
        param("SKUPNI", "DDV_O_KONTO_POZ", "1200");
        param("QO", "NIRB_DEFAULT_KONTO", "1200");        // another program: its row only
        param("QO", "NIRB_DEFAULT_PROTIKONTO", "1201");
        // The parameter rows have to be in the table before this point, because open() fills the
        // cache from them. A row inserted later would not be in the cache that the tests read
        // back.
        auto store = std::make_unique<TParameterStore>();
        // Ownership goes to the global parameter interface two statements later; this plain
        // pointer is kept so that tests can still read the cache. It is valid until TearDown puts
        // the previous store back.
        store_ = store.get();
        ASSERT_TRUE(store->open(db_.connection_name()));
        previous_ = set_program_parameters(std::move(store));
    }
    void TearDown() override {
        // Putting the previous store back destroys the one opened in SetUp, while the database it
        // was opened on still exists.
        set_program_parameters(std::move(previous_));
        company_.reset();
    }
    void param(const QString& program, const QString& name, const QString& value) {
        db_.exec("INSERT INTO PARAM (IME_PROGRAMA, OPIS, TIP, VREDNOST) VALUES ('" + program + "', '" + name +
                 "', 'C', '" + value + "')");
    }
    // Reads the first field of the first row, so a query must return at least one row. Trimming
    // keeps padding of fixed-length columns out of the comparisons.
    QString value(const QString& sql) { return db_.query(sql)->field(0).as_string().trimmed(); }
    QString stored(const QString& program, const QString& name) {
        return value("SELECT VREDNOST FROM PARAM WHERE IME_PROGRAMA = '" + program + "' AND OPIS = '" + name + "'");
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    TParameterStore* store_ = nullptr;
    std::unique_ptr<ProgramParameterStore> previous_;
};

// Checks each kind of reference in one run: the account's own row, a column of KONTO that points
// back to an account, other tables, and parameters of the running program, the shared ones and
// another program's.
TEST_F(AccountCodeChange, EveryListedReferenceAndParameterMoves) {
    EXPECT_TRUE(account_code_change("1200", "1210"));
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
    // LIST joins the codes of all rows into one text, so the bare "1210" proves two things: the
    // row was renamed, and no second row with the old code was left beside it.
    EXPECT_EQ(value("SELECT LIST(TRIM(SIFRA)) FROM KONTO"), "1210");
    EXPECT_EQ(value("SELECT EV_KONTO1 FROM KONTO"), "1210");
    EXPECT_EQ(value("SELECT KONTO_220 FROM PARTNER WHERE SIFRA = 1"), "1210");
    EXPECT_EQ(value("SELECT KONTO_220 FROM PARTNER WHERE SIFRA = 2"), "1300");
    EXPECT_EQ(value("SELECT KONTO FROM TQ_KNJIZBA"), "1210");
    EXPECT_EQ(value("SELECT PROTI_KONTO FROM TQ_KNJIZBA"), "7600");
    EXPECT_EQ(stored("TQ", "OPOMINI_KONTO"), "1210");
    EXPECT_EQ(stored("TQ", "OPOMINI_PROTIKONTO"), "7600");
    EXPECT_EQ(stored("SKUPNI", "DDV_O_KONTO_POZ"), "1210");
    EXPECT_EQ(stored("QO", "NIRB_DEFAULT_KONTO"), "1210");
    EXPECT_EQ(stored("QO", "NIRB_DEFAULT_PROTIKONTO"), "1201");
    // The running program's cache follows its rows.
    EXPECT_EQ(get_program_parameter(store_, "OPOMINI_KONTO", {}, {}, false, u'C').toString(), "1210");
    EXPECT_EQ(get_program_parameter(store_, "DDV_O_KONTO_POZ", {}, {}, false, u'C').toString(), "1210");
    // Logged once.
    EXPECT_EQ(value("SELECT COUNT(*) FROM LOGDAT WHERE PODOPRAVILO = '202' AND "
                    "OPIS = 'Spremeba konta iz 1200 na konto 1210'"),
              "1");
}

TEST_F(AccountCodeChange, AnExistingNewAccountKeepsTheOldRow) {
    db_.exec("INSERT INTO KONTO (SIFRA, NAZIV) VALUES ('1210', 'Novi kupci')");
    account_code_change("1200", "1210");
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
    // The inner query sorts the rows first, so that the joined text has a fixed order to compare
    // with.
    EXPECT_EQ(value("SELECT LIST(TRIM(SIFRA), ',') FROM (SELECT SIFRA FROM KONTO ORDER BY SIFRA)"), "1200,1210");
    // The old row survives, yet its reference column is still moved: keeping the row does not
    // exempt its other columns from the change.
    EXPECT_EQ(value("SELECT EV_KONTO1 FROM KONTO WHERE SIFRA = '1200'"), "1210");
    EXPECT_EQ(value("SELECT KONTO_220 FROM PARTNER WHERE SIFRA = 1"), "1210");
    EXPECT_EQ(stored("TQ", "OPOMINI_KONTO"), "1210");
}

TEST_F(AccountCodeChange, CodesWithQuotesStayValues) {
    // Doubled quotes in the literal store the text x' OR '1. If the code were pasted into the
    // condition as it is, the comparison would end after x and the rest would be read as SQL;
    // partner 1 and the parameter keeping 1200 show that it is compared as a value.
    db_.exec("INSERT INTO PARTNER (SIFRA, KONTO_220) VALUES (3, 'x'' OR ''1')");
    account_code_change("x' OR '1", "9' OR '9");
    EXPECT_EQ(value("SELECT KONTO_220 FROM PARTNER WHERE SIFRA = 3"), "9' OR '9");
    EXPECT_EQ(value("SELECT KONTO_220 FROM PARTNER WHERE SIFRA = 1"), "1200");
    EXPECT_EQ(stored("TQ", "OPOMINI_KONTO"), "1200");
}

// One refused update: the account, every referencing table, the parameters and the
// running program's cache stay as they were, and the caller hears why.
TEST_F(AccountCodeChange, ARefusedUpdateChangesNothing) {
    // The trigger lets the failure come from the server in the middle of the work, on a table the
    // change has to update, and its text must reach the caller through the error argument.
    db_.exec("CREATE EXCEPTION E_TQ_ZAPRTO 'obdobje je zaprto'");
    db_.exec("CREATE TRIGGER T_TQ_ZAPRTO FOR TQ_KNJIZBA BEFORE UPDATE AS BEGIN EXCEPTION E_TQ_ZAPRTO; END");
    QString error;
    EXPECT_FALSE(account_code_change("1200", "1210", &error));
    EXPECT_TRUE(error.contains("obdobje je zaprto")) << error.toStdString();
    EXPECT_EQ(value("SELECT LIST(TRIM(SIFRA)) FROM KONTO"), "1200");
    EXPECT_EQ(value("SELECT EV_KONTO1 FROM KONTO"), "1200");
    EXPECT_EQ(value("SELECT KONTO_220 FROM PARTNER WHERE SIFRA = 1"), "1200");
    EXPECT_EQ(value("SELECT KONTO FROM TQ_KNJIZBA"), "1200");
    EXPECT_EQ(stored("TQ", "OPOMINI_KONTO"), "1200");
    EXPECT_EQ(stored("SKUPNI", "DDV_O_KONTO_POZ"), "1200");
    EXPECT_EQ(stored("QO", "NIRB_DEFAULT_KONTO"), "1200");
    EXPECT_EQ(get_program_parameter(store_, "OPOMINI_KONTO", {}, {}, false, u'C').toString(), "1200");
    // The log row belongs to the change as well: when the change is refused, none may remain.
    EXPECT_EQ(value("SELECT COUNT(*) FROM LOGDAT WHERE PODOPRAVILO = '202'"), "0");

    // A refused parameter row, the last step: the cache of the ones before it goes back too.
    db_.exec("DROP TRIGGER T_TQ_ZAPRTO");
    // Refuses just the row OPOMINI_KONTO and lets other parameter rows through, so the table
    // updates, and possibly some parameters, have succeeded by the time the error comes. Both the
    // rows and the cached values must return to 1200.
    db_.exec("CREATE TRIGGER T_PARAM_ZAPRTO FOR PARAM BEFORE UPDATE AS BEGIN "
             "IF (NEW.OPIS = 'OPOMINI_KONTO') THEN EXCEPTION E_TQ_ZAPRTO; END");
    EXPECT_FALSE(account_code_change("1200", "1210", &error));
    EXPECT_EQ(value("SELECT KONTO FROM TQ_KNJIZBA"), "1200");
    EXPECT_EQ(stored("SKUPNI", "DDV_O_KONTO_POZ"), "1200");
    EXPECT_EQ(get_program_parameter(store_, "OPOMINI_KONTO", {}, {}, false, u'C').toString(), "1200");
    EXPECT_EQ(get_program_parameter(store_, "DDV_O_KONTO_POZ", {}, {}, false, u'C').toString(), "1200");
}

}  // namespace
}  // namespace zeter
