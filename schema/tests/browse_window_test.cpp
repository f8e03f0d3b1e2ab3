// The SQL console offscreen on real embedded databases: the table tree and its filter,
// F9 into the grid, F8 statements, the protected-table check, "V živo" editing with a
// conflicting change from another attachment, server errors, cancel of a long query and
// what the activity log keeps of each run.
#include "core/crypto/scramble_text.h"
#include "core/db/cancel_operation.h"
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/files/base64_text.h"
#include "core/sql/sql_monitor.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/ui/qt/qt_user_interaction.h"
#include "forms/interfaces/param_dialog.h"
#include "schema/browse/browse_rules.h"
#include "schema/browse/browse_table_model.h"
#include "schema/browse/browse_window.h"
#include "schema/browse/database_choice.h"
#include "schema/browse/dataset_output.h"
#include "core/db/connection_rules.h"
#include "core/sql/executor.h"
#include "testsupport/company_database.h"
#include "testsupport/firebird_server.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QStyle>
#include <QHeaderView>
#include <QComboBox>
#include <QCoreApplication>
#include <QThread>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zeter {
namespace {

// A parameter dialog that fills its text fields from the next script (none: the user
// gives up) and keeps the captions it was made with and the refusals of its check. The
// script's values after those of the text fields go to the company, choice and check
// box fields in their order.
class ScriptedDialog : public TForm_ekran {
public:
    using Scripts = std::deque<std::optional<QStringList>>;
    // Keeps references, not copies: the queue and the log belong to the fixture, so one script
    // queue feeds several dialogs in turn and the tests read a single log.
    ScriptedDialog(Scripts& scripts, QStringList& log) : scripts_(scripts), log_(log) {}
    void add_checkbox(const QString&, bool* value) override { flags_.push_back(value); }
    // Company and choice fields share one list, so a script gives their values in the order the
    // form added them, whichever of the two kinds they are.
    void add_company(const QString&, int* value) override { numbers_.push_back(value); }
    void add_choice(const QString&, const QStringList&, int* value) override { numbers_.push_back(value); }
    // Output and label fields take no value from a script, so they must not be counted when one is
    // written.
    void add_izhod(const QString&, int*) override {}
    void add_text(const QString&, QString* value, int) override { texts_.push_back(value); }
    void add_secret_text(const QString&, QString* value, int) override { texts_.push_back(value); }
    void add_label(const QString&) override {}
    void set_confirm_check(std::function<QString()> check) override { check_ = std::move(check); }
    int ShowModal() override {
        // Each pass stands for one attempt of the user. A refused attempt is logged and the next
        // script is tried in the same dialog; an accepted one returns 1. An exhausted queue counts
        // as giving up, so a test with too few scripts ends instead of looping.
        while (!scripts_.empty()) {
            const std::optional<QStringList> s = scripts_.front();
            scripts_.pop_front();
            if (!s) return kModalCancel;
            // A script shorter than the field list leaves the remaining fields at the values the
            // form gave them.
            for (std::size_t i = 0; i < texts_.size() && i < std::size_t(s->size()); ++i) *texts_[i] = s->at(int(i));
            // Numbers start after the text fields even if the script was shorter. With two texts,
            // two numbers and one check box, the script "", "", "0", "2", "0" sets both texts
            // empty, the numbers to 0 and 2, and the box to unticked.
            std::size_t next = texts_.size();
            for (int* n : numbers_)
                if (next < std::size_t(s->size())) *n = s->at(int(next++)).toInt();
            for (bool* b : flags_)
                if (next < std::size_t(s->size())) *b = s->at(int(next++)) == "1";
            const QString refusal = check_ ? check_() : QString();
            // An empty answer from the check, or no check at all, accepts the dialog.
            if (refusal.isEmpty()) return 1;
            log_ << "refused: " + refusal;
        }
        return kModalCancel;
    }

private:
    Scripts& scripts_;
    QStringList& log_;
    std::vector<QString*> texts_;
    std::vector<int*> numbers_;
    std::vector<bool*> flags_;
    std::function<QString()> check_;
};

// Gives each test a fresh embedded database as the main connection, a recording user interface and
// scripted parameter dialogs. The tables are chosen for the filter, the protected-table check and
// the log; the two PARTNER amounts are chosen for the decimals.
class BrowseWindow : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.ime_programa = "FAKT";  // a program that keeps LOGDAT
        company_.emplace(db_, defs_);
        // The protected-table test later names this same user as the administrator, so the two
        // must agree.
        current_company().user = "JANEZ";
        current_company().IBInfo.ver_firebird = true;
        current_company().IBInfo.ver_fb_3x = true;
        db_.exec("CREATE TABLE PARTNER (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), ZNESEK DOUBLE PRECISION)");
        db_.exec("CREATE TABLE QO_ENOTA_CENA (ID INTEGER, OPIS VARCHAR(20))");
        db_.exec("CREATE TABLE ENOTA (ID INTEGER)");
        db_.exec("CREATE TABLE QO_ARTIKEL (ID INTEGER)");
        db_.exec("CREATE TABLE PARAM (NAZIV VARCHAR(40), VREDNOST VARCHAR(200))");
        db_.exec("CREATE TABLE LOGDAT (IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, "
                 "KDAJ TIMESTAMP, OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), SIFRA VARCHAR(20), OPIS VARCHAR(80), "
                 "POSTAJA VARCHAR(20), OPIS2 BLOB SUB_TYPE 1)");
        db_.exec("CREATE TABLE QO_RACUN_SPR_STARO (ID INTEGER)");
        db_.exec("INSERT INTO PARTNER VALUES (1, 'Prvi', 1234.5)");
        db_.exec("INSERT INTO PARTNER VALUES (2, 'Drugi', 0.125)");
        db_.exec("INSERT INTO LOGDAT (IME_PROGRAMA, OPIS) VALUES ('STARO', 'stara vrstica')");
        // The console takes its database from the main connection, so this has to be set before a
        // test constructs the form.
        set_main_connection(&db_.connection());
        // The caption is logged when a dialog is made, not when it is shown. A dialog that comes
        // back after a refusal therefore appears once in the log, followed by its refusals.
        previous_ = set_param_dialog_factory([this](const QString& caption, int) {
            log_ << caption;
            return std::make_unique<ScriptedDialog>(scripts_, log_);
        });
    }
    void TearDown() override {
        // The factory installed in SetUp captures the fixture and the main connection points into
        // it, so both are undone before the fixture's members go away.
        set_param_dialog_factory(previous_);
        set_main_connection(nullptr);
        company_.reset();
    }

    void run_f9(Tvf_browse& form, const QString& text, bool live = false) {
        form.sql->setPlainText(text);
        // The box is set on every run, not just on live ones, so a test never inherits its state
        // from the run before.
        form.cbVZivo->setChecked(live);
        // Clicks the real button, so the run takes the same path as a user's. The tests look at
        // the outcome right after the call, which relies on the click returning when the run is
        // over.
        form.Rezultat->click();
    }
    void run_f8(Tvf_browse& form, const QString& text) {
        form.sql->setPlainText(text);
        form.brez->click();
    }
    QString cell(Tvf_browse& form, int row, int column) {
        return form.model()->index(row, column).data().toString();
    }
    QString naziv(int sifra) {
        return db_.query("SELECT NAZIV FROM PARTNER WHERE SIFRA = " + QString::number(sifra))->field(0).as_string();
    }
    int log_rows(const QString& opis) {
        return static_cast<int>(
            db_.query("SELECT COUNT(*) FROM LOGDAT WHERE OPIS = '" + opis + "'")->field(0).as_integer());
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    ScriptedDialog::Scripts scripts_;
    QStringList log_;
    ParamDialogFactory previous_;
};

// Follows the table tree from the full list through filtering and expansion to the SELECT made
// from a chosen table.
TEST_F(BrowseWindow, ListsTheTablesFiltersThemAndReadsColumnsOnExpansion) {
    Tvf_browse form;
    EXPECT_EQ(form.windowTitle(), "SQL POIZVEDBE");
    EXPECT_TRUE(form.connected());
    EXPECT_EQ(form.btnBaza->text(), "F3 \"" + db_.path() + "\"");
    EXPECT_EQ(form.TabeleList, (QStringList{"ENOTA", "LOGDAT", "PARAM", "PARTNER", "QO_ARTIKEL", "QO_ENOTA_CENA",
                                            "QO_RACUN_SPR_STARO"}));
    EXPECT_EQ(form.tv->topLevelItemCount(), 7);

    // Both words must match: QO_ARTIKEL lacks ENOTA and the table ENOTA lacks QO_, which leaves
    // QO_ENOTA_CENA alone.
    form.FilterTabele->setText("qo_ enota");
    ASSERT_EQ(form.tv->topLevelItemCount(), 1);
    QTreeWidgetItem* table = form.tv->topLevelItem(0);
    EXPECT_EQ(table->text(0), "QO_ENOTA_CENA");
    ASSERT_EQ(table->childCount(), 1);
    // The placeholder child gives the item its expansion arrow without reading any columns.
    // Expanding replaces it with the real fields, so the child count goes from 1 to 2.
    EXPECT_EQ(table->child(0)->text(0), "#child#");
    form.tv->expandItem(table);
    ASSERT_EQ(table->childCount(), 2);
    EXPECT_EQ(table->child(0)->text(0), "ID");
    EXPECT_EQ(table->child(1)->text(0), "OPIS");

    // One word matches anywhere in the name, so both ENOTA and QO_ENOTA_CENA stay.
    form.FilterTabele->setText("enota");
    EXPECT_EQ(form.tv->topLevelItemCount(), 2);
    form.FilterTabele->clear();
    EXPECT_EQ(form.tv->topLevelItemCount(), 7);

    // Index 3 relies on the sorted, unfiltered list: ENOTA, LOGDAT, PARAM, PARTNER. The filter has
    // to be cleared first for the index to hold.
    form.tv->setCurrentItem(form.tv->topLevelItem(3));
    form.Izdelajslectfromtabela1->trigger();
    EXPECT_EQ(form.sql->toPlainText(), "SELECT * FROM PARTNER");
}

TEST_F(BrowseWindow, F9FillsTheGridWithTwoDecimalsAndF8RefusesTheSameSelect) {
    Tvf_browse form;
    // A "Z" scrambles to a NUL byte: the log still takes the text whole.
    run_f9(form, "select * from PARTNER\nwhere NAZIV <> 'Z' order by SIFRA");
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().back().text.toStdString();
    ASSERT_EQ(form.model()->rowCount(), 2);
    ASSERT_EQ(form.model()->columnCount(), 3);
    EXPECT_EQ(form.model()->headerData(1, Qt::Horizontal).toString(), "NAZIV");
    EXPECT_EQ(cell(form, 0, 1), "Prvi");
    EXPECT_EQ(cell(form, 0, 2), "1.234,50");
    // 0.125 is exact in binary, so two decimals is a true tie; the expected text takes the even
    // digit, 0,12 and not 0,13. At four decimals the whole value shows as 0,1250.
    EXPECT_EQ(cell(form, 1, 2), "0,12");
    // The button names what the next click will do, not the current state: at two decimals it
    // offers four, and at four it offers X.
    EXPECT_EQ(form.sb_decimalke->text(), "Zneski 4 decimalke");
    form.sb_decimalke->click();
    EXPECT_EQ(cell(form, 1, 2), "0,1250");
    EXPECT_EQ(form.sb_decimalke->text(), "Zneski X decimalk");
    EXPECT_FALSE(form.model()->flags(form.model()->index(0, 1)).testFlag(Qt::ItemIsEditable));
    // The history and the log keep the statement on one line: the line break typed before "where"
    // has become a space.
    EXPECT_EQ(form.zgodovina->itemText(0), "select * from PARTNER where NAZIV <> 'Z' order by SIFRA");
    ASSERT_EQ(log_rows("SQL poizvedba"), 1);
    const QString stored = db_.query("SELECT OPIS2 FROM LOGDAT WHERE OPIS = 'SQL poizvedba'")->field(0).as_string();
    EXPECT_EQ(unscramble_text(stored, false), "select * from PARTNER where NAZIV <> 'Z' order by SIFRA");

    // Leading spaces must not hide the SELECT from the check that keeps queries out of F8.
    run_f8(form, "  select * from PARTNER");
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.contains("SQL stavka ne sme biti beseda SELECT!"));
    // F8 refused before it touched the result.
    EXPECT_EQ(form.model()->rowCount(), 2);

    // The reverse check: a statement given to F9 is refused before it runs, which the unchanged
    // name in the database confirms.
    ui_->clear_messages();
    run_f9(form, "update PARTNER set NAZIV = 'x'");
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.contains("SQL stavek začeti z besedo SELECT!"));
    EXPECT_EQ(naziv(1), "Prvi");
}

// A layout that reorders the result's columns (a stored grid layout does): each column
// keeps its own field's format, amounts with the chosen decimals, a date as a date.
TEST_F(BrowseWindow, ReorderedColumnsKeepTheirFieldsFormats) {
    Tvf_browse form;
    run_f9(form, "select SIFRA, NAZIV, ZNESEK, cast('2026-03-05' as date) as DATUM from PARTNER order by SIFRA");
    ASSERT_TRUE(ui_->messages().empty()) << ui_->messages().back().text.toStdString();
    ASSERT_EQ(form.model()->columnCount(), 4);
    // The date's text is taken from the grid itself and compared after the reordering, so the test
    // does not depend on how dates are written.
    const QString date = cell(form, 0, 3);
    ASSERT_FALSE(date.isEmpty());
    ASSERT_EQ(cell(form, 0, 2), "1.234,50");
    // The new layout drops SIFRA and moves the amount from position 2 to position 1. A format
    // remembered by position would now land on the wrong field.
    ASSERT_TRUE(form.model()->set_columns({TableColumn::value("DATUM"), TableColumn::value("ZNESEK"),
                                           TableColumn::value("NAZIV")}));
    EXPECT_EQ(cell(form, 0, 0), date);
    EXPECT_EQ(cell(form, 0, 1), "1.234,50");
    EXPECT_EQ(cell(form, 1, 1), "0,12");
    EXPECT_EQ(cell(form, 0, 2), "Prvi");
}

// A stored layout loaded on one result (columns chosen, reordered and hidden) goes with
// it: the next query shows its own fields, every one of them.
TEST_F(BrowseWindow, ANewQueryShowsItsOwnFieldsAfterALayout) {
    db_.exec("INSERT INTO QO_ENOTA_CENA VALUES (7, 'kos')");
    Tvf_browse form;
    run_f9(form, "select SIFRA, NAZIV, ZNESEK from PARTNER order by SIFRA");
    ASSERT_TRUE(form.model()->set_columns({TableColumn::value("ZNESEK"), TableColumn::value("NAZIV")}));
    // The next query also has two columns, so a hidden section 1 would go on hiding its second
    // column, OPIS, if the header's state were not reset along with the columns.
    form.DBGrid1->horizontalHeader()->setSectionHidden(1, true);
    run_f9(form, "select ID, OPIS from QO_ENOTA_CENA");
    ASSERT_TRUE(ui_->messages().empty()) << ui_->messages().back().text.toStdString();
    ASSERT_EQ(form.model()->columnCount(), 2);
    EXPECT_EQ(form.model()->headerData(0, Qt::Horizontal).toString(), "ID");
    EXPECT_EQ(form.model()->headerData(1, Qt::Horizontal).toString(), "OPIS");
    EXPECT_EQ(cell(form, 0, 0), "7");
    EXPECT_EQ(cell(form, 0, 1), "kos");
    EXPECT_FALSE(form.DBGrid1->horizontalHeader()->isSectionHidden(1));
}

// The result's columns with a row selected (its captions drawn in bold): each shows its
// caption and its texts whole, a text beyond the bound only as wide as the bound, with
// "Prilagodi stolpce" unticked and ticked.
TEST_F(BrowseWindow, ResultColumnsShowTheirCaptionsAndTexts) {
    // 150 wide letters make a text that goes far beyond the width bound, so both sides of the
    // bound are covered by one column.
    db_.exec("INSERT INTO PARAM VALUES ('DOLGO', '" + QString(150, u'W') + "')");
    Tvf_browse form;
    form.show();
    // Style metrics and column widths are measured on a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTableView* grid = form.DBGrid1;
    // Compares the column widths with widths computed here from the fonts. It runs twice, before
    // and after the fitting box is ticked, and the trace text tells which of the two failed.
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        grid->selectRow(0);
        QHeaderView* header = grid->horizontalHeader();
        // The caption is measured in bold because a selected row makes the header draw it so;
        // measuring the normal font would let a cut-off caption pass.
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics caption(bold), cell(grid->font());
        // A cell needs its text plus the style's margin and one pixel on both sides. Without this
        // share a column could pass although its text is shortened on screen.
        const int padding = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        const int margin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int c = 0; c < form.model()->columnCount(); ++c) {
            const QString text = form.model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_GE(grid->columnWidth(c), caption.horizontalAdvance(text) + margin) << text.toStdString();
            for (int r = 0; r < form.model()->rowCount(); ++r) {
                const int wanted = cell.horizontalAdvance(form.model()->index(r, c).data().toString()) + padding;
                // The bound limits the cell texts alone. The caption above is checked without it,
                // so a long caption has to fit whole.
                EXPECT_GE(grid->columnWidth(c), std::min(wanted, form.natural_column_bound()))
                    << text.toStdString() << " row " << r;
            }
        }
    };
    // Long aliases over short data and a short alias over a one-digit value: the width must come
    // from the caption in one column and from the text in another.
    run_f9(form, "select NAZIV as NAZIV_PARAMETRA_V_TABELI_PARAM, VREDNOST as VREDNOST_PARAMETRA, "
                 "1 as ENA from PARAM");
    ASSERT_TRUE(ui_->messages().empty()) << ui_->messages().back().text.toStdString();
    ASSERT_EQ(form.model()->columnCount(), 3);
    check("natural widths");
    EXPECT_LT(grid->columnWidth(1), QFontMetrics(grid->font()).horizontalAdvance(QString(150, u'W')))
        << "the long text stops at the bound";
    form.cbRazsiri->click();
    ASSERT_TRUE(form.cbRazsiri->isChecked());
    check("fitted to the texts");
}

TEST_F(BrowseWindow, F8RunsAStatementKeepsItInTheHistoryAndLogsItScrambled) {
    Tvf_browse form;
    run_f8(form, "UPDATE PARTNER\nSET NAZIV = 'Novi' WHERE SIFRA = 1");
    EXPECT_TRUE(ui_->messages().empty());
    EXPECT_EQ(naziv(1), "Novi");
    EXPECT_EQ(form.zgodovina->itemText(0), "UPDATE PARTNER SET NAZIV = 'Novi' WHERE SIFRA = 1");
    ASSERT_EQ(log_rows("SQL Popravek"), 1);
    const QString stored =
        db_.query("SELECT OPIS2, OPRAVILO, PODOPRAVILO FROM LOGDAT WHERE OPIS = 'SQL Popravek'")->field(0).as_string();
    // F8 stores its statement as base64 over the scrambled text, so decoding comes first here. The
    // F9 test unscrambles the stored text directly.
    EXPECT_EQ(unscramble_text(base64_decode_text(stored), false), "UPDATE PARTNER SET NAZIV = 'Novi' WHERE SIFRA = 1");

    form.zgodovina->setCurrentIndex(0);
    form.sql->clear();
    // Selecting an index from code does not emit activated, which Qt sends for a user's choice;
    // the test emits it to have the statement copied back into the editor.
    emit form.zgodovina->activated(0);
    EXPECT_EQ(form.sql->toPlainText(), "UPDATE PARTNER SET NAZIV = 'Novi' WHERE SIFRA = 1");

    run_f8(form, "   ");
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Vnesi SQL");
}

// The password must be missing from two places: the error shown to the user and the decoded log
// text, where asterisks stand in its place.
TEST_F(BrowseWindow, PasswordsNeverReachTheActivityLog) {
    Tvf_browse form;
    // It fails (no such table), and is logged all the same.
    run_f8(form, "UPDATE NI_TABELE SET PASSWORD = 'skrivno1'");
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_FALSE(ui_->last_message().text.contains("skrivno1"));
    const QString stored =
        db_.query("SELECT OPIS2 FROM LOGDAT WHERE OPRAVILO = '740'")->field(0).as_string();
    const QString plain = unscramble_text(base64_decode_text(stored), false);
    EXPECT_FALSE(plain.contains("skrivno1"));
    EXPECT_TRUE(plain.contains("***"));
}

TEST_F(BrowseWindow, ProtectedTablesTakeOnlySelectExceptForTheAdministrator) {
    struct Case {
        const char* sql;
        const char* admin;
        const char* user;
        bool allowed;
    };
    // An empty administrator matches nobody, and another user's name does not help either. SELECT
    // passes on a protected table whatever its leading spaces, table names match in lower case
    // too, and PARTNER shows that other tables stay open to changes.
    const Case cases[] = {
        {"DELETE FROM LOGDAT", "", "JANEZ", false},
        {"DELETE FROM LOGDAT", "MIHA", "JANEZ", false},
        {"DELETE FROM LOGDAT", "JANEZ", "JANEZ", true},
        {"  select * from UPORABNIK_PODATKI", "", "JANEZ", true},
        {"update QO_RACUN_SPR_STARO set ID = 1", "", "JANEZ", false},
        {"alter table logdat add X integer", "", "JANEZ", false},
        {"update PARTNER set NAZIV = 'x'", "", "JANEZ", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(protected_sql_allowed(c.sql, c.admin, c.user), c.allowed) << c.sql << " / " << c.admin;

    Tvf_browse form;
    run_f8(form, "DELETE FROM LOGDAT");
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Nad izbrano tabelo so razen SELECT prepovedani vsi ostali sql ukazi!");
    // The one row is the old entry inserted in SetUp. A count of 1 therefore shows both that
    // nothing was deleted and that the refused run added no log row.
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM LOGDAT")->field(0).as_integer(), 1);
    // A refused statement is neither run nor logged nor kept.
    EXPECT_EQ(form.zgodovina->count(), 0);

    run_f8(form, "ALTER TABLE QO_RACUN_SPR_STARO ADD X INTEGER");
    EXPECT_EQ(ui_->messages().size(), 2u);
    // The system table holds one row per column, so 1 means that column X was not added.
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'QO_RACUN_SPR_STARO'")
                  ->field(0)
                  .as_integer(),
              1);

    // The administrator is read from the PARAM table. The row is added while the form is already
    // open, and the next run has to honour it.
    db_.exec("INSERT INTO PARAM VALUES ('SQL_ADMIN_UPORABNIK', 'JANEZ')");
    ui_->clear_messages();
    run_f8(form, "DELETE FROM LOGDAT WHERE IME_PROGRAMA = 'STARO'");
    EXPECT_TRUE(ui_->messages().empty());
    // The run writes its own LOGDAT row afterwards, so the count is limited to the old entries;
    // counting the whole table would not give 0.
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM LOGDAT WHERE IME_PROGRAMA = 'STARO'")->field(0).as_integer(), 0);
    EXPECT_EQ(log_rows("SQL Brisanje"), 1);
}

TEST_F(BrowseWindow, ServerErrorsAreShownAndTheWindowStaysUsable) {
    Tvf_browse form;
    run_f9(form, "select * fromm PARTNER");
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.contains("Token unknown")) << ui_->last_message().text.toStdString();
    // A statement that failed on the server still goes into the history, so the user can fetch it
    // back and correct it.
    EXPECT_EQ(form.zgodovina->itemText(0), "select * fromm PARTNER");

    run_f8(form, "update NI_TABELE set X = 1");
    ASSERT_EQ(ui_->messages().size(), 2u);
    EXPECT_TRUE(ui_->last_message().text.contains("NI_TABELE")) << ui_->last_message().text.toStdString();
    // The update failed and is logged all the same, once.
    EXPECT_EQ(log_rows("SQL Popravek"), 1);

    run_f9(form, "select * from NI_TABELE");
    EXPECT_EQ(ui_->messages().size(), 3u);
    // The failed query leaves an empty grid, not the rows of an earlier result.
    EXPECT_EQ(form.model()->rowCount(), 0);
    // Each box says what happened in Slovenian first, the server's English below it.
    const std::vector<std::pair<const char*, const char*>> first_lines = {
        {"Napaka v SQL stavku.", "Token unknown"},
        {"Tabela v podatkovni bazi ne obstaja.", "NI_TABELE"},
        {"Tabela v podatkovni bazi ne obstaja.", "Table unknown"},
    };
    for (size_t i = 0; i < first_lines.size(); ++i) {
        const QString text = ui_->messages()[i].text;
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(first_lines[i].first))) << text.toStdString();
        EXPECT_TRUE(text.contains("Sporočilo strežnika: ") && text.contains(first_lines[i].second))
            << text.toStdString();
    }

    run_f9(form, "select SIFRA from PARTNER");
    EXPECT_EQ(ui_->messages().size(), 3u);
    EXPECT_EQ(form.model()->rowCount(), 2);
}

TEST_F(BrowseWindow, LiveEditWritesTheRowAndNeverOverwritesAnotherChange) {
    // The table name is found across a line break and without its alias; a query with no FROM
    // gives an empty name.
    EXPECT_EQ(live_update_table("select p.* from\nPARTNER p where p.SIFRA > 0"), "PARTNER");
    EXPECT_EQ(live_update_table("select 1 as X"), "");

    Tvf_browse form;
    run_f9(form, "select p.* from\nPARTNER p where p.SIFRA > 0 order by p.SIFRA", true);
    EXPECT_TRUE(ui_->messages().empty());
    ASSERT_EQ(form.model()->rowCount(), 2);
    // The live run worked out both the table to update and its key. Editing depends on the two:
    // the key tells which row a changed cell belongs to.
    EXPECT_EQ(form.q()->update_table, "PARTNER");
    EXPECT_EQ(form.q()->key_fields, "SIFRA");
    EXPECT_FALSE(form.cbVZivo->isChecked());  // for one run only
    ASSERT_TRUE(form.model()->flags(form.model()->index(0, 1)).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(log_rows("SQL poizvedba (v živo)"), 1);

    EXPECT_TRUE(form.model()->setData(form.model()->index(0, 1), "Urejen"));
    // The edit reaches the database as soon as setData returns, with no separate save step.
    EXPECT_EQ(naziv(1), "Urejen");

    // Another attachment changes the second row after the grid read it.
    db_.exec("UPDATE PARTNER SET NAZIV = 'Tuje' WHERE SIFRA = 2");
    // The row no longer holds what the grid read, so the write is refused: setData returns false,
    // the user is told, and the other change stays in place.
    EXPECT_FALSE(form.model()->setData(form.model()->index(1, 1), "Moje"));
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains("spremenil drug uporabnik")) << ui_->last_message().text.toStdString();
    EXPECT_EQ(naziv(2), "Tuje");

    // The next run is read-only again.
    run_f9(form, "select * from PARTNER");
    EXPECT_FALSE(form.model()->flags(form.model()->index(0, 1)).testFlag(Qt::ItemIsEditable));
}

TEST_F(BrowseWindow, ALiveQueryWithFieldsFromElsewhereIsReadOnly) {
    Tvf_browse form;
    // The second column is an expression, not a field of PARTNER. Its presence makes the whole
    // result read-only, including SIFRA, which is a plain field; the rows are still shown.
    run_f9(form, "select p.SIFRA, p.NAZIV || '!' as IME from PARTNER p", true);
    ASSERT_EQ(ui_->messages().size(), 1u) << ui_->messages().back().text.toStdString();
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Določena polja so ReadOnly!");
    EXPECT_EQ(form.model()->rowCount(), 2);
    EXPECT_FALSE(form.model()->flags(form.model()->index(0, 0)).testFlag(Qt::ItemIsEditable));
}

// Without a primary or unique index a row cannot be told from an equal one: "V živo"
// shows the rows read-only and says why.
TEST_F(BrowseWindow, ALiveQueryOnATableWithoutAUniqueKeyIsReadOnly) {
    db_.exec("CREATE TABLE CENE (SIFRA INTEGER, CENA NUMERIC(9,2))");
    // An ordinary index on purpose: having an index is not enough, it must be unique. ENOTA, used
    // in the loop below, has no index at all.
    db_.exec("CREATE INDEX CENE_SIFRA ON CENE (SIFRA)");
    db_.exec("INSERT INTO CENE VALUES (1, 5)");
    db_.exec("INSERT INTO CENE VALUES (1, 5)");
    Tvf_browse form;
    for (const char* sql : {"select * from CENE", "select * from ENOTA"}) {
        SCOPED_TRACE(sql);
        ui_->clear_messages();
        run_f9(form, sql, true);
        ASSERT_EQ(ui_->messages().size(), 1u);
        EXPECT_TRUE(ui_->last_message().text.contains("nima primarnega ali enoličnega indeksa"))
            << ui_->last_message().text.toStdString();
    }
    run_f9(form, "select * from CENE", true);
    ASSERT_EQ(form.model()->rowCount(), 2);
    EXPECT_FALSE(form.model()->flags(form.model()->index(0, 1)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(form.model()->setData(form.model()->index(0, 1), "7"));
    // Both rows are equal, so a write aimed at one could not be told from a write to the other.
    // The count of 2 shows that neither was changed.
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM CENE WHERE CENA = 5")->field(0).as_integer(), 2);
}

TEST_F(BrowseWindow, CancelStopsALongQueryOnTheServer) {
    Tvf_browse form;
    // The recording interface presses cancel whenever the run lets events through, so the query is
    // stopped without a real window.
    ui_->click_cancel_on_events(true);
    // Joining a table with itself four times makes the work grow with the fourth power of its
    // rows: 200 rows would give 1.6 billion combinations. That keeps the query running long enough
    // to be stopped.
    run_f9(form, "select count(*) from RDB$TYPES a cross join RDB$TYPES b cross join RDB$TYPES c "
                 "cross join RDB$TYPES d");
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains("Izvajanje SQL poizvedbe je prekinjeno.")) << ui_->last_message().text.toStdString();
    EXPECT_EQ(form.model()->rowCount(), 0);

    // The same console runs a query right after the cancelled one, so the cancel must not linger
    // on the connection.
    ui_->clear_messages();
    run_f9(form, "select SIFRA from PARTNER");
    EXPECT_TRUE(ui_->messages().empty());
    EXPECT_EQ(form.model()->rowCount(), 2);
}

// Presses every command of the console while the progress window's loop runs.
class PressingUi : public test::RecordingUserInteraction {
public:
    // Runs after the base class has handled the events. A test sets it before a run and clears it
    // after, since the function captures the test's local variables.
    std::function<void()> on_events;
    void process_events() override {
        test::RecordingUserInteraction::process_events();
        if (on_events) on_events();
    }
};

// While a long query runs on the worker every command but cancel is refused; Esc and
// "Konec" ask the run to stop and the console closes once it has ended.
TEST_F(BrowseWindow, EveryCommandDuringARunWaitsForTheWorker) {
    auto pressing = std::make_unique<PressingUi>();
    PressingUi* ui = pressing.get();
    // This guard puts the pressing interface in place of the fixture's, so messages are read
    // through ui and not ui_. It is declared before the form and so outlives it.
    test::RecordingUiGuard guard(std::move(pressing));
    Tvf_browse form;
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    // The presses expand the first item of the tree, so there has to be one.
    ASSERT_GT(form.tv->topLevelItemCount(), 0);
    int rounds = 0;
    ui->on_events = [&] {
        // Three rounds are enough to press everything again while the worker is busy; later calls
        // just let the run go on.
        if (++rounds > 3) return;
        form.tv->expandItem(form.tv->topLevelItem(0));
        for (QPushButton* b : {form.Rezultat, form.brez, form.btnBaza, form.Izvoz, form.Izpis, form.sprememba_cp,
                               form.sb_f1, form.sb_decimalke})
            b->click();
        for (QAction* a : {form.Izdelajslectfromtabela1, form.mi_dodaj_prosti_indeks, form.mi_transakcije,
                           form.SestaviDvePolji, form.ServisPreverjamVerzijo})
            a->trigger();
        form.cbRazsiri->toggle();
        // Last in the round, after the commands that must be refused: this one asks the running
        // query to stop and the console to close.
        form.Konec->click();  // Esc does the same
    };
    run_f9(form, "select count(*) from RDB$TYPES a cross join RDB$TYPES b cross join RDB$TYPES c "
                 "cross join RDB$TYPES d");
    ui->on_events = nullptr;
    EXPECT_GE(rounds, 1);
    // A caption is logged for each dialog made, so an empty log shows that no command got as far
    // as opening one.
    EXPECT_TRUE(log_.isEmpty()) << log_.join(" | ").toStdString();  // no dialog opened meanwhile
    ASSERT_FALSE(ui->messages().empty());
    EXPECT_TRUE(ui->last_message().text.contains("Izvajanje SQL poizvedbe je prekinjeno.")) << ui->last_message().text.toStdString();
    EXPECT_EQ(form.model()->rowCount(), 0);
    // The console closes after the worker has ended, which may be later than the return of the
    // run. The loop handles events until then, with a limit of 1000 passes so that a console that
    // stays open fails the test instead of hanging it.
    for (int i = 0; i < 1000 && form.isVisible(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(form.isVisible());
    // Closing during a run must leave the shared main connection open.
    EXPECT_TRUE(db_.connection().connected());
}

// Draws the progress windows with Qt and clicks the cancel button of the first one
// through the window system, as a user's click arrives.
class ClickingQtSplashUi : public test::RecordingUserInteraction {
public:
    std::unique_ptr<SplashView> create_splash_view(SplashEvents& events) override {
        return create_qt_splash_view(events);
    }
    void process_events() override {
        test::RecordingUserInteraction::process_events();
        // The base class merely records; Qt's own events have to be handled here for the progress
        // window to be drawn and for the click to arrive.
        QCoreApplication::processEvents();
        if (clicked) {
            // A click the window system swallowed leaves the query running: stop it so the
            // test ends, and say so.
            if (++after_click == 1500 && !fallback_used && fallback) {
                fallback_used = true;
                db::cancel_operation(*fallback);
            }
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Takes the first visible progress window that has a native window; before that there
            // is nothing to send a click to, and the next call looks again.
            if (w->objectName() != "Splash" || !w->isVisible() || !w->windowHandle()) continue;
            auto* button = w->findChild<QPushButton*>("CancelButton");
            if (!button) continue;
            parent_of_splash = w->parentWidget();
            QWindow* handle = w->windowHandle();
            // The click goes to the native window and not to the button object, so Qt applies its
            // modality rules as for a real mouse. The button's centre is mapped to the screen and
            // back into window coordinates for that.
            QTest::mouseClick(handle, Qt::LeftButton, {}, handle->mapFromGlobal(button->mapToGlobal(button->rect().center())));
            clicked = true;
            return;
        }
    }
    bool clicked = false;
    bool fallback_used = false;
    int after_click = 0;
    QWidget* parent_of_splash = nullptr;
    db::Connection* fallback = nullptr;  // the console's connection
};

// The application-modal console and its real progress window: "Prekinitev" stops the
// long query on the server.
TEST_F(BrowseWindow, TheRealProgressWindowsCancelStopsALongQuery) {
    auto clicking = std::make_unique<ClickingQtSplashUi>();
    ClickingQtSplashUi* ui = clicking.get();
    test::RecordingUiGuard guard(std::move(clicking));
    Tvf_browse form;
    // Has to be set before the run: without it a lost click would leave the query running with
    // nothing to stop it.
    ui->fallback = &form.baza();
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    run_f9(form, "select count(*) from RDB$TYPES a cross join RDB$TYPES b cross join RDB$TYPES c "
                 "cross join RDB$TYPES d");
    EXPECT_TRUE(ui->clicked);
    EXPECT_FALSE(ui->fallback_used) << "the click did not reach the cancel button";
    // The console is application-modal, and Qt blocks input to windows outside such a window's own
    // children. The progress window needs the console as its parent for its button to take clicks.
    EXPECT_EQ(ui->parent_of_splash, &form);
    ASSERT_FALSE(ui->messages().empty());
    EXPECT_TRUE(ui->last_message().text.contains("Izvajanje SQL poizvedbe je prekinjeno.")) << ui->last_message().text.toStdString();
    EXPECT_EQ(form.model()->rowCount(), 0);
    form.hide();
}

// Draws the progress windows with Qt and presses Esc where the user's key goes (the window
// that has the focus) once the first progress window has it.
class EscapingQtSplashUi : public test::RecordingUserInteraction {
public:
    std::unique_ptr<SplashView> create_splash_view(SplashEvents& events) override {
        return create_qt_splash_view(events);
    }
    void process_events() override {
        test::RecordingUserInteraction::process_events();
        QCoreApplication::processEvents();
        if (pressed) {
            if (++after_press == 1500 && !fallback_used && fallback) {
                fallback_used = true;
                db::cancel_operation(*fallback);
            }
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != "Splash" || !w->isVisible() || !w->windowHandle()) continue;
            QWindow* focused = QGuiApplication::focusWindow();
            // Waits up to 500 calls for the window system to move the focus. The counter grows
            // just while the focus is elsewhere; after that the key goes to whichever window has
            // it, as a user's would.
            if (focused != w->windowHandle() && ++waited < 500) return;  // the focus is on its way
            // Noted before the key is sent, because the key may close the window and move the
            // focus.
            key_reached_splash = focused == w->windowHandle();
            // With no focused window there is nowhere to send the key; pressed stays false, so the
            // next call tries again.
            if (!focused) return;
            QTest::keyClick(focused, Qt::Key_Escape);
            pressed = true;
            return;
        }
    }
    bool pressed = false;
    bool key_reached_splash = false;
    bool fallback_used = false;
    int after_press = 0;
    int waited = 0;
    db::Connection* fallback = nullptr;
};

// Esc on the real progress window over the modal console stops the long query as its
// cancel button does: the console says so in its own words and stays open.
TEST_F(BrowseWindow, EscapeOnTheRealProgressWindowStopsALongQuery) {
    auto escaping = std::make_unique<EscapingQtSplashUi>();
    EscapingQtSplashUi* ui = escaping.get();
    test::RecordingUiGuard guard(std::move(escaping));
    Tvf_browse form;
    ui->fallback = &form.baza();
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    run_f9(form, "select count(*) from RDB$TYPES a cross join RDB$TYPES b cross join RDB$TYPES c "
                 "cross join RDB$TYPES d");
    EXPECT_TRUE(ui->pressed);
    EXPECT_TRUE(ui->key_reached_splash);
    EXPECT_FALSE(ui->fallback_used) << "Esc did not stop the run";
    // Two messages at least: the question whether to stop, then the result. Their order is fixed,
    // so the first one is checked by its kind.
    ASSERT_GE(ui->messages().size(), 2u);
    EXPECT_EQ(ui->messages()[0].kind, MessageKind::Confirmation);  // "Ali zares prekinem?"
    EXPECT_TRUE(ui->last_message().text.contains("Izvajanje SQL poizvedbe je prekinjeno."))
        << ui->last_message().text.toStdString();
    // The server's own English text for a cancelled statement must not show through; the console
    // replaces it with its own sentence.
    EXPECT_FALSE(ui->last_message().text.contains("cancelled"));
    EXPECT_EQ(form.model()->rowCount(), 0);
    // A close asked for by a stray key could still be waiting in the event queue. A few passes let
    // it happen before the window is checked.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible());  // the key was the progress window's, not the console's
    form.hide();
}

// A later test finds this statement on the server by its tail, "cross join RDB$TYPES d". Changing
// the last join or its alias here means changing that search text as well.
const char* const kLongQuery =
    "select count(*) from RDB$TYPES a cross join RDB$TYPES b cross join RDB$TYPES c cross join RDB$TYPES d";

// Esc reaching the console while a long query runs, twenty runs in a row: each run is
// cancelled on the server, the console closes once its worker has ended, and the next
// console works on the same database.
TEST_F(BrowseWindow, EscapeDuringARunTwentyTimesInARow) {
    auto pressing = std::make_unique<PressingUi>();
    PressingUi* ui = pressing.get();
    test::RecordingUiGuard guard(std::move(pressing));
    // A new console for each round over the same database: a worker, transaction or cancel request
    // left behind by one round would disturb a later one.
    for (int round = 0; round < 20; ++round) {
        Tvf_browse form;
        form.setWindowModality(Qt::ApplicationModal);
        form.show();
        bool pressed = false;
        ui->on_events = [&] {
            // One key per run. The function is called many times while the query runs, and a
            // second Esc would mix a new request into the stop already under way.
            if (pressed) return;
            pressed = true;
            // The key goes to the widget that has the focus inside the console, or to the console
            // itself if none has, and so takes the same route as a typed one.
            QTest::keyClick(form.focusWidget() ? form.focusWidget() : static_cast<QWidget*>(&form), Qt::Key_Escape);
        };
        ui->clear_messages();
        run_f9(form, kLongQuery);
        ui->on_events = nullptr;
        EXPECT_TRUE(pressed) << round;
        ASSERT_FALSE(ui->messages().empty()) << round;
        EXPECT_TRUE(ui->last_message().text.contains("Izvajanje SQL poizvedbe je prekinjeno.")) << round << ui->last_message().text.toStdString();
        // The form is a local of this round, so the wait also makes sure that it has closed by
        // itself before it is destroyed.
        for (int i = 0; i < 1000 && form.isVisible(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(form.isVisible()) << round;
    }
    Tvf_browse form;
    run_f9(form, "select SIFRA from PARTNER");
    EXPECT_EQ(form.model()->rowCount(), 2);
}

// The console on a database of a private Firebird server over TCP, as installations run.
class BrowseWindowOnServer : public BrowseWindow {
protected:
    // The server is started once for the whole group of tests, as starting it for each test would
    // be slow; the tests stay apart through their own database files.
    static void SetUpTestSuite() {
        server_ = new test::LoopbackFirebirdServer();
        server_->start();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // The base SetUp makes the embedded database the main connection. The server's connection
        // replaces it at the end, so the order of these steps matters.
        BrowseWindow::SetUp();
        // Counts across tests, giving konzola1.fdb, konzola2.fdb and so on, so that no test meets
        // the file of an earlier one.
        static int n = 0;
        const std::string file = (server_->data_folder() / ("konzola" + std::to_string(++n) + ".fdb")).string();
        path_ = QString::fromStdString(server_->address(file));
        ASSERT_TRUE(create_database(path_, "SYSDBA", password()));
        main_ = attach("STREZNIK");
        set_main_connection(main_.get());
    }
    void TearDown() override {
        // The global pointer is cleared before the connection it points to is destroyed, and the
        // base class cleans up after that.
        set_main_connection(nullptr);
        main_.reset();
        BrowseWindow::TearDown();
    }
    static QString password() { return QString::fromStdString(server_->sysdba_password()); }
    // Opens one more attachment to the same database under its own name. The caller owns it and
    // must keep it alive while statements are run under that name.
    std::unique_ptr<db::Connection> attach(const QString& name) const {
        auto c = std::make_unique<db::Connection>(name);
        c->definition().driver_name = "FB";
        c->definition().set_param("DATABASE", path_);
        c->definition().set_param("USER_NAME", "SYSDBA");
        c->definition().set_param("PASSWORD", password());
        c->definition().set_param("SQLDialect", "3");
        c->definition().set_param("CharacterSet", "WIN1250");
        c->open();
        return c;
    }

    QString path_;
    std::unique_ptr<db::Connection> main_;
    static test::LoopbackFirebirdServer* server_;
};

test::LoopbackFirebirdServer* BrowseWindowOnServer::server_ = nullptr;

// The real progress window's cancel button over the modal console stops the query on the
// server; the console then runs the next one.
TEST_F(BrowseWindowOnServer, TheRealCancelButtonStopsALongQuery) {
    auto clicking = std::make_unique<ClickingQtSplashUi>();
    ClickingQtSplashUi* ui = clicking.get();
    test::RecordingUiGuard guard(std::move(clicking));
    Tvf_browse form;
    ASSERT_TRUE(form.connected());
    // Makes sure that the test really runs over the server. On an embedded connection it would
    // repeat the earlier test and prove nothing new.
    ASSERT_FALSE(form.baza().embedded());
    ui->fallback = &form.baza();
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    run_f9(form, kLongQuery);
    EXPECT_TRUE(ui->clicked);
    EXPECT_FALSE(ui->fallback_used) << "the click did not reach the cancel button";
    ASSERT_FALSE(ui->messages().empty());
    EXPECT_TRUE(ui->last_message().text.contains("Izvajanje SQL poizvedbe je prekinjeno.")) << ui->last_message().text.toStdString();
    EXPECT_EQ(form.model()->rowCount(), 0);

    ui->clear_messages();
    // RDB$DATABASE has exactly one row, so the count is known without any table of our own.
    run_f9(form, "select count(*) from RDB$DATABASE");
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_EQ(cell(form, 0, 0), "1");
    form.hide();
}

// Another attachment stops the console's statement on the server (deleting it from the
// monitoring tables): the console shows the server's error, nothing else, and goes on.
TEST_F(BrowseWindowOnServer, AStatementTheServerCancelsIsAnErrorAndTheConsoleGoesOn) {
    auto pressing = std::make_unique<PressingUi>();
    PressingUi* ui = pressing.get();
    test::RecordingUiGuard guard(std::move(pressing));
    // Kept alive to the end of the test: the deletion below runs on this attachment by its name,
    // DRUGA.
    std::unique_ptr<db::Connection> other = attach("DRUGA");
    Tvf_browse form;
    ASSERT_TRUE(form.connected());
    form.show();
    int rounds = 0;
    bool fallback_used = false;
    bool inside = false;
    // Repeats the deletion at each call, because the statement may not be running yet at the first
    // one. The DELETE contains the searched text itself, so its own attachment is excluded;
    // otherwise it would match itself.
    ui->on_events = [&] {
        if (inside) return;  // the executor may wait for events itself
        inside = true;
        ++rounds;
        // Each statement is its own transaction: a fresh view of the monitoring tables.
        execute_sql("DELETE FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$STATE = 1 "
                    "AND MON$SQL_TEXT CONTAINING 'cross join RDB$TYPES d'",
                    false, "DRUGA");
        // Reached when 3000 attempts did not stop the query. The direct cancel ends the run, and
        // the flag then fails the test.
        if (rounds == 3000 && !fallback_used) {  // the server never stopped it: end the test
            fallback_used = true;
            db::cancel_operation(form.baza());
        }
        inside = false;
    };
    run_f9(form, kLongQuery);
    ui->on_events = nullptr;
    EXPECT_FALSE(fallback_used) << "the server did not cancel the statement";
    // Exactly one message: the user did not ask for this stop, so the server's error is shown
    // without the sentence about an interrupted run.
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->last_message().text.contains("cancelled")) << ui->last_message().text.toStdString();
    EXPECT_EQ(form.model()->rowCount(), 0);
    // The conditional avoids reading an entry from an empty history; a missing entry then fails as
    // an empty text.
    EXPECT_EQ(form.zgodovina->count() > 0 ? form.zgodovina->itemText(0) : QString(), kLongQuery);

    ui->clear_messages();
    run_f9(form, "select count(*) from RDB$DATABASE");
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_EQ(cell(form, 0, 0), "1");
    EXPECT_TRUE(other->connected());
    form.hide();
}

TEST_F(BrowseWindow, WithoutAConnectionEveryRunSaysSo) {
    // Cleared before the form is made, so the console starts without a database and has to stay
    // usable in that state.
    set_main_connection(nullptr);
    Tvf_browse form;
    EXPECT_FALSE(form.connected());
    EXPECT_EQ(form.btnBaza->text(), "F3 \"Ni povezave\"");
    run_f9(form, "select * from PARTNER");
    run_f8(form, "delete from PARTNER");
    EXPECT_EQ(ui_->take_message_texts(), (QStringList{"Niste povezani na bazo!", "Niste povezani na bazo!"}));
}

TEST_F(BrowseWindow, F3ConnectsToAPickedFileAndAsksAgainAfterAFailedPath) {
    test::TempDatabase other;
    other.exec("CREATE TABLE DRUGA (ID INTEGER)");
    Tvf_browse form;
    form.DataDialog = [&](QString& file) {
        file = other.path();
        return true;
    };
    // The dialog has two text fields: the picked path and a second one, left empty here, so the
    // path is used as it was picked.
    scripts_ = {QStringList{other.path(), ""}};
    form.btnBaza->click();
    EXPECT_EQ(log_, (QStringList{"Nastavitev MAP (mapiranje podatkov)"}));
    EXPECT_TRUE(ui_->messages().empty());
    EXPECT_EQ(form.TabeleList, QStringList{"DRUGA"});
    EXPECT_EQ(form.btnBaza->text(), "F3 \"" + other.path() + "\"");
    run_f9(form, "select * from DRUGA");
    EXPECT_TRUE(ui_->messages().empty());

    // No file: the path dialog, until it connects or the user gives up.
    log_.clear();
    form.DataDialog = [](QString&) { return false; };
    // Three attempts: an empty path is refused by the dialog's own check, a file that does not
    // exist passes the check but fails to connect, and then the user gives up. The first leaves a
    // refusal in the log, the second a message box.
    scripts_ = {QStringList{""}, QStringList{other.folder() + "/ni.fdb"}, std::nullopt};
    form.btnBaza->click();
    // The caption stands here once although several attempts were made, so they all used one
    // dialog.
    EXPECT_EQ(log_, (QStringList{"Odpri bazo", "refused: Nastavi pot do baze!"}));
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.startsWith("Neuspešna povezava na bazo!"));
    // The console had been connected to the other file. After a failed change it has no connection
    // at all and its table tree is empty; it does not fall back to the earlier database.
    EXPECT_FALSE(form.connected());
    EXPECT_EQ(form.btnBaza->text(), "F3 \"Ni povezave\"");
    EXPECT_EQ(form.tv->topLevelItemCount(), 0);
}

TEST_F(BrowseWindow, F3InTheDataFolderLayoutChoosesByCompanyAndKind) {
    test::TempDatabase firme(3, {}, "firme.fdb");
    firme.exec("CREATE TABLE ZAVIZ (SIFRA INTEGER)");
    test::TempDatabase other;
    other.exec("CREATE TABLE DRUGA (ID INTEGER)");
    // A data folder set for the company switches F3 from picking a file to choosing by company and
    // kind.
    current_company().DBPath = firme.folder();
    current_company().linux = true;  // the server's separator
    current_company().izbrano_podjetje = 0;
    Tvf_browse form;
    form.DataDialog = [](QString&) { return false; };
    // Values: user, password, company, kind, by hand.
    scripts_ = {QStringList{"", "", "0", "0", "0"}, QStringList{"", "", "0", "2", "0"}};
    form.btnBaza->click();
    EXPECT_EQ(log_, (QStringList{"Izbira podatkovne baze (DbPath)", "refused: Vnesi številko podjetja!"}));
    EXPECT_TRUE(ui_->messages().empty());
    EXPECT_EQ(form.TabeleList, QStringList{"ZAVIZ"});
    EXPECT_EQ(form.btnBaza->text(), "F3 \"" + firme.folder() + "/firme.fdb\"");

    // By hand: the chosen path is offered and may be replaced; it must not be empty.
    log_.clear();
    // Kind 3 with the last box ticked opens a second dialog for the path. Its first attempt is
    // empty and refused; the second replaces the offered path with another database.
    scripts_ = {QStringList{"", "", "0", "3", "1"}, QStringList{""}, QStringList{other.path()}};
    form.btnBaza->click();
    EXPECT_EQ(log_, (QStringList{"Izbira podatkovne baze (DbPath)", "Nastavitev podatkovne baze (DbPath)",
                                 "refused: Nastavi podatkovno bazo!"}));
    EXPECT_EQ(form.TabeleList, QStringList{"DRUGA"});

    // Given up: the file pick and the path dialog follow as without DBPath.
    log_.clear();
    // Two cancels, one for each dialog: the choice by company and, as the file pick also gives
    // nothing, the path dialog.
    scripts_ = {std::nullopt, std::nullopt};
    form.btnBaza->click();
    EXPECT_EQ(log_, (QStringList{"Izbira podatkovne baze (DbPath)", "Odpri bazo"}));
    current_company().DBPath.clear();
    current_company().linux = false;
}

TEST(BrowseDatabaseChoice, EachKindNamesItsFileUnderTheDataFolder) {
    // A plain test without a fixture, so it saves and restores the global company data itself.
    TPodatkiPodjetja saved = current_company();
    current_company().DBPath = "/srv/merko";
    current_company().linux = true;
    struct Case {
        int company, kind;
        const char* path;
    };
    // The company number is padded to four digits, 5 to V0005 and 12 to V0012. Kinds 2 and 3 have
    // fixed file names in which the number plays no part.
    for (const Case& c : {Case{5, 0, "/srv/merko/V0005_PODATKI.FDB"}, Case{12, 1, "/srv/merko/V0012_PRILOGE.FDB"},
                          Case{0, 2, "/srv/merko/firme.fdb"}, Case{0, 3, "/srv/merko/skupna.fdb"}})
        EXPECT_EQ(company_database_choice_path(c.company, c.kind), c.path) << c.company << "/" << c.kind;
    current_company() = saved;
}

TEST_F(BrowseWindow, OpenTransactionsComeFromTheMonitoringTablesAndOutputGoesThroughItsPoints) {
    Tvf_browse form;
    // The menu command does two things: it puts the query into the editor and runs it, so the rows
    // are there without pressing F9.
    form.mi_transakcije->trigger();
    EXPECT_EQ(form.sql->toPlainText(), "SELECT ma.* \nFROM MON$ATTACHMENTS ma \njoin MON$TRANSACTIONS mt \n"
                                       "on ma.MON$ATTACHMENT_ID = mt.MON$ATTACHMENT_ID");
    EXPECT_TRUE(ui_->messages().empty());
    EXPECT_GE(form.model()->rowCount(), 1);  // the console's own transaction at least
    EXPECT_EQ(form.model()->headerData(0, Qt::Horizontal).toString(), "MON$ATTACHMENT_ID");

    // Without a printing engine both say so; with one they get the result.
    form.Izvoz->click();
    form.Izpis->click();
    EXPECT_EQ(ui_->take_message_texts(), (QStringList{"Funkcija ni na voljo.", "Funkcija ni na voljo."}));
    QString title;
    int rows = 0;
    // Stands in for the printing engine and records what it was handed: the title and the number
    // of rows, which must equal those in the grid.
    dataset_output_hooks().print_dataset_fields = [&](db::Dataset& d, const QString& t) {
        title = t;
        rows = d.record_count();
    };
    form.Izpis->click();
    // The hook is global and captures local variables of this test, so it is taken out again
    // before they go.
    dataset_output_hooks().print_dataset_fields = nullptr;
    EXPECT_EQ(title, "Izpis podatkov");
    EXPECT_EQ(rows, form.model()->rowCount());
}

TEST_F(BrowseWindow, TheMonitorShowsTheConsolesRunsOnTheWindowsThread) {
    // The monitor is global, so entries and settings left by earlier tests are dropped first.
    reset_sql_monitor();
    RecBufSqlMonitor& mon = sql_monitor_buffer();
    mon.Aktiviran = true;
    mon.ZapisVsehDogodkov = true;
    mon.Prikazan = true;
    std::vector<QThread*> threads;
    // Notes the thread of each display call. The queries run on a worker, while the monitor's
    // display has to be called on the window's thread.
    sql_monitor_set_display([&](int) { threads.push_back(QThread::currentThread()); });
    {
        Tvf_browse form;
        run_f9(form, "select * from PARTNER");
        run_f8(form, "update PARTNER set NAZIV = 'x' where SIFRA = 1");
    }
    // Lets calls queued for this thread arrive before the entries and threads are examined.
    QCoreApplication::processEvents();
    std::vector<QString> kinds, texts;
    // The entries are copied before the reset that follows, which also happens ahead of the checks
    // so that a failing one leaves the monitor clean for later tests.
    for (const SqlMonitorEntry& e : sql_monitor_entries()) {
        kinds.push_back(e.SqlType);
        texts.push_back(e.SqlText);
    }
    reset_sql_monitor();
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "select * from PARTNER"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "update PARTNER set NAZIV = 'x' where SIFRA = 1"), texts.end());
    // Needed for the loop below to mean something: over an empty list it would pass without
    // checking a thread.
    ASSERT_FALSE(threads.empty());
    for (QThread* t : threads) EXPECT_EQ(t, QCoreApplication::instance()->thread());
}

TEST(BrowseRules, MapPathsAndDecimals) {
    QString error;
    // The map replaces the drive: C: gives way to server:/merko and the rest of the path is kept.
    // The third argument picks the separator, so with false the result is written with
    // backslashes; with an empty map the path comes back as it was.
    EXPECT_EQ(mapped_database_path("server:/merko", "C:/baze/firme.fdb", true, &error), "server:/merko/baze/firme.fdb");
    EXPECT_EQ(mapped_database_path("", "/srv/baze/firme.fdb", false, &error), "/srv/baze/firme.fdb");
    EXPECT_EQ(mapped_database_path("SERVER:C:\\Merko", "D:/baze/firme.fdb", false, &error),
              "SERVER:C:\\Merko\\baze\\firme.fdb");
    EXPECT_EQ(mapped_database_path("", "\\\\srv\\baze\\firme.fdb", false, &error), "\\\\srv\\baze\\firme.fdb");
    // The four calls above share one error text, so a single check covers them all.
    EXPECT_TRUE(error.isEmpty());
    // A network path has no drive to replace, so with a map it gives an empty result and an error;
    // the same path without a map is accepted above.
    EXPECT_EQ(mapped_database_path("SERVER:C:\\Merko", "\\\\srv\\baze\\firme.fdb", false, &error), "");
    EXPECT_TRUE(error.startsWith("V primeru vnešenega MAP"));

    // The words are split on runs of spaces and turned to upper case, so extra blanks around or
    // between them do not matter.
    EXPECT_EQ(table_filter("  qo_   enota ").first, "QO_");
    EXPECT_EQ(table_filter("  qo_   enota ").second, "ENOTA");
    // The steps form a cycle, 2, 4 and 0 and then 2 again; the button in the console moves along
    // it one step per click.
    EXPECT_EQ(next_decimals(0), 2);
    EXPECT_EQ(next_decimals(2), 4);
    EXPECT_EQ(next_decimals(4), 0);
    EXPECT_TRUE(is_query_text(" execute procedure X"));
    EXPECT_FALSE(is_query_text("with x as (select 1 from rdb$database) select * from x"));
}

}  // namespace
}  // namespace zeter
