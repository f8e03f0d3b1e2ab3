// Saved parameter sets on a real embedded database: the user list text, listing by view
// and user, codes of new sets under contention, value rows and deleting.
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "paramdialog/saved_sets/saved_sets_store.h"
#include "paramdialog/saved_sets/user_list_text.h"
#include "testsupport/company_database.h"
#include "testsupport/process_watch.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QBuffer>

#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Checks how a set's users are written as one text, then drives the store that keeps parameter
// sets in two tables: heads, and value rows that share the head's code. The first test needs no
// database; the others use a fixture that points the current company at a temporary one. A test
// creates the tables itself when it needs them, so one test can run with none. Results are judged
// from the store's return values, from direct SQL counts, and from the messages the recording UI
// collected, where an empty list means the store stayed silent.
TEST(SavedSetUsers, BuildAndParseOneText) {
    struct Case {
        QStringList names;
        const char* text;
    };
    // Each row is checked in both directions, so the text has to round-trip, and no names at all
    // give an empty text. The %, _ and backslash stay unescaped here; escaping belongs to the LIKE
    // pattern alone.
    const Case cases[] = {
        {{}, ""},
        {{"ana"}, "[ana]"},
        {{"ana", "BOJAN", "Črt Žiga"}, "[ana][BOJAN][Črt Žiga]"},
        {{"a%b", "c_d", "e\\f"}, "[a%b][c_d][e\\f]"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(build_user_list_text(c.names), std::optional<QString>(text)) << c.text;
        EXPECT_EQ(parse_user_list_text(text), std::optional<QStringList>(c.names)) << c.text;
    }
    // Brackets delimit the names, so a name holding either one, or an empty name, cannot be
    // stored. One bad name refuses the whole list, even beside a good "ok", and comes back through
    // the second argument.
    for (const char* bad : {"x[y", "x]y", "", "[ab]"}) {
        QString bad_name;
        EXPECT_FALSE(build_user_list_text({"ok", QString::fromUtf8(bad)}, &bad_name)) << bad;
        EXPECT_EQ(bad_name, QString::fromUtf8(bad));
        EXPECT_FALSE(user_list_like_pattern(QString::fromUtf8(bad))) << bad;
    }
    // Parsing is strict: the whole text has to be a run of bracketed, non-empty names. "[ana]x"
    // fails on the text after the last bracket, "[a[b]" on a bracket inside a name.
    for (const char* bad : {"ana", "[ana", "[ana]x", "[]", "[a[b]", "x[ana]", "[ana]]"})
        EXPECT_FALSE(parse_user_list_text(QString::fromUtf8(bad))) << bad;
    // The brackets are part of the pattern, so it matches a whole entry: %[ana]% finds
    // [bojan][ana] but not [anabela]. In the name a%b_c\d the %, _ and backslash each gain a
    // backslash and lose their special meaning.
    EXPECT_EQ(user_list_like_pattern("a%b_c\\d"), std::optional<QString>("%[a\\%b\\_c\\\\d]%"));
}

class SavedSetsStore : public ::testing::Test {
protected:
    void SetUp() override {
        // A store built without arguments derives its table names from this value: ZAVIZ gives
        // ZAVIZ_NASTAVITVE and ZAVIZ_NASTAVITVE_POS, which create_tables() has to match.
        defs_.ime_programa = "ZAVIZ";
        defs_.ime_baze = db_.connection_name();
        company_.emplace(db_, defs_);
        current_company().user = "ana";
        current_company().user_id = 3;
    }
    void TearDown() override { company_.reset(); }

    void create_tables() {
        db_.exec("CREATE TABLE ZAVIZ_NASTAVITVE (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60), "
                 "PREGLED VARCHAR(60), SHRANJEVANJE_GRIDA INTEGER, UPORABNIKI VARCHAR(500), PRIVZETI_FILTER INTEGER)");
        // No foreign key ties these rows to a head, so a test can plant rows for a code that has
        // no head yet. The key allows each ZS once per SIFRA.
        db_.exec("CREATE TABLE ZAVIZ_NASTAVITVE_POS (SIFRA INTEGER NOT NULL, ZS INTEGER NOT NULL, POLJE VARCHAR(60), "
                 "VREDNOST VARCHAR(1000), VREDNOST_BLOB BLOB SUB_TYPE 0, PRIMARY KEY (SIFRA, ZS))");
    }
    qint64 count(const QString& sql) { return db_.query(sql)->field(0).as_integer(); }
    QStringList names_listed(TvShranjeneNastavitvePregledov& store, const QString& user, const QString& view) {
        memdata::MemDataset mt;
        EXPECT_TRUE(store.TqvSeznamNastavitev(mt, user, view));
        QStringList out;
        for (mt.first(); !mt.eof(); mt.next()) out << mt.field("NAZIV").as_string().trimmed();
        return out;
    }

    // Members are destroyed in reverse order, so the company guard goes before the definitions and
    // database it was built from. It is optional because defs_ must be filled in SetUp() first.
    test::RecordingUiGuard ui_;
    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
};

TEST_F(SavedSetsStore, MissingTablesAreSaidOnceAndNothingIsWritten) {
    TvShranjeneNastavitvePregledov store;
    EXPECT_EQ(store.ime_tabele(), "ZAVIZ_NASTAVITVE");
    EXPECT_EQ(store.ime_tabele_pos(), "ZAVIZ_NASTAVITVE_POS");
    EXPECT_EQ(store.ime_baze(), db_.connection_name());
    EXPECT_EQ(store.TqvDodajNastavitev(0, "POGLED", "A", true, {"ana"}), 0);
    EXPECT_EQ(store.TqvDodajPolje(1, "VNOS_1", "x"), 0);
    memdata::MemDataset mt;
    EXPECT_FALSE(store.TqvSeznamNastavitev(mt, "ana", "POGLED"));
    store.TqvBrisiNastavitev(1);
    TvShranjeneNastavitvePregledov again;
    again.TqvTrenutnaNastavitevSifra(1);
    // Several refused calls on two store objects add up to one message, so the fact that it was
    // shown must outlive a single store.
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.contains("ZAVIZ_NASTAVITVE, ZAVIZ_NASTAVITVE_POS"))
        << ui_->last_message().text.toStdString();

    // Names that are not plain identifiers never reach the SQL text.
    TvShranjeneNastavitvePregledov odd({}, {}, "X; DROP TABLE Y", "Z");
    EXPECT_FALSE(odd.tabele_obstajajo());
}

TEST_F(SavedSetsStore, ListsTheViewsSetsOfTheUser) {
    create_tables();
    TvShranjeneNastavitvePregledov store;
    // Code 0 asks the store for the next code, hence 1 to 5 in order. The view is spelled in three
    // ways to show that listing ignores case, and "anabela" begins with "ana" to catch a match on
    // part of a name.
    ASSERT_EQ(store.TqvDodajNastavitev(0, "Pregled", "Za Ano", false, {"ana"}), 1);
    ASSERT_EQ(store.TqvDodajNastavitev(0, "PREGLED", "Za oba", true, {"bojan", "ana"}), 2);
    ASSERT_EQ(store.TqvDodajNastavitev(0, "pregled", "Za Anabelo", false, {"anabela"}), 3);
    ASSERT_EQ(store.TqvDodajNastavitev(0, "Drugo", "Drugi pogled", false, {"ana"}), 4);
    ASSERT_EQ(store.TqvDodajNastavitev(0, "pregled", "Wild", false, {"ab", "a\\b"}), 5);
    EXPECT_EQ(db_.query("SELECT UPORABNIKI FROM ZAVIZ_NASTAVITVE WHERE SIFRA = 2")->field(0).as_string().trimmed(),
              "[bojan][ana]");

    // Kept in sorted order, because the listed names are sorted before they are compared.
    const QStringList all{"Wild", "Za Anabelo", "Za Ano", "Za oba"};
    struct Case {
        const char* user;
        int user_id;
        const char* menuji;
        QStringList expected;
    };
    // Three things lift the user filter: an empty user name, AB+PC in menuji, and a user id of -1.
    // Otherwise "ana" gets only the sets that list exactly that name.
    const Case cases[] = {
        {"ana", 3, "", {"Za Ano", "Za oba"}},
        {"bojan", 4, "", {"Za oba"}},
        {"", 3, "", all},
        {"ana", 3, "AB+PC", all},
        {"ana", -1, "", all},
        {"a%", 3, "", {}},    // a wildcard in a name is only a character
        {"a_", 3, "", {}},
        {"a\\b", 3, "", {"Wild"}},
        {"x]y", 3, "", {}},   // cannot stand in a list, sees no set
    };
    for (const Case& c : cases) {
        current_company().user_id = c.user_id;
        current_company().menuji = c.menuji;
        QStringList got = names_listed(store, c.user, "Pregled");
        got.sort();  // ordered by the view as written first
        EXPECT_EQ(got, c.expected) << c.user << " " << c.menuji;
    }
    // Puts the filter back; the last case's state would otherwise carry over into the listings
    // below.
    current_company().menuji.clear();
    current_company().user_id = 3;
    EXPECT_EQ(names_listed(store, "ana", "drugo"), QStringList{"Drugi pogled"});

    memdata::MemDataset mt;
    ASSERT_TRUE(store.TqvSeznamNastavitev(mt, "ana", "PREGLED"));
    EXPECT_NE(mt.find_index("mtN0"), nullptr);
    EXPECT_GE(mt.field_index("PRIVZETI_FILTER"), 0);

    store.TqvTrenutnaNastavitevSifra(2);
    EXPECT_EQ(store.TqvTrenutnaNastavitev().Sifra, 2);
    EXPECT_EQ(store.TqvTrenutnaNastavitev().Naziv, "Za oba");
    EXPECT_EQ(store.TqvTrenutnaNastavitev().Pregled, "PREGLED");
    EXPECT_TRUE(store.TqvTrenutnaNastavitev().ShranjevanjeGrida);
    // An unknown code clears the current set to Sifra 0 instead of keeping set 2, and shows no
    // message.
    store.TqvTrenutnaNastavitevSifra(99);
    EXPECT_EQ(store.TqvTrenutnaNastavitev().Sifra, 0);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(SavedSetsStore, HeadsThatAreRefused) {
    create_tables();
    TvShranjeneNastavitvePregledov store;
    EXPECT_EQ(store.TqvDodajNastavitev(0, "P", "A", false, {}), 0);
    EXPECT_EQ(store.TqvDodajNastavitev(0, "", "A", false, {"ana"}), 0);
    EXPECT_EQ(store.TqvDodajNastavitev(0, "P", "A", false, {"ana", "b[1]"}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE"), 0);
    EXPECT_EQ(ui_->messages().size(), 1u);  // the name that cannot be listed

    // A given code is used when it is free. The second call with 7 is refused and does not
    // overwrite, so the row named A remains.
    EXPECT_EQ(store.TqvDodajNastavitev(7, "P", "A", false, {"ana"}), 7);
    EXPECT_EQ(store.TqvDodajNastavitev(7, "P", "B", false, {"ana"}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE WHERE NAZIV = 'A'"), 1);
    // The next code is one above the highest, 7 + 1 = 8; the unused codes 1 to 6 are not filled.
    EXPECT_EQ(store.TqvDodajNastavitev(0, "P", "C", false, {"ana"}), 8);

    // Stale values of a code left behind by another program are gone with a new head.
    db_.exec("INSERT INTO ZAVIZ_NASTAVITVE_POS (SIFRA, ZS, POLJE) VALUES (9, 1, 'STARO')");
    EXPECT_EQ(store.TqvDodajNastavitev(0, "P", "D", false, {"ana"}), 9);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS"), 0);
}

TEST_F(SavedSetsStore, ANewCodeTakenByAnotherStationMeanwhileIsSkipped) {
    create_tables();
    TvShranjeneNastavitvePregledov store;
    ASSERT_EQ(store.TqvDodajNastavitev(0, "P", "Prvi", false, {"ana"}), 1);

    // Another station has inserted code 2 and not committed yet: our MAX still reads 1.
    std::unique_ptr<db::Connection> other = db_.open_second("SNP_OTHER");
    db::Transaction t(other.get());
    t.start();
    db::Query insert;
    insert.set_connection(other.get());
    insert.set_transaction(&t);
    insert.set_sql("INSERT INTO ZAVIZ_NASTAVITVE (SIFRA, NAZIV, PREGLED) VALUES (2, 'Tuji', 'P')");
    insert.exec_sql();

    // Our insert of code 2 waits for that station, which commits once the insert is seen
    // waiting: still running on its row after the monitor's snapshot of the attachments.
    std::unique_ptr<db::Connection> monitor = db_.open_second("SNP_MONITOR");
    // A plain bool is enough, since the main thread reads it only after join().
    bool seen_waiting = false;
    std::thread commit_when_waiting([&] {
        seen_waiting = test::wait_until([&] {
            // Each look needs a new transaction: Firebird keeps the monitoring tables' contents
            // fixed within one, so a reused one would repeat its first answer.
            db::Transaction look(monitor.get());
            look.start();
            db::Query q;
            q.set_connection(monitor.get());
            q.set_transaction(&look);
            // State 1 means the statement is executing. The monitor leaves out its own attachment
            // because its query contains the searched text, and the space after the table name
            // keeps inserts into ZAVIZ_NASTAVITVE_POS from matching.
            q.set_sql("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                      "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                      "AND MON$SQL_TEXT CONTAINING 'INSERT INTO ZAVIZ_NASTAVITVE '");
            q.open();
            const bool waiting = q.field(0).as_integer() > 0;
            q.close();
            look.commit();
            return waiting;
        });
        // Commits whether or not the wait was seen; otherwise the main thread's insert could stay
        // blocked and never reach join().
        t.commit();
    });
    const int code = store.TqvDodajNastavitev(0, "P", "Drugi", false, {"ana"});
    commit_when_waiting.join();
    EXPECT_TRUE(seen_waiting) << "the insert never waited for the other station";
    // Code 2 became a duplicate at the commit, so the store has to go on to 3 without a message.
    EXPECT_EQ(code, 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE"), 3);
    EXPECT_TRUE(ui_->messages().empty()) << ui_->last_message().text.toStdString();
}

TEST_F(SavedSetsStore, ValueRowsAreNumberedStoredAndDeleted) {
    create_tables();
    TvShranjeneNastavitvePregledov store;
    const int code = store.TqvDodajNastavitev(0, "P", "A", false, {"ana"});
    ASSERT_EQ(code, 1);

    // Without the running counter the table gives the number.
    EXPECT_EQ(store.TqvDodajPolje(code, "VNOS_1", "12,5"), 1);
    EXPECT_EQ(store.TqvDodajPolje(code, "VNOS_2", "it's \"quoted\""), 2);
    EXPECT_EQ(store.TqvDodajPolje(code, "", "x"), 0);
    EXPECT_EQ(store.TqvDodajPolje(0, "VNOS_3", "x"), 0);
    EXPECT_EQ(store.TqvDodajPolje(42, "VNOS_3", "x"), 0);  // no such head

    // The dialog's protocol: clear, then number from the counter.
    store.TqvBrisiVsaPolja(code);
    // The counter holds the last number used, so 0 makes the next row 1. The old rows must be gone
    // first, as numbers 1 and 2 would collide with them in the primary key.
    store.FZadnjaZaporedna = 0;
    store.FUporabiZadnjaZS = true;
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(store.TqvDodajPolje(code, QString("VNOS_%1").arg(i), QString::number(i * 10)), i);
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    QByteArray bytes("\0\1\2binary", 9);
    QBuffer blob(&bytes);
    blob.open(QIODevice::ReadOnly);
    // The buffer is left in the middle on purpose: all nine bytes must be stored, not just the
    // four after position 5.
    blob.seek(5);
    EXPECT_EQ(store.TqvDodajPolje(code, "MEMO", "m", &blob), 8);

    memdata::MemDataset mt;
    ASSERT_TRUE(store.TqvPreberiNastavitev(mt, code));
    ASSERT_EQ(mt.record_count(), 8);
    EXPECT_EQ(mt.position(), 0);
    EXPECT_EQ(mt.field("POLJE").as_string().trimmed(), "VNOS_1");
    mt.last();
    EXPECT_EQ(mt.field("ZS").as_integer(), 8);
    EXPECT_EQ(mt.field("VREDNOST_BLOB").as_bytes(), bytes);

    store.TqvTrenutnaNastavitevSifra(code);
    // Code 0 deletes nothing, even with a current set selected; it does not stand for that set.
    store.TqvBrisiNastavitev(0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS"), 8);
    store.TqvBrisiNastavitev(code);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE"), 0);
    EXPECT_EQ(store.TqvTrenutnaNastavitev().Sifra, 0);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(SavedSetsStore, NextFreeCodeInRange) {
    create_tables();
    struct Case {
        int from, to, mode, expected;
    };
    // With no codes in the table the start of the range is returned, or 1 when that start is 0.
    EXPECT_EQ(next_free_code_in_range("ZAVIZ_NASTAVITVE", 0, 0, {}, "SIFRA"), 1);
    EXPECT_EQ(next_free_code_in_range("ZAVIZ_NASTAVITVE", 50, 0, {}, "SIFRA"), 50);
    db_.exec("INSERT INTO ZAVIZ_NASTAVITVE (SIFRA) VALUES (1)");
    db_.exec("INSERT INTO ZAVIZ_NASTAVITVE (SIFRA) VALUES (2)");
    db_.exec("INSERT INTO ZAVIZ_NASTAVITVE (SIFRA) VALUES (5)");
    db_.exec("INSERT INTO ZAVIZ_NASTAVITVE (SIFRA) VALUES (100)");
    // The table holds 1, 2, 5 and 100, and an upper bound of 0 means no limit. Mode 0 goes one
    // above the highest code in the range: 3..10 gives 6 although 3 and 4 are free, and 20..50
    // holds none, so it gives 20. Mode 1 takes the first free code: 3 from the start, and 6 from
    // 5, which is taken.
    const Case cases[] = {
        {0, 0, 0, 101}, {0, 10, 0, 6}, {3, 10, 0, 6}, {20, 50, 0, 20}, {0, 0, 1, 3}, {5, 0, 1, 6}, {6, 99, 1, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(next_free_code_in_range("ZAVIZ_NASTAVITVE", c.from, c.to, {}, "SIFRA", c.mode), c.expected)
            << c.from << ".." << c.to << " mode " << c.mode;
    EXPECT_TRUE(ui_->messages().empty());

    // A missing table or field gives 0 along with a message, so callers have to treat 0 as no
    // code.
    EXPECT_EQ(next_free_code_in_range("NI_TABELE", 0, 0, {}, "SIFRA"), 0);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Napačno ime tabele (NI_TABELE)! Tabela ne obstaja!");
    EXPECT_EQ(next_free_code_in_range("ZAVIZ_NASTAVITVE", 0, 0, {}, "KODA"), 0);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "V tabeli (ZAVIZ_NASTAVITVE) ne obstaja polje (KODA)!");
}

}  // namespace
}  // namespace zeter
