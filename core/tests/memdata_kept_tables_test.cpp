// SQL over datasets keeps a dataset's copied table while the dataset is unchanged: every
// change between two queries must be seen, and no dataset is ever served another's table.
#include "core/memdata/sql_over_datasets.h"

#include "testsupport/qt_print.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>

namespace zeter::memdata {
namespace {

using db::FieldType;
using db::Row;

void fill(MemDataset& ds, int rows) {
    ds.add_field("SIFRA", FieldType::Integer);
    ds.add_field("NAZIV", FieldType::VarChar, 20);
    ds.add_field("ZNESEK", FieldType::Double);
    ds.add_field("DATUM", FieldType::Date);
    ds.add_field("CAS", FieldType::Timestamp);
    ASSERT_TRUE(ds.open());
    for (int i = 1; i <= rows; ++i)
        ASSERT_TRUE(ds.append_record({i, QStringLiteral("Naziv %1").arg(i), i * 1.5, QDate(2024, 1, i),
                                      QDateTime(QDate(2024, 1, i), QTime(8, i, 30, 250))}));
}

// What a query over the dataset alone shows, as a fresh engine per call (as the program's
// helpers make one): field names and types, then every row.
struct Shown {
    std::vector<std::pair<QString, FieldType>> fields;
    std::vector<Row> rows;
    // Order counts: two results with the same rows in another sequence are unequal, which is what
    // lets the index and sort cases below be told apart.
    bool operator==(const Shown&) const = default;
};

// The engine dies with each call, so a table reused by the next call has to be held somewhere that
// outlives it. As the function returns a value it cannot use ASSERT; a failed query is reported
// and gives an empty Shown.
Shown shown_by_query(MemDataset& ds, const QString& sql = QStringLiteral("SELECT * FROM T")) {
    SqlOverDatasets engine;
    engine.add_dataset(ds);
    MemDataset result;
    Shown out;
    if (!engine.open(sql, result)) {
        ADD_FAILURE() << engine.error().toStdString();
        return out;
    }
    for (const db::FieldDef& f : result.field_defs()) out.fields.emplace_back(f.name, f.type);
    out.rows = result.rows();
    return out;
}

// What the dataset itself holds: its fields and visible rows in cursor order.
Shown held_by(MemDataset& ds) {
    // Must come before rows() is read: two of the cases leave a record unposted, and their change
    // has to be in what is returned here.
    ds.check_browse_mode();
    Shown out;
    for (const db::FieldDef& f : ds.field_defs()) out.fields.emplace_back(f.name, f.type);
    out.rows = ds.rows();
    return out;
}

// One case of the table below. It runs on a newly filled dataset named T, and its change must both
// alter what held_by returns and raise the change count.
struct Change {
    const char* what;
    std::function<void(MemDataset&)> prepare;  // before the first query
    std::function<void(MemDataset&)> change;   // between the two
};

// At namespace scope so that the filter can read it without a capture and its outcome can change
// while the dataset still holds the same filter.
int shown_parity = 1;  // what the filter of the refilter case passes

// The cases rely on the columns and rows made by fill: they name its fields, use row positions 0
// and 1, and query the table as T.
std::vector<Change> changes() {
    auto none = [](MemDataset&) {};
    return {
        {"edit and post", none,
         [](MemDataset& ds) {
             ds.first();
             ds.edit();
             ds.set_value("NAZIV", "Spremenjen");
             ds.post();
         }},
        {"edit left pending", none,
         [](MemDataset& ds) {
             ds.last();
             ds.edit();
             ds.set_value("ZNESEK", 99.0);
         }},
        {"edit through the base class", none,
         [](MemDataset& ds) {
             // Through this reference the methods are looked up in db::Dataset, so a change
             // counted only by overloads in MemDataset that hide them would be missed.
             db::Dataset& base = ds;
             base.first();
             base.edit();
             base.set_value("NAZIV", "Osnova");
             base.post();
         }},
        {"append", none, [](MemDataset& ds) { ds.append_record({9, "Nov", 1.0, QDate(2024, 2, 1), QVariant()}); }},
        {"append left pending", none,
         [](MemDataset& ds) {
             ds.append();
             ds.set_value("SIFRA", 10);
         }},
        {"insert", none,
         [](MemDataset& ds) {
             ds.first();
             ds.insert();
             ds.set_value("SIFRA", 0);
             ds.post();
         }},
        {"delete", none,
         [](MemDataset& ds) {
             ds.first();
             ds.delete_record();
         }},
        {"clear the values", none,
         [](MemDataset& ds) {
             ds.first();
             ds.edit();
             ds.clear_values();
             ds.post();
         }},
        {"append rows", none,
         [](MemDataset& ds) { ds.append_rows({{11, "A", 1.0, QVariant(), QVariant()}, {12, "B", 2.0, QVariant(), QVariant()}}); }},
        {"empty the table", none, [](MemDataset& ds) { ds.empty_table(); }},
        {"apply changes", none,
         [](MemDataset& ds) {
             // One slot for each visible row, in the order of rows(), so an index here is a row
             // position. The first row gets a new name and the second slot is emptied.
             std::vector<std::optional<Row>> visible(ds.rows().begin(), ds.rows().end());
             visible[1].reset();
             (*visible[0])[1] = QStringLiteral("Zamenjan");
             ds.apply_changes(std::move(visible), {});
         }},
        {"a change statement", none,
         [](MemDataset& ds) {
             // The change comes from SQL instead of a direct call: ZNESEK of row 2 goes from 3.0
             // to 4.0 in the dataset itself.
             SqlOverDatasets engine;
             engine.add_dataset(ds);
             EXPECT_TRUE(engine.execute("UPDATE T SET ZNESEK = ZNESEK + 1 WHERE SIFRA = 2"));
         }},
        {"a filter", none, [](MemDataset& ds) { ds.set_filter([](const Row& r) { return r[0].toInt() % 2 == 1; }); }},
        {"refiltered",
         [](MemDataset& ds) {
             // Set again on each run, because the change step leaves it at 0 and the cases are run
             // by more than one test.
             shown_parity = 1;
             ds.set_filter([](const Row& r) { return r[0].toInt() % 2 == shown_parity; });
         },
         [](MemDataset& ds) {
             // Assigning the variable tells the dataset nothing; the refilter call does. The
             // visible codes go from 1 and 3 to 2 and 4.
             shown_parity = 0;
             ds.refilter();
         }},
        {"a filter removed", [](MemDataset& ds) { ds.set_filter([](const Row& r) { return r[0].toInt() > 2; }); },
         [](MemDataset& ds) { ds.set_filter({}); }},
        {"an active index",
         [](MemDataset& ds) { ds.add_index({"PO_ZNESKU", "ZNESEK", true}); },
         [](MemDataset& ds) { ds.set_active_index("PO_ZNESKU"); }},
        {"index fields", none, [](MemDataset& ds) { ds.set_index_fields("ZNESEK:D"); }},
        {"sorted", none, [](MemDataset& ds) { ds.sort_on("SIFRA", true); }},
        {"copied from another", none,
         [](MemDataset& ds) {
             // Another name on purpose: the next query still says FROM T, so copy_from has to
             // leave the receiver's own name as it is.
             MemDataset other("DRUGA");
             fill(other, 2);
             other.first();
             other.edit();
             other.set_value("NAZIV", "Od drugod");
             other.post();
             ds.copy_from(other);
         }},
        {"loaded from a file", none,
         [](MemDataset& ds) {
             MemDataset other("T");  // the file holds the name
             fill(other, 1);
             QBuffer file;
             file.open(QIODevice::ReadWrite);
             ASSERT_TRUE(other.save_to(file));
             // Writing left the buffer's position at its end; without going back, load_from would
             // find nothing to read.
             file.seek(0);
             ASSERT_TRUE(ds.load_from(file));
         }},
        {"a field added", none,
         [](MemDataset& ds) {
             ds.close();
             ds.add_field("OPOMBA", FieldType::VarChar, 10);
             ds.open();
             ds.append_record({1, "Ena", 1.0, QVariant(), QVariant(), "opomba"});
         }},
        {"fields replaced", none,
         [](MemDataset& ds) {
             // The new field keeps the name SIFRA but is a text, so a table kept under the old
             // definition has the wrong type as well as the wrong rows.
             ds.clear_field_defs();
             ds.add_field("SIFRA", FieldType::VarChar, 5);
             ds.open();
             ds.append_record({"A1"});
         }},
        {"closed and opened", none,
         [](MemDataset& ds) {
             // The fields stay the same, so the difference the test demands can come only from the
             // rows.
             ds.close();
             ds.open();
         }},
    };
}

TEST(MemdataKeptTables, EveryKindOfChangeIsSeenByTheNextQuery) {
    for (const Change& c : changes()) {
        SCOPED_TRACE(c.what);
        MemDataset ds("T");
        fill(ds, 4);
        c.prepare(ds);
        // This query has to run before the change. It gives the engine a table to keep; otherwise
        // the later checks would see a first copy and prove nothing about stale ones.
        const Shown before = shown_by_query(ds);
        ASSERT_EQ(before, held_by(ds));
        EXPECT_EQ(shown_by_query(ds), before);  // the kept table, unchanged
        c.change(ds);
        // Taken before the next query, so a pending edit is already settled when the engine reads
        // the dataset.
        const Shown after = held_by(ds);
        ASSERT_NE(after, before);  // the case does change what a query shows
        EXPECT_EQ(shown_by_query(ds), after);
        // The first query after the change may copy afresh; this one checks the table kept from
        // that copy.
        EXPECT_EQ(shown_by_query(ds), after);
    }
}

TEST(MemdataKeptTables, TheChangeCountMovesOnEveryChangeAndOnlyThen) {
    MemDataset ds("T");
    fill(ds, 3);
    // Read after fill, whose appends are changes too.
    quint64 count = ds.change_count();
    ds.first();
    ds.next();
    ds.locate("SIFRA", {2});
    (void)shown_by_query(ds);
    EXPECT_EQ(ds.change_count(), count);  // reading and moving change nothing
    for (const Change& c : changes()) {
        MemDataset other("T");
        fill(other, 4);
        c.prepare(other);
        // Read after prepare, which may move the count itself; only the step under test may
        // account for the rise.
        count = other.change_count();
        c.change(other);
        // Nothing settles pending edits here, so in those cases the count must have moved before
        // any post.
        EXPECT_GT(other.change_count(), count) << c.what;
    }
}

// Invoices hold codes 1 to 3 and partners only 1 and 2, so the inner join drops invoice 3 and
// gives two names. Each table is then changed in turn while the other stays as it was.
TEST(MemdataKeptTables, AChangedSecondTableOfAJoinIsSeen) {
    MemDataset partners("P"), invoices("R");
    partners.add_field("SIFRA", FieldType::Integer);
    partners.add_field("NAZIV", FieldType::VarChar, 20);
    ASSERT_TRUE(partners.open());
    partners.append_record({1, "Kranjc"});
    partners.append_record({2, "Žagar"});
    fill(invoices, 3);
    auto names = [&] {
        SqlOverDatasets engine;
        engine.add_dataset(partners);
        engine.add_dataset(invoices);
        MemDataset result;
        EXPECT_TRUE(engine.open("SELECT P.NAZIV FROM R JOIN P ON P.SIFRA = R.SIFRA ORDER BY R.SIFRA", result));
        QStringList out;
        for (result.first(); !result.eof(); result.next()) out << result.field(0).as_string();
        return out;
    };
    EXPECT_EQ(names(), QStringList({"Kranjc", "Žagar"}));
    partners.first();
    partners.edit();
    partners.set_value("NAZIV", "Dolenc");
    partners.post();
    EXPECT_EQ(names(), QStringList({"Dolenc", "Žagar"}));
    invoices.first();
    invoices.delete_record();
    EXPECT_EQ(names(), QStringList({"Žagar"}));
}

TEST(MemdataKeptTables, ADestroyedDatasetNeverServesItsTable) {
    // Each new dataset is made in the very memory of the one before, by the same calls, so
    // that its change count is the same too: only its identity tells it from the destroyed one.
    alignas(MemDataset) unsigned char storage[sizeof(MemDataset)];
    // Every call makes the same sequence of changes whatever the name, which keeps the counts
    // equal. The object is built in storage, so the caller must end its life before calling again.
    auto make = [&](const QString& first_name) {
        auto* ds = new (storage) MemDataset("T");
        fill(*ds, 3);
        ds->first();
        ds->edit();
        ds->set_value("NAZIV", first_name);
        ds->post();
        return ds;
    };
    // Collected as plain numbers, since each dataset is gone by the time they are compared.
    std::vector<quint64> identities, counts;
    for (const QString& name : {QStringLiteral("Prvi"), QStringLiteral("Drugi"), QStringLiteral("Tretji")}) {
        MemDataset* ds = make(name);
        const Shown shown = shown_by_query(*ds);
        EXPECT_EQ(shown, held_by(*ds));
        ASSERT_EQ(shown.rows.size(), 3u);
        EXPECT_EQ(shown.rows[0][1], QVariant(name));
        identities.push_back(ds->identity());
        counts.push_back(ds->change_count());
        // Placement new has no matching delete: the destructor is called by hand, and the array is
        // then free for the next dataset.
        ds->~MemDataset();
    }
    // Equal counts show that the test set up the situation it needs: a check of the count alone
    // could not have told these datasets apart.
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(counts[1], counts[2]);
    EXPECT_NE(identities[0], identities[1]);
    EXPECT_NE(identities[1], identities[2]);

    // And on the heap, one after another under one name.
    for (int i = 1; i <= 5; ++i) {
        // Each round has a different number of rows, so a table left from an earlier round would
        // show at once.
        auto ds = std::make_unique<MemDataset>("T");
        fill(*ds, i);
        EXPECT_EQ(shown_by_query(*ds), held_by(*ds));
    }
}

TEST(MemdataKeptTables, ResultsRepeatWhenTheTableIsKept) {
    // The kept table answers as the freshly copied one did: order, types, dates, texts,
    // parameters and the caller's date format.
    MemDataset ds("T");
    fill(ds, 9);
    ds.first();
    ds.edit();
    ds.set_value("NAZIV", "čaj");
    ds.post();
    const QString sql =
        "SELECT NAZIV, CAS, DATUM, ZNESEK * 2 AS DVAKRAT, datetime(CAS, '+1 hour') AS URO_KASNEJE FROM T "
        "WHERE DATUM >= '03.01.2024' OR SIFRA = 1 ORDER BY NAZIV";
    const Shown cold = shown_by_query(ds, sql);
    // The date is read day first, as 3 January: rows 3 to 9 make seven, and SIFRA = 1 adds the
    // eighth.
    ASSERT_EQ(cold.rows.size(), 8u);
    EXPECT_EQ(cold.rows[0][0], QVariant(QStringLiteral("čaj")));  // č before N
    EXPECT_EQ(cold.rows[0][1], QVariant(QDateTime(QDate(2024, 1, 1), QTime(8, 1, 30, 250))));
    // SQLite's datetime() gives whole seconds, so the 250 milliseconds of CAS are gone after the
    // hour is added.
    EXPECT_EQ(cold.rows[0][4], QVariant(QDateTime(QDate(2024, 1, 1), QTime(9, 1, 30))));
    EXPECT_EQ(cold.fields[3].second, FieldType::Double);
    // A computed column has no declared field to take its type from, yet it must come back as a
    // timestamp.
    EXPECT_EQ(cold.fields[4].second, FieldType::Timestamp);
    for (int round = 0; round < 3; ++round) EXPECT_EQ(shown_by_query(ds, sql), cold);

    SqlOverDatasets engine;
    engine.add_dataset(ds);
    // The dataset is unchanged since the queries above, but the literal is now read month first: 5
    // January matches row 5, the parameter matches row 7, hence two records.
    engine.set_date_format("MM/dd/yyyy");
    MemDataset result;
    ASSERT_TRUE(engine.open("SELECT SIFRA FROM T WHERE DATUM = '01/05/2024' OR SIFRA = ?", result, {7}));
    EXPECT_EQ(result.record_count(), 2);
}

// 100000 is beyond the 32767 of a SmallInt, and the second text has 15 characters against the 3
// declared, so neither column can keep the type of the first select.
TEST(MemdataKeptTables, AColumnWhoseValuesDoNotFitItsTypeIsTypedByItsValues) {
    MemDataset small("M"), large("V");
    small.add_field("K", FieldType::SmallInt);
    small.add_field("T", FieldType::VarChar, 3);
    ASSERT_TRUE(small.open());
    small.append_record({1, "abc"});
    large.add_field("K", FieldType::Integer);
    large.add_field("T", FieldType::VarChar, 30);
    ASSERT_TRUE(large.open());
    large.append_record({100000, "daljše besedilo"});
    SqlOverDatasets engine;
    engine.add_dataset(small);
    engine.add_dataset(large);
    MemDataset result;
    // The first select's columns declare the union's types, which the second one's values exceed.
    ASSERT_TRUE(engine.open("SELECT K, T FROM M UNION ALL SELECT K, T FROM V", result)) << engine.error().toStdString();
    ASSERT_EQ(result.record_count(), 2);
    EXPECT_EQ(result.field_def(0).type, FieldType::Integer);
    EXPECT_TRUE(db::is_text_type(result.field_def(1).type));
    // There is no ORDER BY; the check counts on the second select's row coming last.
    result.last();
    EXPECT_EQ(result.field(0).as_integer(), 100000);
    EXPECT_EQ(result.field(1).as_string(), QStringLiteral("daljše besedilo"));
}

}  // namespace
}  // namespace zeter::memdata
