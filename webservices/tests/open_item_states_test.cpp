// Open-item states on real TQ_KNJIZBA and KONTO rows: kinds, running balances and the
// three matching passes, with the postings inserted forwards and backwards.
#include "webservices/ledger/open_item_states.h"

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/state/company_state.h"
#include "schema/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

namespace zeter::ledger {
namespace {

// Puts small sets of postings into real ledger tables, computes the open-item states for one asked
// posting and compares them with values worked out by hand. A case travels from Posting through
// insert() to compute_open_item_states(), and its amounts and closings are turned into text before
// they are compared. The cost-centre flag and the postings are replaced before each case, since
// the cases of a test share one database. A posting that is missing or outside open items must
// leave the caller's array and position as they were.
struct Posting {
    int id;
    QString konto;
    double debet, kredit;
    int sm = 0;
    QString veza = "R-1";
};

// Kinds as the cases show them: 1 a charge on the account's own side, 2 a negative charge, 3 a
// payment on the other side, 4 a negative payment, 0 a posting without an amount. The side comes
// from the account, so a credit of 100 is a payment on 1200 but a charge on 2200.
struct Expected {
    int id, tip;
    // The balance runs over the postings in order, charges added and payments taken off: 100, 180,
    // then 30 after a payment of 150.
    double koliko_zaprl, saldo;
    // koga lists what this posting closes, kdo what closed it, so each match shows twice: payment
    // 3 has 1:100.000 and charge 1 has 3:100.000.
    QString koga, kdo;  // "id:amount ..."
};

// Three decimals keep a remainder of 0.005 visible and hide the noise of binary fractions.
QString amount(long double v) { return QString::number(double(v), 'f', 3); }

// Entries keep the order of the list, so the order in which items were closed is compared too.
QString closings(const std::vector<TZapiranjeKoga>& list) {
    QStringList out;
    for (const auto& z : list) out << QString::number(z.id_koga) + ':' + amount(z.koliko);
    return out.join(' ');
}

QString closings(const std::vector<TZapiranjeKdo>& list) {
    QStringList out;
    for (const auto& z : list) out << QString::number(z.id_kdo) + ':' + amount(z.koliko);
    return out.join(' ');
}

class OpenItems : public ::testing::Test {
protected:
    void SetUp() override {
        current_company().ime_programa = "FAKT";
        db_.exec("CREATE TABLE KONTO (SIFRA VARCHAR(10) NOT NULL PRIMARY KEY, SALDAKONTO INTEGER, VNOS_VEZE INTEGER, "
                 "STRAN_SALDAKONTI INTEGER)");
        db_.exec("CREATE TABLE TQ_KNJIZBA (ID_KNJIZBA INTEGER NOT NULL PRIMARY KEY, KONTO VARCHAR(10), PARTNER INTEGER, "
                 "DEBET NUMERIC(18,4), KREDIT NUMERIC(18,4), SIFRA_VALUTE INTEGER, VALUTA_DEBET NUMERIC(18,4), "
                 "VALUTA_KREDIT NUMERIC(18,4), VEZA VARCHAR(20), LETO_VEZA INTEGER, SM INTEGER, "
                 "POSTAJA VARCHAR(10) DEFAULT '' NOT NULL, DATUM_DOKUMENTA DATE, ROK_PLACILA DATE)");
        db_.exec("CREATE TABLE PARAM (ID_PARAM INTEGER, IME_PROGRAMA CHAR(10), OPIS CHAR(40), TIP CHAR(2), "
                 "VREDNOST CHAR(150))");
        db_.exec("INSERT INTO KONTO VALUES ('1200', 1, 0, 1)");  // customers: debit side
        db_.exec("INSERT INTO KONTO VALUES ('2200', 1, 0, 2)");  // suppliers: credit side
        db_.exec("INSERT INTO KONTO VALUES ('4000', 0, 0, 1)");  // keeps no open items
        // PARAM must exist before the store opens it.
        ASSERT_TRUE(store_.open(db_.connection_name(), "PARAM", {}, "FAKT"));
    }
    // The company state outlives the test, so the program name is taken back.
    void TearDown() override { current_company().ime_programa.clear(); }

    // Empties the table first, so that cases can reuse the ids. Reversing changes only the order
    // of insertion; ids and dates stay with their postings.
    void insert(const std::vector<Posting>& postings, bool reverse) {
        db_.exec("DELETE FROM TQ_KNJIZBA");
        std::vector<Posting> order = postings;
        if (reverse) std::reverse(order.begin(), order.end());
        // Each arg() fills every place with the lowest number left: the id also sets the date, 1
        // March plus id days, and the currency amounts repeat debit and credit, which is why both
        // balances must agree later.
        for (const Posting& p : order)
            db_.exec(QString("INSERT INTO TQ_KNJIZBA (ID_KNJIZBA, KONTO, PARTNER, DEBET, KREDIT, SIFRA_VALUTE, "
                             "VALUTA_DEBET, VALUTA_KREDIT, VEZA, LETO_VEZA, SM, DATUM_DOKUMENTA) VALUES "
                             "(%1, '%2', 7, %3, %4, 978, %3, %4, '%5', 2024, %6, DATE '2024-03-01' + %1)")
                         .arg(p.id)
                         .arg(p.konto)
                         .arg(p.debet, 0, 'f', 4)
                         .arg(p.kredit, 0, 'f', 4)
                         .arg(p.veza)
                         .arg(p.sm));
    }
    // Stored under program TQ, though the store is opened for FAKT.
    void set_cost_centre_flag(bool on) {
        db_.exec("DELETE FROM PARAM");
        db_.exec(QString("INSERT INTO PARAM VALUES (1, 'TQ', 'KONTNE_KARTICE_SALDAK_SM_ZAPIREM_PO_SM', 'L', '%1')")
                     .arg(on ? 1 : 0));
    }

    test::TempDatabase db_{3};
    TParameterStore store_;
    test::RecordingUiGuard ui_;
};

TEST(Money, ToleranceIsStrict) {
    struct Case {
        long double v;
        bool positive, negative, zero, nonzero;
    };
    // The limit is 0.006 on either side: 0.005 counts as zero, 0.0061 as an amount.
    const Case cases[] = {
        {0, false, false, true, false},         {0.005L, false, false, true, false},
        {0.0061L, true, false, false, true},    {-0.0061L, false, true, false, true},
        {-0.005L, false, false, true, false},   {100, true, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(money_positive(c.v), c.positive) << double(c.v);
        EXPECT_EQ(money_negative(c.v), c.negative) << double(c.v);
        EXPECT_EQ(money_zero(c.v), c.zero) << double(c.v);
        EXPECT_EQ(money_nonzero(c.v), c.nonzero) << double(c.v);
    }
    // The boundary itself is neither zero nor nonzero.
    EXPECT_FALSE(money_zero(0.006L));
    EXPECT_FALSE(money_nonzero(0.006L));
}

TEST_F(OpenItems, MatchingPassesForwardsAndBackwards) {
    struct Case {
        const char* name;
        std::vector<Posting> postings;
        // The posting whose open item is computed; the result also holds the other postings loaded
        // for that item.
        int asked;
        bool by_cost_centre;
        // Index of the asked posting in the result. With the cost-centre flag on, posting 1 is not
        // loaded, so posting 3 stands at 1 instead of 2.
        int position;
        std::vector<Expected> expected;
    };
    // In the second case payment 3 of 150 closes charge 1 with 100 and has 50 left for charge 2,
    // of which 30 stays open. In the third, the 0.005 left of charge 1 is under the tolerance and
    // stays in the balance: 0.005 + 50 = 50.005. With the negative payment, posting 3 takes 100
    // back from payment 2, whose closed amount falls to 0, while charge 1 keeps its closing.
    const Case cases[] = {
        {"100 against 100",
         {{1, "1200", 100, 0}, {2, "1200", 0, 100}},
         2, false, 1,
         {{1, 1, 100, 100, "", "2:100.000"}, {2, 3, 100, 0, "1:100.000", ""}}},
        {"150 against 100 + 80",
         {{1, "1200", 100, 0}, {2, "1200", 80, 0}, {3, "1200", 0, 150}},
         1, false, 0,
         {{1, 1, 100, 100, "", "3:100.000"},
          {2, 1, 50, 180, "", "3:50.000"},
          {3, 3, 150, 30, "1:100.000 2:50.000", ""}}},
        {"99.995 against 100 stops",
         {{1, "1200", 100, 0}, {2, "1200", 0, 99.995}, {3, "1200", 50, 0}},
         2, false, 1,
         {{1, 1, 99.995, 100, "", "2:99.995"}, {2, 3, 99.995, 0.005, "1:99.995", ""}, {3, 1, 0, 50.005, "", ""}}},
        {"zero posting never matched",
         {{1, "1200", 100, 0}, {2, "1200", 0, 0}, {3, "1200", 0, 100}},
         3, false, 2,
         {{1, 1, 100, 100, "", "3:100.000"}, {2, 0, 0, 100, "", ""}, {3, 3, 100, 0, "1:100.000", ""}}},
        {"credit side swaps the roles",
         {{1, "2200", 0, 100}, {2, "2200", 100, 0}},
         1, false, 0,
         {{1, 1, 100, 100, "", "2:100.000"}, {2, 3, 100, 0, "1:100.000", ""}}},
        {"negative charge before the payment",
         {{1, "1200", 100, 0}, {2, "1200", -30, 0}, {3, "1200", 0, 70}},
         3, false, 2,
         {{1, 1, 100, 100, "", "2:30.000 3:70.000"}, {2, 2, 30, 70, "1:30.000", ""}, {3, 3, 70, 0, "1:70.000", ""}}},
        {"negative payment takes back the payment",
         {{1, "1200", 100, 0}, {2, "1200", 0, 100}, {3, "1200", 0, -100}},
         3, false, 2,
         {{1, 1, 100, 100, "", "2:100.000"},
          {2, 3, 0, 0, "1:100.000", "3:-100.000"},
          {3, 4, -100, 100, "2:-100.000", ""}}},
        {"other cost centre loaded without the flag",
         {{1, "1200", 100, 0, 1}, {2, "1200", 100, 0, 2}, {3, "1200", 0, 100, 2}},
         3, false, 2,
         {{1, 1, 100, 100, "", "3:100.000"}, {2, 1, 0, 200, "", ""}, {3, 3, 100, 100, "1:100.000", ""}}},
        {"cost-centre flag loads only the posting's cost centre",
         {{1, "1200", 100, 0, 1}, {2, "1200", 100, 0, 2}, {3, "1200", 0, 100, 2}},
         3, true, 1,
         {{2, 1, 100, 100, "", "3:100.000"}, {3, 3, 100, 0, "2:100.000", ""}}},
        {"another link is another open item",
         {{1, "1200", 100, 0, 0, "R-1"}, {2, "1200", 0, 100, 0, "R-2"}},
         2, false, 0,
         {{2, 3, 0, -100, "", ""}}},
    };
    for (const Case& c : cases) {
        set_cost_centre_flag(c.by_cost_centre);
        for (const bool reverse : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reverse ? " (inserted backwards)" : ""));
            insert(c.postings, reverse);
            ttstanje_racuna states;
            // A start value that is no index shows up a call that never sets the position.
            int position = -1;
            compute_open_item_states(c.asked, position, states, db_.connection_name(), &store_);
            EXPECT_EQ(position, c.position);
            // Must stop the test on a mismatch, as the loop indexes both lists by i.
            ASSERT_EQ(states.size(), c.expected.size());
            for (std::size_t i = 0; i < states.size(); ++i) {
                const TStanjeRacuna& s = states[i];
                const Expected& e = c.expected[i];
                EXPECT_EQ(s.id_knjizba, e.id);
                EXPECT_EQ(s.tip, e.tip) << e.id;
                EXPECT_EQ(amount(s.koliko_zaprl), amount(e.koliko_zaprl)) << e.id;
                EXPECT_EQ(amount(s.saldo), amount(e.saldo)) << e.id;
                EXPECT_EQ(amount(s.valuta_saldo), amount(e.saldo)) << e.id;
                EXPECT_EQ(closings(s.zapiranje_koga), e.koga) << e.id;
                EXPECT_EQ(closings(s.zapiranje_kdo), e.kdo) << e.id;
                EXPECT_EQ(s.sifra_valute, 978);
                EXPECT_EQ(s.datum_dokumenta.date(), QDate(2024, 3, 1).addDays(e.id));
            }
        }
    }
    // The closing entries carry the document date of the other posting.
    set_cost_centre_flag(false);
    insert({{1, "1200", 100, 0}, {2, "1200", 0, 100}}, false);
    ttstanje_racuna states;
    int position = -1;
    compute_open_item_states(1, position, states, db_.connection_name(), &store_);
    ASSERT_EQ(states.size(), 2u);
    // 1 March plus 2 days: the date of payment 2, not of the charge that holds the entry.
    EXPECT_EQ(states[0].zapiranje_kdo.at(0).datum_dokumenta.date(), QDate(2024, 3, 3));
    EXPECT_EQ(states[1].zapiranje_koga.at(0).datum_dokumenta.date(), QDate(2024, 3, 2));
}

TEST_F(OpenItems, PostingsOutsideOpenItemsLeaveTheArrayAlone) {
    set_cost_centre_flag(false);
    insert({{1, "1200", 100, 0}, {2, "4000", 0, 100}}, false);
    db_.exec("INSERT INTO TQ_KNJIZBA (ID_KNJIZBA, KONTO, PARTNER, DEBET, KREDIT, VEZA, LETO_VEZA, POSTAJA) "
             "VALUES (9, '1200', 7, 5, 0, 'R-1', 2024, 'PC2')");  // another station's unfinished posting
    // The 42 here and the 5 below are marks: each call must leave both untouched.
    ttstanje_racuna states(1);
    states[0].id_knjizba = 42;
    for (const int id : {99, 2, 9}) {  // missing; account without open items and no link; a station's posting
        int position = 5;
        compute_open_item_states(id, position, states, db_.connection_name(), &store_);
        EXPECT_EQ(position, 5) << id;
        ASSERT_EQ(states.size(), 1u) << id;
        EXPECT_EQ(states[0].id_knjizba, 42) << id;
    }
    // An account that keeps no open items still has one through its link when it takes links.
    db_.exec("UPDATE KONTO SET VNOS_VEZE = 1 WHERE SIFRA = '4000'");
    states.clear();
    int position = -1;
    compute_open_item_states(2, position, states, db_.connection_name(), &store_);
    // Posting 1 has the same partner and link but another account, so only posting 2 comes back.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(states[0].tip, kTipPayment);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(OpenItems, TheFlagIsTheProgramParameter) {
    set_cost_centre_flag(true);
    EXPECT_TRUE(program_parameter_flag("KONTNE_KARTICE_SALDAK_SM_ZAPIREM_PO_SM", db_.connection_name(), "TQ", &store_));
    // The row belongs to TQ, so the same name asked for QO finds no flag.
    EXPECT_FALSE(program_parameter_flag("KONTNE_KARTICE_SALDAK_SM_ZAPIREM_PO_SM", db_.connection_name(), "QO", &store_));
    set_cost_centre_flag(false);
    EXPECT_FALSE(program_parameter_flag("KONTNE_KARTICE_SALDAK_SM_ZAPIREM_PO_SM", db_.connection_name(), "TQ", &store_));
    // No store at all (this program): off.
    EXPECT_FALSE(program_parameter_flag("KONTNE_KARTICE_SALDAK_SM_ZAPIREM_PO_SM", db_.connection_name(), "TQ"));
}

}  // namespace
}  // namespace zeter::ledger
