// The password policy: its loader with the floors and repairs, the rating and check of
// a new password with the refusal texts, and the settings dialog on a real database.
#include "paramdialog/testing/ekran_script.h"
#include "schema/companies/named_parameters.h"
#include "users/policy/vp_gesla.h"
#include "testsupport/qt_print.h"
#include "users/tests/users_fixture.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// A policy held in memory only, for the functions that need no database; the fields not set here
// keep their defaults.
TRecParamGesla policy_of(int kompleksnost, int min_dolzina = 2) {
    TRecParamGesla p;
    p.kompleksnost = kompleksnost;
    p.min_dolzina = min_dolzina;
    return p;
}

TEST(PasswordPolicy, LoadingFloorsAndRepairs) {
    // The first five texts are the rows put into the table, with nullptr for no row; then come the
    // loaded values and what the table holds afterwards. A minimum of "4" with class 3 loads as 8,
    // and an unreadable one with class 2 as 6, while 21 is not cut down. An age of "5" becomes 10
    // and is stored so; "abc" loads as 90 but stays in the table.
    const struct {
        const char* min;
        const char* klass;
        const char* change;
        const char* age;
        const char* errors;
        int want_min, want_class;
        bool want_change;
        int want_age, want_errors;
        const char* stored_age;
        const char* stored_errors;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, 2, 0, false, 90, 10, "", ""},
        {"4", "3", "1", "30", "5", 8, 3, true, 30, 5, "30", "5"},
        {"7", "1", "2", "10", "15", 7, 1, false, 10, 15, "10", "15"},
        {"abc", "2", "abc", "5", "20", 6, 2, false, 10, 10, "10", "10"},
        {"21", "0", "0", "-1", "2", 21, 0, false, 10, 10, "10", "10"},
        {"-1", "9", " 1 ", "abc", "abc", 2, 9, true, 90, 10, "abc", "abc"},
    };
    // One database: each case starts from no policy rows, as a new one has.
    test::UsersDatabase d;
    for (const auto& c : cases) {
        d.db.exec("DELETE FROM PARAM WHERE NAZIV STARTING WITH 'MQ_GESLA_'");
        // A null value writes no row, which is a different case from an unreadable text. The
        // values go straight into the SQL text, so a case must not contain a quote.
        const auto put = [&](const char* name, const char* value) {
            if (value) d.db.exec(QStringLiteral("INSERT INTO PARAM (NAZIV, VREDNOST) VALUES ('%1', '%2')")
                                     .arg(QLatin1String(name), QLatin1String(value)));
        };
        put("MQ_GESLA_MIN_DOLZINA", c.min);
        put("MQ_GESLA_KOMPLEKSNOST", c.klass);
        put("MQ_GESLA_SPREMINJANJE", c.change);
        put("MQ_GESLA_MAX_STAROST", c.age);
        put("MQ_GESLA_MAX_ERR_VNOSOV", c.errors);
        TRecParamGesla p;
        // Both flags start opposite to what the checks below expect, so a loader that left them
        // untouched would fail.
        p.skupna_gesla = false;
        p.dovoli_delo_samo_admin_user = true;
        load_password_policy(p, d.name());
        // Names the failing case; the null tests are needed because a std::string must not be
        // built from a null pointer.
        const std::string label = std::string(c.min ? c.min : "-") + "/" + (c.klass ? c.klass : "-");
        EXPECT_EQ(p.min_dolzina, c.want_min) << label;
        EXPECT_EQ(p.kompleksnost, c.want_class) << label;
        EXPECT_EQ(p.spreminjanje, c.want_change) << label;
        EXPECT_EQ(p.max_starost, c.want_age) << label;
        EXPECT_EQ(p.max_err_vnosov, c.want_errors) << label;
        EXPECT_TRUE(p.skupna_gesla);
        EXPECT_FALSE(p.dovoli_delo_samo_admin_user);
        // Only the age and the wrong-entry count are repaired in the table.
        if (c.age || c.want_age != 90) {
            EXPECT_EQ(read_db_param("MQ_GESLA_MAX_STAROST", d.name()).trimmed(), QLatin1String(c.stored_age)) << label;
        }
        if (c.errors || c.want_errors != 10) {
            // Skipped when the case stored no count. The value "20" must be replaced by "10" in
            // the table, whereas "abc" is only replaced in memory.
            EXPECT_EQ(read_db_param("MQ_GESLA_MAX_ERR_VNOSOV", d.name()).trimmed(), QLatin1String(c.stored_errors))
                << label;
        }
        if (c.min) {
            // The minimum stays as it was entered: "4" remains in the table even where class 3
            // makes 8 the value in force.
            EXPECT_EQ(read_db_param("MQ_GESLA_MIN_DOLZINA", d.name()).trimmed(), QLatin1String(c.min)) << label;
        }
        EXPECT_TRUE(d.ui->messages().empty()) << label;
    }
}

TEST(PasswordPolicy, WithoutTheParameterTableTheDefaults) {
    test::UsersDatabase d;
    d.db.exec("DROP TABLE PARAM");
    TRecParamGesla p;
    // A value no default would give, so the 2 below must come from the loader.
    p.min_dolzina = 99;
    load_password_policy(p, d.name());
    EXPECT_EQ(p.min_dolzina, 2);
    EXPECT_EQ(p.max_starost, 90);
    EXPECT_EQ(p.max_err_vnosov, 10);
}

TEST(PasswordPolicy, Strength) {
    // Kinds of characters and their alternation count, not length: "abc" gives 1, "ab12" 2, and
    // both "a1b2" and "aa11bb" give 3. A hyphen adds nothing, so "12-34" stays at 1. A password
    // that contains the user name, or is contained in it, gets 0 in class 0 and a negative value
    // in classes 1 and 2. An empty user name does not count as contained.
    const struct {
        const char* user;
        const char* password;
        int klass;
        int strength;
    } cases[] = {
        {"ANA", "ab12", 0, 2},      {"ANA", "a1b2", 0, 3},      {"ANA", "abc", 0, 1},
        {"ANA", "12-34", 0, 1},     {"ANA", "xxana12", 1, -2},  {"ANA", "xxana12", 0, 0},
        {"ANAMARIJA", "marija", 2, -3}, {"ANAMARIJA", "MARIJA", 0, 0}, {"", "ab12", 1, 2},
        {"ANA", "ĆĆ12", 0, 2},    {"ANA", "a-1", 0, 2},       {"ANA", "aa11bb", 0, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(password_strength(QString::fromUtf8(c.user), QString::fromUtf8(c.password), policy_of(c.klass)),
                  c.strength)
            << c.user << " " << c.password << " " << c.klass;
}

TEST(PasswordPolicy, CheckMessages) {
    const QString start = QString::fromUtf8("Minimalna dolžina gesla je lahko najmanj ");
    // A minimum of 2 is written out as a word, 7 as a number. The name rule does not refuse in
    // class 0. Class 2 wants letters and digits, so "abc123" passes; class 3 wants more
    // alternation, so "abcd1234" is refused and "ab12cd34" passes. An empty message means the
    // password is accepted.
    const struct {
        const char* user;
        const char* password;
        int klass;
        int min;
        QString message;
    } cases[] = {
        {"ANA", "x", 0, 2, start + "dva znaka."},
        {"ANA", "abcdef", 0, 7, start + "7 znakov."},
        {"ANA", "xxanaxx", 1, 6, "Geslo ne sme sme vsebovati ali biti vsebovano v imenu uporabnika.\r\n"
                                 "(Geslo vsebuje ime uporabnika)"},
        {"ANAMARIJA", "marija", 1, 6, "Geslo ne sme sme vsebovati ali biti vsebovano v imenu uporabnika.\r\n"
                                      "(Geslo vsebovano v imenu uporabnika)"},
        {"ANA", "xxanaxx", 0, 2, ""},
        {"ANA", "abcdefg", 2, 6, "Sestava gesla ne ustreza srednji zahtevnosti gesla."},
        {"ANA", "abc123", 2, 6, ""},
        {"ANA", "abcd1234", 3, 8, "Sestava gesla ne ustreza sestavi zelo zahtevnega gesla."},
        {"ANA", "ab12cd34", 3, 8, ""},
        {"ANA", "abcdef", 1, 6, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_new_password(c.user, c.password, policy_of(c.klass, c.min)), c.message)
            << c.user << " " << c.password;
}

TEST(PasswordPolicy, TheDialogRefusesOutOfRangeValuesAndWritesAllFive) {
    test::UsersDatabase d;
    d.db.exec("INSERT INTO PARAM (NAZIV, VREDNOST) VALUES ('MQ_GESLA_MIN_DOLZINA', '21')");
    // The steps are queued before the dialog opens, because edit_password_policy does not return
    // until the dialog is closed.
    test::EkranScript script;
    QString first_error;
    script.then([](test::EkranDriver& e) { e.f9(); });  // 21 as loaded: refused
    // Filled in the second step and read in the later ones and after the dialog, so it has to live
    // outside the lambdas.
    QStringList in;
    script.then([&](test::EkranDriver& e) {
        in = test::dialog_inputs(&e.dialog());
        ASSERT_EQ(in.size(), 5);
        // Taken before any field is touched: this is where the refusal of 21 put the focus.
        first_error = e.focused();
        e.set_text(in[0], "6");
        e.set_choice(in[1], 2);
        e.set_check(in[2], true);
        // 9 is just below the lowest age of 10, so this F9 is refused while the minimum of 6
        // passes.
        e.set_text(in[3], "9");
        e.f9();
    });
    script.then([&](test::EkranDriver& e) {
        EXPECT_EQ(e.focused(), in[3]);
        e.set_text(in[3], "45");
        // 16 is one above the highest count allowed; the corrected age of 45 lets the check reach
        // this field.
        e.set_text(in[4], "16");
        e.f9();
    });
    script.then([&](test::EkranDriver& e) {
        EXPECT_EQ(e.focused(), in[4]);
        e.set_text(in[4], "4");
        e.f9();
    });
    EXPECT_TRUE(edit_password_policy(d.name()));
    // Three refusals and one acceptance; fewer steps would mean the dialog closed too early.
    EXPECT_EQ(script.played(), 4);
    // value(0) gives an empty text if the inputs were never read, where in[0] would be out of
    // range.
    EXPECT_EQ(first_error, in.value(0));
    EXPECT_EQ(read_db_param("MQ_GESLA_MIN_DOLZINA", d.name()).trimmed(), "6");
    // The choice is stored as its index and the tick box as "1".
    EXPECT_EQ(read_db_param("MQ_GESLA_KOMPLEKSNOST", d.name()).trimmed(), "2");
    EXPECT_EQ(read_db_param("MQ_GESLA_SPREMINJANJE", d.name()).trimmed(), "1");
    EXPECT_EQ(read_db_param("MQ_GESLA_MAX_STAROST", d.name()).trimmed(), "45");
    EXPECT_EQ(read_db_param("MQ_GESLA_MAX_ERR_VNOSOV", d.name()).trimmed(), "4");
}

TEST(PasswordPolicy, CancelWritesNothing) {
    test::UsersDatabase d;
    test::EkranScript script;
    script.then([](test::EkranDriver& e) {
        // 12 is a valid length, so only the Esc can be the reason that nothing is written.
        e.set_text(test::dialog_inputs(&e.dialog()).value(0), "12");
        e.esc();
    });
    EXPECT_FALSE(edit_password_policy(d.name()));
    // A new database has no policy rows, so a count of zero shows that none was added.
    EXPECT_EQ(d.number("SELECT COUNT(*) FROM PARAM WHERE NAZIV = 'MQ_GESLA_MIN_DOLZINA'"), 0);
}

TEST(PasswordPolicy, ValidationTexts) {
    EXPECT_EQ(policy_values_error(21, 90, 10), QString::fromUtf8("Nastavi minimalno dolžino gesla (med 2 in 20 znakov)!"));
    EXPECT_EQ(policy_values_error(1, 90, 10), QString::fromUtf8("Nastavi minimalno dolžino gesla (med 2 in 20 znakov)!"));
    // The values are checked in order and the first error is returned: a length of 20 is still
    // allowed, so the age is the one named.
    EXPECT_EQ(policy_values_error(20, 9, 10), QString::fromUtf8("Nastavi največjo starost gesla (10 ali več)!"));
    EXPECT_EQ(policy_values_error(2, 10, 2), QString::fromUtf8("Nastavi število napačnih vnosov gesla (med 3 in 15)!"));
    EXPECT_EQ(policy_values_error(2, 10, 16), QString::fromUtf8("Nastavi število napačnih vnosov gesla (med 3 in 15)!"));
    // The lowest allowed value of each of the three passes, and no error is an empty text.
    EXPECT_EQ(policy_values_error(2, 10, 3), "");
}

}  // namespace
}  // namespace zeter
