// The WHERE-text builders: every letter in both modes, the pair and the document-number
// comparisons, and their conditions run on real databases of both dialects.
#include "core/db/query.h"
#include "core/sql/conditions.h"
#include "core/state/company_state.h"
#include "core/text/date_text.h"

#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// One row is one call of dodaj_pogoj; the four fields after the value are passed as its last
// arguments in the same order.
struct Case {
    char type;
    // The # marks the place of the value.
    const char* tmpl;
    QVariant value;
    // True builds a filter text, which gets no WHERE in front.
    bool filter;
    // True writes the condition even for an empty or zero value, which is otherwise left out.
    bool forced;
    // With 1 a date stands between # signs instead of quotes.
    int date_delimiter;
    // Matters for R in filter mode: true keeps the decimal point where the text would otherwise
    // have a comma.
    bool fixed_point;
    const char* expected;  // the WHERE text after one call on an empty text
};

// Whole numbers may come as text with spaces around them, and may exceed 32 bits. In C values a
// quote is doubled, so O'Brien cannot end the literal. A forced empty text becomes one space in a
// WHERE text but stays empty in a filter. The value replaces the # signs in the template, except
// that a value holding a # itself goes into the first place only, as the x#y row shows.
TEST(DodajPogoj, EveryLetterInBothModes) {
    test::RecordingUiGuard ui;
    // A date may come as a date, a day number or a text, and is written with two-digit day and
    // month. 0 and "0" count as no date; when forced, they are written as null.
    const QDate feb1(2023, 2, 1);
    // M writes the month first and includes seconds, while T writes the day first and stops at the
    // minutes.
    const QDateTime evening(QDate(2024, 12, 24), QTime(13, 4, 5));
    // R is rounded to four decimals, so -1234.56789 becomes -1234.5679, and 0.0009 is left out as
    // zero while 0.0011 is written. F writes eight decimals in a WHERE text. N uses the value only
    // to decide whether the condition is added, and its # disappears. S inserts the text as it
    // stands, without quotes or doubling, so the caller answers for its content.
    const Case cases[] = {
        {'I', "SIFRA>=#", 0, false, false, 0, false, ""},
        {'I', "SIFRA>=#", 0, false, true, 0, false, " WHERE SIFRA>=0"},
        {'I', "SIFRA=#", "0", false, false, 0, false, ""},
        {'I', "(D.STEVILKA=# or D.DELAVEC=#)", 7, false, false, 0, false, " WHERE (D.STEVILKA=7 or D.DELAVEC=7)"},
        {'I', "SIFRA=#", 12345678901LL, true, false, 0, false, "SIFRA=12345678901"},
        {'I', "SIFRA=#", " 42 ", false, false, 0, false, " WHERE SIFRA=42"},
        {'i', "SIFRA=#", 5, false, false, 0, false, " WHERE SIFRA=5"},
        {'C', "NAZIV=#", "", false, true, 0, false, " WHERE NAZIV=' '"},
        {'C', "NAZIV=#", "", true, true, 0, false, "NAZIV=''"},
        {'C', "NAZIV=#", QVariant(), false, false, 0, false, ""},
        {'C', "NAZIV=#", "O'Brien; --", false, false, 0, false, " WHERE NAZIV='O''Brien; --'"},
        {'C', "A=# OR B=#", "x#y", false, false, 0, false, " WHERE A='x#y' OR B=#"},
        {'C', "A=# OR B=#", "x", false, false, 0, false, " WHERE A='x' OR B='x'"},
        {'R', "ZNESEK>#", 0.0009, false, false, 0, false, ""},
        {'R', "ZNESEK>#", 0.0011, false, false, 0, false, " WHERE ZNESEK>0.0011"},
        {'R', "ZNESEK>#", 0.0011, true, false, 0, false, "ZNESEK>0,0011"},
        {'R', "ZNESEK>#", 0.0011, true, false, 0, true, "ZNESEK>0.0011"},
        {'R', "ZNESEK>#", -1234.56789, false, false, 0, false, " WHERE ZNESEK>-1234.5679"},
        {'F', "X=#", 1.5, false, false, 0, false, " WHERE X=1.50000000"},
        {'F', "X=#", "1,5", true, false, 0, false, "X=1,5"},
        {'D', "DATUM>=#", 0, false, true, 0, false, " WHERE DATUM>=null"},
        {'D', "DATUM>=#", "0", false, false, 0, false, ""},
        {'D', "DATUM>=#", feb1, false, false, 0, false, " WHERE DATUM>='01.02.2023'"},
        {'D', "DATUM>=#", "1.2.2023", false, false, 0, false, " WHERE DATUM>='01.02.2023'"},
        {'D', "DATUM>=#", encode_date(feb1), true, false, 1, false, "DATUM>=#01.02.2023#"},
        {'D', "DATUM>=#", feb1, false, false, 1, false, " WHERE DATUM>=#01.02.2023#"},
        {'M', "KDAJ<#", evening, false, false, 0, false, " WHERE KDAJ<'12.24.2024 13:04:05'"},
        {'M', "KDAJ<#", QVariant(), false, true, 0, false, " WHERE KDAJ<null"},
        {'T', "KDAJ<#", evening, true, false, 0, false, "KDAJ<'24.12.2024 13:04'"},
        {'T', "KDAJ<#", 0, false, false, 0, false, ""},
        {'N', "AKTIVEN='D'#", "x", false, false, 0, false, " WHERE AKTIVEN='D'"},
        {'N', "AKTIVEN='D'#", "", false, false, 0, false, ""},
        {'S', "ID IN (#)", "1,2,3", false, false, 0, false, " WHERE ID IN (1,2,3)"},
        {'S', "ID IN (#)", "", true, true, 0, false, "ID IN ()"},
    };
    for (const Case& c : cases) {
        QString where;
        dodaj_pogoj(c.type, c.tmpl, c.value, where, c.filter, c.forced, c.date_delimiter, c.fixed_point);
        EXPECT_EQ(where, QString::fromUtf8(c.expected)) << c.type << " " << c.tmpl << " " << c.value.toString().toStdString();
    }
    EXPECT_TRUE(ui->messages().empty());
}

TEST(DodajPogoj, ConditionsAreJoinedAndMistakesReported) {
    test::RecordingUiGuard ui;
    QString where = " WHERE A=1";
    // A text that already holds a condition is continued with AND, and WHERE is not written twice.
    dodaj_pogoj('I', "B=#", 2, where);
    EXPECT_EQ(where, " WHERE A=1 AND B=2");
    QString filter = "A=1";
    dodaj_pogoj('C', "B=#", "x", filter, true);
    EXPECT_EQ(filter, "A=1 AND B='x'");

    struct Bad {
        char type;
        const char* tmpl;
        QVariant value;
        const char* message;
    };
    // A wrong letter, a template without # or a value that does not parse leaves the text
    // unchanged and shows one message. The number row matters most: text after the digits is
    // refused instead of reaching the SQL.
    const Bad bad[] = {
        {'Q', "A=#", 1, "Napacen znak v DODAJ_POGOJ"},
        {'C', "NAZIV=", "x", "Ne najdem znaka \"#\" v pogoju \"NAZIV=\""},
        {'I', "A=#", "1; DROP TABLE X", "Napačna vrednost \"1; DROP TABLE X\" v DODAJ_POGOJ"},
        {'D', "A=#", "31.02.2024", "Napačna vrednost \"31.02.2024\" v DODAJ_POGOJ"},
        {'R', "A=#", "NaN", "Napačna vrednost \"NaN\" v DODAJ_POGOJ"},
    };
    for (const Bad& b : bad) {
        QString w = " WHERE X=1";
        // Cleared for each row, so that the size check below counts this call alone.
        ui->clear_messages();
        dodaj_pogoj(b.type, b.tmpl, b.value, w);
        EXPECT_EQ(w, " WHERE X=1") << b.tmpl;
        ASSERT_EQ(ui->messages().size(), 1u) << b.tmpl;
        EXPECT_TRUE(ui->last_message().text.startsWith(QString::fromUtf8(b.message))) << ui->last_message().text.toStdString();
    }
}

TEST(AddConditionPair, BothOneOrNeither) {
    QString where;
    // Two values give both conditions in brackets, joined by the given word. If one value is zero,
    // the other condition stands alone without brackets, and with two zeros nothing is added. The
    // extra spaces in the expected texts belong to the WHERE mode; the filter mode has none.
    add_condition_pair('I', "A=#", "B=#", "OR", 1, 2, where);
    EXPECT_EQ(where, " WHERE (( A=1) OR ( B=2))");
    where.clear();
    add_condition_pair('I', "A=#", "B=#", "OR", 0, 2, where);
    EXPECT_EQ(where, " WHERE  B=2");
    where = "X=1";
    add_condition_pair('C', "A=#", "B=#", "OR", "a", "b", where, true);
    EXPECT_EQ(where, "X=1 AND ((A='a') OR (B='b'))");
    where.clear();
    add_condition_pair('I', "A=#", "B=#", "OR", 0, 0, where);
    EXPECT_EQ(where, "");
}

TEST(DodajPogojStevilka, YearAndNumberComparisons) {
    test::RecordingUiGuard ui;
    QString w;
    // The year decides first and the number only within the same year, so 1/2024 is after 15/2023
    // although its number is smaller. The year part is strict even for >=, because the equal year
    // is handled by the second half.
    dodaj_pogoj_stevilka("D", ">=", 15, 2023, w, false, "STEVILKA", "LETO");
    EXPECT_EQ(w, " WHERE  ((D.LETO>2023) OR ((D.LETO=2023) AND (D.STEVILKA>=15))) ");
    w.clear();
    // Two document numbers differ as soon as either part differs, hence OR instead of AND.
    dodaj_pogoj_stevilka("", "<>", 5, 2023, w);
    EXPECT_EQ(w, " WHERE  (LETO<>2023 OR STEVILKA<>5) ");
    w.clear();
    // The last flag also lets in rows whose year is 0.
    dodaj_pogoj_stevilka("", ">", 15, 2023, w, false, "STEVILKA", "LETO", false, true);
    EXPECT_EQ(w, " WHERE  ((LETO=0) OR (LETO>2023) OR ((LETO=2023) AND (STEVILKA>15))) ");
    w.clear();
    // A prefix that already ends in a dot does not get a second one.
    dodaj_pogoj_stevilka("D.", "<=", 15, 2023, w, true, "ST", "LT");
    EXPECT_EQ(w, " ((D.LT<2023) OR ((D.LT=2023) AND (D.ST<=15))) ");
    w.clear();
    dodaj_pogoj_stevilka("S.D", "=", 15, 2023, w);
    EXPECT_EQ(w, " WHERE  (S.D.LETO=2023) AND (S.D.STEVILKA=15) ");
    w.clear();
    // Number 0 means that no condition is wanted. The text stays empty, so the forced call below
    // starts without a clear.
    dodaj_pogoj_stevilka("", "=", 0, 2023, w);
    EXPECT_EQ(w, "");
    dodaj_pogoj_stevilka("", "=", 0, 2023, w, false, "STEVILKA", "LETO", true);
    EXPECT_EQ(w, " WHERE  (LETO=2023) AND (STEVILKA=0) ");
    w.clear();
    dodaj_pogoj_stevilka_basic("", "<", 3, 2024, false, w);
    EXPECT_EQ(w, " WHERE  ((LETO<2024) OR ((LETO=2024) AND (STEVILKA<3))) ");
    w.clear();
    // This variant takes the number as text, so it is quoted and an inner quote is doubled.
    dodaj_pogoj_stevilka_c("", "=", "15/A'; --", 2023, w);
    EXPECT_EQ(w, " WHERE  (LETO=2023) AND (STEVILKA='15/A''; --') ");
    w.clear();
    dodaj_pogoj_stevilka_c("", "=", "", 2023, w);
    EXPECT_EQ(w, "");
    EXPECT_TRUE(ui->messages().empty());

    dodaj_pogoj_stevilka("", "!=", 0, 2023, w);  // the operator is checked first
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->last_message().text.startsWith("Nepoznan operator \"!=\" v dodaj_pogoj_stevilka!"));
    // An unknown operator is reported and adds nothing to the text.
    dodaj_pogoj_stevilka_c("", "=<", "1", 2023, w);
    EXPECT_TRUE(ui->last_message().text.startsWith("Nepoznan oprator \"=<\" v dodaj_pogoj_stevilka_c!"));
    EXPECT_EQ(w, "");
}

// Runs the built texts against a real table, with the SQL dialect as the test parameter.
class ConditionsOnServer : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        reset_company_state();
        db_.exec("CREATE TABLE P (ID INTEGER, NAZIV VARCHAR(40), DATUM DATE, ZNESEK DOUBLE PRECISION, "
                 "LETO INTEGER, STEVILKA INTEGER)");
        // The rows are picked to tell the rules apart: a name with a quote and comment marks, a
        // high number in an earlier year with a tiny amount, and a low number in a later year with
        // a negative amount.
        db_.exec("INSERT INTO P VALUES (1, 'O''Brien; --', '01.02.2023', 10.5, 2023, 15)");
        db_.exec("INSERT INTO P VALUES (2, 'Drugi', '02.02.2023', 0.001, 2022, 99)");
        db_.exec("INSERT INTO P VALUES (3, 'Tretji', '15.03.2024', -5, 2024, 1)");
    }
    // The condition is appended right after the table name, so it must be empty or begin with a
    // space, as the WHERE mode makes it. Sorting by ID makes the lists comparable.
    QList<qint64> ids(const QString& where) {
        auto q = db_.query("SELECT ID FROM P" + where + " ORDER BY ID");
        QList<qint64> out;
        for (; !q->eof(); q->next()) out << q->field(0).as_integer();
        return out;
    }

    test::TempDatabase db_{GetParam()};
};

TEST_P(ConditionsOnServer, RenderedConditionsSelectTheRightRows) {
    QString w;
    dodaj_pogoj('C', "NAZIV=#", "O'Brien; --", w);
    EXPECT_EQ(ids(w), QList<qint64>{1});
    w.clear();
    // The value tries to close its literal and add a statement. As the quote is doubled it is only
    // a name that no row has, and the count below shows that the three rows remain.
    dodaj_pogoj('C', "NAZIV=#", "x'; DELETE FROM P; --", w);
    EXPECT_TRUE(ids(w).isEmpty());
    EXPECT_EQ(ids("").size(), 3);
    w.clear();
    // The date keeps rows 2 and 3, and both have an amount below 1, namely 0.001 and -5.
    dodaj_pogoj('D', "DATUM>=#", QDate(2023, 2, 2), w);
    dodaj_pogoj('R', "ZNESEK<#", 1.0, w);
    EXPECT_EQ(ids(w), (QList<qint64>{2, 3}));
    w.clear();
    dodaj_pogoj('F', "ZNESEK>#", 10.4999, w);
    EXPECT_EQ(ids(w), QList<qint64>{1});
    w.clear();
    // Matches 15/2023 itself and 1/2024, but not 99/2022.
    dodaj_pogoj_stevilka("", ">=", 15, 2023, w);
    EXPECT_EQ(ids(w), (QList<qint64>{1, 3}));
    w.clear();
    dodaj_pogoj_stevilka("P", "<", 15, 2023, w);
    // The columns are written as P.LETO and P.STEVILKA, so the replacement puts an alias P after
    // the table name.
    EXPECT_EQ(ids(w.replace(" WHERE ", " P WHERE ")), QList<qint64>{2});
    w.clear();
    add_condition_pair('I', "ID=#", "ID=#", "OR", 1, 3, w);
    EXPECT_EQ(ids(w), (QList<qint64>{1, 3}));
}

// 1 and 3 are the two SQL dialects.
INSTANTIATE_TEST_SUITE_P(Dialects, ConditionsOnServer, ::testing::Values(1, 3));

}  // namespace
}  // namespace zeter
