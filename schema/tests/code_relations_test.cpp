// Code changes, deletes and delete checks across the tables RELACIJE names, on a real
// database: all referencing tables move together or not at all.
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "forms/interfaces/report_object.h"
#include "schema/code_change_hooks.h"
#include "schema/code_relations.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace zeter {
namespace {

// Exercises code changes, deletes and delete checks that reach through RELACIJE into other tables.
// The fixture builds the code list SKLADISCE with three referencing tables, and uses() reduces
// their state to four row counts, so a test sees at once whether everything moved or nothing did.
// Reports land in this struct through RecordingReport, where finished and discarded tell a
// completed report from a withdrawn one. Refusals and failures are read from the recording UI's
// messages. Later tests add code lists, log tables, hooks and a second database of their own.
struct ReportRecord {
    QString title;
    QStringList lines;
    bool finished = false;
    bool discarded = false;
};

class RecordingReport : public PForm {
public:
    explicit RecordingReport(ReportRecord& r) : r_(r) {}
    // Replaces the title but keeps earlier lines and flags, so a test that looks at a second
    // report must reset the record first.
    bool Init(int, int, const QString& title, const QString&, bool) override {
        r_.title = title;
        return true;
    }
    void PrintLeftLine(const QString& text) override { r_.lines << text; }
    // A rule takes a place in lines like any text, so index positions in the tests count rules
    // too.
    void PrintRule(QChar c) override { r_.lines << QString(3, c); }
    void EndListing() override {}
    bool Finish() override { r_.finished = true; return true; }
    void Discard() override { r_.discarded = true; }

private:
    ReportRecord& r_;
};

class CodeRelations : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.ime_programa = "ZAVIZ";
        company_.emplace(db_, defs_);
        db_.exec("CREATE TABLE RELACIJE (IME_SIFRANTA CHAR(30), SIFRANT_IME_POLJA CHAR(30), IME_TABELE CHAR(30), "
                 "TABELA_IME_POLJA CHAR(30), TABELA_IME_POLJA2 CHAR(30), TEKST_ZA_OBVESTILO CHAR(80))");
        db_.exec("CREATE TABLE SKLADISCE (SIFRA INTEGER, NAZIV CHAR(40))");
        db_.exec("CREATE TABLE DOK_A (ID INTEGER, SKLADISCE INTEGER, STEVILKA CHAR(10))");
        db_.exec("CREATE TABLE DOK_B (ID INTEGER, SKL INTEGER)");
        db_.exec("CREATE TABLE DOK_C (ID INTEGER, SKL INTEGER)");
        // The lever for failures: once DOK_C holds code 5, moving its code 1 row to 5 breaks this
        // index, and DOK_C is the last relation added.
        db_.exec("CREATE UNIQUE INDEX DOK_C_SKL ON DOK_C (SKL)");
        // #STEVILKA stands for that column of the referencing row, so the delete check names each
        // document, such as "dokument D-1".
        relation("DOK_A", "SKLADISCE", "dokument #STEVILKA");
        // An empty text only keeps the relation out of the delete check; a code change still moves
        // DOK_B's rows.
        relation("DOK_B", "SKL", "");
        relation("DOK_C", "SKL", "zaloga");
        db_.exec("INSERT INTO SKLADISCE VALUES (1, 'Glavno')");
        db_.exec("INSERT INTO SKLADISCE VALUES (2, 'Drugo')");
        // arg replaces both places of %1: i = 2 gives the row (2, 1, 'D-2').
        for (int i = 1; i <= 3; ++i) db_.exec(QString("INSERT INTO DOK_A VALUES (%1, 1, 'D-%1')").arg(i));
        db_.exec("INSERT INTO DOK_A VALUES (9, 2, 'D-9')");
        db_.exec("INSERT INTO DOK_B VALUES (1, 1)");
        db_.exec("INSERT INTO DOK_B VALUES (2, 1)");
        db_.exec("INSERT INTO DOK_C VALUES (1, 1)");
        previous_ = set_report_object_factory([this] { return std::make_unique<RecordingReport>(report_); });
    }
    void TearDown() override {
        set_report_object_factory(previous_);
        // The registry outlives the test, and an entry left in it would make the next test's
        // change write to a log table it does not have.
        code_list_registry().clear();
        company_.reset();
    }
    void relation(const QString& table, const QString& column, const QString& text) {
        // The arguments are pasted between quotes, so they must not contain an apostrophe.
        db_.exec("INSERT INTO RELACIJE VALUES ('SKLADISCE', 'SIFRA', '" + table + "', '" + column + "', '', '" + text + "')");
    }
    qint64 count(const QString& sql) { return db_.query(sql)->field(0).as_integer(); }
    // Rows of the three referencing tables on the code, and the code-list rows.
    QList<qint64> uses(int code) {
        const QString c = QString::number(code);
        return {count("SELECT COUNT(*) FROM DOK_A WHERE SKLADISCE = " + c),
                count("SELECT COUNT(*) FROM DOK_B WHERE SKL = " + c),
                count("SELECT COUNT(*) FROM DOK_C WHERE SKL = " + c),
                count("SELECT COUNT(*) FROM SKLADISCE WHERE SIFRA = " + c)};
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    ReportRecord report_;
    ReportObjectFactory previous_;
};

TEST_F(CodeRelations, AChangeMovesEveryReferenceAndTheCode) {
    EXPECT_EQ(code_change_single("Skladišča", "SKLADISCE", "SIFRA", "1", "5", true, 0, false, {}, "NAZIV"), 1);
    EXPECT_EQ(uses(1), (QList<qint64>{0, 0, 0, 0}));
    EXPECT_EQ(uses(5), (QList<qint64>{3, 2, 1, 1}));
    // Code 2 keeps its own document and row, which shows that the updates touch the old code only.
    EXPECT_EQ(uses(2), (QList<qint64>{1, 0, 0, 1}));
    EXPECT_TRUE(report_.finished);
    EXPECT_EQ(report_.title, QString::fromUtf8("SPREMINJANJE ŠIFRE"));
    // 3 rows of DOK_A, 2 of DOK_B and 1 of DOK_C make 6; the code-list row itself is not in the
    // sum.
    EXPECT_EQ(report_.lines.last(), "Vsega skupaj 6 narejenih sprememb v podatkih.");
}

TEST_F(CodeRelations, AFailureInTheThirdTableLeavesAllUnchanged) {
    db_.exec("INSERT INTO DOK_C VALUES (2, 5)");  // the unique index refuses a second 5
    EXPECT_EQ(code_change_single("Skladišča", "SKLADISCE", "SIFRA", "1", "5", true, 0, false, {}, "NAZIV"), 0);
    EXPECT_EQ(uses(1), (QList<qint64>{3, 2, 1, 1}));
    // The single row on 5 is the one inserted above, not a moved one.
    EXPECT_EQ(uses(5), (QList<qint64>{0, 0, 1, 0}));
    EXPECT_TRUE(report_.discarded);
    EXPECT_FALSE(report_.finished);
    EXPECT_FALSE(code_change_single_ok("Skladišča", "SKLADISCE", "SIFRA", "1", "5", false, 0, false, {}, "NAZIV"));
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains("vse spremembe so preklicane"));
}

// A server kind without explicit transactions: each table would change on its own, and the
// third table's refusal would leave the first two moved. Nothing changes, and it is said.
TEST_F(CodeRelations, AChangeThatGetsNoTransactionChangesNothing) {
    db_.exec("INSERT INTO DOK_C VALUES (2, 5)");  // the unique index refuses a second 5
    // Only the driver letter changes; the connection stays the same. It is set back right after
    // the call, so just the change itself runs under this kind.
    defs_.driver = 'S';
    EXPECT_EQ(code_change_single("Skladišča", "SKLADISCE", "SIFRA", "1", "5", true, 0, false, {}, "NAZIV"), 0);
    defs_.driver = 'I';
    EXPECT_EQ(uses(1), (QList<qint64>{3, 2, 1, 1}));
    EXPECT_EQ(uses(5), (QList<qint64>{0, 0, 1, 0}));
    EXPECT_TRUE(report_.discarded);
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains("vse spremembe so preklicane"));
    // This text tells a transaction that could not begin from a change that began and was rolled
    // back.
    EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8("ni mogoče začeti")));
}

TEST_F(CodeRelations, DeleteCheckListsTheUsesWithTheirMarkers) {
    EXPECT_FALSE(code_delete_allowed("Skladišča", "SKLADISCE", "SIFRA", {}, false, true, "1"));
    EXPECT_EQ(report_.title, "PREPOVED BRISANJA");
    // DOK_A gives a line for each of its three rows, while DOK_C, whose text names no column,
    // gives one line with a row count: 3 + 1 = 4. The first two lines of the report are skipped.
    EXPECT_EQ(report_.lines.mid(2, 4),
              (QStringList{"(1) Tabela DOK_A dokument D-1", "(2) Tabela DOK_A dokument D-2",
                           "(3) Tabela DOK_A dokument D-3", "(4) Tabela DOK_C zaloga: 1 zapisov"}));
    EXPECT_EQ(report_.lines.last(), "Vsega skupaj 4 razlogov za prepoved brisanja.");
    // DOK_B's relation has no text: it never blocks a delete. Code 3 has no uses at all.
    report_ = {};
    EXPECT_TRUE(code_delete_allowed("Skladišča", "SKLADISCE", "SIFRA", {}, false, true, "3"));
    // With no reason to print, the report is dropped instead of finished.
    EXPECT_TRUE(report_.discarded);
    EXPECT_FALSE(report_.finished);
}

TEST_F(CodeRelations, SpecialKindsAndFieldLists) {
    // These texts are markers, not notices: they choose what happens to the referencing rows when
    // the code changes.
    db_.exec("UPDATE RELACIJE SET TEKST_ZA_OBVESTILO = '$2' WHERE IME_TABELE = 'DOK_B'");
    db_.exec("UPDATE RELACIJE SET TEKST_ZA_OBVESTILO = '$1' WHERE IME_TABELE = 'DOK_C'");
    // References onto an existing code: the code-list row stays, $1 rows stay, $2 rows go.
    EXPECT_EQ(code_change_single("Skladišča", "SKLADISCE", "SIFRA", "1", "2", false, 1, false, {}, "NAZIV"), 2);
    // DOK_B's two rows are deleted, so they appear under neither code, and DOK_C's row stays on 1.
    EXPECT_EQ(uses(1), (QList<qint64>{0, 0, 1, 1}));
    // DOK_A's three rows join the one already on code 2: 3 + 1 = 4.
    EXPECT_EQ(uses(2), (QList<qint64>{4, 0, 0, 1}));

    // Deleting with a field list only touches the relations on those columns.
    EXPECT_TRUE(code_relations_apply_single(u'd', "Skladišča", "SKLADISCE", "SIFRA", "1", {}, false, false, false, {},
                                            {"skl"}));
    // The DOK_C row that the change left behind goes now: "skl" in lower case matches the column
    // SKL. The code-list row stays, since only references are deleted.
    EXPECT_EQ(uses(1), (QList<qint64>{0, 0, 0, 1}));
    // Without a field list the relations on other columns count too, so DOK_A's four rows go.
    EXPECT_TRUE(code_relations_apply_single(u'D', "Skladišča", "SKLADISCE", "SIFRA", "2", {}, false, false, false, {}));
    EXPECT_EQ(uses(2), (QList<qint64>{0, 0, 0, 1}));
}

TEST_F(CodeRelations, NeitherCodeExistsOrTheUserRefuses) {
    // -2 means that neither code is in the list, which the caller can tell from -1 for a refused
    // change and 0 for a failed one.
    EXPECT_EQ(code_change("Skladišča", "SKLADISCE", "SIFRA", "NAZIV", "7", "x", "8", "y", false, 0, false, {}, "NAZIV"), -2);
    EXPECT_TRUE(ui_->last_message().text.contains("iz šifre 7/x na šifro 8/y ne bom naredil."));
    // The next question is answered with no. Its text shows the name looked up in NAZIV beside the
    // code.
    ui_->answer_next(false);
    EXPECT_EQ(code_change_single("Skladišča", "SKLADISCE", "SIFRA", "1", "2", false, 0, false, {}, "NAZIV"), -1);
    EXPECT_TRUE(ui_->last_message().text.contains("iz šifre 1 (Glavno)"));
    EXPECT_EQ(code_change_single("Skladišča", "SKLADISCE", "SIFRA", "1", "2", false, 2, false, {}, "NAZIV"), -1);
    // None of the three refusals may have touched a row.
    EXPECT_EQ(uses(1), (QList<qint64>{3, 2, 1, 1}));
}

// Text codes as users type them: an apostrophe is a value like any other, an empty code
// is refused with a message and changes nothing.
TEST_F(CodeRelations, TextCodesWithAnApostropheMoveAndEmptyCodesAreRefused) {
    db_.exec("CREATE TABLE KRAJ (SIFRA CHAR(10), NAZIV CHAR(40))");
    db_.exec("CREATE TABLE NASLOV (ID INTEGER, KRAJ CHAR(10))");
    db_.exec("INSERT INTO RELACIJE VALUES ('KRAJ', 'SIFRA', 'NASLOV', 'KRAJ', '', 'naslov')");
    db_.exec("INSERT INTO KRAJ VALUES ('O''K', 'Okroglo')");
    // A real row with an empty code, used by NASLOV row 3, gives a change from the empty code
    // something it could move.
    db_.exec("INSERT INTO KRAJ VALUES ('', 'Brez')");
    db_.exec("INSERT INTO NASLOV VALUES (1, 'O''K')");
    db_.exec("INSERT INTO NASLOV VALUES (2, 'O''K')");
    db_.exec("INSERT INTO NASLOV VALUES (3, '')");
    auto rows = [&](const QString& code) {
        // Doubles each apostrophe for the literal, so O'K is searched as 'O''K'. The counts are
        // the code-list rows first, then the addresses.
        return QList<qint64>{count("SELECT COUNT(*) FROM KRAJ WHERE SIFRA = '" + QString(code).replace("'", "''") + "'"),
                             count("SELECT COUNT(*) FROM NASLOV WHERE KRAJ = '" + QString(code).replace("'", "''") + "'")};
    };
    EXPECT_EQ(code_change_single("Kraji", "KRAJ", "SIFRA", "O'K", "D'OL", true, 0, false, {}, "NAZIV"), 1);
    EXPECT_EQ(rows("O'K"), (QList<qint64>{0, 0}));
    EXPECT_EQ(rows("D'OL"), (QList<qint64>{1, 2}));

    // An empty new code, one of blanks only, and an empty old code: all three must be refused
    // alike.
    const struct {
        const char* old_code;
        const char* new_code;
    } empty[] = {{"D'OL", ""}, {"D'OL", "  "}, {"", "D'OL"}};
    for (const auto& c : empty) {
        // Cleared for each case, so that exactly one message can be checked as this case's own.
        ui_->clear_messages();
        EXPECT_EQ(code_change_single("Kraji", "KRAJ", "SIFRA", c.old_code, c.new_code, true, 1, false, {}, "NAZIV"), 0)
            << c.old_code << " -> " << c.new_code;
        ASSERT_EQ(ui_->messages().size(), 1u);
        EXPECT_TRUE(ui_->last_message().text.contains("prazne šifre ni mogoče spremeniti")) << c.new_code;
        EXPECT_EQ(rows("D'OL"), (QList<qint64>{1, 2}));
        EXPECT_EQ(rows(""), (QList<qint64>{1, 1}));
    }
    // A two-part code needs both parts.
    ui_->clear_messages();
    // The new code has a first part but an empty second one, which is enough for the refusal.
    EXPECT_EQ(code_change("Kraji", "KRAJ", "SIFRA", "NAZIV", "D'OL", "Okroglo", "X", "", false, 1, false, {}, "NAZIV"), 0);
    EXPECT_TRUE(ui_->last_message().text.contains("prazne šifre ni mogoče spremeniti"));
    EXPECT_EQ(rows("D'OL"), (QList<qint64>{1, 2}));
}

TEST_F(CodeRelations, RelationRowsNamingMissingTablesOrColumns) {
    // Three rows that cannot be followed: an unknown table, an unknown column of a known table,
    // and a column text that is not a name at all.
    relation("NI_TABELE", "SKL", "x");
    relation("DOK_B", "NI_POLJA", "x");
    relation("DOK_B", "SKL) OR (1=1", "x");
    // The bad rows do not stop the change; the three good relations still move.
    EXPECT_EQ(code_change_single("Skladišča", "SKLADISCE", "SIFRA", "1", "5", false, 0, false, {}, "NAZIV"), 1);
    EXPECT_EQ(uses(5), (QList<qint64>{3, 2, 1, 1}));
    QStringList texts;
    for (const auto& m : ui_->messages()) texts << m.text.trimmed();
    // Two messages for three bad rows: the one with the unknown table is passed over in silence.
    EXPECT_EQ(texts, (QStringList{"Tabela DOK_B nima polja NI_POLJA iz tabele RELACIJE.",
                                  QString::fromUtf8("Napačna vrstica v tabeli RELACIJE: DOK_B.SKL) OR (1=1")}));
}

TEST_F(CodeRelations, TheCodeChangeLogFollowsTheCode) {
    // An entry in the registry turns on the change log for this code list; without it the change
    // needs no LOGDAT_SIFRANT.
    code_list_registry()["SKLADISCE"] = Trec_sifrant{};
    defs_.ime_programa = "FAKT";
    current_company().user = "ANA";
    db_.exec("CREATE TABLE LOGDAT_SIFRANT (IME_TABELE CHAR(30), IME_POLJA CHAR(30), IME_PROGRAMA CHAR(10), "
             "UPORABNIK CHAR(20), ID_UPORABNIK INTEGER, POSTAJA CHAR(20), OPRAVILO INTEGER, OPIS CHAR(80), MENU "
             "CHAR(20), OPIS2 CHAR(50), KDAJ TIMESTAMP, DATUM TIMESTAMP, INT_SIFRA INTEGER, CHR_SIFRA CHAR(30), "
             "INT_SIFRA2 INTEGER, OLD_INT_VAL INTEGER, OLD_CHR_VAL CHAR(30), OLD_DATE_VAL TIMESTAMP, OLD_REAL_VAL "
             "DOUBLE PRECISION, NEW_INT_VAL INTEGER, NEW_CHR_VAL CHAR(30), NEW_DATE_VAL TIMESTAMP, NEW_REAL_VAL "
             "DOUBLE PRECISION)");
    // An earlier log row of code 1, which has to follow the code to 5.
    db_.exec("INSERT INTO LOGDAT_SIFRANT (IME_TABELE, INT_SIFRA, OPRAVILO) VALUES ('SKLADISCE', 1, 1)");
    EXPECT_EQ(code_change_single("Skladišča", "SKLADISCE", "SIFRA", "1", "5", false, 0, false, {}, "NAZIV"), 1);
    // The earlier row, renumbered from 1 to 5, and the new row that records the change itself make
    // 2.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT_SIFRANT WHERE INT_SIFRA = 5"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT_SIFRANT WHERE OPRAVILO = 2 AND OLD_INT_VAL = 1 AND NEW_INT_VAL = 5 "
                    "AND UPORABNIK = 'ANA' AND IME_PROGRAMA = 'FAKT' AND KDAJ IS NOT NULL"),
              1);

    // The last step fails (the commit itself is refused): the change is rolled back, and
    // so is its log row, which was written in the same transaction.
    db_.exec("CREATE EXCEPTION E_BREZ_POTRDITVE 'potrditev zavrnjena'");
    // The trigger runs at every commit but raises only while code 6 exists, so other commits pass
    // and the change from 2 to 6 is refused after all its statements have run.
    db_.exec("CREATE TRIGGER BREZ_POTRDITVE ON TRANSACTION COMMIT AS BEGIN "
             "IF (EXISTS(SELECT 1 FROM SKLADISCE WHERE SIFRA = 6)) THEN EXCEPTION E_BREZ_POTRDITVE; END");
    EXPECT_EQ(code_change_single("Skladišča", "SKLADISCE", "SIFRA", "2", "6", false, 0, false, {}, "NAZIV"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SKLADISCE WHERE SIFRA = 2"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DOK_A WHERE SKLADISCE = 2"), 1);
    // Looks for both kinds of trace: a new row for the change and older rows renumbered to 6.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT_SIFRANT WHERE NEW_INT_VAL = 6 OR INT_SIFRA = 6"), 0);
}

TEST_F(CodeRelations, PostingsOfAMovedPartnerAreLoggedForTheLedger) {
    db_.exec("CREATE TABLE PARTNER (SIFRA INTEGER, NAZIV CHAR(40))");
    db_.exec("CREATE TABLE TQ_KNJIZBA (ID_KNJIZBA INTEGER, PARTNER INTEGER)");
    db_.exec("CREATE TABLE TQ_LOG_P (DATUM TIMESTAMP, UPORABNIK CHAR(20), RACUNALNIK CHAR(30), ID_KNJIZBA INTEGER, "
             "KAJ INTEGER, OLD_I INTEGER, NEW_I INTEGER, ZE_ZAPISAN INTEGER, MENU CHAR(20))");
    db_.exec("INSERT INTO RELACIJE VALUES ('PARTNER', 'SIFRA', 'TQ_KNJIZBA', 'PARTNER', '', 'knjizba')");
    db_.exec("INSERT INTO PARTNER VALUES (10, 'Kupec')");
    db_.exec("INSERT INTO TQ_KNJIZBA VALUES (100, 10)");
    db_.exec("INSERT INTO TQ_KNJIZBA VALUES (101, 10)");
    // A posting of another partner, which the change must leave alone.
    db_.exec("INSERT INTO TQ_KNJIZBA VALUES (102, 11)");
    EXPECT_EQ(code_change_single("Partnerji", "PARTNER", "SIFRA", "10", "20", false, 0, false, {}, "NAZIV"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TQ_KNJIZBA WHERE PARTNER = 20"), 2);
    // One log row for each moved posting, with the old and the new partner code.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TQ_LOG_P WHERE KAJ = 10 AND OLD_I = 10 AND NEW_I = 20 AND ZE_ZAPISAN = 1 "
                    "AND ID_KNJIZBA IN (100, 101)"),
              2);
}

// Mail and links follow the code only once the code is committed: a change that fails
// after the code-list row moved leaves them untouched.
TEST_F(CodeRelations, FollowUpsRunAfterTheCommitOnly) {
    db_.exec("CREATE TABLE PARTNER (SIFRA INTEGER, NAZIV CHAR(40))");
    db_.exec("INSERT INTO PARTNER VALUES (10, 'Kupec')");
    // The hooks are shared by the whole program, and the lambda below refers to the local vector,
    // so the saved set must be back before this test returns.
    const CodeChangeHooks saved = code_change_hooks();
    std::vector<std::pair<qint64, qint64>> moved;
    code_change_hooks().change_scan_mail_number_field = [&](const QString&, qint64 o, qint64 n) {
        moved.emplace_back(o, n);
    };
    // The code list's change log cannot be written: LOGDAT_SIFRANT is missing.
    code_list_registry()["PARTNER"] = Trec_sifrant{};
    // The registry entry asks for a log row that cannot be written, so the change is rolled back
    // and partner 10 is still there.
    EXPECT_EQ(code_change_single("Partnerji", "PARTNER", "SIFRA", "10", "20", false, 0, false, {}, "NAZIV"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER WHERE SIFRA = 10"), 1);
    EXPECT_TRUE(moved.empty());

    // Without the entry no log row is needed, and the same change can commit.
    code_list_registry().clear();
    EXPECT_EQ(code_change_single("Partnerji", "PARTNER", "SIFRA", "10", "20", false, 0, false, {}, "NAZIV"), 1);
    // One call with the old and new code; the failed attempt before it added none.
    EXPECT_EQ(moved, (std::vector<std::pair<qint64, qint64>>{{10, 20}}));
    code_change_hooks() = saved;
}

// The ledger's log rows are written where the code list and its postings are, and the
// old code reaches SQL as a value: a two-part code logs exactly the postings it moves.
TEST_F(CodeRelations, LedgerLogRowsGoToTheCodeListsDatabase) {
    // A second database under its own connection name. The fixture's database has neither PARTNER
    // nor the ledger tables, so work sent there by mistake could not give the expected rows.
    test::TempDatabase other(3, "DRUGA_BAZA");
    other.exec("CREATE TABLE RELACIJE (IME_SIFRANTA CHAR(30), SIFRANT_IME_POLJA CHAR(30), IME_TABELE CHAR(30), "
               "TABELA_IME_POLJA CHAR(30), TABELA_IME_POLJA2 CHAR(30), TEKST_ZA_OBVESTILO CHAR(80))");
    other.exec("CREATE TABLE PARTNER (SIFRA INTEGER, ENOTA INTEGER, NAZIV CHAR(40))");
    other.exec("CREATE TABLE TQ_KNJIZBA (ID_KNJIZBA INTEGER, PARTNER INTEGER, ENOTA INTEGER)");
    other.exec("CREATE TABLE TQ_LOG_P (DATUM TIMESTAMP, UPORABNIK CHAR(20), RACUNALNIK CHAR(30), ID_KNJIZBA INTEGER, "
               "KAJ INTEGER, OLD_I INTEGER, NEW_I INTEGER, ZE_ZAPISAN INTEGER, MENU CHAR(20))");
    other.exec("INSERT INTO RELACIJE VALUES ('PARTNER', 'SIFRA', 'TQ_KNJIZBA', 'PARTNER', 'ENOTA', 'knjizba')");
    other.exec("INSERT INTO PARTNER VALUES (10, 3, 'Kupec')");
    other.exec("INSERT INTO TQ_KNJIZBA VALUES (100, 10, 3)");
    other.exec("INSERT INTO TQ_KNJIZBA VALUES (101, 3, 3)");  // 10/3 read as a number would pick this one
    // Same partner but unit 4: it must stay, because both parts of the code have to match.
    other.exec("INSERT INTO TQ_KNJIZBA VALUES (102, 10, 4)");

    CodeRelationsRequest r;
    r.mode = u'S';
    r.caption = "Partnerji";
    r.table = "PARTNER";
    r.key1 = "SIFRA";
    r.key2 = "ENOTA";
    r.old1 = "10";
    r.old2 = "3";
    r.new1 = "20";
    // The second part keeps its value, so only the first part of the code changes, from 10/3 to
    // 20/3.
    r.new2 = "3";
    // Moves the code-list row as well as the references, which the last check of this test relies
    // on.
    r.change_own = true;
    r.database = "DRUGA_BAZA";
    CodeRelationsOutcome out;
    EXPECT_FALSE(code_relations_apply(r, &out));  // false: rows were changed
    // The return value alone cannot show a failure here, so the outcome is checked as well.
    EXPECT_FALSE(out.failed) << out.error.toStdString();
    // LIST joins the logged numbers with commas, so a bare "100" proves that neither 101 nor 102
    // was logged.
    EXPECT_EQ(other.query("SELECT LIST(ID_KNJIZBA) FROM TQ_LOG_P WHERE KAJ = 10 AND OLD_I = 10 AND NEW_I = 20")
                  ->field(0)
                  .as_string(),
              "100");
    EXPECT_EQ(other.query("SELECT COUNT(*) FROM TQ_KNJIZBA WHERE PARTNER = 20")->field(0).as_integer(), 1);
    EXPECT_EQ(other.query("SELECT COUNT(*) FROM PARTNER WHERE SIFRA = 20 AND ENOTA = 3")->field(0).as_integer(), 1);
}

}  // namespace
}  // namespace zeter
