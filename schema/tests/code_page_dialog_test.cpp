// The code-page service dialog asks again until it gets a table that exists.
#include "core/db/query.h"
#include "core/state/table_definitions.h"
#include "forms/interfaces/param_dialog.h"
#include "schema/code_page_dialog.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace zeter {
namespace {

// Types the next scripted name; an empty script cancels.
class TypingDialog : public TForm_ekran {
public:
    // The script is held by reference, so it carries on from one dialog object to the next.
    explicit TypingDialog(std::deque<QString>& names) : names_(names) {}
    void add_checkbox(const QString&, bool*) override {}
    void add_izhod(const QString&, int*) override {}
    // Only remembers where the answer belongs; ShowModal writes it, as the user would after the
    // dialog is built.
    void add_text(const QString&, QString* value, int) override { value_ = value; }
    void add_label(const QString&) override {}
    int ShowModal() override {
        // An exhausted script cancels, which ends the repeated asking instead of looping forever.
        if (names_.empty() || !value_) return kModalCancel;
        *value_ = names_.front();
        names_.pop_front();
        return 1;
    }

private:
    std::deque<QString>& names_;
    QString* value_ = nullptr;
};

TEST(CodePageDialog, AsksAgainForAMissingTableThenConverts) {
    test::TempDatabase db;
    TDatoteke defs;
    test::CompanyDatabaseGuard company(db, defs);
    test::RecordingUiGuard ui;
    db.exec("CREATE TABLE K (ID INTEGER, A CHAR(10))");
    db.exec("INSERT INTO K VALUES (1, 'x')");
    // An unknown table, a text that is no table name, and a valid name in lower case: the first
    // two must each bring the message, the third must convert.
    std::deque<QString> names{"NI_JE", "X'; DROP", "k"};
    ParamDialogFactory previous =
        set_param_dialog_factory([&](const QString&, int) { return std::make_unique<TypingDialog>(names); });
    table_code_page_dialog();
    set_param_dialog_factory(previous);
    // An empty script proves that all three names were asked for.
    EXPECT_TRUE(names.empty());
    ASSERT_GE(ui->messages().size(), 2u);
    EXPECT_EQ(ui->messages()[0].text.trimmed(), "Tabela ne obstaja");
    EXPECT_EQ(ui->messages()[1].text.trimmed(), "Tabela ne obstaja");
    ASSERT_FALSE(ui->splashes().empty());
    EXPECT_EQ(ui->last_splash().text, "Sprememba kodne strani za tabelo K");
}

// The console hands its own database: the same table in the default database stays.
TEST(CodePageDialog, ConvertsTheTableOfTheGivenDatabaseOnly) {
    test::TempDatabase db;
    test::TempDatabase chosen(3, "IZBRANA");
    TDatoteke defs;
    test::CompanyDatabaseGuard company(db, defs);
    test::RecordingUiGuard ui;
    for (test::TempDatabase* d : {&db, &chosen}) {
        d->exec("CREATE TABLE K (ID INTEGER, A CHAR(10))");
        d->exec("INSERT INTO K VALUES (1, _WIN1250 x'9F9FA7')");  // 852 bytes for "ččő" read as WIN1250
    }
    // The cast to OCTETS returns the stored bytes without character conversion, so a change of
    // code page shows up as different bytes.
    auto bytes = [](test::TempDatabase& d) {
        return d.query("SELECT CAST(A AS CHAR(10) CHARACTER SET OCTETS) FROM K")->field(0).as_bytes();
    };
    const QByteArray before = bytes(db);
    // Both tables start with equal bytes, so the difference at the end can only come from the
    // conversion.
    ASSERT_EQ(bytes(chosen), before);
    std::deque<QString> names{"K"};
    ParamDialogFactory previous =
        set_param_dialog_factory([&](const QString&, int) { return std::make_unique<TypingDialog>(names); });
    // The guard made db the company database; the argument must take precedence over it.
    table_code_page_dialog(&chosen.connection());
    set_param_dialog_factory(previous);
    EXPECT_EQ(bytes(db), before);
    EXPECT_NE(bytes(chosen), before);
}

}  // namespace
}  // namespace zeter
