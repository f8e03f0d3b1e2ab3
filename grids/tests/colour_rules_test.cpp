// Colouring rules: the formula arithmetic and its bounds, divisibility, one condition and
// one rule on a record of either grid kind, the selection of a grid's rules from the
// cache, and the painted pixels of a database grid and a cx grid view.
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/typing/entry_today.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/handlers/cx_kgrid.h"
#include "grids/handlers/vk_grid.h"
#include "grids/rules/colour_rules.h"
#include "grids/rules/formula_eval.h"
#include "grids/rules/rule_painter.h"
#include "grids/tests/listing_report.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zeter::grids {
namespace {

using db::FieldType;

// Articles: PRODAJNA_CENA, NABAVNA_CENA, KOLICINA, NAZIV, DATUM, OPIS, CAS.
std::unique_ptr<memdata::MemDataset> articles() {
    auto d = std::make_unique<memdata::MemDataset>(QStringLiteral("ART"));
    d->add_field("PRODAJNA_CENA", FieldType::Double);
    d->add_field("NABAVNA_CENA", FieldType::Double);
    d->add_field("KOLICINA", FieldType::Integer);
    d->add_field("NAZIV", FieldType::VarChar, 40);
    d->add_field("DATUM", FieldType::Date);
    d->add_field("OPIS", FieldType::TextBlob);
    d->add_field("CAS", FieldType::Time);
    // The dataset is opened only once its field list is complete. PRODAJNA_CENA is declared first,
    // so it is column 0 in the painting tests below.
    d->open();
    return d;
}

// Appends one record and posts it. A date or memo left out goes in as an empty QVariant, and CAS
// gets 10:00 in each record, so a case on CAS needs no argument of its own.
void add(memdata::MemDataset& d, QVariant sale, QVariant cost, QVariant qty, QVariant name, QVariant date = {},
         QVariant memo = {}) {
    d.append();
    d.set_value("PRODAJNA_CENA", sale);
    d.set_value("NABAVNA_CENA", cost);
    d.set_value("KOLICINA", qty);
    d.set_value("NAZIV", name);
    d.set_value("DATUM", date);
    d.set_value("OPIS", memo);
    d.set_value("CAS", QTime(10, 0));
    // A failed ASSERT leaves only this helper, which must return void for that; the calling test
    // runs on without the record.
    ASSERT_TRUE(d.post()) << d.last_error().toStdString();
}

// Each text goes through both entry points: try_evaluate_formula tells a refused text from a real
// zero by nullopt, while evaluate_formula folds both into 0.0. Precedence and signs are covered by
// -2 + 3 * (4 - 1), which is -2 + 9 = 7.
TEST(FormulaEvaluator, ComputesTheGrammarAndGivesZeroForAnythingElse) {
    struct Case {
        QString text;
        std::optional<double> value;
    };
    const std::vector<Case> cases{
        {"80 * 1.3", 104.0},
        {"-2 + 3 * (4 - 1)", 7.0},
        {"--5", 5.0},
        {"1 / 4", 0.25},
        {"  (( 2 ))  ", 2.0},
        {"080", 80.0},  // integers expand as "0" + digits
        {"0-5", -5.0},
        {"{{NAPACNO POLJE V BAZI X}} *", std::nullopt},
        {"@X@ *", std::nullopt},
        {"((1", std::nullopt},
        {"1)", std::nullopt},
        {"1/0", std::nullopt},
        {"1/(2-2)", std::nullopt},
        {"", std::nullopt},
        {"1,5", std::nullopt},  // the expansion turns every "," into "."
        {"2 3", std::nullopt},
        {"1e400", std::nullopt},
        {"9" + QString(400, u'9') + "*1", std::nullopt},  // overflows to infinity
        {"abs(1)", std::nullopt},
    };
    for (const Case& c : cases) {
        // The trace is cut to 60 characters because the overflow case is 403 characters long.
        SCOPED_TRACE(c.text.left(60).toStdString());
        // The doubles are compared exactly, without a tolerance, so 80 * 1.3 has to come out as
        // the double 104.0.
        EXPECT_EQ(try_evaluate_formula(c.text), c.value);
        EXPECT_EQ(evaluate_formula(c.text), c.value.value_or(0.0));
    }
}

// Nesting and length each have a limit, and a text beyond either gives nullopt. Without a depth
// limit, 10000 brackets or 3000 leading minus signs could use up the stack of an evaluator that
// calls itself for each one.
TEST(FormulaEvaluator, DeepNestingAndLongTextsAreRefusedWithoutRecursingAway) {
    const QString deep = QString(10000, u'(') + "1" + QString(10000, u')');
    EXPECT_EQ(try_evaluate_formula(deep), std::nullopt);
    const QString signs = QString(3000, u'-') + "1";
    EXPECT_EQ(try_evaluate_formula(signs), std::nullopt);
    // One level below the depth limit must still compute, so the limit can't be tightened
    // unnoticed.
    const QString within = QString(kFormulaMaxDepth - 1, u'(') + "1" + QString(kFormulaMaxDepth - 1, u')');
    EXPECT_EQ(try_evaluate_formula(within), 1.0);
    // The sum is valid at every length, so only its size can get it refused. It grows by two
    // characters a step and stops just past the limit.
    QString long_sum = "1";
    while (long_sum.size() <= kFormulaMaxLength)
        long_sum += "+1";
    EXPECT_EQ(try_evaluate_formula(long_sum), std::nullopt);
}

// The quotient is rounded before it is tested: 1 / 0.33333333 is 3.00000003, which rounds to
// 3.0000 and counts as whole, while 1 / 0.3333 stays at 3.0003. A divisor of 0.000001 is refused
// like zero, although its quotient is a whole million.
TEST(IsDivisible, QuotientRoundedToFourDecimalsMustBeWhole) {
    struct Case {
        double a, b;
        bool divisible;
    };
    // NaN is tried on either side because it compares false with everything, so a plain check for
    // a zero divisor would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : std::vector<Case>{{9, 3, true},
                                           {10, 3, false},
                                           {10, 0, false},
                                           {0, 0, false},
                                           {1, 0.000001, false},
                                           {1, 0.3333, false},  // 3.0003
                                           {1, 0.33333333, true},
                                           {-9, 3, true},
                                           {nan, 3, false},
                                           {9, nan, false}}) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(is_divisible(c.a, c.b), c.divisible);
    }
}

class RuleTest : public ::testing::Test {
protected:
    // The fixed day outlives a test, so it is cleared after each one; otherwise later tests would
    // go on reading the day set in TodayMarkerOnAFixedDay.
    void TearDown() override { set_entry_today(std::nullopt); }
    // Tests one condition on one record. The texts ff and fv are the formulas that stand behind
    // #FORMULA# on the field side and the operand side. The record and the context are new on each
    // call, so a formula error in one case can't affect the next. Without a column list the record
    // is read as on a database grid; the cx cases pass the columns that are shown.
    bool test(RuleGrid grid, int row, const QString& f, const QString& op, const QString& v,
              const QString& ff = {}, const QString& fv = {}, const QStringList* columns = nullptr) {
        DatasetRowRecord record(*data, row, columns);
        RuleContext context;
        return TestCondition(f, op, v, ff, fv, record, grid, context);
    }
    // GoogleTest builds a new fixture object for each test, so each one starts with an empty
    // dataset.
    std::unique_ptr<memdata::MemDataset> data = articles();
};

// The operand expands to 80 * 1.3 = 104, so the first record, at 100, matches and the second, at
// 110, does not. Both grid kinds must agree.
TEST_F(RuleTest, PriceRuleWithAFormulaOperand) {
    add(*data, 100.0, 80.0, 5, "Vijak");
    add(*data, 110.0, 80.0, 5, "Matica");
    for (RuleGrid grid : {RuleGrid::Db, RuleGrid::Cx}) {
        const QStringList columns{"PRODAJNA_CENA", "NABAVNA_CENA", "NAZIV"};
        EXPECT_TRUE(test(grid, 0, "PRODAJNA_CENA", "<", "#FORMULA#", {}, "@NABAVNA_CENA@ * 1,3", &columns));
        EXPECT_FALSE(test(grid, 1, "PRODAJNA_CENA", "<", "#FORMULA#", {}, "@NABAVNA_CENA@ * 1,3", &columns));
    }
    // The field side as a formula, the operand a constant with the decimal comma.
    EXPECT_TRUE(test(RuleGrid::Db, 0, "#FORMULA#", ">", "1,5", "@PRODAJNA_CENA@ / @NABAVNA_CENA@ + 0,3"));
    // An operand that is a field name stands for that field's value, so this compares 100 with 80.
    // The formula above it gives 100 / 80 + 0.3 = 1.55, just over 1.5.
    EXPECT_TRUE(test(RuleGrid::Db, 0, "PRODAJNA_CENA", ">", "NABAVNA_CENA"));
}

TEST_F(RuleTest, OperatorsOnNumbersTextsAndBadOperands) {
    // The values are picked for the cases: 9 divides by 3, and a cost of 0 serves as a zero
    // divisor taken from a field.
    add(*data, 9.0, 0.0, 9, "Vijak M8", {}, "dolg opis");
    struct Case {
        QString field, op, operand;
        bool db, cx;
    };
    // Each case has its own expected result for database and cx grids, as the two differ on
    // purpose in a few rows. ZAČNE Z minds upper and lower case and ZAČNE Z VE does not, so
    // "vijak" begins "Vijak M8" only for the second. A longer text sorts after its own beginning,
    // which makes "Vijak M8" greater than "Vijak".
    const std::vector<Case> cases{
        {"KOLICINA", "JE DELJIVO", "3", true, true},
        {"KOLICINA", "NI DELJIVO", "3", false, false},
        {"KOLICINA", "JE DELJIVO", "0", false, false},
        {"KOLICINA", "JE DELJIVO", "NABAVNA_CENA", false, false},  // a field operand of 0
        {"KOLICINA", "=", "9,000001", true, true},                 // within 0.00001
        {"KOLICINA", "<>", "abc", true, true},                      // text on a number field reads as 0
        {"KOLICINA", "=", "abc", false, false},
        {"KOLICINA", ">", "", false, false},
        {"NAZIV", "VSEBUJE", "M8", true, true},
        {"NAZIV", "VSEBUJE", "", false, false},
        {"NAZIV", "NE VSEBUJE", "", true, false},  // the two grid kinds differ here
        {"NAZIV", "NE VSEBUJE", "X", true, true},
        {"NAZIV", "ZAČNE Z", "vijak", false, false},
        {"NAZIV", "ZAČNE Z VE", "vijak", true, true},
        {"NAZIV", ">", "Vijak", true, true},
        {"NAZIV", "=", "NAZIV", true, true},  // an operand naming a field compares with its value
        {"NAZIV", "JE DELJIVO", "3", false, false},
        {"OPIS", "VSEBUJE", "opis", true, true},   // text operators read any field as text
        {"OPIS", "=", "dolg opis", true, false},   // a memo compares as text on database grids only
        {"CAS", "=", "10:00", false, false},       // time-only fields never match
        {"", "=", "1", false, false},
        {"NI_TAKEGA", "=", "1", false, false},
    };
    // A cx grid matches only on shown columns, so each real field that the cases use, also as an
    // operand, has to be listed here. NI_TAKEGA stays out because it must be unknown on both
    // kinds.
    const QStringList columns{"PRODAJNA_CENA", "NABAVNA_CENA", "KOLICINA", "NAZIV", "OPIS", "CAS"};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.field + " " + c.op + " '" + c.operand + "'").toStdString());
        EXPECT_EQ(test(RuleGrid::Db, 0, c.field, c.op, c.operand), c.db);
        EXPECT_EQ(test(RuleGrid::Cx, 0, c.field, c.op, c.operand, {}, {}, &columns), c.cx);
    }
}

TEST_F(RuleTest, CxGridsNeedAShownColumnAndAValue) {
    // The cost is NULL, which the two grid kinds treat differently: a database grid reads it as 0,
    // while on a cx grid the condition fails.
    add(*data, 5.0, QVariant(), 1, "A");
    const QStringList without_cost{"PRODAJNA_CENA", "NAZIV"};
    EXPECT_TRUE(test(RuleGrid::Db, 0, "PRODAJNA_CENA", ">", "NABAVNA_CENA"));  // NULL reads as 0
    // Here the hidden column is the operand and in the next line it is the tested field; either
    // one is enough to make the condition false.
    EXPECT_FALSE(test(RuleGrid::Cx, 0, "PRODAJNA_CENA", ">", "NABAVNA_CENA", {}, {}, &without_cost));
    EXPECT_FALSE(test(RuleGrid::Cx, 0, "NABAVNA_CENA", "<", "1", {}, {}, &without_cost));
    const QStringList all{"PRODAJNA_CENA", "NABAVNA_CENA", "NAZIV"};
    // Read as 0, the NULL would satisfy 0 < 1, so a false result shows that the missing value
    // itself stops the match.
    EXPECT_FALSE(test(RuleGrid::Cx, 0, "NABAVNA_CENA", "<", "1", {}, {}, &all));  // a NULL value
    EXPECT_FALSE(test(RuleGrid::Cx, 5, "PRODAJNA_CENA", ">", "1", {}, {}, &all));  // beyond the records
}

TEST_F(RuleTest, TodayMarkerOnAFixedDay) {
    // With today pinned to the 10th, the outcome no longer depends on the clock. The record holds
    // the 9th, so the marker less 1 equals it, less 5 gives the 5th, and plus 5 gives the 15th.
    set_entry_today(QDate(2026, 3, 10));
    add(*data, 1.0, 1.0, 1, "A", QDate(2026, 3, 9));
    struct Case {
        QString op, operand;
        bool matches;
    };
    for (const Case& c : std::vector<Case>{{"=", "#DANASNJI_DATUM-1#", true},
                                           {">=", "#DANASNJI_DATUM-5#", true},
                                           {"<", "#DANASNJI_DATUM#", true},
                                           {"=", "#DANASNJI_DATUM#", false},
                                           {"<", "#DANASNJI_DATUM+5#", true},
                                           {"=", "#DANASNJI_DATUMx#", false},
                                           {">", "#DANASNJI_DATUM-abc#", false},  // not a number: today
                                           {"=", "09.03.2026", true},
                                           {"=", "9.3.2026", true},
                                           {">", "ni datum", true},  // not a date: 0
                                           {"VSEBUJE", "2026", true},
                                           {"JE DELJIVO", "2", false}}) {
        // The trace names operator and operand, since all these cases run through the same
        // assertion.
        SCOPED_TRACE((c.op + " " + c.operand).toStdString());
        EXPECT_EQ(test(RuleGrid::Db, 0, "DATUM", c.op, c.operand), c.matches);
    }
    // The marker's own arithmetic: the 10th plus 3 is the 13th. Without the # signs around it the
    // same word is no marker and gives nullopt.
    EXPECT_EQ(today_marker_date("#DANASNJI_DATUM+3#"), QDate(2026, 3, 13));
    EXPECT_EQ(today_marker_date("DANASNJI_DATUM"), std::nullopt);
}

TEST_F(RuleTest, FormulaMarkersSetTheErrorFlagAndNameTheField) {
    add(*data, 100.0, 80.0, 7, "Vijak");
    // One record and one flag serve several expansions in a row, so the flag has to stay false
    // through the valid formulas and turn true at the first bad name.
    DatasetRowRecord record(*data, 0);
    bool error = false;
    QStringList problems;
    // The callback receives each offending field with the kind of problem, which lets the test
    // check both the names and the order in which they are reported.
    auto note = [&](const QString& f, FormulaFieldProblem p) {
        problems << f + (p == FormulaFieldProblem::NotNumeric ? ":text" : ":missing");
    };
    // An integer gets a leading 0, so 7 becomes 07. A negative one would become 0-5, which the
    // evaluator still computes as -5.
    EXPECT_EQ(expand_formula("@KOLICINA@ * 2", record, RuleGrid::Db, error, note), "07 * 2");
    // A floating value is written with four decimals, and the decimal comma of the constant
    // becomes a point. simplified() removes any padding around the number, so the check does not
    // depend on its width.
    EXPECT_EQ(expand_formula("@NABAVNA_CENA@*1,3", record, RuleGrid::Db, error, note).simplified(), "80.0000*1.3");
    EXPECT_FALSE(error);
    // A text field and an unknown one leave different markers in the text, and neither can be
    // evaluated. The last name has no closing @ and is still expanded, because the end of the text
    // closes it.
    EXPECT_EQ(expand_formula("@NAZIV@ + @X@ + @KOLICINA", record, RuleGrid::Db, error, note),
              "{{NI STEVILSKO POLJE V BAZI NAZIV}} + {{NAPACNO POLJE V BAZI X}} + 07");
    EXPECT_TRUE(error);
    EXPECT_EQ(problems, QStringList({"NAZIV:text", "X:missing"}));
    // On cx grids a name is looked up upper-cased among the shown columns.
    const QStringList columns{"KOLICINA"};
    DatasetRowRecord cx(*data, 0, &columns);
    // The flag is still true from the database case, so without this reset the check after the cx
    // expansion would prove nothing.
    error = false;
    // The reporting callback is left out here; the flag and the marker in the text come without
    // it.
    EXPECT_EQ(expand_formula("@kolicina@ + @NABAVNA_CENA@", cx, RuleGrid::Cx, error),
              "07 + {{NAPACNO POLJE V BAZI NABAVNA_CENA}}");
    EXPECT_TRUE(error);
}

TEST_F(RuleTest, RulesJoinTheirConditionsAndAMissingSecondFieldIsFalse) {
    add(*data, 100.0, 80.0, 9, "Vijak");
    // The first condition is polje_1, operator_1 and polje_2; operator_2 is the join; the second
    // condition is polje_3, operator_3 and polje_4. The first one holds, as 9 divides by 3, and
    // the second fails because its field does not exist, so the result shows what each join does.
    ColourRule r;
    r.polje_1 = "KOLICINA";
    r.operator_1 = "JE DELJIVO";
    r.polje_2 = "3";
    r.polje_3 = "NI_POLJA";
    r.operator_3 = "=";
    r.polje_4 = "1";
    DatasetRowRecord record(*data, 0);
    RuleContext context;
    struct Case {
        QString join;
        bool db, cx;
    };
    // With no join the first condition decides alone. An unknown word such as XOR makes the rule
    // fail on both kinds, even though the first condition holds.
    for (const Case& c : std::vector<Case>{{"", true, true},
                                           {"AND", false, false},
                                           {"OR", true, true},
                                           {" ", false, true},  // blank: condition 1 alone on cx grids only
                                           {"XOR", false, false}}) {
        SCOPED_TRACE(c.join.toStdString());
        r.operator_2 = c.join;
        EXPECT_EQ(RuleMatches(r, record, RuleGrid::Db, context), c.db);
        const QStringList columns{"KOLICINA"};
        DatasetRowRecord cx(*data, 0, &columns);
        EXPECT_EQ(RuleMatches(r, cx, RuleGrid::Cx, context), c.cx);
    }
    // The roles are now swapped: the missing field makes the first condition false, and OR still
    // has to reach the second one, 9 > 5.
    r.polje_1 = "NI_POLJA";
    r.operator_2 = "OR";
    r.polje_3 = "KOLICINA";
    r.operator_3 = ">";
    r.polje_4 = "5";
    EXPECT_TRUE(RuleMatches(r, record, RuleGrid::Db, context));
    // The context was shared by all the calls above. A plain field that does not exist is a failed
    // condition and not a formula error, so it must not stop the colouring.
    EXPECT_FALSE(context.formula_error);
}

// ---- the cache and the handlers ---------------------------------------------------------

std::unique_ptr<memdata::MemDataset> rule_cache() {
    auto c = std::make_unique<memdata::MemDataset>(QStringLiteral("CACHE"));
    for (const char* f : {"FORM", "GRID", "LASTNIK_POSTAJA", "LASTNIK_UPORABNIK", "NAZIV", "POLJE_1", "OPERATOR_1",
                          "POLJE_2", "OPERATOR_2", "POLJE_3", "OPERATOR_3", "POLJE_4", "POLJE_POBARVAJ"})
        c->add_field(f, FieldType::VarChar, 100);
    // Formulas are stored as memo fields, so the selection has to read its texts from two field
    // types.
    for (const char* f : {"FORMULA_1", "FORMULA_2", "FORMULA_3", "FORMULA_4"})
        c->add_field(f, FieldType::TextBlob);
    for (const char* f : {"SIFRA", "BARVA_TEKSTA", "BARVA_PODLAGE"})
        c->add_field(f, FieldType::Integer);
    c->open();
    return c;
}

// The tests fill this by position, so a new or moved member shifts the values in each list below.
// Text and back may be left out and then mean black on white.
struct CachedRule {
    int sifra;
    QString form, grid, station, user, naziv, field, op, operand, formula, painted;
    // The red part is in the lowest byte: 0x0000FF is painted as red and 0xFF0000 as blue, the
    // reverse of the usual RGB notation.
    int text = 0, back = 0xFFFFFF;
};

// Stores a rule with a single condition. The join, the second condition and the other formulas are
// not set, so operator_2 stays empty and condition 1 decides.
void add_rule(memdata::MemDataset& c, const CachedRule& r) {
    c.append();
    c.set_value("SIFRA", r.sifra);
    c.set_value("FORM", r.form);
    c.set_value("GRID", r.grid);
    c.set_value("LASTNIK_POSTAJA", r.station);
    c.set_value("LASTNIK_UPORABNIK", r.user);
    c.set_value("NAZIV", r.naziv);
    c.set_value("POLJE_1", r.field);
    c.set_value("OPERATOR_1", r.op);
    c.set_value("POLJE_2", r.operand);
    c.set_value("FORMULA_2", r.formula);
    c.set_value("POLJE_POBARVAJ", r.painted);
    c.set_value("BARVA_TEKSTA", r.text);
    c.set_value("BARVA_PODLAGE", r.back);
    c.post();
}

// Keeps the order of the rules, so comparing the names also checks the sorting.
QStringList names(const std::vector<ColourRule>& rules) {
    QStringList out;
    for (const ColourRule& r : rules)
        out << r.naziv;
    return out;
}

// The rules go in with codes 7, 5, 3, 4, 9, so a result in order of code can't come from the order
// of insertion. Rule 3 has its form and grid in lower case and must still be found.
TEST(RuleSelection, WorkstationAndUserRulesTogetherElseEverybodysByCode) {
    auto cache = rule_cache();
    add_rule(*cache, {7, "FORM_A", "DBGRID", "", "", "vsi", "KOLICINA", ">", "1", {}, "KOLICINA"});
    add_rule(*cache, {5, "FORM_A", "DBGRID", "POSTAJA1", "", "postaja", "KOLICINA", ">", "1", {}, "KOLICINA"});
    add_rule(*cache, {3, "form_a", "dbgrid", "", "JANEZ", "uporabnik", "KOLICINA", ">", "1", {}, "KOLICINA"});
    add_rule(*cache, {4, "FORM_A", "DBGRID", "POSTAJA2", "", "druga postaja", "KOLICINA", ">", "1", {}, "KOLICINA"});
    add_rule(*cache, {9, "FORM_A", "DRUGI", "", "", "drugi grid", "KOLICINA", ">", "1", {}, "KOLICINA"});
    // JANEZ at POSTAJA1 owns rule 3 by user and rule 5 by workstation. Both come back, lower code
    // first, and everybody's rule 7 is left out because rules with an owner were found.
    EXPECT_EQ(names(select_colour_rules(*cache, RuleGrid::Db, "FORM_A", "DBGRID", "POSTAJA1", "JANEZ")),
              QStringList({"uporabnik", "postaja"}));
    // Neither this workstation nor this user owns a rule here, so the selection falls back to
    // everybody's.
    EXPECT_EQ(names(select_colour_rules(*cache, RuleGrid::Cx, "FORM_A", "DBGRID", "POSTAJA3", "MIHA")),
              QStringList({"vsi"}));
    // An empty user name owns nothing.
    EXPECT_EQ(names(select_colour_rules(*cache, RuleGrid::Db, "FORM_A", "DBGRID", "POSTAJA3", "")),
              QStringList({"vsi"}));
    EXPECT_TRUE(select_colour_rules(*cache, RuleGrid::Db, "FORM_B", "DBGRID", "POSTAJA1", "JANEZ").empty());
    // A quote in a key is a value, not SQL.
    EXPECT_TRUE(select_colour_rules(*cache, RuleGrid::Db, "X' OR '1'='1", "DBGRID", "P", "U").empty());
}

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        current_company().user = "JANEZ";
        params_->values["BARVANJE_GRIDOV"] = true;
        // The provider is global and captures this fixture, so TearDown must put the previous one
        // back before the fixture goes away; a later call would otherwise read a destroyed object.
        previous_ = set_settings_cache_provider([this](int n) { return n == 2 || n == 6 ? cache_.get() : nullptr; });
        add(*data_, 100.0, 80.0, 10, "Vijak");   // 100 < 104: red
        add(*data_, 110.0, 80.0, 10, "Matica");  // neither
        add(*data_, 50.0, 80.0, 9, "Sidro");     // both: the higher code, blue, wins
        model_.set_dataset(data_.get());
    }
    void TearDown() override {
        set_settings_cache_provider(previous_);
        reset_company_state();
    }
    // The higher code is added first, so the painting tests also show that code decides which
    // colour wins. Both rules paint only PRODAJNA_CENA: code 10 in red below cost times 1.3, code
    // 20 in blue when the quantity divides by 3.
    void two_rules(const QString& grid) {
        add_rule(*cache_, {20, "FORM_CENE", grid, "", "", "deljivo", "KOLICINA", "JE DELJIVO", "3", {},
                           "PRODAJNA_CENA", 0xFFFFFF, 0xFF0000});
        add_rule(*cache_, {10, "FORM_CENE", grid, "", "", "pod ceno", "PRODAJNA_CENA", "<", "#FORMULA#",
                           "@NABAVNA_CENA@ * 1,3", "PRODAJNA_CENA", 0x000000, 0x0000FF});
    }
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    test::ParameterStoreGuard params_;
    std::unique_ptr<memdata::MemDataset> cache_ = rule_cache();
    std::unique_ptr<memdata::MemDataset> data_ = articles();
    // Declared after data_, so it is destroyed first and does not outlive the dataset it points
    // to.
    DatasetTableModel model_;
    SettingsCacheProvider previous_;
};

// Within the style's shading of a filled cell.
bool near(const QColor& a, const QColor& b) {
    // Each channel has to be within 48 of the expected one. Red and blue differ by 255 in two
    // channels and red and white likewise, so they can't be confused.
    return std::abs(a.red() - b.red()) < 48 && std::abs(a.green() - b.green()) < 48 &&
           std::abs(a.blue() - b.blue()) < 48;
}

// The colour near a cell's top left corner, away from its right-aligned text.
QColor cell_pixel(QAbstractItemView* view, const QModelIndex& index) {
    // visualRect gives viewport coordinates, and the picture is taken of the viewport, so both
    // share one origin. Three pixels inwards keeps the sample off the cell's border.
    const QRect r = view->visualRect(index);
    const QImage image = view->viewport()->grab().toImage();
    // Each call writes to the same path, so after a run the file holds the last picture taken.
    if (qEnvironmentVariableIsSet("ZETER_DUMP_GRID"))
        image.save(qEnvironmentVariable("ZETER_DUMP_GRID"));
    return image.pixelColor(r.left() + 3, r.top() + 3);
}

TEST_F(PaintTest, DatabaseGridPaintsTheRuleColoursAndTheLastMatchWins) {
    two_rules("DBGRID");
    QWidget form;
    // The rules are stored for FORM_CENE and must be found for this name too, so both the case and
    // the trailing number are disregarded.
    form.setObjectName("form_cene_2");
    auto* grid = new QTableView(&form);
    grid->setObjectName("dbGrid");
    grid->setModel(&model_);
    form.resize(700, 300);
    grid->resize(680, 280);
    // A wide column keeps the right-aligned number clear of the sampled corner.
    grid->horizontalHeader()->resizeSection(0, 120);
    // A selected cell would be drawn in the highlight colour, which could hide the rule's.
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    // The constructor loads the rules, so they can be checked before anything is shown. The
    // handler is declared after the form and therefore goes first, while its grid still exists.
    TVKGrid handler(grid, &form, false);
    EXPECT_EQ(names(handler.colouring().rules), QStringList({"pod ceno", "deljivo"}));
    EXPECT_EQ(current_company().barvanje_gridov, 1);
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(near(cell_pixel(grid, model_.index(0, 0)), QColor(255, 0, 0)));
    EXPECT_FALSE(near(cell_pixel(grid, model_.index(1, 0)), QColor(255, 0, 0)));
    EXPECT_FALSE(near(cell_pixel(grid, model_.index(1, 0)), QColor(0, 0, 255)));
    // In this record 50 < 104 holds and 9 divides by 3. Code 20 comes later in the list, so its
    // blue replaces the red of code 10.
    EXPECT_TRUE(near(cell_pixel(grid, model_.index(2, 0)), QColor(0, 0, 255)));
    EXPECT_FALSE(near(cell_pixel(grid, model_.index(2, 1)), QColor(0, 0, 255)));  // another column
}

TEST_F(PaintTest, AReleasedHandlerLeavesTheGridsOwnPaintingBehind) {
    two_rules("DBGRID");
    two_rules("TVCENE");
    QWidget form;
    form.setObjectName("form_cene");
    auto* grid = new QTableView(&form);
    grid->setObjectName("dbGrid");
    grid->setModel(&model_);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    // Remembered before any handler exists, to compare with the grid's delegate once the handler
    // is gone.
    QAbstractItemDelegate* own = grid->itemDelegate();
    auto* view = new CxGridView(&model_, &form);
    view->setObjectName("tvCene");
    view->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setGeometry(0, 0, 680, 140);
    view->setGeometry(0, 150, 680, 140);
    form.resize(700, 300);
    form.show();
    for (int round = 0; round < 2; ++round) {  // as at two showings of the form
        auto db = std::make_unique<TVKGrid>(grid, &form, false);
        auto cx = std::make_unique<TcxKGrid>(view, &form, false);
        EXPECT_TRUE(near(cell_pixel(grid, model_.index(0, 0)), QColor(255, 0, 0)));
        // A view accepts only indexes of its own model, so for the cx view they come from
        // view->model() and not from model_.
        EXPECT_TRUE(near(cell_pixel(view, view->model()->index(0, 0)), QColor(255, 0, 0)));
        // Both handlers go while the form stays open. The grid must then have its first delegate
        // back and the view no hook, or the next painting would call into a destroyed handler. The
        // second round shows that a new handler can be attached afterwards.
        db.reset();
        cx.reset();
        EXPECT_EQ(grid->itemDelegate(), own);
        EXPECT_FALSE(view->cell_style_hook());
        EXPECT_FALSE(near(cell_pixel(grid, model_.index(0, 0)), QColor(255, 0, 0)));
        EXPECT_FALSE(near(cell_pixel(view, view->model()->index(0, 0)), QColor(255, 0, 0)));
    }
}

TEST_F(PaintTest, CxViewPaintsTheRuleColours) {
    two_rules("TVCENE");
    QWidget form;
    form.setObjectName("form_cene");
    auto* view = new CxGridView(&model_, &form);
    view->setObjectName("tvCene");
    form.resize(700, 300);
    view->resize(680, 280);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    TcxKGrid handler(view, &form, false);
    // The cx handler finds its rules by the view's object name in upper case, as the database
    // handler does for its grid.
    EXPECT_EQ(handler.colouring().rules.size(), 2u);
    form.show();
    QApplication::processEvents();
    const QAbstractItemModel* m = view->model();
    EXPECT_TRUE(near(cell_pixel(view, m->index(0, 0)), QColor(255, 0, 0)));
    EXPECT_TRUE(near(cell_pixel(view, m->index(2, 0)), QColor(0, 0, 255)));
    EXPECT_FALSE(near(cell_pixel(view, m->index(1, 0)), QColor(255, 0, 0)));
}

TEST_F(PaintTest, NoRulesWithoutParametersTheSwitchOrTheCache) {
    two_rules("DBGRID");
    QWidget form;
    form.setObjectName("form_cene");
    auto* grid = new QTableView(&form);
    grid->setObjectName("dbGrid");
    grid->setModel(&model_);
    // Each TVKGrid below is a temporary that lives to the end of its statement, so the next one
    // meets a grid without a handler. One thing is taken away at a time and given back before the
    // next.
    params_->values["BARVANJE_GRIDOV"] = false;
    EXPECT_TRUE(TVKGrid(grid, &form, false).colouring().rules.empty());
    EXPECT_EQ(current_company().barvanje_gridov, 0);
    params_->values["BARVANJE_GRIDOV"] = true;
    // The stored value is still true; only the closed parameter store can keep the rules out.
    params_->open = false;
    EXPECT_TRUE(TVKGrid(grid, &form, false).colouring().rules.empty());
    params_->open = true;
    set_settings_cache_provider({});
    EXPECT_TRUE(TVKGrid(grid, &form, false).colouring().rules.empty());
    set_settings_cache_provider([this](int n) { return n == 2 ? cache_.get() : nullptr; });
    // The counter-check: with everything back, the same grid finds both rules, so the empty lists
    // above came from what was missing, and the 0 recorded earlier was not final.
    EXPECT_EQ(TVKGrid(grid, &form, false).colouring().rules.size(), 2u);
    // A program found without rules once keeps colouring off for the run.
    reset_company_state();
    // The parameter is on and the cache is there, so only this 2 keeps the list empty. Both rules
    // belong to everybody, so the reset user name plays no part.
    current_company().barvanje_gridov = 2;
    EXPECT_TRUE(TVKGrid(grid, &form, false).colouring().rules.empty());
}

TEST_F(PaintTest, AFormulaNamingATextFieldStopsTheGridsColouring) {
    add_rule(*cache_, {1, "FORM_CENE", "DBGRID", "", "", "napaka", "PRODAJNA_CENA", ">", "#FORMULA#", "@NAZIV@ * 2",
                       "PRODAJNA_CENA"});
    add_rule(*cache_, {2, "FORM_CENE", "DBGRID", "", "", "dobro", "KOLICINA", ">", "1", {}, "PRODAJNA_CENA"});
    // Used here without a handler or a widget, so the order of the calls is exactly the one
    // written and no repainting comes between them.
    GridColouring colouring(RuleGrid::Db);
    colouring.load("FORM_CENE", "DBGRID", "P", "JANEZ");
    ASSERT_EQ(colouring.rules.size(), 2u);
    EXPECT_TRUE(colouring.colours(*data_, 0, "PRODAJNA_CENA").has_value());  // the good rule still paints this cell
    EXPECT_TRUE(colouring.formula_error);
    // The quantity of 10 in this record satisfies the second rule, so the empty result comes from
    // the error flag alone.
    EXPECT_FALSE(colouring.colours(*data_, 1, "PRODAJNA_CENA").has_value());  // then nothing more
    // Loading the rules again is what clears the flag and gives the colouring another chance.
    colouring.load("FORM_CENE", "DBGRID", "P", "JANEZ");
    EXPECT_FALSE(colouring.formula_error);
}

// The form's own painting: a green background on every cell.
class GreenDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Fills the whole cell and draws no text, so it covers whatever was painted before it; the
    // colour left at the end therefore tells which painting ran last.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->fillRect(option.rect, QColor(0, 255, 0));
        (void)index;
    }
};

TEST_F(PaintTest, TheFormsOwnPaintingRunsLastUnlessAskedToRunFirst) {
    two_rules("DBGRID");
    for (bool form_first : {false, true}) {
        SCOPED_TRACE(form_first);
        QWidget form;
        form.setObjectName("form_cene");
        auto* grid = new QTableView(&form);
        grid->setObjectName("dbGrid");
        grid->setModel(&model_);
        grid->setSelectionMode(QAbstractItemView::NoSelection);
        // Set before the handler is built, so that the handler finds it as the form's own
        // painting. The view does not own its delegate; the grid as parent deletes it.
        grid->setItemDelegate(new GreenDelegate(grid));
        form.resize(700, 300);
        grid->resize(680, 280);
        TVKGrid handler(grid, &form, form_first);
        form.show();
        QApplication::processEvents();
        // The first record matches the red rule. With the form first, red goes over the green;
        // otherwise the green comes last and hides it.
        EXPECT_TRUE(near(cell_pixel(grid, model_.index(0, 0)), form_first ? QColor(255, 0, 0) : QColor(0, 255, 0)));
        EXPECT_TRUE(near(cell_pixel(grid, model_.index(1, 0)), QColor(0, 255, 0)));  // no rule matches
    }
}

TEST_F(PaintTest, TheServiceAdministratorSeesTheFieldsOfABadFormula) {
    add_rule(*cache_, {1, "FORM_CENE", "DBGRID", "", "", "napaka", "PRODAJNA_CENA", ">", "#FORMULA#", "@NAZIV@ * 2",
                       "PRODAJNA_CENA"});
    test::ListingReportGuard reports;
    test::EkranScript script;
    // The script holds one step: check the title of the dialog and confirm it with F9, which leads
    // to the listing collected in reports.
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Polje na katero se navezuje FORMULA ni številsko");
        d.f9();
    });
    // The expected listing shows Vijak, the name in the first record, so the dataset is placed
    // there.
    data_->first();
    for (int user_id : {0, -1}) {
        current_company().user_id = user_id;
        QWidget form;
        form.setObjectName("form_cene");
        auto* grid = new QTableView(&form);
        grid->setObjectName("dbGrid");
        grid->setModel(&model_);
        TVKGrid handler(grid, &form, false);
        form.resize(500, 200);
        grid->resize(480, 180);
        form.show();
        // Taking the picture forces the cells to be painted; that runs the bad formula and sets
        // the flag checked next, for both users.
        grid->viewport()->grab();
        EXPECT_TRUE(handler.colouring().formula_error);
        // Waiting events are handled while this round's handler and form still exist, as both are
        // destroyed at the end of the loop body.
        QApplication::processEvents();
        QApplication::processEvents();
    }
    EXPECT_EQ(script.played(), 1);  // once, for the administrator
    // An ASSERT, because the lines after it index the first report and must not run on an empty
    // list.
    ASSERT_EQ(reports.reports.size(), 1u);
    EXPECT_EQ(reports.reports[0].headings,
              QStringList({"Polje sem  našel vendar je tekstovno - ni številsko, ki omogoča preračun: NAZIV"}));
    EXPECT_EQ(reports.reports[0].rows.value(3), "NAZIV | Vijak");
}

TEST_F(PaintTest, TenRulesWithFormulasOverTwoThousandRows) {
    // Rules 0 to 2 compare the price with 80 * 1.3 = 104, and rules 3 to 9 compare the quantity
    // with their own number. All ten carry the formula text, but only the first three refer to it
    // through #FORMULA#.
    for (int i = 0; i < 10; ++i)
        add_rule(*cache_, {i + 1, "F", "G", "", "", QString::number(i), i < 3 ? "PRODAJNA_CENA" : "KOLICINA",
                           i < 3 ? "<" : ">", i < 3 ? "#FORMULA#" : QString::number(i), "@NABAVNA_CENA@ * 1,3",
                           "PRODAJNA_CENA"});
    // Quantities run from 0 to 4, so of the quantity rules only "> 3" can match, and only at 4.
    // That is every fifth record, 2000 / 5 = 400.
    for (int r = 0; r < 2000; ++r)
        add(*data_, 100.0 + r, 80.0, r % 5, "X");
    GridColouring colouring(RuleGrid::Db);
    colouring.load("F", "G", "P", "U");
    ASSERT_EQ(colouring.rules.size(), 10u);
    // Counts cells and not matches, so a record that satisfies several rules adds one. The groups
    // do not overlap: the four cheap records have quantities 0 to 3, and the record at exactly 104
    // counts by its quantity of 4.
    int painted = 0;
    for (int r = 0; r < data_->record_count(); ++r)
        painted += colouring.colours(*data_, r, "PRODAJNA_CENA").has_value();
    // The three fixture rows, sales prices below 104 (r < 4) and quantities of 4 (r % 5 == 4).
    EXPECT_EQ(painted, 3 + 4 + 400);
    EXPECT_FALSE(colouring.formula_error);
}

}  // namespace
}  // namespace zeter::grids
