// The browser's two repairs on a real database: joining two columns row by row (blank,
// cut to size, upper case, nulls untouched, names that are no identifiers refused) and
// switching off the version check of interrupted upgrades.
#include "core/db/query.h"
#include "core/state/table_definitions.h"
#include "forms/interfaces/param_dialog.h"
#include "schema/maintenance/browser_services.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace zeter {
namespace {

// Each pair is an input and its expected result. A last digit of 0 borrows from the digit directly
// before it and the width is kept, so 2024.10 gives 2024.09 and 90 gives 89. Where that digit is
// itself 0 (100), is a dot (7.0) or is absent (0), the text stays as it was, as it does when it
// ends in a letter or is empty.
TEST(PreviousVersion, StepsBackTheLastDigit) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"2024.10", "2024.09"}, {"5.23", "5.22"}, {"1", "0"},  {"10", "09"}, {"100", "100"},
                 {"5.2a", "5.2a"},       {"0", "0"},       {"", ""},    {"7.0", "7.0"}, {"90", "89"}};
    for (const auto& c : cases) EXPECT_EQ(previous_version(c.in), c.out) << c.in;
}

// The third argument is the size limit, where 0 means no cut; then come the blank and the upper
// case switches. An empty second part leaves no trailing blank. With limit 6 the blank counts too:
// "Ana Novak" becomes "Ana No", then "ANA NO".
TEST(JoinedValue, BlankCutAndUpperCase) {
    EXPECT_EQ(joined_value("Ana", "Novak", 0, true, false), "Ana Novak");
    EXPECT_EQ(joined_value("Ana", "", 0, true, false), "Ana");
    EXPECT_EQ(joined_value("Ana", "Novak", 0, false, false), "AnaNovak");
    EXPECT_EQ(joined_value("Ana", "Novak", 6, true, true), "ANA NO");
}

// Fills the dialog's texts and boxes from the next script; the confirmation check's
// refusals are kept and the next script is tried; none left cancels.
class ScriptedServiceDialog : public TForm_ekran {
public:
    // One attempt at confirming the dialog: texts and boxes are matched by position to the fields
    // in the order they were added.
    struct Script {
        QStringList texts;
        std::vector<bool> boxes;
    };
    // The three containers are held by reference, so they must outlive the dialog; the fixture
    // owns them and reads them after the dialog is gone.
    ScriptedServiceDialog(std::deque<Script>& scripts, QStringList& refusals, QStringList& labels)
        : scripts_(scripts), refusals_(refusals), labels_(labels) {}
    // Only the pointer is kept here. ShowModal writes through it later, so the caller's variable
    // must still exist then.
    void add_checkbox(const QString& caption, bool* value) override {
        labels_ << "[ ] " + caption;
        boxes_.push_back(value);
    }
    void add_izhod(const QString&, int*) override {}
    void add_text(const QString&, QString* value, int) override { texts_.push_back(value); }
    void add_label(const QString& text) override { labels_ << text; }
    void set_confirm_check(std::function<QString()> check) override { check_ = std::move(check); }
    int ShowModal() override {
        while (!scripts_.empty()) {
            const Script s = scripts_.front();
            // Removed before the check runs, so a refused script is never tried twice and the loop
            // must end.
            scripts_.pop_front();
            // A script with too few texts is fine: QStringList::value returns an empty string past
            // the end.
            for (size_t i = 0; i < texts_.size(); ++i) *texts_[i] = s.texts.value(static_cast<int>(i));
            for (size_t i = 0; i < boxes_.size(); ++i) *boxes_[i] = i < s.boxes.size() && s.boxes[i];
            // The check takes no arguments, so the values have to be written to the caller's
            // variables before it is called.
            const QString refusal = check_ ? check_() : QString();
            if (refusal.isEmpty()) return 1;
            refusals_ << refusal;
        }
        return kModalCancel;
    }

private:
    std::deque<Script>& scripts_;
    QStringList& refusals_;
    QStringList& labels_;
    std::vector<QString*> texts_;
    std::vector<bool*> boxes_;
    std::function<QString()> check_;
};

// Routes every parameter dialog to the scripts, on a temporary database. A test fills scripts_
// before the call and afterwards reads refusals_, labels_ and ui_.
class BrowserServices : public ::testing::Test {
protected:
    void SetUp() override {
        company_.emplace(db_, defs_);
        // The factory captures this fixture, so TearDown must put the previous one back before the
        // fixture is destroyed.
        previous_ = set_param_dialog_factory([this](const QString&, int) {
            return std::make_unique<ScriptedServiceDialog>(scripts_, refusals_, labels_);
        });
    }
    void TearDown() override {
        set_param_dialog_factory(previous_);
        company_.reset();
    }
    // Returns only the first field, so it suits queries that yield a single value.
    QString text(const QString& sql) { return db_.query(sql)->field(0).as_string(); }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    std::deque<ScriptedServiceDialog::Script> scripts_;
    QStringList refusals_, labels_;
    ParamDialogFactory previous_;
};

TEST_F(BrowserServices, JoinsTheColumnsOfEveryRow) {
    // The 12 characters of IME are the limit that the joined text has to fit.
    db_.exec("CREATE TABLE OSEBA (ID INTEGER, IME VARCHAR(12), PRIIMEK VARCHAR(20))");
    db_.exec("INSERT INTO OSEBA VALUES (1, 'Ana', 'Novak')");
    db_.exec("INSERT INTO OSEBA VALUES (2, 'Bor', '')");
    db_.exec("INSERT INTO OSEBA VALUES (3, 'Cvetka', 'Kovačič-Zupan')");  // cut to 12
    db_.exec("INSERT INTO OSEBA VALUES (4, NULL, 'Brez')");
    db_.exec("INSERT INTO OSEBA VALUES (5, 'O''Neil', 'Ž')");
    // Empty names are refused in the dialog, then the blank is chosen.
    scripts_ = {{{"", "IME", "PRIIMEK"}, {}}, {{"OSEBA", "IME", ""}, {}}, {{"OSEBA", "IME", "PRIIMEK"}, {true, false}}};
    SestaviDvePoljiClick(db_.connection_name());
    // One refusal for each of the first two scripts, in order; the third is accepted with the
    // blank on and upper case off.
    EXPECT_EQ(refusals_, (QStringList{"Vnesi tabelo !!! ", "Vnesi ime drugega polja "}));
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
    // LIST skips nulls, so COALESCE makes the untouched row 4 visible as a dash. The cut counts
    // characters, not bytes: "Cvetka Kovač" is 6 + 1 + 5 = 12.
    EXPECT_EQ(text("SELECT LIST(COALESCE(IME, '-'), '|') FROM (SELECT IME FROM OSEBA ORDER BY ID)"),
              "Ana Novak|Bor|Cvetka Kovač|-|O'Neil Ž");
    ASSERT_FALSE(ui_->splashes().empty());
    EXPECT_EQ(ui_->last_splash().text, "Potrpi, delam ");

    // Names that are no identifiers never reach SQL.
    EXPECT_FALSE(join_two_columns({"OSEBA; DELETE FROM OSEBA", "IME", "PRIIMEK"}, db_.connection_name()));
    EXPECT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(text("SELECT COUNT(*) FROM OSEBA"), "5");
}

TEST_F(BrowserServices, WithoutAConnectionOnlyAnError) {
    SestaviDvePoljiClick("NI_POVEZAVE");
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->messages()[0].text.trimmed(), "Niste povezani na bazo!");
}

TEST_F(BrowserServices, RepairsTheChosenUnfinishedUpgrades) {
    // CHAR columns pad with blanks, which is why the values are trimmed when read back below.
    db_.exec("CREATE TABLE PARAM (IME_PROGRAMA CHAR(10), OPIS CHAR(40), TIP CHAR(2), VREDNOST CHAR(150))");
    QStringList shown;
    auto show = [&](const QString& sql) { shown << sql; };
    // With the table still empty there is nothing to repair: only the query for the parameters is
    // shown, and no script is needed.
    ServisPreverjamVerzijoClick(db_.connection_name(), show);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Ni nedokončanih nadgradenj verzij.");
    EXPECT_EQ(shown, QStringList{version_parameters_sql()});

    // Three programs with a flag row and a version row each. Only FAKT and TQ have the flag at 1,
    // so QO must not be offered.
    for (const char* row : {"'FAKT', 'PREVERJAM_VERZIJO', '1'", "'FAKT', 'VERZIJA_PROGRAMA', '2024.10'",
                            "'TQ', 'PREVERJAM_VERZIJO', '1'", "'TQ', 'VERZIJA_PROGRAMA', '5.23'",
                            "'QO', 'PREVERJAM_VERZIJO', '0'", "'QO', 'VERZIJA_PROGRAMA', '3.1'"})
        db_.exec(QString("INSERT INTO PARAM (IME_PROGRAMA, OPIS, VREDNOST) VALUES (%1)").arg(row));
    // Drops the message of the first run, so that the count at the end covers the second run
    // alone.
    ui_->clear_messages();
    shown.clear();
    scripts_ = {{{}, {true, false}}};  // FAKT chosen, TQ not
    ServisPreverjamVerzijoClick(db_.connection_name(), show);
    EXPECT_TRUE(labels_.contains("[ ] Program: FAKT;  Verzija: 2024.10"));
    EXPECT_TRUE(labels_.contains("[ ] Program: TQ;  Verzija: 5.23"));
    EXPECT_FALSE(labels_.join("\n").contains("QO"));
    auto value = [&](const char* program, const char* name) {
        return text(QString("SELECT TRIM(VREDNOST) FROM PARAM WHERE IME_PROGRAMA = '%1' AND OPIS = '%2'").arg(program, name));
    };
    EXPECT_EQ(value("FAKT", "PREVERJAM_VERZIJO"), "0");
    EXPECT_EQ(value("FAKT", "VERZIJA_PROGRAMA"), "2024.09");
    // TQ was offered but its box was left off, so both of its rows must keep their values.
    EXPECT_EQ(value("TQ", "PREVERJAM_VERZIJO"), "1");
    EXPECT_EQ(value("TQ", "VERZIJA_PROGRAMA"), "5.23");
    EXPECT_EQ(shown.size(), 2);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->messages()[0].text.contains("Program: FAKT;  Stara-Verzija: 2024.10;  Nova-Verzija: 2024.09"));
}

}  // namespace
}  // namespace zeter
