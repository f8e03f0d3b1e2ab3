// Program parameters over a real PARAM table: the administration program's getter, the
// cache and direct reads, and writes that touch the database only when they must.
#include "core/db/query.h"
#include "core/settings/program_parameters.h"
#include "core/sql/sql_monitor.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"
#include "schema/parameter_report.h"
#include "schema/parameter_store.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

// The tests share one chain: row() and the setters write to PARAM in db_, store_ holds what it
// read from there on open, and stored() and count() look at the table itself. Comparing the two
// sides shows whether cache and database agree.
class Parameters : public ::testing::Test {
protected:
    // The order matters: the guard takes db_ and defs_ after the program name is set, and the
    // table with its rows must be there before store_.open() reads them. A row added later is not
    // in the cache until the store is opened again.
    void SetUp() override {
        defs_.ime_programa = "FAKT";
        company_.emplace(db_, defs_);
        current_company().ime_programa = "FAKT";
        db_.exec("CREATE TABLE PARAM (ID_PARAM INTEGER NOT NULL, IME_PROGRAMA CHAR(10), OPIS CHAR(40), TIP CHAR(2), "
                 "VREDNOST CHAR(150))");
        db_.exec("CREATE GENERATOR G_PARAM");
        // The trigger numbers the rows, so row() leaves ID_PARAM out although the column is NOT
        // NULL; the seven rows below get 1 to 7.
        db_.exec("CREATE TRIGGER T_PARAM FOR PARAM BEFORE INSERT AS BEGIN NEW.ID_PARAM = GEN_ID(G_PARAM, 1); END");
        row("FAKT", "VKLOP", "B", "TRUE");
        row("FAKT", "ZACETEK", "D", "30.12.1899");
        row("FAKT", "DAN", "D", "05.03.2024");
        row("FAKT", "STEVILO", "I", "12");
        row("FAKT", "NAPIS", "C", "Besedilo");
        // Two rows belong to other programs. The SKUPNI one is shared and is read like FAKT's own,
        // while the TQ one is reached by naming the program.
        row("SKUPNI", "SKUPNI_NAPIS", "C", "Vsi");
        row("TQ", "TUJI", "I", "3");
        ASSERT_TRUE(store_.open(db_.connection_name()));
    }
    // Ends the guard while the database, the definitions and the store it was used with still
    // exist.
    void TearDown() override { company_.reset(); }
    void row(const QString& program, const QString& name, const QString& type, const QString& value) {
        db_.exec("INSERT INTO PARAM (IME_PROGRAMA, OPIS, TIP, VREDNOST) VALUES ('" + program + "', '" + name + "', '" +
                 type + "', '" + value + "')");
    }
    // Reads the table past the store. A missing row gives "none" and an SQL NULL gives "NULL", so
    // a test can tell them apart; trimmed() takes off the blanks that pad CHAR(150).
    QString stored(const QString& name) {
        auto q = db_.query("SELECT VREDNOST FROM PARAM WHERE OPIS = '" + name + "'");
        return q->is_empty() ? QString("none") : q->field(0).is_null() ? QString("NULL") : q->field(0).as_string().trimmed();
    }
    qint64 count(const QString& sql) { return db_.query(sql)->field(0).as_integer(); }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    TParameterStore store_;
};

// The store was opened under FAKT and holds STEVILO, yet under ZETER the getter returns an invalid
// QVariant, with a null store too. The boolean form turns that into false and reports the wrong
// type.
TEST_F(Parameters, TheAdministrationProgramReadsNothing) {
    current_company().ime_programa = "ZETER";
    EXPECT_FALSE(get_program_parameter(&store_, "STEVILO", {}, {}, false, u'I').isValid());
    EXPECT_FALSE(get_program_parameter(nullptr, "STEVILO", {}, "TQ", false, u'I').isValid());
    EXPECT_FALSE(get_program_parameter_bool(&store_, "VKLOP", {}, {}, false));
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Parameter ni tipa Boolean!");
}

TEST_F(Parameters, CachedAndDirectReads) {
    EXPECT_TRUE(get_program_parameter_bool(&store_, "VKLOP", db_.connection_name(), {}, false));
    EXPECT_EQ(stored("VKLOP"), "1");  // TRUE is stored again as 1
    row("TQ", "TRUE_DIRECT", "B", "TRUE");
    // Naming a program reads the row directly, which is why a row inserted after open() is found.
    // Here the text TRUE counts as false, unlike VKLOP, which the cached path turned into 1.
    EXPECT_EQ(get_program_parameter(&store_, "TRUE_DIRECT", {}, "TQ", false, u'B'), QVariant(false));
    // The name is given in lower case and still finds ZACETEK. Its date, 30.12.1899, is day zero
    // of the count, so the result is 0.0.
    EXPECT_EQ(get_program_parameter(&store_, "zacetek", {}, {}, false, u'D').toDouble(), 0.0);
    // 05.03.2024 is day 45356 counted from 30.12.1899, hence above 45000.
    EXPECT_GT(get_program_parameter(&store_, "DAN", {}, {}, false, u'D').toDouble(), 45000.0);
    EXPECT_EQ(get_program_parameter(&store_, "STEVILO", {}, {}, false, u'I'), QVariant(12));
    EXPECT_EQ(get_program_parameter(&store_, "SKUPNI_NAPIS", {}, {}, false, u'C'), QVariant("Vsi"));
    EXPECT_EQ(get_program_parameter(&store_, "TUJI", {}, "TQ", false, u'I'), QVariant(3));
    // A direct read of a missing name gives the zero of the asked type without a message. The
    // cached read of NEZNAN below differs: it gives an empty string and reports the unknown name.
    EXPECT_EQ(get_program_parameter(&store_, "NI_GA", {}, "TQ", false, u'I'), QVariant(0));
    EXPECT_TRUE(ui_->messages().empty());
    EXPECT_EQ(get_program_parameter(&store_, "NEZNAN", {}, {}, false, u'I'), QVariant(QString()));
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Nepoznan parameter: NEZNAN");
    // Through the core library's interface.
    EXPECT_EQ(store_.value("NAPIS"), std::optional<QVariant>(QVariant("Besedilo")));
}

TEST_F(Parameters, WritesTouchTheDatabaseOnlyWhenTheyMust) {
    reset_sql_monitor();
    sql_monitor_buffer().Aktiviran = true;
    // An active monitor with no kind chosen records nothing, so all events are switched on.
    // Otherwise the count below would stay 0 whether or not a write happened.
    sql_monitor_buffer().ZapisVsehDogodkov = true;
    set_program_parameter(&store_, "STEVILO", 12, {}, true, 0, {}, u'I');
    // Counts over the whole buffer, so the results add up: 0 after writing the equal value 12,
    // then 1 after the change to 13.
    auto statements = [] {
        int n = 0;
        for (const SqlMonitorEntry& e : sql_monitor_buffer().Pos) n += e.SqlType == "Q-Tmp";
        return n;
    };
    EXPECT_EQ(statements(), 0) << "an equal value wrote";
    set_program_parameter(&store_, "STEVILO", 13, {}, true, 0, {}, u'I');
    EXPECT_EQ(statements(), 1);
    EXPECT_EQ(stored("STEVILO"), "13");
    // The text "null" for a C parameter ends up as an SQL NULL, not as four letters.
    set_program_parameter(&store_, "NAPIS", "null", {}, true, 0, {}, u'C');
    EXPECT_EQ(stored("NAPIS"), "NULL");
    // The monitor buffer is global and TearDown does not reset it, so recording must not stay on
    // for later tests.
    sql_monitor_buffer().Aktiviran = false;

    // A parameter the store knows without a row: inserted once, its id remembered.
    store_.parameters["NOV"] = trec_parameter{-1, u'I', 0, false, false};
    set_program_parameter(&store_, "NOV", 4, {}, true, 0, {}, u'I');
    EXPECT_EQ(stored("NOV"), "4");
    EXPECT_GT(store_.parameters["NOV"].id_param, 0);
    // The id remembered by the first write leads this one to the same row; with the id still -1 in
    // the cache the store would have to look for the row again.
    set_program_parameter(&store_, "NOV", 5, {}, true, 0, {}, u'I');
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARAM WHERE OPIS = 'NOV'"), 1);
    EXPECT_EQ(stored("NOV"), "5");

    // A shared one whose SKUPNI row exists is not inserted twice.
    store_.parameters["SKUPNI_NAPIS"].id_param = -1;
    // The cached id says there is no row although SetUp inserted one. An insert made on that word
    // alone would raise the count to 2.
    set_program_parameter(&store_, "SKUPNI_NAPIS", "Drugo", {}, true, 0, {}, u'C');
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARAM WHERE OPIS = 'SKUPNI_NAPIS'"), 1);

    // Direct writes with a program.
    set_program_parameter(&store_, "TUJI_NOV", QVariant(), {}, true, 0, "TQ", u'R');
    // An invalid value written as type R is stored as the text 0.0, and the missing row is
    // inserted with the given program and type.
    EXPECT_EQ(stored("TUJI_NOV"), "0.0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARAM WHERE OPIS = 'TUJI_NOV' AND IME_PROGRAMA = 'TQ' AND TIP = 'R'"), 1);
}

TEST_F(Parameters, ARefusedWriteLeavesTheCachedValue) {
    db_.exec("CREATE EXCEPTION E_PARAM_ZAKLENJEN 'zaklenjeno'");
    // The trigger raises the exception on every UPDATE of PARAM, so the server itself refuses the
    // write. The exception has to exist before the trigger can name it.
    db_.exec("CREATE TRIGGER T_PARAM_ZAKLEP FOR PARAM BEFORE UPDATE AS BEGIN EXCEPTION E_PARAM_ZAKLENJEN; END");
    set_program_parameter(&store_, "STEVILO", 13, {}, false, 0, {}, u'I');
    EXPECT_EQ(stored("STEVILO"), "12");
    // The cache must still say 12. Had it taken 13 from the refused write, the next write of 13
    // would look unchanged and be skipped, and the row would keep 12.
    EXPECT_EQ(get_program_parameter(&store_, "STEVILO", {}, {}, false, u'I'), QVariant(12));
    // With the row writable again the same value is written, not skipped as unchanged.
    db_.exec("DROP TRIGGER T_PARAM_ZAKLEP");
    set_program_parameter(&store_, "STEVILO", 13, {}, false, 0, {}, u'I');
    EXPECT_EQ(stored("STEVILO"), "13");
    EXPECT_EQ(get_program_parameter(&store_, "STEVILO", {}, {}, false, u'I'), QVariant(13));
}

TEST_F(Parameters, MemoParametersAreWrittenAndReadAsStreams) {
    db_.exec("CREATE TABLE PARAM_MEMO (ID_PARAM INTEGER NOT NULL, IME_PROGRAMA CHAR(10), OPIS CHAR(40), "
             "VREDNOST BLOB SUB_TYPE TEXT CHARACTER SET WIN1250)");
    db_.exec("CREATE GENERATOR G_PARAM_MEMO");
    db_.exec("CREATE TRIGGER T_PARAM_MEMO FOR PARAM_MEMO BEFORE INSERT AS BEGIN "
             "NEW.ID_PARAM = GEN_ID(G_PARAM_MEMO, 1); END");
    // The M row in PARAM makes DOLGO known to the store, while its content lives in PARAM_MEMO.
    // The store is opened again because this row came after SetUp, and because the memo table has
    // to be named.
    row("FAKT", "DOLGO", "M", "");
    ASSERT_TRUE(store_.open(db_.connection_name(), "PARAM", "PARAM_MEMO"));
    auto memo_rows = [&](const QString& name) {
        return count("SELECT COUNT(*) FROM PARAM_MEMO WHERE OPIS = '" + name + "'");
    };

    // Three megabytes holding every byte value, the ones WIN1250 leaves undefined and NUL among them.
    QByteArray large(3 * 1024 * 1024, '\0');
    // Since 7 is odd, each block of 256 bytes holds every value once, and i / 256 shifts each
    // block by one: the first starts 0, 7, 14, the second 1, 8, 15. Neighbouring blocks therefore
    // differ, and a swapped or repeated one shows up.
    for (int i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7 + i / 256) % 256);
    set_program_parameter(&store_, "dolgo", large, {}, true, 0, {}, u'M');
    EXPECT_EQ(memo_rows("DOLGO"), 1);
    // The last argument asks for the raw bytes as a QByteArray; without it the same kind of
    // parameter comes back as text, as the TUJ_MEMO reads below show.
    const QVariant back = get_program_parameter(&store_, "DOLGO", {}, {}, false, u'M', true);
    ASSERT_EQ(back.typeId(), QMetaType::QByteArray);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not three megabytes.
    EXPECT_TRUE(back.toByteArray() == large) << "size " << back.toByteArray().size();

    // Written again: the same row takes the new bytes.
    const QByteArray small("prva\0druga\x81\x98", 12);
    // The length 12 is given because the NUL after "prva" would otherwise end the literal at 4
    // bytes: 4 + 1 + 5 + 2.
    set_program_parameter(&store_, "DOLGO", small, {}, true, 0, {}, u'M');
    EXPECT_EQ(memo_rows("DOLGO"), 1);
    EXPECT_EQ(get_program_parameter(&store_, "DOLGO", {}, {}, false, u'M', true).toByteArray(), small);

    // Direct writes and reads for another program; a null stream stores NULL.
    set_program_parameter(&store_, "TUJ_MEMO", QByteArray("tuje"), {}, true, 0, "TQ", u'M');
    EXPECT_EQ(get_program_parameter(&store_, "TUJ_MEMO", {}, "TQ", false, u'M', true).toByteArray(), QByteArray("tuje"));
    EXPECT_EQ(get_program_parameter(&store_, "TUJ_MEMO", {}, "TQ", false, u'M'), QVariant("tuje"));
    set_program_parameter(&store_, "TUJ_MEMO", QByteArray(), {}, true, 0, "TQ", u'M');
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARAM_MEMO WHERE OPIS = 'TUJ_MEMO' AND VREDNOST IS NULL"), 1);
    // A missing memo read as a stream is still a QByteArray, only empty, and no message is shown.
    const QVariant none = get_program_parameter(&store_, "NI_GA", {}, "TQ", false, u'M', true);
    EXPECT_EQ(none.typeId(), QMetaType::QByteArray);
    EXPECT_TRUE(none.toByteArray().isEmpty());
    EXPECT_TRUE(ui_->messages().empty());
}

// Kept outside the report because the factory gives the report away; the test reads the lines
// after it is gone.
struct PrintedLines {
    QStringList titles;
    QStringList lines;
};

class RuleMarkingReport : public PForm {
public:
    explicit RuleMarkingReport(PrintedLines& p) : p_(p) {}
    bool Init(int, int, const QString& title, const QString&, bool) override {
        p_.titles << title;
        return true;
    }
    // simplified() squeezes the column padding, so a line compares as "1 DAN 05.03.2024" whatever
    // the column widths are.
    void PrintLeftLine(const QString& text) override { p_.lines << text.simplified(); }
    void PrintRule(QChar) override { p_.lines << "-"; }
    void EndListing() override {}
    bool Finish() override { return true; }

private:
    PrintedLines& p_;
};

// Answers without a window: it records labels and the output caption, leaves checkboxes and texts
// at their preset values, and confirms or cancels as told when it was made.
class RecordingDialog : public TForm_ekran {
public:
    RecordingDialog(QStringList& labels, bool confirm) : labels_(labels), confirm_(confirm) {}
    void add_checkbox(const QString&, bool*) override {}
    void add_izhod(const QString& caption, int* value) override {
        labels_ << "izhod: " + caption;
        *value = 100;
    }
    void add_text(const QString&, QString*, int) override {}
    void add_label(const QString& text) override { labels_ << text; }
    int ShowModal() override { return confirm_ ? 1 : kModalCancel; }

private:
    QStringList& labels_;
    bool confirm_;
};

TEST_F(Parameters, StateReportListsTheCachedValuesForServiceAdministrators) {
    PrintedLines printed;
    QStringList labels;
    bool confirm = true;
    const ReportObjectFactory previous_report =
        set_report_object_factory([&] { return std::make_unique<RuleMarkingReport>(printed); });
    // The factory captures confirm by reference, so changing the variable later decides how the
    // next dialog answers.
    const ParamDialogFactory previous_dialog = set_param_dialog_factory(
        [&](const QString& caption, int) {
            labels << caption;
            return std::make_unique<RecordingDialog>(labels, confirm);
        });
    const int user = current_company().user_id;
    // An M parameter put straight into the cache. It must stay out of the listing, which counts 6
    // parameters and not 7.
    store_.parameters["OPOMBA"] = trec_parameter{-1, u'M', QString("ni v izpisu"), false, false};

    parameter_state_report(store_, false);  // an ordinary user: nothing
    EXPECT_TRUE(labels.isEmpty());

    current_company().user_id = -1;
    parameter_state_report(store_, false);
    EXPECT_EQ(labels, (QStringList{"Trenutno stanje parametrov", " ",
                                   "Parametre lahko natisnete v PDF datoteko ali izvozite v XLS",
                                   QString::fromUtf8("izhod: Kam pišem")}));
    EXPECT_EQ(printed.titles, QStringList{"Trenutno stanje parametrov "});
    // Sorted by name and taken from the cache: VKLOP shows 1 for the stored TRUE, ZACETEK shows 0
    // for day zero, and TUJI of program TQ is absent.
    EXPECT_EQ(printed.lines, (QStringList{QString::fromUtf8("Število parametrov 6"), "ZS Opis Vrednost", "-",
                                          "1 DAN 05.03.2024", "2 NAPIS Besedilo", "3 SKUPNI_NAPIS Vsi",
                                          "4 STEVILO 12", "5 VKLOP 1", "6 ZACETEK 0"}));

    // A name the store does not know offers the report with the error lines first; a
    // cancelled dialog prints nothing.
    labels.clear();
    printed = {};
    confirm = false;
    EXPECT_EQ(get_program_parameter(&store_, "NEZNAN", {}, {}, false, u'I'), QVariant(QString()));
    ASSERT_GE(labels.size(), 4);
    EXPECT_EQ(labels.at(2), QString::fromUtf8("Prišlo je do napake pri branju parametrov"));
    EXPECT_TRUE(printed.titles.isEmpty());
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Nepoznan parameter: NEZNAN");

    // The user and both factories are global, and the factories refer to locals of this test, so
    // they are put back before those locals go.
    current_company().user_id = user;
    set_report_object_factory(previous_report);
    set_param_dialog_factory(previous_dialog);
}

}  // namespace
}  // namespace zeter
