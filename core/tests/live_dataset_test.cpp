// Live datasets on an embedded database: editing, inserting and deleting rows through
// the opening helpers, with every write checked from a second attachment.
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/lookups/record_copy.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/sql/table_dataset.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "testsupport/company_database.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include "utf8_literal.h"

#include <QFile>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::u;

// Opens datasets through the helpers, changes rows through the dataset and then reads the tables
// over a second attachment, which sees committed data only. The fixture builds small tables that
// differ in how a row can be identified: a primary key, a key filled by a trigger, a unique index,
// a non-unique index or no index. The usual path is open, move to a row, edit or append, set
// values, and post. Failing posts are checked for the error text, the kept edit buffer and the
// unchanged table. Table definitions and the transaction registry are shared program state, so
// setup and teardown reset them.
class LiveDataset : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry outlives a single test, so entries left by an earlier one must go before
        // anything opens a transaction here.
        transaction_registry().clear();
        defs_.driver = 'I';
        company_.emplace(db_, defs_);
        // VPISAL and ZALOGA get their values on the server, from the trigger and the column
        // default. A dataset can only show them after a post if it reads the row back.
        db_.exec("CREATE TABLE ART (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(20), CENA NUMERIC(15,2), "
                 "OPIS BLOB SUB_TYPE 1, SLIKA BLOB SUB_TYPE 0, VPISAL VARCHAR(40), ZALOGA INTEGER DEFAULT 5)");
        db_.exec("CREATE TRIGGER ART_BIU FOR ART BEFORE INSERT OR UPDATE AS BEGIN "
                 "NEW.VPISAL = 'PROZILEC ' || COALESCE(NEW.NAZIV, '-'); END");
        // No key or index here: the table serves only as the other side of a join.
        db_.exec("CREATE TABLE CENIK (SIFRA INTEGER, CENA NUMERIC(15,2))");
        db_.exec("CREATE GENERATOR G_DOK");
        db_.exec("CREATE TABLE DOK (AUTO_ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(20))");
        // The trigger numbers a row only when the key arrives as null, so the client doesn't know
        // the key before the insert.
        db_.exec("CREATE TRIGGER DOK_BI FOR DOK BEFORE INSERT AS BEGIN "
                 "IF (NEW.AUTO_ID IS NULL) THEN NEW.AUTO_ID = GEN_ID(G_DOK, 1); END");
        // ID may be null, and a unique index doesn't stop that, so a row could be inserted that
        // its key can't find again.
        db_.exec("CREATE TABLE SKUP (ID INTEGER, NAZIV VARCHAR(20))");
        db_.exec("CREATE UNIQUE INDEX SKUP_ID ON SKUP (ID)");
        db_.exec("CREATE TABLE BREZ (A INTEGER, B VARCHAR(10))");
        for (int i = 1; i <= 3; ++i) {
            // The single argument replaces each %1, so for 2 the row is 2, 'Artikel 2', 2.5. Tests
            // below rely on these names and prices.
            db_.exec(QStringLiteral("INSERT INTO ART (SIFRA, NAZIV, CENA) VALUES (%1, 'Artikel %1', %1.5)").arg(i));
            db_.exec(QStringLiteral("INSERT INTO CENIK VALUES (%1, %1)").arg(i));
        }
        db_.exec("INSERT INTO BREZ VALUES (1, 'x')");
        // Keyed by a non-unique index only, with two equal rows.
        db_.exec("CREATE TABLE DVOJNO (SIFRA INTEGER, CENA NUMERIC(15,2))");
        db_.exec("CREATE INDEX DVOJNO_SIFRA ON DVOJNO (SIFRA)");
        db_.exec("INSERT INTO DVOJNO VALUES (1, 5)");
        db_.exec("INSERT INTO DVOJNO VALUES (1, 5)");
        // Opened last, when the tables and their rows are already there for another attachment to
        // see.
        other_ = db_.open_second("LIVE_OTHER");
    }
    void TearDown() override {
        // The second attachment is let go while the database it belongs to still exists.
        other_.reset();
        transaction_registry().clear();
        company_.reset();
    }

    // A value as the second attachment sees it (committed data only); "<none>" without a row.
    QVariant seen(const QString& sql) {
        // A new query for each call reads the state of the table at that moment, not rows fetched
        // for an earlier check.
        db::Query q;
        q.set_connection(other_.get());
        q.set_sql(sql);
        q.open();
        return q.is_empty() ? QVariant("<none>") : q.value(0);
    }
    // A live query of every row of a table whose key the caller names; errors not shown.
    static bool open_with_named_key(const QString& table, const QString& key, std::unique_ptr<db::Query>& q) {
        OdpriQOptions o;
        o.live = true;
        // Naming both the table and the key leaves nothing to derive. That lets a test use a key
        // that holds for several rows, which a derived key would not.
        o.update_table = table;
        o.key_fields = key;
        o.show_errors = false;
        return odpri_q("SELECT * FROM " + table, q, o);
    }
    static bool locate(db::Query& q, int sifra) {
        // Reads the number from the first column, so the query must select SIFRA first. On success
        // the cursor stays on the row found, which is what the following edit needs. move_to
        // returns false past the last row and ends the search.
        for (int r = 0; q.move_to(r); ++r)
            if (q.field(0).as_integer() == sifra) return true;
        return false;
    }

    // Members are destroyed in reverse order, so the database outlives the second attachment, and
    // the definitions outlive the guard that was given them.
    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    std::unique_ptr<db::Connection> other_;
};

// Every way of opening a live dataset: each edits row 2, appends row 10 and deletes it.
TEST_F(LiveDataset, EditInsertAndDeleteThroughEveryOpeningHelper) {
    // has_rows is false for a helper that opens the table without fetching its rows. Such a case
    // skips the edit of row 2 and expects to end with no rows.
    struct Case {
        const char* name;
        std::function<bool(std::unique_ptr<db::Query>&)> open;
        bool has_rows;
    };
    const std::vector<Case> cases = {
        {"odpri_q live, update target found",
         [](auto& q) {
             OdpriQOptions o;
             o.live = o.find_update_target = true;
             return odpri_q("SELECT * FROM ART ORDER BY SIFRA", q, o);
         },
         true},
        {"odpri_q live, update table given, key derived at the first edit",
         [](auto& q) {
             OdpriQOptions o;
             o.live = true;
             o.update_table = "ART";
             // Only ART is to be written, although a column of CENIK is shown. CENIK has no row
             // 10, so the inner join would not return the appended row; its default and trigger
             // values have to come from ART itself.
             return odpri_q("select a.sifra, a.naziv, a.vpisal, a.zaloga, c.cena as cenik_cena "
                            "from art a join cenik c on c.sifra = a.sifra order by a.sifra",
                            q, o);
         },
         true},
        {"odpri_dat",
         [](auto& q) {
             std::unique_ptr<TableDataset> t;
             const bool ok = odpri_dat("ART", t);
             // A TableDataset is handed over as a db::Query, so the steps below run unchanged for
             // it.
             q = std::move(t);
             return ok;
         },
         true},
        {"odpri_datq", [](auto& q) { return odpri_datq("ART", q); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<db::Query> q;
        ASSERT_TRUE(c.open(q));
        if (c.has_rows) {
            ASSERT_TRUE(locate(*q, 2));
            ASSERT_TRUE(q->edit()) << q->last_error().toStdString();
            EXPECT_EQ(q->state(), db::EditState::Edit);
            ASSERT_TRUE(q->set_value("NAZIV", u("Šivanka")));
            ASSERT_TRUE(q->post()) << q->last_error().toStdString();
            EXPECT_EQ(q->state(), db::EditState::Browse);
            // The post must leave the cursor on the edited row, or the trigger value checked below
            // would be that of another row.
            EXPECT_EQ(q->field(0).as_integer(), 2);
            EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 2").toString(), u("Šivanka"));
            EXPECT_EQ(q->field("VPISAL").as_string(), u("PROZILEC Šivanka"));  // the trigger's value
        }
        ASSERT_TRUE(q->append()) << q->last_error().toStdString();
        EXPECT_EQ(q->state(), db::EditState::Insert);
        ASSERT_TRUE(q->set_value("SIFRA", 10));
        ASSERT_TRUE(q->set_value("NAZIV", "Nov"));
        ASSERT_TRUE(q->post()) << q->last_error().toStdString();
        EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 10").toString(), "Nov");
        EXPECT_EQ(q->field("ZALOGA").as_integer(), 5);  // the column's default
        EXPECT_EQ(q->field("VPISAL").as_string(), "PROZILEC Nov");
        EXPECT_EQ(q->field("SIFRA").as_integer(), 10);
        ASSERT_TRUE(q->delete_record()) << q->last_error().toStdString();
        EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 10").toString(), "<none>");
        // The appended row is gone from the buffer as well: three rows remain where the table was
        // read, none where it was opened empty.
        EXPECT_EQ(q->record_count(), c.has_rows ? 3 : 0);
        // The cases share one table, so row 2 gets its old name back before the next helper is
        // tried.
        db_.exec("UPDATE ART SET NAZIV = 'Artikel 2' WHERE SIFRA = 2");
    }
    EXPECT_TRUE(ui_->messages().empty()) << ui_->last_message().text.toStdString();
}

// The writer keeps its statements while the query stays the same: edits of other fields
// and a query reopened with its columns in another order each write their own columns.
TEST_F(LiveDataset, WritesFollowTheChangedFieldsAndAReopenedQuery) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.live = o.find_update_target = true;
    ASSERT_TRUE(odpri_q("SELECT SIFRA, NAZIV, CENA FROM ART ORDER BY SIFRA", q, o));
    // A failed ASSERT inside the lambda leaves only the lambda, and the test goes on with the next
    // edit.
    const auto edit = [&](int sifra, const char* field, const QVariant& value) {
        ASSERT_TRUE(locate(*q, sifra));
        ASSERT_TRUE(q->edit()) << q->last_error().toStdString();
        ASSERT_TRUE(q->set_value(field, value));
        ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    };
    // The changed field alternates between NAZIV and CENA. A kept statement used for the wrong
    // field would show up as a wrong name or price in the three rows read below.
    edit(1, "NAZIV", "Prvi");
    edit(2, "CENA", 7.25);
    edit(3, "NAZIV", "Tretji");
    EXPECT_EQ(seen("SELECT NAZIV || '/' || CENA FROM ART WHERE SIFRA = 1").toString(), "Prvi/1.50");
    // The name is still the original one, so the edit of CENA wrote nothing into NAZIV. The price
    // went from 2.50 to 7.25.
    EXPECT_EQ(seen("SELECT NAZIV || '/' || CENA FROM ART WHERE SIFRA = 2").toString(), "Artikel 2/7.25");
    EXPECT_EQ(seen("SELECT NAZIV || '/' || CENA FROM ART WHERE SIFRA = 3").toString(), "Tretji/3.50");

    q->close();
    // The same query object now has NAZIV first and SIFRA second. Statements or positions kept
    // from the first query would find the key in the wrong column.
    q->set_sql("SELECT NAZIV, SIFRA, CENA FROM ART ORDER BY SIFRA");
    q->open();
    // locate can't be used here, since it reads the number from the first column, which now holds
    // the name.
    ASSERT_TRUE(q->move_to(0));
    ASSERT_TRUE(q->edit()) << q->last_error().toStdString();
    ASSERT_TRUE(q->set_value("NAZIV", "Spet prvi"));
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(seen("SELECT NAZIV || '/' || SIFRA FROM ART WHERE SIFRA = 1").toString(), "Spet prvi/1");
    // Exactly one row has the new name, so the condition on the key didn't match others.
    EXPECT_EQ(seen("SELECT COUNT(*) FROM ART WHERE NAZIV = 'Spet prvi'").toInt(), 1);
    EXPECT_TRUE(ui_->messages().empty()) << ui_->last_message().text.toStdString();
}

// A NUMERIC key of more digits than a double keeps finds its own row, not the neighbour a
// double cannot tell from it; an edit writes the stored values back as they were.
TEST_F(LiveDataset, WideNumericKeysAndValuesWriteBackAsStored) {
    // Near 10^14 neighbouring doubles lie 1/64 apart, so ...99.9999 and ...99.9998 both round to
    // 100000000000000. Z has the same trouble near 10^9. Both columns must therefore travel as
    // exact decimals.
    db_.exec("CREATE TABLE ZNESKI (K NUMERIC(18,4) NOT NULL PRIMARY KEY, NAZIV VARCHAR(20), Z NUMERIC(18,9))");
    db_.exec("INSERT INTO ZNESKI VALUES (99999999999999.9999, 'prvi', 999999999.999999999)");
    db_.exec("INSERT INTO ZNESKI VALUES (99999999999999.9998, 'drugi', -999999999.999999998)");
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(open_with_named_key("ZNESKI", "K", q));
    // The row is found by name because its key is the value under test. If the name were missing,
    // -1 would remain and the move below would fail.
    int second = -1;
    for (int r = 0; q->move_to(r); ++r)
        if (q->field("NAZIV").as_string() == "drugi") second = r;
    ASSERT_TRUE(q->move_to(second));
    // as_string writes a decimal comma, while the texts joined by the server further down have a
    // point.
    EXPECT_EQ(q->field("K").as_string(), "99999999999999,9998");
    ASSERT_TRUE(q->edit()) << q->last_error().toStdString();
    ASSERT_TRUE(q->set_value("NAZIV", "drugi popravljen"));
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    // The inner query sorts by K, so the row ending in .9998 comes first. The expected text covers
    // both rows: the right one got the new name, and no digit of either K or Z was lost.
    EXPECT_EQ(seen("SELECT LIST(NAZIV || '/' || K || '/' || Z, ';') FROM (SELECT * FROM ZNESKI ORDER BY K)").toString(),
              "drugi popravljen/99999999999999.9998/-999999999.999999998;prvi/99999999999999.9999/999999999.999999999");
    // A stored value of one row set into another.
    ASSERT_TRUE(q->move_to(second));
    const QVariant other = [&] {
        // The search moves the cursor to the row named 'prvi', so the test has to go back to the
        // second row before it edits. Without a match the lambda returns an invalid value, that is
        // a null.
        for (int r = 0; q->move_to(r); ++r)
            if (q->field("NAZIV").as_string() == "prvi") return q->field("Z").value();
        return QVariant();
    }();
    ASSERT_TRUE(q->move_to(second));
    ASSERT_TRUE(q->edit()) << q->last_error().toStdString();
    ASSERT_TRUE(q->set_value("Z", other));
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    // The value went from one row through a QVariant into another and kept all nine decimals and
    // its sign.
    EXPECT_EQ(seen("SELECT Z FROM ZNESKI WHERE NAZIV = 'drugi popravljen'").toString(), "999999999.999999999");
    EXPECT_TRUE(ui_->messages().empty()) << ui_->last_message().text.toStdString();
}

TEST_F(LiveDataset, BlobsAndNullsRoundTrip) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.live = o.find_update_target = true;
    ASSERT_TRUE(odpri_q("SELECT * FROM ART WHERE SIFRA = 1", q, o));
    // Letters outside ASCII, a line break and 40000 more characters, longer than a Firebird
    // VARCHAR can be, so it has to pass as a blob.
    const QString text = u("Opis: čšž ČŠŽ\r\n") + QString(40000, 'x');
    // The length 9 is given because the bytes include zeros. Without it the array would end at the
    // first one and be empty.
    const QByteArray bytes("\x00\x01\xff\x00zeter", 9);
    ASSERT_TRUE(q->edit());
    q->set_value("OPIS", text);
    q->set_value("SLIKA", bytes);
    // An invalid QVariant is how a null is written.
    q->set_value("CENA", QVariant());
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(seen("SELECT OPIS FROM ART WHERE SIFRA = 1").toString(), text);
    EXPECT_EQ(seen("SELECT SLIKA FROM ART WHERE SIFRA = 1").toByteArray(), bytes);
    EXPECT_FALSE(seen("SELECT CENA FROM ART WHERE SIFRA = 1").isValid());
    EXPECT_TRUE(q->field("CENA").is_null());
    EXPECT_EQ(q->field("OPIS").as_string(), text);

    ASSERT_TRUE(q->edit());
    // The second post goes the other way: the text becomes null and the null price becomes a
    // number. Both directions must work on a row already posted once.
    q->set_value("OPIS", QVariant());
    q->set_value("CENA", 7.25);
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_FALSE(seen("SELECT OPIS FROM ART WHERE SIFRA = 1").isValid());
    EXPECT_EQ(seen("SELECT CENA FROM ART WHERE SIFRA = 1").toDouble(), 7.25);
    EXPECT_EQ(seen("SELECT SLIKA FROM ART WHERE SIFRA = 1").toByteArray(), bytes);  // not changed, not written
}

TEST_F(LiveDataset, KeyFilledByATriggerIsKnownAfterInsert) {
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(odpri_datq("DOK", q));
    for (const char* name : {"prvi", "drugi"}) {
        ASSERT_TRUE(q->append());
        // AUTO_ID is left unset on purpose, so the trigger assigns 1 and then 2.
        q->set_value("NAZIV", name);
        ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    }
    EXPECT_EQ(q->field("AUTO_ID").as_integer(), 2);
    // This edit can find its row only if the dataset took over the key 2 that the server chose.
    // The first row keeping its name shows that the change didn't go elsewhere.
    ASSERT_TRUE(q->edit());
    q->set_value("NAZIV", "popravljen");
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(seen("SELECT NAZIV FROM DOK WHERE AUTO_ID = 2").toString(), "popravljen");
    EXPECT_EQ(seen("SELECT NAZIV FROM DOK WHERE AUTO_ID = 1").toString(), "prvi");
}

// Another workstation changed or deleted the row after it was read: the post is refused,
// the user's edit stays in the buffer and the other workstation's data stays.
TEST_F(LiveDataset, ConflictingChangesAreReportedAndTheEditIsKept) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.live = o.find_update_target = true;
    ASSERT_TRUE(odpri_q("SELECT * FROM ART ORDER BY SIFRA", q, o));

    // Each statement runs outside an explicit transaction and its change stays, so the dataset's
    // post meets committed data and not a lock.
    auto exec_other = [&](const QString& sql) {
        db::Query x;
        x.set_connection(other_.get());
        x.set_sql(sql);
        x.exec_sql();
    };
    // The dataset already holds 'Artikel 1' in its buffer, so its edit starts from a name the
    // table no longer has.
    exec_other("UPDATE ART SET NAZIV = 'drugi' WHERE SIFRA = 1");
    ASSERT_TRUE(locate(*q, 1));
    ASSERT_TRUE(q->edit());
    q->set_value("NAZIV", "moj");
    EXPECT_FALSE(q->post());
    EXPECT_TRUE(q->last_error().contains("spremenil drug uporabnik")) << q->last_error().toStdString();
    EXPECT_EQ(q->state(), db::EditState::Edit);
    EXPECT_EQ(q->field("NAZIV").as_string(), "moj");
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 1").toString(), "drugi");
    // A refused post leaves the dataset in Edit, so the edit is dropped before moving on to the
    // next row.
    q->cancel();

    // A change of another field is no conflict, and it is not overwritten.
    exec_other("UPDATE ART SET CENA = 99 WHERE SIFRA = 2");
    ASSERT_TRUE(locate(*q, 2));
    ASSERT_TRUE(q->edit());
    q->set_value("NAZIV", "samo naziv");
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    // The price 99 came from the other attachment while the buffer still held 2.5. It survives
    // because the post writes only the field that was set.
    EXPECT_EQ(seen("SELECT CENA FROM ART WHERE SIFRA = 2").toDouble(), 99.0);

    exec_other("DELETE FROM ART WHERE SIFRA = 3");
    // The row is still found, since the buffer was filled before the deletion. Only the post
    // discovers that it is gone.
    ASSERT_TRUE(locate(*q, 3));
    ASSERT_TRUE(q->edit());
    q->set_value("NAZIV", "izgubljen");
    EXPECT_FALSE(q->post());
    EXPECT_EQ(q->last_error(), u("Zapis ne obstaja več."));
    EXPECT_EQ(q->field("NAZIV").as_string(), "izgubljen");
    // The post must not bring the deleted row back by inserting it.
    EXPECT_EQ(seen("SELECT COUNT(*) FROM ART WHERE SIFRA = 3").toInt(), 0);
    q->cancel();

    // An uncommitted change of the other workstation: the server's conflict text.
    db_.connection().close();
    // Both attachments are driven by this one thread. If the post waited for the lock, the commit
    // further down would never be reached, so waiting is turned off while the connection is
    // closed. The rows already fetched stay usable after it reopens.
    db_.connection().definition().lock_wait = false;
    db_.connection().open();
    // An explicit start keeps the following update uncommitted until the commit below, which is
    // what holds the lock.
    other_->transaction()->start();
    {
        db::Query x;
        x.set_connection(other_.get());
        x.set_sql("UPDATE ART SET NAZIV = 'zaklenjen' WHERE SIFRA = 2");
        x.exec_sql();
    }
    ASSERT_TRUE(locate(*q, 2));
    ASSERT_TRUE(q->edit());
    q->set_value("NAZIV", u("čakam"));
    EXPECT_FALSE(q->post());
    // The server may word the same situation in either way, so both texts count.
    EXPECT_TRUE(q->last_error().contains("lock conflict") || q->last_error().contains("update conflict"))
        << q->last_error().toStdString();
    EXPECT_EQ(q->field("NAZIV").as_string(), u("čakam"));
    other_->transaction()->commit();
    // The commit of the other attachment stands, and nothing of the refused edit got into the
    // table.
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 2").toString(), "zaklenjen");
    QFile log(db_.folder() + "/DBErr.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("conflict"));
}

TEST_F(LiveDataset, ServerErrorsKeepTheEditOrInsert) {
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(odpri_datq("ART", q));
    ASSERT_TRUE(q->append());
    // Row 1 exists already, so the server refuses the insert by its primary key.
    q->set_value("SIFRA", 1);
    q->set_value("NAZIV", "podvojen");
    EXPECT_FALSE(q->post());
    EXPECT_TRUE(q->last_error().contains("violation of PRIMARY or UNIQUE KEY")) << q->last_error().toStdString();
    EXPECT_EQ(q->state(), db::EditState::Insert);
    ASSERT_FALSE(ui_->messages().empty());  // reported as the helper was asked to
    // Only the number is corrected. The name typed before the failure must still be in the buffer,
    // which the final read of row 4 confirms.
    q->set_value("SIFRA", 4);
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 4").toString(), "podvojen");
}

// Bad input: each case is refused with a clear error and writes nothing.
TEST_F(LiveDataset, BadInputIsRefusedAndNothingIsLost) {
    // act runs the whole chain of edit or append, set and post, and stops at the first step that
    // returns false. The table doesn't fix which step refuses; it only fixes the text that
    // last_error must contain.
    struct Case {
        const char* name;
        QString sql;     // opened live (update target found)
        bool live;
        std::function<bool(db::Query&)> act;  // false when the act failed as it should
        const char* error_part;
    };
    auto set_and_post = [](const char* field, QVariant v) {
        // The inner lambda copies the field and the value, because it runs long after set_and_post
        // has returned.
        return [=](db::Query& q) { return q.edit() && q.set_value(field, v) && q.post(); };
    };
    // SKUP is refused for its empty ID although its unique index would let a null in. DVOJNO has
    // an index, but a non-unique one gives no key. The long name has 21 characters for a column of
    // 20.
    const std::vector<Case> cases = {
        {"read-only query", "SELECT * FROM ART", false, set_and_post("NAZIV", "x"), "samo za branje"},
        {"no derivable update table", "SELECT * FROM (SELECT SIFRA, NAZIV FROM ART)", true,
         set_and_post("NAZIV", "x"), "ni mogoče določiti tabele"},
        {"table without an index", "SELECT * FROM BREZ", true, set_and_post("B", "y"), "nima ključa"},
        {"table keyed by a non-unique index", "SELECT * FROM DVOJNO", true, set_and_post("CENA", 7), "nima ključa"},
        {"key left empty on insert", "SELECT * FROM SKUP", true,
         [](db::Query& q) { return q.append() && q.set_value("NAZIV", "brez id") && q.post(); }, "ID nima vrednosti"},
        {"text WIN1250 cannot hold", "SELECT * FROM ART WHERE SIFRA = 1", true,
         set_and_post("NAZIV", u("日本")), "WIN1250"},
        {"value too long", "SELECT * FROM ART WHERE SIFRA = 1", true, set_and_post("NAZIV", QString(21, 'a')),
         "truncation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.live = c.live;
        // The read-only case asks for no update target either, so its refusal comes from the query
        // not being live.
        o.find_update_target = c.live;
        o.show_errors = false;
        ASSERT_TRUE(odpri_q(c.sql, q, o));
        EXPECT_FALSE(c.act(*q));
        EXPECT_TRUE(q->last_error().contains(c.error_part)) << q->last_error().toStdString();
    }
    // The tables are read only after all cases have run, so one check covers every refused attempt
    // on the same row.
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 1").toString(), "Artikel 1");
    EXPECT_EQ(seen("SELECT B FROM BREZ").toString(), "x");
    EXPECT_EQ(seen("SELECT COUNT(*) FROM SKUP").toInt(), 0);
    EXPECT_EQ(seen("SELECT COUNT(*) FROM DVOJNO WHERE CENA = 5").toInt(), 2);

    // A key the caller names that holds for two rows: neither the edit nor the delete
    // changes a row, and the delete says why.
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "delete" : "edit");
        std::unique_ptr<db::Query> named;
        // Here the caller names SIFRA as the key, so the refusal for a missing key seen above
        // doesn't apply. The value 1 holds for both rows, and that must be noticed when the change
        // is made.
        ASSERT_TRUE(open_with_named_key("DVOJNO", "SIFRA", named));
        if (remove) {
            EXPECT_FALSE(named->delete_record());
            EXPECT_TRUE(named->last_error().contains(u("noben zapis ni spremenjen"))) << named->last_error().toStdString();
        } else {
            EXPECT_FALSE(named->edit() && named->set_value("CENA", 7) && named->post());
        }
        // Both prices are still 5. A change that reached even one of the two equal rows would
        // lower the count.
        EXPECT_EQ(seen("SELECT COUNT(*) FROM DVOJNO WHERE CENA = 5").toInt(), 2);
    }

    // A post after the connection was closed keeps the edit.
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(odpri_datq("ART", q));
    ASSERT_TRUE(q->append());
    q->set_value("SIFRA", 20);
    // The connection closes between setting the value and posting, as when the server is lost
    // during data entry.
    db_.connection().close();
    EXPECT_FALSE(q->post());
    EXPECT_TRUE(q->last_error().contains("zaprta")) << q->last_error().toStdString();
    // State and value both survive, so the user could post again without typing the row anew.
    EXPECT_EQ(q->state(), db::EditState::Insert);
    EXPECT_EQ(q->field("SIFRA").as_integer(), 20);
}

// Inside the caller's transaction every post is a part of it: nothing shows before the
// commit, a post the server refuses leaves the other parts alone, and a key that holds
// for two rows undoes the whole transaction.
TEST_F(LiveDataset, PostsInsideACallersTransactionArePartsOfIt) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.live = o.find_update_target = true;
    o.show_errors = false;
    ASSERT_TRUE(odpri_q("SELECT * FROM ART ORDER BY SIFRA", q, o));
    std::unique_ptr<db::Query> named;
    ASSERT_TRUE(open_with_named_key("DVOJNO", "SIFRA", named));
    // Any step that fails makes the whole call false, so one expectation covers finding, editing
    // and posting.
    const auto set_naziv = [&](int sifra, const QString& naziv) {
        return locate(*q, sifra) && q->edit() && q->set_value("NAZIV", naziv) && q->post();
    };
    db::Connection& c = db_.connection();

    start_transaction(&c);
    ASSERT_TRUE(set_naziv(1, "prvi del")) << q->last_error().toStdString();
    ASSERT_TRUE(set_naziv(2, "drugi del")) << q->last_error().toStdString();
    // The trigger's value is visible although nothing is committed, so the row was read back
    // within the same transaction.
    EXPECT_EQ(q->field("VPISAL").as_string(), "PROZILEC drugi del");  // read back inside
    // The third post fails on 21 characters. Only this statement may be undone, since the two
    // posts before it are expected in the commit.
    EXPECT_FALSE(set_naziv(3, QString(21, 'a')));
    EXPECT_TRUE(q->last_error().contains("truncation")) << q->last_error().toStdString();
    q->cancel();
    // The second attachment still sees the old name, so the posts haven't been committed one by
    // one.
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 1").toString(), "Artikel 1");
    EXPECT_TRUE(commit_transaction(&c));
    EXPECT_FALSE(c.in_explicit());
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 1").toString(), "prvi del");
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 2").toString(), "drugi del");
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 3").toString(), "Artikel 3");

    start_transaction(&c);
    ASSERT_TRUE(set_naziv(3, "izgubljen")) << q->last_error().toStdString();
    // The key holds for two rows, so this delete has to be undone, and with it the earlier post of
    // row 3 in the same transaction.
    EXPECT_FALSE(named->delete_record());
    EXPECT_TRUE(named->last_error().contains(u("noben zapis ni spremenjen"))) << named->last_error().toStdString();
    // The commit returns false, which tells the caller that its earlier posts are lost too. The
    // connection must still end up outside an explicit transaction, or later posts would join a
    // dead one.
    EXPECT_FALSE(commit_transaction(&c));
    EXPECT_FALSE(c.in_explicit());
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 3").toString(), "Artikel 3");
    // Both rows are back, so the delete was undone and not merely reported.
    EXPECT_EQ(seen("SELECT COUNT(*) FROM DVOJNO").toInt(), 2);

    // The transaction ended with the failed commit: the row read again is posted by itself.
    ASSERT_TRUE(locate(*q, 3) && q->refresh_record()) << q->last_error().toStdString();
    // The buffer last held 'izgubljen', which the server has undone. Reading the row again brings
    // it back to the stored name, from which the next edit can start.
    EXPECT_EQ(q->field("NAZIV").as_string(), "Artikel 3");
    ASSERT_TRUE(set_naziv(3, "sam")) << q->last_error().toStdString();
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 3").toString(), "sam");
}

// Where no transaction of its own opens (another server kind, no table definitions) a key
// that holds for two rows still changes neither: nothing could undo the statement.
TEST_F(LiveDataset, AKeyForTwoRowsChangesNothingWithoutATransaction) {
    // Two loops give four runs: each way of having no transaction of its own, with an edit and
    // with a delete.
    for (const bool without_definitions : {false, true}) {
        SCOPED_TRACE(without_definitions ? "no table definitions" : "server kind S");
        for (const bool remove : {false, true}) {
            SCOPED_TRACE(remove ? "delete" : "edit");
            std::unique_ptr<db::Query> named;
            // The query is opened while the definitions are still normal, so only the write itself
            // meets the changed setting.
            ASSERT_TRUE(open_with_named_key("DVOJNO", "SIFRA", named));
            ASSERT_FALSE(db_.connection().transaction()->active());  // the rows are read, its cursor closed
            defs_.driver = 'S';
            // The second variant puts the driver back to I, so that the missing definitions are
            // its only difference.
            if (without_definitions) {
                defs_.driver = 'I';
                set_table_definitions(nullptr);
            }
            // The result is kept in a variable and the shared settings are restored before the
            // first check. A failing check can then not leave them changed for the following
            // tests.
            const bool written =
                remove ? named->delete_record() : named->edit() && named->set_value("CENA", 7) && named->post();
            set_table_definitions(&defs_);
            defs_.driver = 'I';
            EXPECT_FALSE(written);
            EXPECT_TRUE(named->last_error().contains(u("noben zapis ni spremenjen")))
                << named->last_error().toStdString();
            EXPECT_EQ(seen("SELECT COUNT(*) FROM DVOJNO WHERE CENA = 5").toInt(), 2);
            // No entry, or a counter of 0, means that no transaction is left counted as open after
            // the refusal.
            EXPECT_TRUE(transaction_registry().empty() || transaction_registry().front().stevec == 0);
        }
    }
}

TEST_F(LiveDataset, ATargetOrColumnsChangedAfterAnEditAreCheckedAgain) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.live = o.find_update_target = true;
    o.show_errors = false;
    ASSERT_TRUE(odpri_q("SELECT SIFRA, NAZIV FROM ART ORDER BY SIFRA", q, o));
    // Works on row 1, the first by SIFRA, and reports a failure of any step as false.
    const auto edit_first = [&](const char* naziv) {
        return q->move_to(0) && q->edit() && q->set_value("NAZIV", naziv) && q->post();
    };
    // A successful edit comes first, so the target and key have already been worked out once. The
    // changes below must make the dataset check them again instead of relying on that result.
    ASSERT_TRUE(edit_first("Prvi")) << q->last_error().toStdString();
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* error_part;
    };
    // ZALOGA is a real column of ART but isn't among the two selected ones, so its value for the
    // row is unknown. The third case leaves the key named and takes its column out of the query.
    const std::vector<Case> cases = {
        {"update table that is no table name", [&] { q->update_table = "ART; DELETE FROM ART"; },
         "ni mogoče določiti tabele"},
        {"key field the query does not show", [&] { q->key_fields = "ZALOGA"; }, "ZALOGA ni med polji"},
        {"reopened without the key field",
         [&] {
             q->set_sql("SELECT NAZIV, CENA FROM ART ORDER BY SIFRA");
             q->open();
         },
         "SIFRA ni med polji"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the text from before the change, needed to tell below whether the query was
        // replaced.
        const QString sql = q->sql();
        c.change();
        q->cancel();
        EXPECT_FALSE(edit_first("Nikoli"));
        EXPECT_TRUE(q->last_error().contains(u(c.error_part))) << q->last_error().toStdString();
        q->cancel();
        // Back as it was, the edit works again.
        q->update_table = "ART";
        q->key_fields = "SIFRA";
        // Only the case that replaced the query has to reopen it. For the others, setting the
        // table and key back must be enough.
        if (q->sql() != sql) {
            q->set_sql(sql);
            q->open();
        }
        // From the second pass on the row is already called 'Spet', so posting an equal value has
        // to succeed too.
        ASSERT_TRUE(edit_first("Spet")) << q->last_error().toStdString();
    }
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 1").toString(), "Spet");
    // Three rows remain, so the statement put behind the table name never ran.
    EXPECT_EQ(seen("SELECT COUNT(*) FROM ART").toInt(), 3);
}

// The events a binder sees are the same for a live query and a memory dataset.
class EventLog : public db::DatasetObserver {
public:
    // The comma operator logs the event first and then returns the answer. With allow_post false
    // the observer refuses the post.
    bool before_post(db::Dataset&) override { return add("before_post"), allow_post; }
    void after_post(db::Dataset&) override { add("after_post"); }
    bool before_delete(db::Dataset&) override { return add("before_delete"), true; }
    void after_delete(db::Dataset&) override { add("after_delete"); }
    void after_scroll(db::Dataset&) override { add("scroll"); }
    // The state is logged as its number. In the expected list below 1 is Edit and 0 is Browse.
    void state_changed(db::Dataset& d) override { add("state " + QString::number(static_cast<int>(d.state()))); }
    void field_changed(db::Dataset& d, int f) override { add("field " + d.field_def(f).name); }
    void add(const QString& e) { events << e; }
    QStringList events;
    bool allow_post = true;
};

TEST_F(LiveDataset, BindersSeeTheSameEventsFromEveryKindOfDataset) {
    auto script = [](db::Dataset& d, EventLog& log) {
        d.first();
        // Moving to the second row leaves rows on both sides of the one deleted later. The log is
        // cleared next, so the scrolls made to get there don't count.
        d.next();
        log.events.clear();
        d.edit();
        d.set_value("NAZIV", "x");
        // A post refused by an observer must keep the dataset in Edit, so that the same edit can
        // be posted a moment later.
        log.allow_post = false;
        EXPECT_FALSE(d.post());
        EXPECT_EQ(d.state(), db::EditState::Edit);
        log.allow_post = true;
        EXPECT_TRUE(d.post()) << d.last_error().toStdString();
        EXPECT_TRUE(d.delete_record()) << d.last_error().toStdString();
        return log.events;
    };
    std::unique_ptr<db::Query> live;
    OdpriQOptions o;
    o.live = o.find_update_target = true;
    ASSERT_TRUE(odpri_q("SELECT SIFRA, NAZIV FROM ART ORDER BY SIFRA", live, o));
    memdata::MemDataset mem;
    // The copy is taken before the script runs, because the script deletes a row of the live query
    // and both kinds must start from equal rows.
    ASSERT_TRUE(mem.copy_from(*live));
    EventLog a, b;
    live->add_observer(&a);
    mem.add_observer(&b);
    const QStringList from_live = script(*live, a);
    const QStringList from_mem = script(mem, b);
    // before_post stands twice, for the refused post and the accepted one, and only the second is
    // followed by a state change and after_post. On deletion the scroll to the new current row
    // comes before after_delete.
    EXPECT_EQ(from_live, (QStringList{"state 1", "field NAZIV", "before_post", "before_post", "state 0", "after_post",
                                      "before_delete", "scroll", "after_delete"}))
        << from_live.join(", ").toStdString();
    EXPECT_EQ(from_mem, from_live) << from_mem.join(", ").toStdString();
    // Three rows less the one deleted through the live query. The script on the memory copy must
    // not touch the table.
    EXPECT_EQ(seen("SELECT COUNT(*) FROM ART").toInt(), 2);
}

TEST_F(LiveDataset, CopyRecordWritesIntoALiveQuery) {
    memdata::MemDataset source;
    source.add_field("SIFRA", db::FieldType::Integer);
    source.add_field("NAZIV", db::FieldType::VarChar, 20);
    // ART has no AUTO_ID column, so the copy has to leave out a source field without a
    // counterpart.
    source.add_field("AUTO_ID", db::FieldType::Integer);
    source.open();
    source.append_record({30, u("Kopija č"), 77});
    std::unique_ptr<db::Query> target;
    ASSERT_TRUE(odpri_datq("ART", target));
    copy_record(&source, target.get(), false, true);
    // The test never calls append or post itself. Browse here means that copy_record has finished
    // the insert, and the read below confirms it.
    EXPECT_EQ(target->state(), db::EditState::Browse) << target->last_error().toStdString();
    EXPECT_EQ(seen("SELECT NAZIV FROM ART WHERE SIFRA = 30").toString(), u("Kopija č"));
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(LiveDataset, RefreshKeepsTheRowByItsKey) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.live = o.find_update_target = true;
    ASSERT_TRUE(odpri_q("SELECT SIFRA, NAZIV FROM ART ORDER BY SIFRA", q, o));
    ASSERT_TRUE(locate(*q, 3));
    // Positions count from 0, so row 3 of three is at 2.
    EXPECT_EQ(q->position(), 2);
    db_.exec("DELETE FROM ART WHERE SIFRA = 1");
    db_.exec("UPDATE ART SET NAZIV = 'osvezen' WHERE SIFRA = 3");
    // With row 1 gone, row 3 moves to position 1 and position 2 no longer exists. Returning to the
    // old position would miss it, so the row must be found again by its key.
    EXPECT_TRUE(refresh_keep_position(*q));
    EXPECT_EQ(q->field(0).as_integer(), 3);
    EXPECT_EQ(q->field(1).as_string(), "osvezen");
    db_.exec("UPDATE ART SET NAZIV = 'le ta vrstica' WHERE SIFRA = 3");
    // Reads the current row again, without the search for its position that the full refresh above
    // needs.
    EXPECT_TRUE(q->refresh_record());
    EXPECT_EQ(q->field(1).as_string(), "le ta vrstica");
}

}  // namespace
}  // namespace zeter
