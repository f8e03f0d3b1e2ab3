// Opening datasets in one call: queries, parameter lists, tables with their index, SQL
// over in-memory datasets, existence tests.
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/open_helpers.h"
#include "core/sql/sql_monitor.h"
#include "core/sql/table_dataset.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Opens datasets through one-call helpers and checks what the caller gets back: rows fetched,
// update table, index order, messages and the dataset left after a failure. The helpers find the
// database through the connection name in defs_, so the global pointer to it has to be set before
// the first call. Rows follow a simple rule, numbers 1 to 120 with a price of 1.5 times the
// number, and the expected counts are worked out from it.
class OpenHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        reset_sql_monitor();
        defs_.ime_programa = "ZAVIZ";
        defs_.ime_baze = db_.connection_name();
        // The global keeps pointing at this member, so TearDown clears it before the fixture is
        // destroyed.
        set_table_definitions(&defs_);
        db_.exec("CREATE TABLE ARTIKLI (SIFRA INTEGER NOT NULL, NAZIV VARCHAR(30), CONSTRAINT PK_ART PRIMARY KEY (SIFRA))");
        db_.exec("CREATE TABLE CENE (SIFRA INTEGER, CENA NUMERIC(15,2))");
        db_.exec("CREATE TABLE ZAVIZ (ST INTEGER, NAZIV VARCHAR(30))");
        db_.exec("CREATE INDEX A_NAZIV ON ZAVIZ (NAZIV)");
        // This index is created after A_NAZIV and sorts behind it by name, so a table opened by ST
        // shows that the ending 0 decided the choice and not the position in a list.
        db_.exec("CREATE DESCENDING INDEX ZAVIZ0 ON ZAVIZ (ST)");
        // One block on the server fills both tables: article 1 costs 1.5, article 100 costs 150
        // and article 120 costs 180.
        db_.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 120) DO BEGIN "
                 "INSERT INTO ARTIKLI VALUES (:I, 'Artikel ' || :I); INSERT INTO CENE VALUES (:I, :I * 1.5); "
                 "I = I + 1; END END");
        db_.exec("INSERT INTO ZAVIZ VALUES (1, 'B')");
        db_.exec("INSERT INTO ZAVIZ VALUES (2, 'A')");
    }
    void TearDown() override { set_table_definitions(nullptr); }

    test::TempDatabase db_;
    TDatoteke defs_;
    test::RecordingUiGuard ui_;
};

TEST_F(OpenHelpers, RowsetsOfAtLeastFiftyOrAllRows) {
    struct Case {
        int rowset;
        int fetched_at_open;
    } cases[] = {{0, 120}, {-3, 120}, {10, 50}, {80, 80}};
    // Zero and negative sizes read the whole result at open. A size of 10 is raised to the minimum
    // of 50, while 80 is above it and stays as given.
    for (const auto& c : cases) {
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.rowset_size = c.rowset;
        ASSERT_TRUE(odpri_q("SELECT * FROM ARTIKLI ORDER BY SIFRA", q, o));
        // The fetched count has to be read before record_count, because counting the records runs
        // the cursor to its end.
        EXPECT_EQ(q->fetched_count(), c.fetched_at_open) << c.rowset;
        EXPECT_EQ(q->record_count(), 120);
    }
}

TEST_F(OpenHelpers, LiveQueryFindsItsUpdateTableAndPrimaryKey) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.live = true;
    o.find_update_target = true;
    // The lower-case keywords, the line break, the alias and the join all stand in the way of
    // finding the table. The first table of the FROM clause is taken, and its key comes from the
    // primary key constraint; CENE has none.
    ASSERT_TRUE(odpri_q("select a.*, c.cena\r\nfrom ARTIKLI a join CENE c on c.sifra = a.sifra", q, o));
    EXPECT_EQ(q->update_table, "ARTIKLI");
    EXPECT_EQ(q->key_fields, "SIFRA");
    EXPECT_EQ(q->fetched_count(), 120);  // live queries count every row
}

// A grid over a large live query reads it in rowsets; its writes commit at once while
// the cursor is still open.
TEST_F(OpenHelpers, LiveQueryInRowsetsFetchesOnDemandAndCommitsItsEditsAtOnce) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.live = o.find_update_target = true;
    o.rowset_size = 60;
    ASSERT_TRUE(odpri_q("SELECT * FROM ARTIKLI ORDER BY SIFRA", q, o));
    EXPECT_EQ(q->fetched_count(), 60);
    EXPECT_TRUE(q->can_fetch_more());

    // Positions count from zero, so 9 is the row with SIFRA 10, which the check below looks up.
    ASSERT_TRUE(q->move_to(9));
    ASSERT_TRUE(q->edit());
    ASSERT_TRUE(q->set_value("NAZIV", "Popravljen"));
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    // A second attachment sees only committed data. Finding the new text there, with half of the
    // rows still unread in q, proves that the post did not wait for the cursor to end.
    auto other = db_.open_second("OPEN_HELPERS_OTHER");
    db::Query check;
    check.set_connection(other.get());
    check.set_sql("SELECT NAZIV FROM ARTIKLI WHERE SIFRA = 10");
    check.open();
    EXPECT_EQ(check.value(0).toString(), "Popravljen");

    // The result tells whether rows arrived: the second batch takes the count from 60 to 120, and
    // the next call finds nothing.
    EXPECT_TRUE(q->fetch_next_rows());
    EXPECT_EQ(q->fetched_count(), 120);
    EXPECT_FALSE(q->fetch_next_rows());
    EXPECT_FALSE(q->can_fetch_more());
}

TEST_F(OpenHelpers, FailuresReturnFalseReportOnlyWhenAskedAndKeepTheDataset) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions quiet;
    quiet.show_errors = false;
    EXPECT_FALSE(odpri_q("SELECT * FROM NO_SUCH_TABLE", q, quiet));
    // The query object exists even after a failed open, so a caller must test the result or
    // active(), not the pointer.
    EXPECT_NE(q, nullptr);
    EXPECT_FALSE(q->active());
    EXPECT_TRUE(ui_->messages().empty());
    EXPECT_FALSE(odpri_q("SELECT * FROM NO_SUCH_TABLE", q, QString()));
    EXPECT_EQ(ui_->messages().size(), 1u);
}

// A report's SQL text that is not a SELECT is refused before it runs, with the reason shown.
TEST_F(OpenHelpers, AReportRefusesAStatementThatIsNotASelect) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions report;
    report.select_only = true;
    EXPECT_FALSE(odpri_q("DELETE FROM ZAVIZ", q, report));
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.contains("SELECT")) << ui_->last_message().text.toStdString();
    // A block with RETURNS delivers rows like a query and could be opened as one, yet it deletes.
    // Whether a statement returns rows is therefore not enough to let it through.
    EXPECT_FALSE(odpri_q("EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN DELETE FROM ZAVIZ; N = 1; SUSPEND; END", q,
                         report));
    EXPECT_EQ(ui_->messages().size(), 2u);
    ASSERT_TRUE(odpri_q("SELECT COUNT(*) FROM ZAVIZ", q, report));
    // Both rows of ZAVIZ are still there, so neither refused statement ran.
    EXPECT_EQ(q->field(0).as_integer(), 2);
}

TEST_F(OpenHelpers, ParameterListNeedsNamesAndValuesInPairs) {
    std::unique_ptr<db::Query> q;
    // The list alternates name and value, and the text 7 is accepted for an integer column.
    ASSERT_TRUE(odpri_q_param("SELECT NAZIV FROM ARTIKLI WHERE SIFRA = :S", q, {"S", "7"}));
    EXPECT_EQ(q->field(0).as_string(), "Artikel 7");
    EXPECT_TRUE(ui_->messages().empty());
    // Quotes in a value are data, never SQL.
    ASSERT_TRUE(odpri_q_param("SELECT COUNT(*) FROM ARTIKLI WHERE NAZIV = :N", q, {"N", "x' OR '1'='1"}));
    // Pasted into the statement, this value would make the condition true for all 120 articles.
    // Bound as a parameter it is compared as one text and matches none.
    EXPECT_EQ(q->field(0).as_integer(), 0);

    // The count error, and the query is opened all the same, without values.
    EXPECT_TRUE(odpri_q_param("SELECT COUNT(*) FROM ARTIKLI WHERE SIFRA = :S", q, {"S", "7", "X"}));
    // A parameter without a value is NULL, and a comparison with NULL is true for no row, so the
    // count is 0 although article 7 exists.
    EXPECT_EQ(q->field(0).as_integer(), 0);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->messages()[0].text.trimmed(), "Odpri-Q-Param: Obvezno mora biti sodo število parametrov!");
    EXPECT_EQ(ui_->messages()[0].kind, MessageKind::Error);
}

TEST_F(OpenHelpers, TableOpensInTheOrderOfItsZeroIndexElseTheFirst) {
    std::unique_ptr<TableDataset> t;
    ASSERT_TRUE(odpri_dat("zaviz", t));
    EXPECT_EQ(t->index_field_names, "ST");
    // The index runs downwards, so the row with ST 2 comes before the one with ST 1.
    EXPECT_EQ(t->field("ST").as_integer(), 2);  // descending index ZAVIZ0
    // ARTIKLI has no index with the zero ending, so its only index, that of the primary key, gives
    // the order. The filter leaves 101 to 120, which is 20 rows.
    ASSERT_TRUE(odpri_dat("ARTIKLI", t, {}, true, "SIFRA > 100"));
    EXPECT_EQ(t->index_field_names, "SIFRA");
    EXPECT_EQ(t->record_count(), 20);

    EXPECT_FALSE(odpri_dat("NIHCE", t));
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Warning);
    EXPECT_TRUE(ui_->last_message().text.startsWith("Ne morem odpreti tabele NIHCE!\r\n"));
    // The name carries a second statement. The call must fail, and the lookup after it shows that
    // the table was not dropped.
    EXPECT_FALSE(odpri_dat("ZAVIZ; DROP TABLE ZAVIZ", t, {}, false));
    EXPECT_TRUE(table_exists("ZAVIZ"));
}

TEST_F(OpenHelpers, EmptyLiveQueryForAppending) {
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(odpri_datq("ARTIKLI", q));
    // ARTIKLI holds 120 rows, but none are read: the caller gets the columns and the update table,
    // which is enough to append.
    EXPECT_TRUE(q->is_empty());
    EXPECT_EQ(q->field_count(), 2);
    EXPECT_EQ(q->update_table, "ARTIKLI");
}

TEST_F(OpenHelpers, TablesAndFieldsExist) {
    EXPECT_FALSE(table_exists(""));
    EXPECT_TRUE(table_exists("artikli"));
    // The quote must stay part of the name looked for. Read as SQL, the condition would be true
    // and the answer wrong.
    EXPECT_FALSE(table_exists("ARTIKLI' OR '1'='1"));
    EXPECT_TRUE(field_exists("naziv", "ARTIKLI"));
    // CENA is a column of another table, CENE, so the search has to be limited to the table given.
    EXPECT_FALSE(field_exists("CENA", "ARTIKLI"));
    EXPECT_FALSE(field_exists("", "ARTIKLI"));
    EXPECT_FALSE(field_exists("NAZIV", "NIHCE"));
    // A missing table or field is an ordinary answer here, not an error to show.
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(OpenHelpers, RefreshKeepsThePosition) {
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(odpri_q("SELECT SIFRA FROM ARTIKLI ORDER BY SIFRA", q, QString()));
    // Position 41 is the row with SIFRA 42. The delete leaves 100 rows, so the same position still
    // exists after the refresh.
    q->move_to(41);
    db_.exec("DELETE FROM ARTIKLI WHERE SIFRA > 100");
    EXPECT_TRUE(refresh_keep_position(*q));
    EXPECT_EQ(q->field(0).as_integer(), 42);
    q->move_to(99);
    db_.exec("DELETE FROM ARTIKLI WHERE SIFRA > 10");
    EXPECT_TRUE(refresh_keep_position(*q));
    EXPECT_EQ(q->field(0).as_integer(), 10);  // the row is gone: the last one
}

TEST_F(OpenHelpers, SqlOverDatasetsWithAliases) {
    std::unique_ptr<db::Query> art, cene;
    ASSERT_TRUE(odpri_q("SELECT * FROM ARTIKLI", art, QString()));
    ASSERT_TRUE(odpri_q("SELECT * FROM CENE", cene, QString()));
    sql_monitor_buffer().Aktiviran = true;
    std::unique_ptr<memdata::MemDataset> result;
    // Datasets and aliases are paired by their place in the two lists, so art is read as A and
    // cene as C.
    ASSERT_TRUE(odpri_qx("SELECT A.NAZIV, C.CENA FROM A JOIN C ON C.SIFRA = A.SIFRA WHERE C.CENA > 150 ORDER BY C.CENA",
                         result, {art.get(), cene.get()}, {"A", "C"}));
    // Article 100 costs exactly 150 and falls out, so the rows are 101 to 120, the cheapest of
    // them first.
    EXPECT_EQ(result->record_count(), 20);
    EXPECT_EQ(result->field("NAZIV").as_string(), "Artikel 101");
    EXPECT_EQ(sql_monitor_buffer().Pos.back().SqlType, "Odpri-QX");
    // The statement runs over memory, so the monitor records it without a database name.
    EXPECT_TRUE(sql_monitor_buffer().Pos.back().ImeBaze.isEmpty());

    std::unique_ptr<memdata::MemDataset> untouched;
    EXPECT_FALSE(odpri_qx("SELECT * FROM A", untouched, {art.get(), cene.get()}, {"A"}));
    // The two lists are compared before a result is made, so the pointer stays null, unlike a
    // query whose SQL fails to open.
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Odpri-QX: Neujemanje števila DataSet-ov in Alias-ov");

    EXPECT_FALSE(execute_qx("DELETE FROM A", {art.get(), cene.get()}, {"A"}));
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Neujemanje števila DataSet-ov in Alias-ov");

    memdata::MemDataset mem("M");
    mem.copy_from(*art);
    // Without an alias list, the dataset's own name M is the table name. The statement changes the
    // dataset passed in, leaving 10 of the 120 copied rows.
    EXPECT_TRUE(execute_qx("DELETE FROM M WHERE SIFRA > 10", {&mem}));
    EXPECT_EQ(mem.record_count(), 10);
    // Earlier steps have already left messages, so silence is checked by comparing the count
    // before and after.
    const auto before = ui_->messages().size();
    EXPECT_FALSE(execute_qx("DELETE FROM NOWHERE", {&mem}, {}, false));
    EXPECT_EQ(ui_->messages().size(), before);
}

}  // namespace
}  // namespace zeter
