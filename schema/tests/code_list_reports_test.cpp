// The missing-codes and statistics reports of a code list on a real database, with a
// dialog that confirms and a report that records its lines.
#include "core/lookups/code_list_registry.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"
#include "schema/code_list_reports.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

// Runs the two code-list reports on a temporary database and checks the lines they print. The
// fixture creates RELACIJE and the tables it names, then installs factories that give the reports
// a LineReport and a ConfirmingDialog. LineReport fills this struct through a reference, so the
// text outlives the report objects, while checkbox captions go to a list of their own. titles and
// reports grow together: index i of one belongs to index i of the other. When a report has nothing
// to list, the tests read the recording UI's last message instead.
struct Printed {
    QStringList titles;
    QList<QStringList> reports;
};

class LineReport : public PForm {
public:
    explicit LineReport(Printed& p) : p_(p) {}
    // Starts a new line list for each report, so a call that prints three reports leaves three
    // entries and not one merged list.
    bool Init(int, int, const QString& title, const QString&, bool) override {
        p_.titles << title;
        p_.reports << QStringList{};
        return true;
    }
    // Adds to the newest report, so Init must have run first: back() on an empty list is invalid.
    void PrintLeftLine(const QString& text) override { p_.reports.back() << text.trimmed(); }
    void PrintRule(QChar) override {}
    void EndListing() override {}
    bool Finish() override { return true; }

private:
    Printed& p_;
};

class ConfirmingDialog : public TForm_ekran {
public:
    explicit ConfirmingDialog(QStringList& boxes) : boxes_(boxes) {}
    // Ticks each box as it is added, so the caller finds its switches on once ShowModal returns 1.
    void add_checkbox(const QString& caption, bool* value) override {
        boxes_ << caption;
        *value = true;
    }
    void add_izhod(const QString&, int* value) override { *value = 100; }
    void add_text(const QString&, QString*, int) override {}
    void add_label(const QString&) override {}
    int ShowModal() override { return 1; }

private:
    QStringList& boxes_;
};

class CodeListReports : public ::testing::Test {
protected:
    void SetUp() override {
        company_.emplace(db_, defs_);
        db_.exec("CREATE TABLE RELACIJE (IME_SIFRANTA CHAR(30), SIFRANT_IME_POLJA CHAR(30), IME_TABELE CHAR(30), "
                 "TABELA_IME_POLJA CHAR(30), TABELA_IME_POLJA2 CHAR(30), TEKST_ZA_OBVESTILO CHAR(80))");
        db_.exec("CREATE TABLE SKLADISCE (SIFRA INTEGER, NAZIV CHAR(40), OPIS BLOB SUB_TYPE 1)");
        db_.exec("CREATE TABLE DOK_A (ID INTEGER, SKL INTEGER)");
        db_.exec("CREATE TABLE DOK_PRAZEN (ID INTEGER, SKL INTEGER)");
        // Both relations point at the same code list, but only DOK_A gets rows; DOK_PRAZEN stays
        // empty to show that such a table adds no line.
        db_.exec("INSERT INTO RELACIJE VALUES ('SKLADISCE', 'SIFRA', 'DOK_A', 'SKL', '', '')");
        db_.exec("INSERT INTO RELACIJE VALUES ('SKLADISCE', 'SIFRA', 'DOK_PRAZEN', 'SKL', '', '')");
        db_.exec("INSERT INTO SKLADISCE VALUES (1, 'Glavno', 'a')");
        // The same name under a second code gives two distinct SIFRA values but one distinct
        // NAZIV.
        db_.exec("INSERT INTO SKLADISCE VALUES (2, 'Glavno', 'b')");
        db_.exec("INSERT INTO DOK_A VALUES (1, 1)");
        // Code 7 has no row in SKLADISCE, which makes it the one missing code.
        db_.exec("INSERT INTO DOK_A VALUES (2, 7)");
        db_.exec("INSERT INTO DOK_A VALUES (3, 0)");  // no code at all: not missing
        // The factories capture this, so TearDown must put the previous ones back before the
        // fixture goes away.
        previous_report_ = set_report_object_factory([this] { return std::make_unique<LineReport>(printed_); });
        previous_dialog_ = set_param_dialog_factory(
            [this](const QString&, int) { return std::make_unique<ConfirmingDialog>(boxes_); });
    }
    void TearDown() override {
        set_report_object_factory(previous_report_);
        set_param_dialog_factory(previous_dialog_);
        company_.reset();
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    Printed printed_;
    QStringList boxes_;
    ReportObjectFactory previous_report_;
    ParamDialogFactory previous_dialog_;
};

TEST_F(CodeListReports, MissingCodesAreListedOnlyFromTablesWithRows) {
    missing_codes_report("skladisce");
    EXPECT_TRUE(boxes_.isEmpty());  // the service switches are for the maker's administrator only
    ASSERT_EQ(printed_.titles, QStringList{QString::fromUtf8("Manjkajoče šifre ")});
    EXPECT_EQ(printed_.reports[0].size(), 2);
    EXPECT_TRUE(printed_.reports[0][1].startsWith("1    DOK_A"));
    EXPECT_TRUE(printed_.reports[0][1].endsWith(" 7"));

    // DOK_A now holds codes 1 and 0: 1 exists and 0 means no code, so nothing is missing.
    db_.exec("DELETE FROM DOK_A WHERE SKL = 7");
    missing_codes_report("SKLADISCE");
    EXPECT_EQ(ui_->last_message().text.trimmed(), QString::fromUtf8("Vse šifre obstajajo"));
    // With no rows in either table the list counts as unused, the same answer as for a name
    // without relations.
    db_.exec("DELETE FROM DOK_A");
    missing_codes_report("SKLADISCE");
    EXPECT_EQ(ui_->last_message().text.trimmed(), QString::fromUtf8("Šifrant še ni uporabljen !!!"));
    missing_codes_report("NI_UPORABLJEN");
    EXPECT_EQ(ui_->last_message().text.trimmed(), QString::fromUtf8("Šifrant še ni uporabljen !!!"));
}

TEST_F(CodeListReports, TheServiceAdministratorAlsoGetsTheSqlAndTheRelations) {
    current_company().user_id = -1;
    missing_codes_report("SKLADISCE");
    EXPECT_EQ(boxes_, (QStringList{"Izpišem SQL  ", "Izpišem  vse relacije"}));
    ASSERT_EQ(printed_.titles.size(), 3);
    EXPECT_EQ(printed_.titles[0], "Sql za pregled tabel - SKLADISCE");
    EXPECT_EQ(printed_.titles[1], "Relacije tabele SKLADISCE");
    EXPECT_EQ(printed_.reports[1].size(), 3);  // caption line and both relations
}

TEST_F(CodeListReports, StatisticsCountDistinctValuesAndSkipMemos) {
    code_list_statistics_report("SKLADISCE");
    ASSERT_EQ(printed_.titles, QStringList{QString::fromUtf8("Šifrant SKLADISCE")});
    const QStringList& lines = printed_.reports[0];
    // Two heading lines and one line for each of the three columns: 2 + 3 = 5.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QString::fromUtf8("Skupno število zapisov 2"));
    EXPECT_EQ(lines[2].simplified(), "1 SIFRA 2");
    EXPECT_EQ(lines[3].simplified(), "2 NAZIV 1");
    // The blob column shows -1 in place of a count.
    EXPECT_EQ(lines[4].simplified(), "3 OPIS -1");
    db_.exec("DELETE FROM SKLADISCE");
    code_list_statistics_report("SKLADISCE");
    EXPECT_EQ(ui_->last_message().text.trimmed(), QString::fromUtf8("Šifrant je prazen !!!"));
}

}  // namespace
}  // namespace zeter
