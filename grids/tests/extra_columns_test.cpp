// Extra SQL columns on a real embedded database: the translation of "@FIELD@", the probe
// and its result columns, the refusal of anything but a SELECT, a result named like a
// field, the per-record query (one query for equal neighbours on database grids, one per
// record on cx grids), an SQL error shown once, the decimals, the definition of the
// owners, and the columns a database grid gets through its handler.
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/sql_monitor.h"
#include "core/state/company_state.h"
#include "forms/binding/dataset_table_model.h"
#include "grids/extra/extra_columns.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/handlers/cx_kgrid.h"
#include "grids/handlers/vk_grid.h"
#include "grids/tests/grid_fixture.h"
#include "grids/tests/listing_report.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/parameter_store.h"

#include <QHeaderView>
#include <QTableView>

#include <gtest/gtest.h>

namespace zeter::grids {
namespace {

using db::FieldType;

// Builds one record for each code, in the order given and with duplicates kept, so a test decides
// through the list alone which neighbouring records are equal. KOLICINA is the code times 1.5:
// code 1 gives 1.5, code 2 gives 3.
std::unique_ptr<memdata::MemDataset> grid_rows(const std::vector<int>& codes) {
    auto d = std::make_unique<memdata::MemDataset>(QStringLiteral("ART"));
    d->add_field("SIFRA", FieldType::Integer);
    d->add_field("NAZIV", FieldType::VarChar, 40);
    d->add_field("KOLICINA", FieldType::Double);
    d->open();
    for (int c : codes) {
        d->append();
        d->set_value("SIFRA", c);
        d->set_value("NAZIV", QStringLiteral("Artikel %1").arg(c));
        d->set_value("KOLICINA", c * 1.5);
        d->post();
    }
    return d;
}

// Adds up comparisons, each worth 0 or 1, over the monitor's current entries. The result covers
// whatever was logged since the last sql_monitor_empty(), so a test empties the log before the
// part it wants to measure.
int monitor_count(const QString& kind) {
    int n = 0;
    for (const SqlMonitorEntry& e : sql_monitor_entries())
        n += e.SqlType == kind;
    return n;
}

class ExtraColumnsTest : public ::testing::Test {
protected:
    // The table statements run before the monitor is emptied and switched on, so a test starts its
    // counts from nothing.
    void SetUp() override {
        reset_company_state();
        set_main_connection(&ldb_.db.connection());
        ldb_.db.exec("CREATE TABLE ZALOGE (ARTIKEL INTEGER, ZALOGA DOUBLE PRECISION, DATUM DATE)");
        // Four decimals, so that rounding to three is visible (1234.5678 becomes 1234.568). The
        // second article has a whole number and a NULL date for the other edge cases.
        ldb_.db.exec("INSERT INTO ZALOGE VALUES (1, 1234.5678, '2026-03-01')");
        ldb_.db.exec("INSERT INTO ZALOGE VALUES (2, 7, NULL)");
        sql_monitor_empty();
        sql_monitor_buffer().Aktiviran = true;
    }
    // Runs before the members are destroyed, so the main connection is cleared while the database
    // behind it still exists and no pointer to it is left over for the next test.
    void TearDown() override {
        sql_monitor_buffer().Aktiviran = false;
        sql_monitor_empty();
        set_main_connection(nullptr);
        reset_company_state();
    }
    int stock_rows() { return ldb_.count("SELECT COUNT(*) FROM ZALOGE"); }
    // Members are destroyed in reverse order: the database goes first, while the recording UI and
    // the temporary settings are still in place.
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    test::LayoutDatabase ldb_;
};

// The name between the "@" signs is a field of the grid's records, not of ZALOGE, whose own column
// is called ARTIKEL.
const QString kStock = QStringLiteral("SELECT ZALOGA FROM ZALOGE WHERE ARTIKEL = @SIFRA@");

// One scan gives two texts: one with named parameters for the run per record, and one with NULL in
// their place, which can run without any record.
TEST_F(ExtraColumnsTest, TranslationGivesParametersProbeAndNames) {
    auto rows = grid_rows({1});
    const ExtraSqlScan s = scan_extra_column_sql(kStock + " AND @SIFRA@ > 0 AND N = @NAZIV@", *rows, true);
    EXPECT_EQ(s.parameterised, "SELECT ZALOGA FROM ZALOGE WHERE ARTIKEL = :SIFRA AND :SIFRA > 0 AND N = :NAZIV");
    // A comparison with NULL is never true, so the probe selects no rows and serves to learn the
    // result's columns.
    EXPECT_EQ(s.probe, "SELECT ZALOGA FROM ZALOGE WHERE ARTIKEL = NULL AND NULL > 0 AND N = NULL");
    // The list has one entry per occurrence, not per name: SIFRA stands twice in the text and so
    // twice here.
    EXPECT_EQ(s.params, QStringList({"SIFRA", "SIFRA", "NAZIV"}));
    EXPECT_EQ(s.missing, "");
    // A name without its closing "@" runs to the end of the text.
    const ExtraSqlScan open_end = scan_extra_column_sql("SELECT 1 FROM RDB$DATABASE WHERE 1 = @SIFRA", *rows, true);
    EXPECT_EQ(open_end.parameterised, "SELECT 1 FROM RDB$DATABASE WHERE 1 = :SIFRA");
    // X is no field of the rows. With the last argument true this stops the scan and both texts
    // become "NOK"; with false, below, the name is turned into a parameter unchecked.
    const ExtraSqlScan stop = scan_extra_column_sql("SELECT @X@ FROM RDB$DATABASE", *rows, true);
    EXPECT_EQ(stop.parameterised, "NOK");
    EXPECT_EQ(stop.probe, "NOK");
    const ExtraSqlScan run = scan_extra_column_sql("SELECT @X@ FROM RDB$DATABASE", *rows, false);
    EXPECT_EQ(run.parameterised, "SELECT :X FROM RDB$DATABASE");
}

// The same function answers differently by mode: Check and Create return "OK" or "NOK", Create
// also fills the columns, and Run returns the parameterised text itself.
TEST_F(ExtraColumnsTest, CheckModeAcceptsASelectAndCreateModeMakesItsColumns) {
    auto rows = grid_rows({1, 2});
    QStringList params;
    EXPECT_EQ(parse_extra_column_sql(*rows, kStock, params, ExtraSqlMode::Check, 3), "OK");
    EXPECT_EQ(params, QStringList({"SIFRA"}));
    std::vector<ExtraColumn> columns;
    EXPECT_EQ(parse_extra_column_sql(*rows, "SELECT ZALOGA, DATUM, ARTIKEL FROM ZALOGE WHERE ARTIKEL = @SIFRA@",
                                     params, ExtraSqlMode::Create, 3, "Zaloga", &columns),
              "OK");
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].name, "ZALOGA");
    EXPECT_EQ(columns[0].type, FieldType::Double);
    // The three zeros after the point come from the decimals argument, 3.
    EXPECT_EQ(columns[0].format, "#,##0.000");
    EXPECT_EQ(columns[0].caption, "Zaloga");
    // Only the start of the generated name is fixed here; a test must not rely on what follows it.
    EXPECT_TRUE(columns[0].calc_name.startsWith("f_ZALOGA_"));
    // A DATE column of the database arrives as a Timestamp field.
    EXPECT_EQ(columns[1].type, FieldType::Timestamp);
    EXPECT_EQ(columns[2].type, FieldType::Integer);
    EXPECT_EQ(parse_extra_column_sql(*rows, kStock, params, ExtraSqlMode::Run, 0),
              "SELECT ZALOGA FROM ZALOGE WHERE ARTIKEL = :SIFRA");
    EXPECT_TRUE(ui_->messages().empty()) << test::message_texts(ui_->messages()).join("; ").toStdString();
}

TEST_F(ExtraColumnsTest, OnlyASelectIsRunAndNothingChanges) {
    auto rows = grid_rows({1});
    QStringList params;
    // The last statement begins with a SELECT and hides the DELETE behind a semicolon, so looking
    // at the first word alone would let it through.
    for (const QString& sql : {QStringLiteral("DELETE FROM ZALOGE WHERE ARTIKEL = @SIFRA@"),
                               QStringLiteral("UPDATE ZALOGE SET ZALOGA = 0"),
                               QStringLiteral("EXECUTE BLOCK AS BEGIN DELETE FROM ZALOGE; END"),
                               QStringLiteral("SELECT 1 FROM RDB$DATABASE; DELETE FROM ZALOGE")}) {
        SCOPED_TRACE(sql.toStdString());
        // Cleared in each round, so the check for a message below speaks of this statement and not
        // of an earlier one.
        ui_->clear_messages();
        EXPECT_EQ(parse_extra_column_sql(*rows, sql, params, ExtraSqlMode::Check, 2), "NOK");
        EXPECT_FALSE(ui_->messages().empty());
        EXPECT_EQ(stock_rows(), 2);
    }
    // A definition that slipped into the table computes nothing either.
    ExtraColumns extra(RuleGrid::Db, rows.get());
    // Set-up makes its own refusal and does not count on the definition having passed the check
    // mode before it was stored.
    EXPECT_FALSE(extra.set_up({"DELETE FROM ZALOGE", false, 2, {}}));
    EXPECT_EQ(stock_rows(), 2);
}

// A SELECT that moves a sequence or runs a procedure while it reads is refused before it
// runs, in the check and at set-up; the sequence has not moved.
TEST_F(ExtraColumnsTest, ASelectThatWouldChangeStateIsRefused) {
    ldb_.db.exec("CREATE SEQUENCE G_EXTRA");
    // SUSPEND makes the procedure selectable, so reading X from it looks like reading a table
    // while it advances the sequence by 10.
    ldb_.db.exec("CREATE PROCEDURE P_EXTRA RETURNS (X INTEGER) AS BEGIN X = GEN_ID(G_EXTRA, 10); SUSPEND; END");
    // GEN_ID with a step of 0 reads the value without moving it, so the test can compare before
    // and after without disturbing what it measures.
    const int sequence = ldb_.count("SELECT GEN_ID(G_EXTRA, 0) FROM RDB$DATABASE");
    auto rows = grid_rows({1});
    QStringList params;
    // The forms differ on purpose: a direct call, the standard syntax, lower case behind a comment
    // with a negative step, a function that writes session context, and a procedure.
    for (const QString& sql : {QStringLiteral("SELECT GEN_ID(G_EXTRA, 1) AS X FROM RDB$DATABASE"),
                               QStringLiteral("SELECT NEXT VALUE FOR G_EXTRA AS X FROM RDB$DATABASE"),
                               QStringLiteral("SELECT /* */ gen_id(G_EXTRA, -1) FROM ZALOGE WHERE ARTIKEL = @SIFRA@"),
                               QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'A', 'B') FROM RDB$DATABASE"),
                               QStringLiteral("SELECT X FROM P_EXTRA")}) {
        SCOPED_TRACE(sql.toStdString());
        ui_->clear_messages();
        EXPECT_EQ(parse_extra_column_sql(*rows, sql, params, ExtraSqlMode::Check, 2), "NOK");
        // Counted before set_up() runs, so the single message belongs to the check alone.
        EXPECT_EQ(ui_->messages().size(), 1u);
        ExtraColumns extra(RuleGrid::Db, rows.get());
        EXPECT_FALSE(extra.set_up({sql, false, 2, {}}));
        EXPECT_EQ(ldb_.count("SELECT GEN_ID(G_EXTRA, 0) FROM RDB$DATABASE"), sequence);
    }
    // A literal that names them is only text.
    ui_->clear_messages();
    // The same words inside quotes call nothing, so the refusal must tell literals from code.
    EXPECT_EQ(parse_extra_column_sql(*rows, "SELECT 'GEN_ID(G_EXTRA, 1)' AS X FROM RDB$DATABASE", params,
                                     ExtraSqlMode::Check, 2),
              "OK");
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(ExtraColumnsTest, AResultNamedLikeAFieldAndAMissingFieldAreRefused) {
    auto rows = grid_rows({1});
    QStringList params;
    // The alias clashes with NAZIV of the grid's rows; ZALOGE itself has no such column.
    EXPECT_EQ(parse_extra_column_sql(*rows, "SELECT ARTIKEL AS NAZIV FROM ZALOGE", params, ExtraSqlMode::Check, 2),
              "NOK");
    EXPECT_EQ(test::message_texts(ui_->messages()), QStringList({"Polje \"NAZIV\" že obstaja v podatkih!"}));
    // The report guard and the dialog script are in place before the call, because the dialog
    // opens and is answered inside parse_extra_column_sql().
    test::ListingReportGuard reports;
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Polje ne obstaja!!!");
        d.f9();
    });
    // ARTIKEL is a column of ZALOGE but not a field of the rows, and placeholders are looked up in
    // the rows, so it counts as missing.
    EXPECT_EQ(parse_extra_column_sql(*rows, "SELECT ZALOGA FROM ZALOGE WHERE ARTIKEL = @ARTIKEL@", params,
                                     ExtraSqlMode::Check, 2),
              "NOK");
    EXPECT_EQ(script.played(), 1);
    ASSERT_EQ(reports.reports.size(), 1u);
    EXPECT_EQ(reports.reports[0].title, "Izpis polj, ki so na voljo ");
    EXPECT_EQ(reports.reports[0].headings, QStringList({"Polje, ki ga nisem našel je : ARTIKEL"}));
    // The report lists each available field with its value in the record, formatted for display: 1
    // * 1.5 is shown as 1,50.
    EXPECT_EQ(reports.reports[0].rows, QStringList({"SIFRA | 1", "NAZIV | Artikel 1", "KOLICINA | 1,50"}));
}

// The codes 1, 1, 2, 1 separate reuse of the previous result from a cache by value. On the
// database grid row 1 reuses row 0, row 2 queries, and row 3 queries again although article 1 was
// read before: three refreshes. The cx grid refreshes for all four.
TEST_F(ExtraColumnsTest, EqualNeighboursCostOneQueryOnDatabaseGridsAndEveryRecordOnCxGrids) {
    auto rows = grid_rows({1, 1, 2, 1});
    ExtraColumns db_grid(RuleGrid::Db, rows.get());
    ASSERT_TRUE(db_grid.set_up({kStock, false, 3, {}}));
    std::vector<QVariant> values;
    // The rows are read in ascending order, which matters: a result is reused only when the record
    // calculated just before had equal parameters.
    for (int r = 0; r < 4; ++r)
        values.push_back(db_grid.CalcExtraColumns(r).value().at(0));
    EXPECT_DOUBLE_EQ(values[0].toDouble(), 1234.5678);
    EXPECT_DOUBLE_EQ(values[1].toDouble(), 1234.5678);
    EXPECT_DOUBLE_EQ(values[2].toDouble(), 7.0);
    EXPECT_DOUBLE_EQ(values[3].toDouble(), 1234.5678);
    // The statement is prepared once and then refreshed with new parameter values.
    EXPECT_EQ(monitor_count("Q-Prepare-Dod"), 1);
    EXPECT_EQ(monitor_count("Q-Refresh-Dod"), 3);  // rows 0, 2 and 3
    EXPECT_EQ(db_grid.model()->columnCount(), 1);  // no source model yet: the one extra column
    // Without this the three refreshes of the database grid would be added to those of the cx
    // grid.
    sql_monitor_empty();
    ExtraColumns cx(RuleGrid::Cx, rows.get());
    ASSERT_TRUE(cx.set_up({kStock, false, 3, "Zaloga"}));
    for (int r = 0; r < 4; ++r)
        cx.CalcExtraColumns(r);
    EXPECT_EQ(monitor_count("Q-Refresh-Dod"), 4);
    EXPECT_EQ(cx.model()->extra_columns().at(0).caption, "Zaloga");
}

// Record 1 finds article 1 and computes 1 / (1 - 1). Record 2 would fail in the same way, so a
// single message at the end proves that the first failure stopped the calculation.
TEST_F(ExtraColumnsTest, AnSqlErrorIsShownOnceAndTheColumnsStop) {
    auto rows = grid_rows({1, 2, 3});
    ExtraColumns extra(RuleGrid::Db, rows.get());
    // The probe (NULL) selects nothing; the first record divides by zero.
    ASSERT_TRUE(extra.set_up({"SELECT 1 / (ARTIKEL - @SIFRA@) AS X FROM ZALOGE WHERE ARTIKEL = @SIFRA@", false, 0, {}}));
    ui_->clear_messages();
    EXPECT_FALSE(extra.CalcExtraColumns(0).has_value());
    // The failure clears this flag; the later calls return no value instead of running the query
    // again.
    EXPECT_FALSE(extra.active);
    EXPECT_FALSE(extra.CalcExtraColumns(1).has_value());
    EXPECT_FALSE(extra.CalcExtraColumns(2).has_value());
    EXPECT_EQ(ui_->messages().size(), 1u);
}

TEST_F(ExtraColumnsTest, ThreeDecimalsShowWithTheProgramsSeparators) {
    // The codes cover three cases: article 1 has both values, article 2 has a NULL date, and
    // article 9 has no row in ZALOGE.
    auto rows = grid_rows({1, 2, 9});
    DatasetTableModel source(rows.get());
    ExtraColumns extra(RuleGrid::Db, rows.get());
    ASSERT_TRUE(extra.set_up({"SELECT ZALOGA, DATUM FROM ZALOGE WHERE ARTIKEL = @SIFRA@", false, 3, {}}));
    extra.model()->setSourceModel(&source);
    ExtraColumnsModel& m = *extra.model();
    // The source's three columns keep the places 0 to 2 and the two results follow as 3 and 4.
    ASSERT_EQ(m.columnCount(), 5);
    // No caption was given in the definition, so the header falls back to the result's name.
    EXPECT_EQ(m.headerData(3, Qt::Horizontal).toString(), "ZALOGA");
    EXPECT_EQ(m.index(0, 3).data().toString(), "1.234,568");
    EXPECT_EQ(m.index(1, 3).data().toString(), "7,000");
    EXPECT_EQ(m.index(0, 4).data().toString(), "01.03.2026");
    EXPECT_EQ(m.index(1, 4).data().toString(), "");  // NULL date
    EXPECT_EQ(m.index(2, 3).data().toString(), "");  // no row for article 9
    EXPECT_EQ(m.index(0, 1).data().toString(), "Artikel 1");  // the source's own columns
    EXPECT_FALSE(m.index(0, 3).flags() & Qt::ItemIsEditable);
}

// An empty in-memory table with the fields the definition lookup reads. The fields must be added
// before open().
std::unique_ptr<memdata::MemDataset> definition_cache() {
    auto c = std::make_unique<memdata::MemDataset>(QStringLiteral("CACHE"));
    for (const char* f : {"FORM", "GRID", "LASTNIK_POSTAJA", "LASTNIK_UPORABNIK", "NAZIV"})
        c->add_field(f, FieldType::VarChar, 100);
    c->add_field("SQL", FieldType::TextBlob);
    for (const char* f : {"SIFRA", "LASTNIK_ID_UPORABNIK", "ST_DECIMALK", "NEAKTIVEN"})
        c->add_field(f, FieldType::Integer);
    c->open();
    return c;
}

// The owner is given by station, user and user id; empty texts with id 0 make a definition for
// everyone. FORM and GRID are fixed and in capitals, so callers that pass other case also test
// that case is ignored.
void add_definition(memdata::MemDataset& c, int sifra, const QString& station, const QString& user, int id,
                    const QString& naziv, const QString& sql, int inactive = 0) {
    c.append();
    c.set_value("SIFRA", sifra);
    c.set_value("FORM", "FORM_ART");
    c.set_value("GRID", "DBGRID");
    c.set_value("LASTNIK_POSTAJA", station);
    c.set_value("LASTNIK_UPORABNIK", user);
    c.set_value("LASTNIK_ID_UPORABNIK", id);
    c.set_value("NAZIV", naziv);
    c.set_value("SQL", sql);
    c.set_value("ST_DECIMALK", 3);
    c.set_value("NEAKTIVEN", inactive);
    c.post();
}

// The user's own definition comes before the station's, and the station's before the one for
// everyone. The user's inactive one is still returned rather than skipped, so switching it off
// does not bring back the station's columns.
TEST_F(ExtraColumnsTest, TheUsersDefinitionDecidesEvenWhenSwitchedOff) {
    auto cache = definition_cache();
    add_definition(*cache, 1, "", "", 0, "vsi", "A");
    add_definition(*cache, 2, "POSTAJA1", "", 0, "postaja", "B");
    add_definition(*cache, 3, "", "JANEZ", 7, "janez", "C", 1);
    // Returns the name of the definition found, marked when it is inactive, or "-" when there is
    // none, so one comparison checks both.
    auto find = [&](const QString& station, const QString& user, int id) {
        const std::optional<ExtraDefinition> d = find_extra_definition(*cache, "form_art", "dbgrid", station, user, id);
        return d ? d->naziv + (d->inactive ? " (off)" : "") : QString("-");
    };
    EXPECT_EQ(find("POSTAJA1", "JANEZ", 7), "janez (off)");
    EXPECT_EQ(find("POSTAJA1", "JANEZ", 8), "postaja");  // the user's id must match too
    EXPECT_EQ(find("POSTAJA1", "MIHA", 2), "postaja");
    EXPECT_EQ(find("POSTAJA2", "MIHA", 2), "vsi");
    EXPECT_EQ(find("POSTAJA2", "", 0), "vsi");

    // Placeholders in a user's name are his name, nothing more.
    add_definition(*cache, 4, "", "JANEZ%1", 7, "janez%1", "D");
    add_definition(*cache, 5, "", "50%2", 9, "petdeset", "E");
    // User id 7 also owns definition 3 under the name JANEZ, so the name must match as a whole,
    // with its "%1" untouched.
    EXPECT_EQ(find("POSTAJA2", "JANEZ%1", 7), "janez%1");
    EXPECT_EQ(find("POSTAJA2", "50%2", 9), "petdeset");
    EXPECT_EQ(find("POSTAJA2", "50%2", 8), "vsi");
}

// The handler puts the extra columns' model between the grid and its own model when constructed,
// and restores the grid's model when destroyed. The inner blocks fix when that happens.
TEST_F(ExtraColumnsTest, ADatabaseGridGetsTheColumnsThroughItsHandler) {
    test::ParameterStoreGuard params;
    params->values["NASTAVITVE_DODATNIH_POLJ_NA_GRIDU"] = true;
    auto cache = definition_cache();
    add_definition(*cache, 1, "", "", 0, "zaloga", kStock);
    // Only number 3 yields the cache here, while the cx test below answers to 7: the two kinds of
    // grid ask for different caches.
    const SettingsCacheProvider previous =
        set_settings_cache_provider([&](int n) { return n == 3 ? cache.get() : nullptr; });
    auto rows = grid_rows({1, 2});
    DatasetTableModel model(rows.get());
    {
        QWidget form;
        // The copy suffix "_3" is dropped and case ignored, so this form still finds the
        // definition stored for FORM_ART.
        form.setObjectName("form_art_3");
        auto* grid = new QTableView(&form);
        grid->setObjectName("dbGrid");
        grid->setModel(&model);
        {
            TVKGrid handler(grid, &form, false);
            ASSERT_NE(handler.extra_columns(), nullptr);
            EXPECT_EQ(grid->model(), handler.extra_columns()->model());
            EXPECT_EQ(grid->model()->columnCount(), 4);
            EXPECT_EQ(grid->model()->index(0, 3).data().toString(), "1.234,568");
            EXPECT_EQ(grid->model()->index(1, 3).data().toString(), "7,000");
            // The lookup goes through the model in between and still gives the grid's own model.
            EXPECT_EQ(dataset_model(grid), &model);
        }
        EXPECT_EQ(grid->model(), &model);  // the handler takes its columns back with it
        // Switched off: the grid keeps its own columns.
        params->values["NASTAVITVE_DODATNIH_POLJ_NA_GRIDU"] = false;
        TVKGrid off(grid, &form, false);
        EXPECT_EQ(off.extra_columns(), nullptr);
        EXPECT_EQ(grid->model(), &model);
    }
    // The lambda refers to the local cache, so the earlier provider is put back before the cache
    // is destroyed.
    set_settings_cache_provider(previous);
}

}  // namespace
}  // namespace zeter::grids

namespace zeter::grids {
namespace {

TEST_F(ExtraColumnsTest, ACxViewGetsItsColumnsHiddenAndNamedAfterTheResult) {
    test::ParameterStoreGuard params;
    auto cache = definition_cache();
    add_definition(*cache, 1, "", "", 0, "Zaloga", kStock);
    // The helper writes DBGRID as the grid, so the record is changed to the name of the cx view,
    // in capitals.
    cache->first();
    cache->edit();
    cache->set_value("GRID", "TVART");
    cache->post();
    const SettingsCacheProvider previous =
        set_settings_cache_provider([&](int n) { return n == 7 ? cache.get() : nullptr; });
    // Article 2 comes first, unlike in ZALOGE, so the values checked below must follow the grid's
    // record and not the table's order.
    auto rows = grid_rows({2, 1});
    DatasetTableModel model(rows.get());
    QWidget form;
    form.setObjectName("form_art");
    auto* view = new CxGridView(&model, &form);
    view->setObjectName("tvArt");
    // For cx grids the switch must exist in the store.
    EXPECT_EQ(TcxKGrid(view, &form, false).extra_columns(), nullptr);
    params->values["NASTAVITVE_DODATNIH_POLJ_NA_GRIDU"] = true;
    {
        TcxKGrid handler(view, &form, false);
        ASSERT_NE(handler.extra_columns(), nullptr);
        ASSERT_EQ(view->model()->columnCount(), 4);
        // The column starts hidden, but its field, caption and values can be read all the same.
        EXPECT_TRUE(view->isColumnHidden(3));
        EXPECT_EQ(view->column_field(3), "ZALOGA");
        EXPECT_EQ(view->column_of_field("ZALOGA"), 3);
        EXPECT_EQ(view->column_caption(3), "Zaloga");
        EXPECT_EQ(view->model()->index(0, 3).data().toString(), "7,000");
        EXPECT_EQ(view->model()->index(1, 3).data().toString(), "1.234,568");
        EXPECT_EQ(view->dataset_model(), &model);
    }
    // The handler is gone here and the view has its own model and three columns back.
    EXPECT_EQ(view->source_model(), &model);
    EXPECT_EQ(view->model()->columnCount(), 3);
    set_settings_cache_provider(previous);
}

}  // namespace
}  // namespace zeter::grids
