// The forward-only and the windowed query on an embedded database: rows in order, the
// rows held bounded, windows at an offset, editing through a window, a table changed
// between windows.
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "testsupport/company_database.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class QueryModes : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.driver = 'I';
        company_.emplace(db_, defs_);
        db_.exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(30), SKUPINA INTEGER)");
        db_.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 1000) DO BEGIN "
                 "INSERT INTO T VALUES (:I, 'Vrstica ' || :I, MOD(:I, 3)); I = I + 1; END END");
        other_ = db_.open_second("MODES_OTHER");
    }
    void TearDown() override {
        other_.reset();
        company_.reset();
    }
    void exec_other(const QString& sql) {
        db::Query q;
        q.set_connection(other_.get());
        q.set_sql(sql);
        q.exec_sql();
    }
    QVariant seen(const QString& sql) {
        db::Query q;
        q.set_connection(other_.get());
        q.set_sql(sql);
        q.open();
        return q.is_empty() ? QVariant("<none>") : q.value(0);
    }
    // Every held row is the one its number says (ID = row number, or the mapping given).
    static void expect_window_consistent(db::Query& q, int step = 1, int first_id = 0) {
        for (int i = 0; i < q.held_count(); ++i)
            EXPECT_EQ(q.rows()[static_cast<std::size_t>(i)][0].toInt(), first_id + (q.first_held_row() + i) * step)
                << "held row " << i;
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    std::unique_ptr<db::Connection> other_;
};

TEST_F(QueryModes, ForwardOnlyReadsInOrderAndHoldsAboutOneRowset) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.forward_only = true;
    o.rowset_size = 100;
    ASSERT_TRUE(odpri_q("SELECT ID, NAZIV FROM T ORDER BY ID", q, o));
    int expected = 0, most_held = 0;
    for (q->first(); !q->eof(); q->next(), ++expected) {
        ASSERT_EQ(q->field(0).as_integer(), expected);
        EXPECT_EQ(q->position(), expected);
        EXPECT_EQ(q->field(1).as_string(), QStringLiteral("Vrstica %1").arg(expected));
        most_held = std::max(most_held, q->held_count());
    }
    EXPECT_EQ(expected, 1000);
    EXPECT_LE(most_held, 101);
    EXPECT_EQ(q->record_count(), 1000);
    EXPECT_EQ(db_.connection().open_dataset_count(), 0);

    // Passed rows are gone: no way back, and no row is made up.
    q->prior();
    EXPECT_EQ(q->field(0).as_integer(), 999);
    EXPECT_FALSE(q->move_to(10));
    EXPECT_FALSE(q->is_empty());
    q->first();
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->current_row(), nullptr);
}

TEST_F(QueryModes, ForwardOnlyKeepsWhatIsFetchedAheadAndRefusesEdits) {
    // Fetching ahead of the cursor (the export's "more than N records?") keeps those rows.
    db::Query q;
    q.set_connection(&db_.connection());
    q.set_forward_only(true);
    q.set_rowset_size(50);
    q.request_live = true;
    q.set_sql("SELECT ID FROM T ORDER BY ID");
    q.open();
    while (q.fetched_count() < 300 && q.fetch_next_rows()) {
    }
    EXPECT_EQ(q.held_count(), 300);
    EXPECT_EQ(q.first_held_row(), 0);
    q.first();
    for (int i = 0; i < 299; ++i) q.next();
    EXPECT_EQ(q.field(0).as_integer(), 299);
    q.next();  // the next rowset: everything before row 299 goes
    EXPECT_EQ(q.field(0).as_integer(), 300);
    EXPECT_EQ(q.first_held_row(), 299);
    EXPECT_LE(q.held_count(), 51);
    EXPECT_FALSE(q.edit());
    EXPECT_NE(q.last_error().indexOf(QStringLiteral("samo naprej")), -1);
    EXPECT_EQ(q.state(), db::EditState::Browse);

    // An empty result and a reopen start afresh.
    q.set_sql("SELECT ID FROM T WHERE ID < 0");
    q.open();
    EXPECT_TRUE(q.is_empty());
    EXPECT_TRUE(q.eof());
    q.set_sql("SELECT ID FROM T ORDER BY ID");
    q.open();
    EXPECT_EQ(q.first_held_row(), 0);
    EXPECT_EQ(q.field(0).as_integer(), 0);
    q.last();
    EXPECT_EQ(q.field(0).as_integer(), 999);
    EXPECT_EQ(q.position(), 999);
}

// Wide rows span many blocks of held values: read through the cursor, as rows, and
// fetched on after they were first read as rows, every value is the one of its row.
namespace {

// 8 times ID, NAZIV and a value NULL in every seventh row.
QString wide_select() {
    QStringList columns;
    for (int i = 0; i < 8; ++i)
        columns << QStringLiteral("ID AS ID%1, NAZIV AS NAZIV%1, CASE WHEN MOD(ID, 7) = 0 THEN NULL ELSE SKUPINA END AS S%1")
                       .arg(i);
    return QStringLiteral("SELECT %1 FROM T ORDER BY ID").arg(columns.join(QStringLiteral(", ")));
}

void expect_wide_cells(const db::Dataset& q, int id) {
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(q.field(3 * i).as_integer(), id) << "column " << 3 * i;
        ASSERT_EQ(q.field(3 * i + 1).as_string(), QStringLiteral("Vrstica %1").arg(id));
        if (id % 7 == 0) {
            ASSERT_TRUE(q.field(3 * i + 2).is_null()) << "row " << id;
        } else {
            ASSERT_EQ(q.value(3 * i + 2), QVariant(id % 3)) << "row " << id;
        }
    }
}

void expect_wide_row(const db::Row& r, int id) {
    ASSERT_EQ(r.size(), 24u);
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(r[3 * i], QVariant(id));
        ASSERT_EQ(r[3 * i + 1], QVariant(QStringLiteral("Vrstica %1").arg(id)));
        ASSERT_EQ(r[3 * i + 2].isValid(), id % 7 != 0) << "row " << id;
    }
}

}  // namespace

TEST_F(QueryModes, WideRowsReadAlikeThroughTheCursorAndAsRows) {
    db::Query q;
    q.set_connection(&db_.connection());
    q.set_rowset_size(100);
    q.set_sql(wide_select());
    q.open();
    for (int id = 0; id < 350; ++id, q.next()) {
        ASSERT_EQ(q.position(), id);
        expect_wide_cells(q, id);
    }
    EXPECT_EQ(q.fetched_count(), 400);

    // As rows: the same values; the cursor's row is one of them.
    ASSERT_EQ(q.rows().size(), 400u);
    for (int id = 0; id < 400; ++id) expect_wide_row(q.rows()[static_cast<std::size_t>(id)], id);
    ASSERT_NE(q.current_row(), nullptr);
    EXPECT_EQ(q.current_row(), &q.rows()[350]);
    expect_wide_cells(q, 350);

    // Rows fetched after that are rows as well, numbered on.
    for (int id = 350; id < 1000; ++id, q.next()) expect_wide_cells(q, id);
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.record_count(), 1000);
    ASSERT_EQ(q.rows().size(), 1000u);
    expect_wide_row(q.rows()[999], 999);

    // All at once, then moving about without reading them as rows.
    q.set_rowset_size(0);
    q.open();
    EXPECT_EQ(q.held_count(), 1000);
    q.last();
    expect_wide_cells(q, 999);
    q.prior();
    expect_wide_cells(q, 998);
    ASSERT_TRUE(q.move_to(513));
    expect_wide_cells(q, 513);
    EXPECT_FALSE(q.move_to(1000));
    q.first();
    expect_wide_cells(q, 0);
    EXPECT_FALSE(q.value(24).isValid());
    EXPECT_FALSE(q.value(-1).isValid());
    expect_wide_row(q.rows()[513], 513);

    // A closed query holds nothing and reads nothing.
    q.close();
    EXPECT_EQ(q.held_count(), 0);
    EXPECT_EQ(q.current_row(), nullptr);
    EXPECT_TRUE(q.field(0).is_null());
}

TEST_F(QueryModes, ForwardOnlyWideRowsAreReadInOrderAndLetGo) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.forward_only = true;
    o.rowset_size = 50;
    ASSERT_TRUE(odpri_q(wide_select(), q, o));
    int id = 0, most_held = 0;
    for (q->first(); !q->eof(); q->next(), ++id) {
        expect_wide_cells(*q, id);
        most_held = std::max(most_held, q->held_count());
        // The row before the cursor is held still, a new rowset or not.
        if (id > 0) {
            q->prior();
            ASSERT_EQ(q->position(), id - 1);
            expect_wide_cells(*q, id - 1);
            q->next();
        }
    }
    EXPECT_EQ(id, 1000);
    EXPECT_LE(most_held, 51);
    EXPECT_EQ(q->record_count(), 1000);
    ASSERT_EQ(q->rows().size(), static_cast<std::size_t>(q->held_count()));
    expect_wide_row(q->rows().back(), 999);
}

// The readers keep where the current row's values lie: every move, every rowset that grows
// the values' block (moving them), reading them as rows, an edit, a reread, a delete, an
// append and a reopening read the row the cursor is on now.
TEST_F(QueryModes, TheCurrentRowIsReadAnewAfterEveryChangeOfTheHeldRows) {
    db::Query q;
    q.set_connection(&db_.connection());
    q.set_rowset_size(5);
    q.set_sql("SELECT ID, NAZIV FROM T ORDER BY ID");
    q.open();
    ASSERT_TRUE(q.move_to(3));
    EXPECT_EQ(q.field(0).as_integer(), 3);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(q.fetch_next_rows());
    ASSERT_EQ(q.held_count(), 25);
    ASSERT_EQ(q.position(), 3);
    EXPECT_EQ(q.field(0).as_integer(), 3);
    EXPECT_EQ(q.field(1).as_string(), QStringLiteral("Vrstica 3"));
    ASSERT_TRUE(q.move_to(17));
    EXPECT_EQ(q.field(1).as_string(), QStringLiteral("Vrstica 17"));
    q.prior();
    EXPECT_EQ(q.field(0).as_integer(), 16);
    q.next();
    EXPECT_EQ(q.field(0).as_integer(), 17);
    q.next();  // past the rows held: the next rowset comes
    EXPECT_EQ(q.field(0).as_integer(), 18);
    q.last();
    EXPECT_EQ(q.field(1).as_string(), QStringLiteral("Vrstica 999"));
    ASSERT_EQ(q.rows().size(), 1000u);
    EXPECT_EQ(q.field(0).as_integer(), 999);
    q.first();
    EXPECT_EQ(q.field(1).as_string(), QStringLiteral("Vrstica 0"));
    q.set_sql("SELECT ID, NAZIV FROM T WHERE ID >= 500 ORDER BY ID");
    q.open();
    EXPECT_EQ(q.field(0).as_integer(), 500);
    q.close();
    EXPECT_TRUE(q.field(0).is_null());

    std::unique_ptr<db::Query> live;
    OdpriQOptions o;
    o.live = o.find_update_target = true;
    ASSERT_TRUE(odpri_q("SELECT * FROM T ORDER BY ID", live, o)) << ui_->take_message_texts().join('|').toStdString();
    ASSERT_TRUE(live->move_to(40));
    EXPECT_EQ(live->field("NAZIV").as_string(), QStringLiteral("Vrstica 40"));
    ASSERT_TRUE(live->edit()) << live->last_error().toStdString();
    ASSERT_TRUE(live->set_value("NAZIV", QStringLiteral("Spremenjena")));
    EXPECT_EQ(live->field("NAZIV").as_string(), QStringLiteral("Spremenjena"));
    ASSERT_TRUE(live->post()) << live->last_error().toStdString();
    EXPECT_EQ(live->field("NAZIV").as_string(), QStringLiteral("Spremenjena"));
    exec_other("UPDATE T SET NAZIV = 'Od drugje' WHERE ID = 40");
    ASSERT_TRUE(live->refresh_record()) << live->last_error().toStdString();
    EXPECT_EQ(live->field("NAZIV").as_string(), QStringLiteral("Od drugje"));
    ASSERT_TRUE(live->delete_record()) << live->last_error().toStdString();
    EXPECT_EQ(live->field(0).as_integer(), 41);
    ASSERT_TRUE(live->append());
    EXPECT_TRUE(live->field(0).is_null());
    ASSERT_TRUE(live->set_value("ID", 5000));
    ASSERT_TRUE(live->post()) << live->last_error().toStdString();
    EXPECT_EQ(live->field(0).as_integer(), 5000);
    live->prior();
    EXPECT_EQ(live->field(0).as_integer(), 999);
}

TEST_F(QueryModes, WindowsAtAnOffsetHoldExactlyTheirRows) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.window_size = 60;
    o.params = QStringList{"SK", "1"};
    ASSERT_TRUE(odpri_q("SELECT ID, NAZIV FROM T WHERE SKUPINA <> :SK ORDER BY ID;", q, o)) << ui_->take_message_texts().join('|').toStdString();
    // IDs 0, 2, 3, 5, 6 ... (every ID with MOD(ID, 3) <> 1): 667 rows.
    auto id_of = [](int row) { return row / 2 * 3 + (row % 2 == 0 ? 0 : 2); };
    EXPECT_TRUE(q->windowed());
    EXPECT_EQ(q->record_count(), 667);
    EXPECT_EQ(q->held_count(), 60);
    EXPECT_EQ(q->field(0).as_integer(), 0);

    struct Case {
        int row;
        int first_held;
    };
    // A jump centres the window on the row; near either end it stays inside the result.
    for (const Case c : {Case{400, 370}, Case{10, 0}, Case{666, 607}, Case{639, 607}, Case{300, 270}}) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(q->move_to(c.row));
        EXPECT_EQ(q->position(), c.row);
        EXPECT_EQ(q->field(0).as_integer(), id_of(c.row));
        EXPECT_EQ(q->first_held_row(), c.first_held);
        EXPECT_EQ(q->held_count(), 60);
        for (int i = 0; i < q->held_count(); ++i)
            ASSERT_EQ(q->rows()[static_cast<std::size_t>(i)][0].toInt(), id_of(q->first_held_row() + i));
    }
    EXPECT_FALSE(q->move_to(667));
    EXPECT_FALSE(q->move_to(-1));

    // Reading straight through crosses the windows in order, forwards and back.
    int n = 0;
    for (q->first(); !q->eof(); q->next(), ++n) ASSERT_EQ(q->field(0).as_integer(), id_of(n));
    EXPECT_EQ(n, 667);
    q->last();
    EXPECT_EQ(q->position(), 666);
    for (int row = 666; row > 500; --row) {
        ASSERT_EQ(q->field(0).as_integer(), id_of(row));
        q->prior();
    }
    EXPECT_EQ(q->field(1).as_string(), QStringLiteral("Vrstica %1").arg(id_of(500)));
}

// The statement's own text, placeholders and all, reaches the server unchanged in every window.
TEST_F(QueryModes, WindowsKeepPlaceholdersOfTheStatement) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.window_size = 60;
    o.params = QStringList{"SK", "1"};
    ASSERT_TRUE(odpri_q("SELECT ID, '%1 %2 %3' AS OZNAKA FROM T WHERE SKUPINA <> :SK ORDER BY ID", q, o))
        << ui_->take_message_texts().join('|').toStdString();
    ASSERT_TRUE(q->windowed());
    EXPECT_EQ(q->field(1).as_string(), "%1 %2 %3");
    ASSERT_TRUE(q->move_to(400));
    EXPECT_EQ(q->field(1).as_string(), "%1 %2 %3");
    EXPECT_EQ(q->record_count(), 667);
}

TEST_F(QueryModes, PositioningByKeyThroughACountLandsOnTheRow) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.window_size = 100;
    ASSERT_TRUE(odpri_q("SELECT ID, NAZIV FROM T ORDER BY NAZIV", q, o));
    // The row number of a key in this order is the count of the rows before it.
    for (const char* name : {"Vrstica 777", "Vrstica 0", "Vrstica 999", "Vrstica 5"}) {
        SCOPED_TRACE(name);
        db::Query count;
        count.set_connection(&db_.connection());
        count.set_sql("SELECT COUNT(*) FROM T WHERE NAZIV < ?");
        count.add_param(QString::fromLatin1(name));
        count.open();
        ASSERT_TRUE(q->move_to(static_cast<int>(count.field(0).as_integer())));
        EXPECT_EQ(q->field(1).as_string(), QString::fromLatin1(name));
    }
}

// The first window comes without a count; the rows are counted when first needed.
TEST_F(QueryModes, AWindowedQueryCountsItsRowsWhenFirstNeeded) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.window_size = 60;
    ASSERT_TRUE(odpri_q("SELECT ID FROM T ORDER BY ID", q, o));
    EXPECT_EQ(q->held_count(), 60);
    EXPECT_EQ(q->known_row_count(), 60) << "not counted yet";
    EXPECT_TRUE(q->can_fetch_more());
    // A row past the known ones counts them first.
    exec_other("DELETE FROM T WHERE ID >= 990");
    ASSERT_TRUE(q->move_to(700));
    EXPECT_EQ(q->field(0).as_integer(), 700);
    EXPECT_FALSE(q->can_fetch_more());
    EXPECT_EQ(q->known_row_count(), 990);
    EXPECT_FALSE(q->move_to(990));

    // Fetching more counts; a first window shorter than the window size needs no count.
    ASSERT_TRUE(odpri_q("SELECT ID FROM T ORDER BY ID", q, o));
    EXPECT_TRUE(q->fetch_next_rows());
    EXPECT_EQ(q->known_row_count(), 990);
    EXPECT_FALSE(q->fetch_next_rows());
    ASSERT_TRUE(odpri_q("SELECT ID FROM T WHERE ID < 40 ORDER BY ID", q, o));
    EXPECT_FALSE(q->can_fetch_more());
    EXPECT_EQ(q->known_row_count(), 40);
    EXPECT_EQ(q->record_count(), 40);
    ASSERT_TRUE(odpri_q("SELECT ID FROM T WHERE ID < 0 ORDER BY ID", q, o));
    EXPECT_FALSE(q->can_fetch_more());
    EXPECT_TRUE(q->is_empty());

    // Counted while a new row is not posted yet: that row is one of them until cancelled.
    o.live = o.find_update_target = true;
    ASSERT_TRUE(odpri_q("SELECT * FROM T ORDER BY ID", q, o));
    ASSERT_TRUE(q->move_to(5));
    ASSERT_TRUE(q->insert()) << q->last_error().toStdString();
    EXPECT_EQ(q->record_count(), 991);
    q->cancel();
    EXPECT_EQ(q->record_count(), 990);
    EXPECT_EQ(q->field(0).as_integer(), 5);
}

// A window read by key from a row on, in an order of equal values with the key after
// them: the row is current under its number, the rows before it come by offset.
TEST_F(QueryModes, AWindowByKeyHoldsTheRowAndTheRowsAfterIt) {
    std::vector<int> order;  // IDs by SKUPINA, then ID
    for (int g = 0; g < 3; ++g)
        for (int id = g; id < 1000; id += 3) order.push_back(id);
    auto expect_held_in_order = [&](db::Query& q) {
        for (int i = 0; i < q.held_count(); ++i)
            ASSERT_EQ(q.rows()[static_cast<std::size_t>(i)][0].toInt(),
                      order[static_cast<std::size_t>(q.first_held_row() + i)])
                << "held row " << i;
    };
    const QString sql = "SELECT ID, SKUPINA FROM T ORDER BY SKUPINA, ID";
    const QString from = "SELECT ID, SKUPINA FROM T WHERE SKUPINA >= :S AND (SKUPINA > :S OR ID >= :I) "
                         "ORDER BY SKUPINA, ID";
    auto row_of = [&](int id) {
        return static_cast<int>(std::find(order.begin(), order.end(), id) - order.begin());
    };
    struct Case {
        int skupina, id;
        int held;         // rows the window holds
        bool counted;     // a short window ends the rows
    };
    for (const Case c : {Case{1, 502, 50, false}, Case{0, 0, 50, false}, Case{2, 995, 2, true}, Case{1, 997, 50, false}}) {
        SCOPED_TRACE(c.id);
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.window_size = 50;
        ASSERT_TRUE(odpri_q(sql, q, o));
        const int row = row_of(c.id);
        ASSERT_TRUE(q->move_to_keyed(row, from, {{"S", c.skupina}, {"I", c.id}}));
        EXPECT_EQ(q->position(), row);
        EXPECT_EQ(q->field(0).as_integer(), c.id);
        EXPECT_EQ(q->first_held_row(), row);
        EXPECT_EQ(q->held_count(), c.held);
        EXPECT_EQ(q->can_fetch_more(), !c.counted);
        EXPECT_EQ(q->known_row_count(), c.counted ? 1000 : row + 50);
        expect_held_in_order(*q);
        // The rows before it, then the rows far after it.
        if (row > 0) {
            q->prior();
            EXPECT_EQ(q->field(0).as_integer(), order[static_cast<std::size_t>(row - 1)]);
            expect_held_in_order(*q);
        }
        q->last();
        EXPECT_EQ(q->position(), 999);
        EXPECT_EQ(q->field(0).as_integer(), 998);
    }

    // No row from the key on: false, nothing moved.
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.window_size = 50;
    ASSERT_TRUE(odpri_q(sql, q, o));
    ASSERT_TRUE(q->move_to(10));
    EXPECT_FALSE(q->move_to_keyed(1000, from, {{"S", 3}, {"I", 0}}));
    EXPECT_EQ(q->position(), 10);
    EXPECT_EQ(q->field(0).as_integer(), order[10]);
    // Another statement's columns are refused.
    EXPECT_FALSE(q->move_to_keyed(0, "SELECT ID FROM T ORDER BY ID"));
    EXPECT_EQ(q->position(), 10);
}

TEST_F(QueryModes, LiveWindowEditsInsertsDeletesAndRereads) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.live = o.find_update_target = true;
    o.window_size = 50;
    ASSERT_TRUE(odpri_q("SELECT * FROM T ORDER BY ID", q, o)) << ui_->take_message_texts().join('|').toStdString();
    ASSERT_TRUE(q->move_to(800));
    ASSERT_GT(q->first_held_row(), 0);
    ASSERT_TRUE(q->edit()) << q->last_error().toStdString();
    ASSERT_TRUE(q->set_value("NAZIV", QStringLiteral("Spremenjena")));
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(q->position(), 800);
    EXPECT_EQ(q->field("NAZIV").as_string(), QStringLiteral("Spremenjena"));
    EXPECT_EQ(seen("SELECT NAZIV FROM T WHERE ID = 800").toString(), QStringLiteral("Spremenjena"));

    // A cancelled edit puts the row back; a reread shows what another attachment wrote.
    ASSERT_TRUE(q->edit());
    ASSERT_TRUE(q->set_value("NAZIV", QStringLiteral("Ne")));
    q->cancel();
    EXPECT_EQ(q->field("NAZIV").as_string(), QStringLiteral("Spremenjena"));
    exec_other("UPDATE T SET NAZIV = 'Od drugje' WHERE ID = 800");
    ASSERT_TRUE(q->refresh_record()) << q->last_error().toStdString();
    EXPECT_EQ(q->field("NAZIV").as_string(), QStringLiteral("Od drugje"));

    ASSERT_TRUE(q->move_to(810));
    ASSERT_TRUE(q->delete_record()) << q->last_error().toStdString();
    EXPECT_EQ(q->record_count(), 999);
    EXPECT_EQ(q->field(0).as_integer(), 811);
    EXPECT_EQ(seen("SELECT COUNT(*) FROM T WHERE ID = 810").toInt(), 0);

    ASSERT_TRUE(q->append());
    ASSERT_TRUE(q->set_value("ID", 5000));
    ASSERT_TRUE(q->set_value("NAZIV", QStringLiteral("Nova")));
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    EXPECT_EQ(q->record_count(), 1000);
    EXPECT_EQ(seen("SELECT NAZIV FROM T WHERE ID = 5000").toString(), QStringLiteral("Nova"));
    // Read anew, the new row is last in the order.
    ASSERT_TRUE(refresh_keep_position(*q));
    q->last();
    EXPECT_EQ(q->field(0).as_integer(), 5000);
}

TEST_F(QueryModes, ATableChangedBetweenWindowsIsReadAsItIsNow) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.window_size = 50;
    ASSERT_TRUE(odpri_q("SELECT ID FROM T ORDER BY ID", q, o));
    ASSERT_EQ(q->record_count(), 1000);

    // Rows gone at the end: a row past the new end is not there, the count follows.
    exec_other("DELETE FROM T WHERE ID >= 900");
    EXPECT_FALSE(q->move_to(950));
    EXPECT_EQ(q->record_count(), 900);
    q->last();
    EXPECT_EQ(q->field(0).as_integer(), 899);
    expect_window_consistent(*q);

    // Rows gone before the window shift it: every held row is still a real, ordered row.
    exec_other("DELETE FROM T WHERE ID < 100");
    ASSERT_TRUE(q->move_to(500));
    EXPECT_EQ(q->field(0).as_integer(), 600);
    expect_window_consistent(*q, 1, 100);

    // New rows show in the windows read after they came.
    exec_other("INSERT INTO T (ID, NAZIV) VALUES (2000, 'Kasneje')");
    ASSERT_TRUE(refresh_keep_position(*q));
    EXPECT_EQ(q->record_count(), 801);
    q->last();
    EXPECT_EQ(q->field(0).as_integer(), 2000);

    // Everything gone: no rows, no crash.
    exec_other("DELETE FROM T");
    EXPECT_FALSE(q->move_to(10));
    EXPECT_EQ(q->record_count(), 0);
    q->first();
    EXPECT_TRUE(q->eof());
}

}  // namespace
}  // namespace zeter
