// The code-list filters: the registry operations, the check of users' SQL conditions,
// the loader's precedence over FILTRI_NA_SIFRANTIH, and the browse form's filter
// commands and dialog on the fixture's TEST_SIF (SIFRA 1 Ena AKTIVEN 1, 2 Dva 0, 5 Pet 1).
#include "filter_tables.h"
#include "sifrant_fixture.h"

#include "codelists/code_list_conditions.h"
#include "codelists/filters/code_list_filters.h"
#include "codelists/izbira_vec_zapisov.h"
#include "core/memdata/mem_dataset.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/state/company_state.h"
#include "forms/binding/dataset_table_model.h"
#include "paramdialog/testing/ekran_script.h"

#include <QAction>
#include <QDate>
#include <QRegularExpression>
#include <QTabWidget>

namespace zeter::test {
namespace {

// Exercises saved filters from the table row to the rows a user sees. Rows written to
// FILTRI_NA_SIFRANTIH are loaded into the registered TEST_SIF descriptor, and an opened browse
// form or picker turns them into a condition on the table; other tests skip the table and fill the
// descriptor directly. Changed rows act only after the next load, so the order is write, load,
// open. Messages are recorded instead of shown, and tests that count them in a loop clear them
// just before the form opens.
class CodeListFilters : public SifrantFixture {
protected:
    // The user name has to equal the one row() writes for owner "U", or those rows would belong to
    // somebody else.
    CodeListFilters() {
        create_filter_table(db_);
        current_company().user = QStringLiteral("ANA");
    }
    // User and menu notes live in the company state, not in the fixture, so they are emptied here
    // to keep them from the next test.
    ~CodeListFilters() override {
        current_company().user.clear();
        current_company().menuji_opombe.clear();
    }
    Trec_sifrant& d() { return *find_code_list("TEST_SIF"); }
    // Numbers the saved rows from 1 in each test, so a test can delete a row by its position; the
    // inserts written out by hand use 50 and up to stay clear of these.
    int next_ = 1;
    // A saved filter row: owner "" everybody, "P" this workstation, "U" this user, "X" another workstation.
    void row(const QString& owner, const QString& polje, const QString& tip, int od, int do_,
             const QString& sw = {}, const QString& text = {}) {
        // Owner "" leaves both owner columns as empty strings, and "X" differs from "P" only in
        // the station name.
        const QString station = owner == "P" ? filter_station() : owner == "X" ? QStringLiteral("DRUGA") : QString();
        const QString user = owner == "U" ? QStringLiteral("ANA") : QString();
        // Each arg() call fills the lowest markers still left, so a value holding a percent sign
        // and a digit would shift the later ones. Only the text filter has its quotes doubled;
        // field and type go in as given and must not contain a quote. A non-empty text also sets
        // PRIVZETO_TEXT_FILTER to 1, which switches the entry on.
        db_.exec(QString("INSERT INTO FILTRI_NA_SIFRANTIH (SIFRA, NAZIV, IME_PROGRAMA, LASTNIK_UPORABNIK, "
                         "LASTNIK_POSTAJA, IME_SIFRANTA, IME_POLJA, TIP_FILTRA, OPIS_OD, PRIVZETO_INT_OD, "
                         "PRIVZETO_INT_DO, IME_SIFRANTA_NA_POLJU, TEXT_FILTER, PRIVZETO_TEXT_FILTER) VALUES "
                         "(%1, 'f', 'TEST', '%2', '%3', 'TEST_SIF', '%4', '%5', 'opis %4', %6, %7, '%8', %9, %10)")
                     .arg(next_++)
                     .arg(user, station, polje, tip)
                     .arg(od)
                     .arg(do_)
                     .arg(sw, text.isEmpty() ? QStringLiteral("NULL") : "'" + QString(text).replace("'", "''") + "'")
                     .arg(text.isEmpty() ? 0 : 1));
    }
    // The rows the shown form lists and the rows a second query counts.
    int shown_rows(Tvf_n_sifrant& f) { return f.model()->rowCount(); }
};

TEST_F(CodeListFilters, RegistryOperationsAddUpdateSetAndClear) {
    // List name, type and field are given in lower case on purpose of the checks below: the list
    // is still found, type and field are stored in upper case, and the empty label becomes "Polje
    // SIFRA".
    dodaj_filter("test_sif", u'i', "sifra", {}, {}, 0);
    ASSERT_EQ(d().filter.max, 1);
    EXPECT_EQ(d().filter.pos[0].polje, "SIFRA");
    EXPECT_EQ(d().filter.pos[0].tip, u'I');
    EXPECT_EQ(d().filter.pos[0].labela, "Polje SIFRA");
    dodaj_filter("TEST_SIF", u'I', "SIFRA", "Šifra", "sm", 0);  // the same field and kind: updated
    dodaj_filter("TEST_SIF", u'I', "SIFRA", "Fiksna", {}, 1);   // another kind: a second entry
    ASSERT_EQ(d().filter.max, 2);
    EXPECT_EQ(d().filter.pos[0].labela, "Šifra");
    EXPECT_EQ(d().filter.pos[0].sifrant, "SM");
    // After the two values come the flags for forcing an empty lower and upper bound, then the
    // kind, then the negation.
    filter_nastavi_vrednosti("TEST_SIF", "sifra", 2, 5, false, true, 0, true);
    EXPECT_EQ(d().filter.pos[0].vrednost1.toInt(), 2);
    EXPECT_TRUE(d().filter.pos[0].tudi_nic2);
    EXPECT_TRUE(d().filter.pos[0].obratni_filter);
    filter_nastavi_vrednosti("TEST_SIF", "SIFRA", 7, 9, false, false, 1, false);
    // "*" stands for every field, limited here to kind 0. Clearing resets the values and the
    // negation but keeps the entries, which is why pos[0] can still be read.
    filter_brisi_vrednosti("TEST_SIF", "*", 0);
    EXPECT_EQ(d().filter.pos[0].vrednost1.toInt(), 0);
    EXPECT_FALSE(d().filter.pos[0].obratni_filter);
    EXPECT_EQ(d().filter.pos[1].vrednost1.toInt(), 7);  // kind 1 untouched
    // An empty field name with kind -1 reaches the fixed entries too.
    filter_brisi_vrednosti("TEST_SIF", "", -1);
    EXPECT_EQ(d().filter.pos[1].vrednost1.toInt(), 0);
    // A list that is not registered: nothing happens, nothing breaks.
    dodaj_filter("NI_TAKEGA", u'I', "A", {}, {}, 0);
    filter_nastavi_vrednosti("NI_TAKEGA", "A", 1, 2, false, false, 0, false);
    filtriraj_ob_vstopu("NI_TAKEGA", true);
    EXPECT_EQ(find_code_list("NI_TAKEGA"), nullptr);
}

TEST_F(CodeListFilters, TextFilterCheck) {
    // Semicolons, comment marks and keywords inside a literal are plain text, and UPDATED_AT
    // merely begins like a keyword.
    for (const char* good : {"STATUS=1", "WHERE AKTIVEN=1", "NAZIV = 'a;b -- /* c'", "NAZIV='DELETE'",
                             "(SIFRA > 1) AND (NAZIV LIKE 'D%')", "\"NAZIV\" = 'O''Brien'", "UPDATED_AT IS NULL"})
        EXPECT_EQ(text_filter_error(QString::fromUtf8(good)), QString()) << good;
    // Counting brackets is not enough: "1=1) OR (1=1" has one of each, but the first closes a
    // bracket the text never opened. Set between the brackets GetFilter adds, it would become
    // (1=1) OR (1=1) and break out of its own part.
    for (const char* bad : {"SIFRA=1; DROP TABLE TEST_SIF", "SIFRA=1 -- x", "SIFRA=1 /* x */", ") OR (1=1",
                            "1=1) OR (1=1", "DELETE FROM TEST_SIF", "SIFRA IN (SELECT 1 FROM RDB$DATABASE",
                            "NAZIV = 'abc", "(SELECT 1 FROM RDB$DATABASE) = 1 AND EXECUTE BLOCK", "", "   ",
                            "SIFRA=1 UNION SELECT 1 INTO X", "x\x01=1"})
        EXPECT_NE(text_filter_error(QString::fromUtf8(bad)), QString()) << bad;
    // What moves sequences or sets session state while it reads, however it is written.
    for (const char* bad : {"GEN_ID(G, 1000000) > 0", "gen_id (g,-5) < 0", "NEXT VALUE FOR G > 0", "next\n value  for g=1",
                            "RDB$SET_CONTEXT('USER_SESSION', 'A', '1') = 0", "\"RDB$SET_CONTEXT\"('USER_SESSION','A','1')=0",
                            "SIFRA IN (SELECT GEN_ID(G, 1) FROM RDB$DATABASE)", "Q'!'!' = GEN_ID(G, 1)",
                            "Q'{x}' = NAZIV OR GEN_ID(G, 1) > 0", "SIFRA = Q'!a'"})
        EXPECT_NE(text_filter_error(QString::fromUtf8(bad)), QString()) << bad;
    // A literal of the form Q'{...}' ends only at }', so the apostrophe in "it's" does not close
    // it and the words after it remain text. RDB$GET_CONTEXT only reads and is accepted.
    for (const char* good : {"NAZIV = 'GEN_ID(G, 1)'", "NAZIV = Q'{it's NEXT VALUE FOR}'", "NAZIV_NEXT = 'VALUE'",
                             "RDB$GET_CONTEXT('SYSTEM', 'DB_NAME') IS NOT NULL"})
        EXPECT_EQ(text_filter_error(QString::fromUtf8(good)), QString()) << good;
    // This check needs the database: only the server can tell that a column does not exist or that
    // "SIFRA =" is incomplete.
    EXPECT_EQ(text_filter_server_error("TEST_SIF", "AKTIVEN = 1"), QString());
    EXPECT_EQ(text_filter_server_error("TEST_SIF", "WHERE SIFRA > 1"), QString());
    EXPECT_NE(text_filter_server_error("TEST_SIF", "NI_STOLPCA = 1"), QString());
    EXPECT_NE(text_filter_server_error("TEST_SIF", "SIFRA ="), QString());
    EXPECT_TRUE(ui_->messages().empty());  // the checks show nothing themselves
}

TEST_F(CodeListFilters, DialogPages) {
    // Up to nine entries need no pages. From ten on the entries are split evenly, rounded up: 17
    // on three pages gives 6, 6 and 5, hence the starts 0, 6 and 12.
    EXPECT_TRUE(filter_dialog_page_starts(9).empty());
    EXPECT_EQ(filter_dialog_page_starts(10), (std::vector<int>{0, 5}));
    EXPECT_EQ(filter_dialog_page_starts(17), (std::vector<int>{0, 6, 12}));
    EXPECT_EQ(filter_dialog_page_starts(24), (std::vector<int>{0, 8, 16}));
}

// Which rows the loader takes for each mix of owners.
TEST_F(CodeListFilters, LoaderPrecedence) {
    struct Case {
        const char* name;
        std::vector<std::tuple<QString, QString, int>> rows;  // owner, field, lower bound
        std::map<QString, int> expected;                     // field -> lower bound after loading
    };
    // One row owned by the workstation or the user is enough to drop all the shared rows, whatever
    // their fields: a NAZIV row for "P" removes both SIFRA and AKTIVEN. Where user and workstation
    // both have the same field, the user's value stays, here 7 and not 5.
    const std::vector<Case> cases = {
        {"everybody only", {{"", "SIFRA", 1}, {"", "AKTIVEN", 2}}, {{"SIFRA", 1}, {"AKTIVEN", 2}}},
        {"a workstation row hides every everybody row", {{"", "SIFRA", 1}, {"", "AKTIVEN", 2}, {"P", "NAZIV", 3}},
         {{"NAZIV", 3}}},
        {"a user row hides them too", {{"", "SIFRA", 1}, {"U", "AKTIVEN", 4}}, {{"AKTIVEN", 4}}},
        {"the user's row wins over the workstation's", {{"U", "SIFRA", 7}, {"P", "SIFRA", 5}}, {{"SIFRA", 7}}},
        {"another workstation's row is not ours", {{"X", "SIFRA", 9}, {"", "AKTIVEN", 2}}, {{"AKTIVEN", 2}}},
    };
    for (const Case& c : cases) {
        db_.exec("DELETE FROM FILTRI_NA_SIFRANTIH");
        for (const auto& [owner, field, od] : c.rows) row(owner, field, field == "AKTIVEN" ? "B" : "I", od, 0);
        ASSERT_TRUE(load_code_list_filters("TEST_SIF")) << c.name;
        std::map<QString, int> got;
        for (const TSifrantFilterPos& e : d().filter.pos) got[e.polje] = e.vrednost1.toInt();
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // A user without a name owns nothing: another workstation's rows stay foreign.
    current_company().user.clear();
    db_.exec("DELETE FROM FILTRI_NA_SIFRANTIH");
    // This row's owner column for the user is empty, just as the current user now is. Taking equal
    // empty names as ownership would load it and hide the shared NAZIV row.
    row("X", "SIFRA", "I", 9, 0);
    row("", "NAZIV", "I", 1, 0);
    ASSERT_TRUE(load_code_list_filters("TEST_SIF"));
    ASSERT_EQ(d().filter.max, 1);
    EXPECT_EQ(d().filter.pos[0].polje, "NAZIV");
}

TEST_F(CodeListFilters, LoaderReadsValuesAndSwitches) {
    // Gets number 1 and the text row below gets 2; the delete further down relies on that.
    row("", "SIFRA", "I", 2, 5);
    row("", "X", "T", 0, 0, {}, "AKTIVEN = 1");
    db_.exec("INSERT INTO FILTRI_NA_SIFRANTIH (SIFRA, NAZIV, IME_PROGRAMA, IME_SIFRANTA, IME_POLJA, TIP_FILTRA, "
             "OPIS_OD, PRIVZETO_STR_OD, PRIVZETO_STR_DO, PRIVZETO_TUDI_NIC_DO, OBRATNI_FILTER) VALUES (50, 'n', "
             "'TEST', 'TEST_SIF', 'NAZIV', 'C', 'Naziv', 'A', 'E', 1, 1)");
    // A switch row has no field or type; the switch name stands in IME_SIFRANTA_NA_POLJU. This
    // spelling without the final U works like FILTER_OB_VSTOPU in the other tests.
    db_.exec("INSERT INTO FILTRI_NA_SIFRANTIH (SIFRA, NAZIV, IME_PROGRAMA, IME_SIFRANTA, IME_SIFRANTA_NA_POLJU) "
             "VALUES (60, 's', 'TEST', 'TEST_SIF', 'FILTER_OB_VSTOP')");
    db_.exec("INSERT INTO FILTRI_NA_SIFRANTIH (SIFRA, NAZIV, IME_PROGRAMA, IME_SIFRANTA, IME_SIFRANTA_NA_POLJU) "
             "VALUES (61, 's', 'TEST', 'TEST_SIF', 'FILTER_NA_QUERY')");
    // Belongs to another program name, so it must not show up among the loaded entries.
    db_.exec("INSERT INTO FILTRI_NA_SIFRANTIH (SIFRA, NAZIV, IME_PROGRAMA, IME_SIFRANTA, IME_POLJA, TIP_FILTRA) "
             "VALUES (62, 'drug program', 'DRUGI', 'TEST_SIF', 'AKTIVEN', 'B')");
    ASSERT_TRUE(load_code_list_filters("TEST_SIF"));
    EXPECT_TRUE(d().filtriraj_ob_vstopu);
    EXPECT_TRUE(d().filter_na_query);
    // The three are SIFRA, the text filter and NAZIV; switch rows set flags and are not counted.
    ASSERT_EQ(d().filter.max, 3);
    // The text row acts although its integer bounds are 0, because its own switch column is set.
    EXPECT_EQ(GetFilter(d(), true, false),
              " ( SIFRA>=2 AND SIFRA<=5) AND (AKTIVEN = 1) AND (NOT ( NAZIV>='A' AND NAZIV<='E'))");
    // Deleted rows stop acting at the next load; the switches follow their rows.
    db_.exec("DELETE FROM FILTRI_NA_SIFRANTIH WHERE SIFRA IN (1, 61)");
    // Loading again rebuilds the entries instead of adding to them: the text filter and NAZIV
    // remain, and the query switch falls back to false.
    ASSERT_TRUE(load_code_list_filters("TEST_SIF"));
    EXPECT_EQ(d().filter.max, 2);
    EXPECT_FALSE(d().filter_na_query);
    EXPECT_TRUE(d().filtriraj_ob_vstopu);
}

TEST_F(CodeListFilters, SavedFilterOnEntryActsAtTheFirstBrowse) {
    row("", "AKTIVEN", "B", 1, 0);
    // Without this switch row the filter would be loaded but not applied when the form opens.
    row("", "", "", 0, 0, "FILTER_OB_VSTOPU");
    auto f = open_form("TEST_SIF");
    ASSERT_TRUE(f);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEST_SIF WHERE AKTIVEN <> 0"), 2);
    EXPECT_EQ(shown_rows(*f), 2);
    // The form gives the condition without the leading blank that GetFilter puts before it.
    EXPECT_EQ(f->sifrant_filter(), "(AKTIVEN<>0)");
    EXPECT_TRUE(f->actVklopFiltra->isVisible());
    // Switched off and on again.
    f->izklop_filtra();
    EXPECT_EQ(shown_rows(*f), 3);
    f->vklop_filtra();
    EXPECT_EQ(shown_rows(*f), 2);
    // The filtered table reads in a read-only transaction; its rows are still written.
    db::Query* t = f->fdat();
    // The first row is Ena, SIFRA 1, which passes the filter and so can be edited while it is on.
    t->first();
    ASSERT_TRUE(t->edit());
    ASSERT_TRUE(t->set_value("NAZIV", "Ena popravljena"));
    ASSERT_TRUE(t->post()) << t->last_error().toStdString();
    // Read back with a separate query, so the check sees the stored row and not the form's own
    // copy.
    EXPECT_EQ(column("SELECT NAZIV FROM TEST_SIF WHERE SIFRA = 1"), QStringList{"Ena popravljena"});
    // Cleared: every value goes, the table is whole.
    f->actBrisanjeFiltraExecute();
    EXPECT_EQ(shown_rows(*f), 3);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(CodeListFilters, FilterJoinsTheSearchResultAndTheCallersFilter) {
    row("", "AKTIVEN", "B", 1, 0);
    row("", "", "", 0, 0, "FILTER_OB_VSTOPU");
    auto f = open_form("TEST_SIF");
    ASSERT_TRUE(f);
    // SIFRA < 5 alone would leave Ena and Dva; the saved filter has to stay in force beside it.
    f->set_table_filter("SIFRA < 5");
    EXPECT_EQ(shown_rows(*f), 1);  // Ena only: Dva is not active, Pet is 5
    f->set_table_filter({});
    const SifrantSearch s = f->nastavi_sql_select_order("e", true);
    ASSERT_TRUE(s.valid());
    // The search builds its own select, so the filter has to be in that text, or a search would
    // bring back inactive rows.
    EXPECT_TRUE(s.sql_select.contains("(AKTIVEN<>0)")) << s.sql_select.toStdString();
}

TEST_F(CodeListFilters, DeletedSavedFilterStopsAfterTheListCloses) {
    row("", "AKTIVEN", "B", 1, 0);
    row("", "", "", 0, 0, "FILTER_OB_VSTOPU");
    {
        // The form lives in its own block so that it is destroyed before the saved rows are
        // deleted.
        auto f = open_form("TEST_SIF");
        ASSERT_TRUE(f);
        EXPECT_EQ(shown_rows(*f), 2);
    }
    db_.exec("DELETE FROM FILTRI_NA_SIFRANTIH");
    // The list of saved filters closed with its end command loads them again.
    load_code_list_filters("TEST_SIF");
    auto f = open_form("TEST_SIF");
    ASSERT_TRUE(f);
    EXPECT_EQ(shown_rows(*f), 3);
    EXPECT_FALSE(f->actVklopFiltra->isVisible());
}

TEST_F(CodeListFilters, BadTextFilterRowOpensTheBrowseUnfiltered) {
    // The first text is well formed and fails only on the server; the other two already fail the
    // check of the text itself.
    for (const char* text : {"NI_STOLPCA = 1", "1=1) OR (1=1", "SIFRA=1; DELETE FROM TEST_SIF"}) {
        db_.exec("DELETE FROM FILTRI_NA_SIFRANTIH");
        row("", "X", "T", 0, 0, {}, QString::fromLatin1(text));
        row("", "", "", 0, 0, "FILTER_OB_VSTOPU");
        // The descriptor outlives each pass of the loop, so the new row has to be loaded
        // explicitly before the form opens.
        load_code_list_filters("TEST_SIF");
        ui_->clear_messages();
        auto f = open_form("TEST_SIF");
        ASSERT_TRUE(f);
        EXPECT_EQ(shown_rows(*f), 3) << text;
        ASSERT_EQ(ui_->messages().size(), 1u) << text;
        EXPECT_TRUE(ui_->messages()[0].text.contains("prikazujem vse zapise")) << text;
    }
    // All three rows are still there, so the DELETE after the semicolon was not run.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEST_SIF"), 3);
}

// A saved row's field goes into the condition as it stands: only a column of the table is
// taken, and the rows left out are named in one message.
TEST_F(CodeListFilters, SavedFieldsThatAreNoColumnsAreLeftOut) {
    db_.exec("CREATE SEQUENCE G_FILTER");
    // GEN_ID with step 0 returns the current value without moving the sequence.
    const qint64 sequence = count("SELECT GEN_ID(G_FILTER, 0) FROM RDB$DATABASE");
    // Put in as it stands, this field would give (1=1) OR (SIFRA<>0), which lets every row
    // through.
    row("", "1=1) OR (SIFRA", "B", 1, 0);
    row("", "GEN_ID(G_FILTER,1000)", "B", 1, 0);
    row("", "NI_STOLPCA", "I", 1, 5);
    row("", "AKTIVEN", "B", 1, 0);
    row("", "", "", 0, 0, "FILTER_OB_VSTOPU");
    // A name longer than the column holds, written past the form as a tool would.
    db_.exec("ALTER TABLE FILTRI_NA_SIFRANTIH ALTER IME_POLJA TYPE VARCHAR(400), ALTER OPIS_OD TYPE VARCHAR(400)");
    row("", QString(300, u'A'), "C", 0, 0);
    auto f = open_form("TEST_SIF");
    ASSERT_TRUE(f);
    EXPECT_EQ(count("SELECT GEN_ID(G_FILTER, 0) FROM RDB$DATABASE"), sequence);
    // Of the five rows that name a field only AKTIVEN is a column; the other four are left out
    // without costing the good one its effect.
    EXPECT_EQ(d().filter.max, 1);
    EXPECT_EQ(f->sifrant_filter(), "(AKTIVEN<>0)");
    EXPECT_EQ(shown_rows(*f), 2);
    ASSERT_EQ(ui_->messages().size(), 1u);
    const QString text = ui_->messages()[0].text;
    for (const char* named : {"1=1) OR (SIFRA", "GEN_ID(G_FILTER,1000)", "NI_STOLPCA", "AAAA"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(named))) << named;
    EXPECT_FALSE(text.contains(QString(61, u'A')));  // a long name is cut in the message
}

// A column gone since the filters were loaded: one message and the whole table, for every
// kind of entry.
TEST_F(CodeListFilters, AColumnGoneSinceLoadingGivesOneMessageForEveryKind) {
    struct Case {
        QChar tip;
        QVariant v1, v2;
    };
    // The values are chosen so that each type really produces a condition; an entry with only zero
    // bounds would give none and never touch the missing column.
    const std::vector<Case> cases = {{u'B', 1, 0},
                                     {u'I', 1, 5},
                                     {u'R', 1.5, 0},
                                     {u'C', QStringLiteral("A"), QStringLiteral("Z")},
                                     {u'D', QDate(2024, 1, 1), QDate(2024, 12, 31)},
                                     {u'T', 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.tip).toStdString());
        d().filter.pos.clear();
        d().filter.max = 0;
        // Marks the filters as already loaded, so opening the form keeps these entries instead of
        // reading the table and dropping the unknown column there.
        d().filtri_nalozeni = true;
        d().filtriraj_ob_vstopu = true;
        // For a T entry the field holds the whole condition, and the value 1 set below switches it
        // on.
        const QString field = c.tip == u'T' ? QStringLiteral("STARO_POLJE = 1") : QStringLiteral("STARO_POLJE");
        dodaj_filter("TEST_SIF", c.tip, field, {}, {}, 0);
        filter_nastavi_vrednosti("TEST_SIF", field, c.v1, c.v2, false, false, 0, false);
        ui_->clear_messages();
        auto f = open_form("TEST_SIF");
        ASSERT_TRUE(f);
        EXPECT_EQ(shown_rows(*f), 3);
        EXPECT_EQ(f->sifrant_filter(), "");
        ASSERT_EQ(ui_->messages().size(), 1u);
        EXPECT_TRUE(ui_->messages()[0].text.contains("prikazujem vse zapise"));
    }
}

// Sequences, context variables, procedures and PSQL functions in a user's condition: the
// browse opens whole with one message, and the sequence has not moved.
TEST_F(CodeListFilters, TextFiltersThatWouldChangeStateAreRefused) {
    db_.exec("CREATE SEQUENCE G_FILTER");
    // The procedure and the function hide the sequence in their bodies, so a condition using them
    // contains no forbidden word and has to be recognised by what it calls.
    db_.exec("CREATE PROCEDURE P_SEL RETURNS (X INTEGER) AS BEGIN X = GEN_ID(G_FILTER, 1000); SUSPEND; END");
    db_.exec("CREATE FUNCTION F_GEN RETURNS INTEGER AS BEGIN RETURN GEN_ID(G_FILTER, 1000); END");
    // Gives the sequence a start above 0, so the comparisons below work with a value that is not
    // just an empty result.
    db_.exec("ALTER SEQUENCE G_FILTER RESTART WITH 50");
    const qint64 sequence = count("SELECT GEN_ID(G_FILTER, 0) FROM RDB$DATABASE");
    ASSERT_GT(sequence, 0);
    const char* texts[] = {"GEN_ID(G_FILTER, 1000000) > 0",
                           "GEN_ID(G_FILTER, -5) < 0",
                           "NEXT VALUE FOR G_FILTER > 0",
                           "RDB$SET_CONTEXT('USER_SESSION', 'ZETER_X', '1') = 0",
                           "SIFRA IN (SELECT X FROM P_SEL)",
                           "EXISTS (SELECT 1 FROM \"P_SEL\")",
                           "F_GEN() > 0"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_NE(text_filter_server_error("TEST_SIF", QString::fromLatin1(text), db_.connection_name()), QString());
        db_.exec("DELETE FROM FILTRI_NA_SIFRANTIH");
        row("", "X", "T", 0, 0, {}, QString::fromLatin1(text));
        row("", "", "", 0, 0, "FILTER_OB_VSTOPU");
        load_code_list_filters("TEST_SIF");
        ui_->clear_messages();
        auto f = open_form("TEST_SIF");
        ASSERT_TRUE(f);
        EXPECT_EQ(shown_rows(*f), 3);
        EXPECT_EQ(ui_->messages().size(), 1u);
        // Covers both the server check and the opening of the form; a single evaluated call would
        // already have moved the value, for instance by 1000 through P_SEL.
        EXPECT_EQ(count("SELECT GEN_ID(G_FILTER, 0) FROM RDB$DATABASE"), sequence);
    }
    // RDB$DATABASE has exactly one row, so a count of 1 means the context variable was never set
    // in this connection's session.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RDB$DATABASE WHERE RDB$GET_CONTEXT('USER_SESSION', 'ZETER_X') IS NULL"), 1);
    // The same words in literals and names that only look alike are no call.
    EXPECT_EQ(text_filter_server_error("TEST_SIF", "NAZIV <> 'P_SEL' AND NAZIV <> 'GEN_ID(G_FILTER, 1)'",
                                       db_.connection_name()),
              QString());
}

// The multi-record picker applies the same filters, checked the same way.
TEST_F(CodeListFilters, PickerChecksTextFilters) {
    struct Case {
        const char* text;
        int rows;
        std::size_t messages;
    };
    // A usable condition leaves Ena and Pet without a message; a refused one gives all three rows
    // and one message, as in the browse.
    for (const Case& c : std::vector<Case>{{"AKTIVEN = 1", 2, 0}, {"NI_STOLPCA = 1", 3, 1}, {"1=1) OR (1=1", 3, 1}}) {
        d().filter.pos.clear();
        d().filter.max = 0;
        dodaj_filter("TEST_SIF", u'T', QString::fromLatin1(c.text), {}, {}, 0);
        // Entries are found by field name, which for a T entry is the condition text, so the same
        // text has to be passed again.
        filter_nastavi_vrednosti("TEST_SIF", QString::fromLatin1(c.text), 1, 1, false, false, 0, false);
        ui_->clear_messages();
        MultiSelectForCodeListOptions o;
        o.ImeSifranta = "TEST_SIF";
        std::unique_ptr<TfIzbiraVecZapisov> p;
        QString error;
        open_multi_select_for_code_list(o, p, &error);
        ASSERT_TRUE(p && p->dat()) << c.text;
        EXPECT_EQ(p->dat()->record_count(), c.rows) << c.text;
        EXPECT_EQ(ui_->messages().size(), c.messages) << c.text;
    }
}

TEST_F(CodeListFilters, SwitchingOnWithoutConditionExplains) {
    auto f = open_form("TEST_SIF");
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->actNastavitevFiltra->isVisible());
    // With no entries there is nothing to apply: the user gets one message and the table stays
    // whole.
    f->vklop_filtra();
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->messages()[0].text.contains("še ni nastavljeno"));
    EXPECT_EQ(shown_rows(*f), 3);
}

TEST_F(CodeListFilters, MenuItemsFollowTheMenuNotes) {
    row("", "SIFRA", "I", 1, 0);
    // The note is in lower case here and in upper case below, and both take effect.
    current_company().menuji_opombe = QStringLiteral("*nastavljanje_filtrov");
    auto f = open_form("TEST_SIF");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->actKatereFiltre->isVisible());
    EXPECT_TRUE(f->actNastavitevFiltra->isVisible());
    // The old form is released first, so the next one is built under the changed notes.
    f.reset();
    current_company().menuji_opombe = QStringLiteral("*SKRIVANJE_FILTROV");
    f = open_form("TEST_SIF");
    EXPECT_FALSE(f->actKatereFiltre->isVisible());
    // The hiding note wins even though a saved filter for SIFRA exists.
    EXPECT_FALSE(f->actNastavitevFiltra->isVisible());
}

// The values set in the dialog narrow the browse; a second query counts the rows.
TEST_F(CodeListFilters, DialogValuesNarrowTheBrowse) {
    auto f = open_form("TEST_SIF");  // loads the saved filters (none) first
    ASSERT_TRUE(f);
    // Added after the form has opened, because loading would replace the entries.
    dodaj_filter("TEST_SIF", u'I', "SIFRA", "Šifra", {}, 0);
    EkranScript script;
    // The step is only queued here and runs when nastavitev_filtra shows the dialog. Inside it d
    // is the driver and hides the fixture's d(). VNOS_1 and VNOS2_1 are the lower and upper bound
    // of the first entry.
    script.then([](EkranDriver& d) {
        d.set_text("VNOS_1", "2");
        d.set_text("VNOS2_1", "9");
        d.f9();
    });
    f->nastavitev_filtra();
    // Proves the dialog really appeared; otherwise the script would not have been played.
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TEST_SIF WHERE SIFRA BETWEEN 2 AND 9"), 2);
    EXPECT_EQ(shown_rows(*f), 2);
    EXPECT_EQ(d().filter.pos[0].vrednost2.toInt(), 9);
    // Cancelled: nothing changes.
    script.then([](EkranDriver& d) {
        // Accepted, a lower bound of 5 would leave only Pet, so two rows afterwards show that the
        // typed value was dropped.
        d.set_text("VNOS_1", "5");
        d.esc();
    });
    f->nastavitev_filtra();
    EXPECT_EQ(shown_rows(*f), 2);
}

TEST_F(CodeListFilters, DialogPagesForNineTenAndSeventeenEntries) {
    // Pairs of entry count and expected tabs; 0 means the dialog has no tab widget at all.
    const std::vector<std::pair<int, int>> cases = {{9, 0}, {10, 2}, {17, 3}};
    auto f = open_form("TEST_SIF");
    ASSERT_TRUE(f);
    for (const auto& [n, pages] : cases) {
        d().filter.pos.clear();
        d().filter.max = 0;
        // These fields are not columns of TEST_SIF, which does no harm because the dialog is
        // cancelled and no condition is built from them.
        for (int i = 0; i < n; ++i) dodaj_filter("TEST_SIF", i % 2 ? u'C' : u'B', QString("F%1").arg(i), {}, {}, 0);
        EkranScript script;
        // Stays at -1 if the dialog never opens, which tells that case apart from a dialog without
        // tabs.
        int tabs = -1;
        // The init capture copies n, since a structured binding cannot be captured directly before
        // C++20.
        script.then([&tabs, n = n](EkranDriver& d) {
            auto* pc = d.dialog().findChild<QTabWidget*>("pc");
            tabs = pc ? pc->count() : 0;
            if (n == 17) screenshot(&d.dialog(), "filter_dialog_17.png");
            d.esc();
        });
        f->nastavitev_filtra();
        EXPECT_EQ(tabs, pages) << n;
    }
}

TEST_F(CodeListFilters, MissingTableExplains) {
    db_.exec("DROP TABLE FILTRI_NA_SIFRANTIH");
    edit_code_list_filters("TEST_SIF");
    // Taking the texts also empties the record, so the last check of this test covers only the
    // load and the opening of the form.
    const QStringList texts = ui_->take_message_texts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains("FILTRI_NA_SIFRANTIH"));
    // A missing table counts as having no saved filters, so loading still succeeds and stays
    // silent.
    EXPECT_TRUE(load_code_list_filters("TEST_SIF"));
    auto f = open_form("TEST_SIF");
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->actKatereFiltre->isEnabled());
    EXPECT_TRUE(ui_->messages().empty());
}

}  // namespace
}  // namespace zeter::test
