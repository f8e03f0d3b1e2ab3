/*
 * Checks the in-memory dataset from its editing states to its saved form. Rows enter through
 * append or insert, set_value and post, or whole through append_record and copy_from; one cursor
 * then walks them in order of entry or in the order of the active index, past those a filter
 * hides. Most tests share a fixture with an open table of four fields, and check both the result
 * and what a refused call must leave alone: the cursor, the rows, the pending edit or the earlier
 * file. Calls report failure by returning false, with the reason in last_error().
 */
#include "core/memdata/mem_dataset.h"

#include "memdata_fake_query.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/qt_print.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace zeter::memdata {
namespace {

using db::FieldType;

// The values of one field in cursor order, walked with the base cursor.
QStringList walk(MemDataset& ds, const QString& field) {
    QStringList out;
    // Moves the dataset's own cursor and leaves it past the last row, so a test that needs a
    // certain row afterwards must go to it again.
    for (ds.first(); !ds.eof(); ds.next()) out << ds.field(field).as_string();
    return out;
}

// Fixture with an open, empty table. The tests depend on its limits: SIFRA is required, NAZIV
// holds 10 characters and ZNESEK has 2 decimals.
class MemdataDataset : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument makes the field required: a row without SIFRA cannot be posted.
        ASSERT_TRUE(mt.add_field("SIFRA", FieldType::Integer, 0, 0, true));
        ASSERT_TRUE(mt.add_field("NAZIV", FieldType::VarChar, 10));
        ASSERT_TRUE(mt.add_field("ZNESEK", FieldType::Numeric, 15, 2));
        ASSERT_TRUE(mt.add_field("DATUM", FieldType::Date));
        // Fields must be complete before this call, since an open table refuses new ones.
        ASSERT_TRUE(mt.open());
    }
    // Values go by position, in the order in which SetUp adds the fields. A failed ASSERT here
    // leaves only this helper, so the calling test carries on after it.
    void add(int sifra, const QString& naziv, QVariant znesek = {}, QVariant datum = {}) {
        ASSERT_TRUE(mt.append_record({sifra, naziv, znesek, datum})) << mt.last_error().toStdString();
    }
    MemDataset mt{"mt"};
};

TEST_F(MemdataDataset, AppendEditCancelDelete) {
    ASSERT_TRUE(mt.append());
    EXPECT_EQ(mt.state(), EditState::Insert);
    ASSERT_TRUE(mt.set_value("sifra", "7"));  // names without regard to case, text coerced
    // Text is read in the local form, with a decimal comma and the day before the month:
    // "5.3.2024" is 5 March and is shown as 05.03.2024.
    ASSERT_TRUE(mt.set_value("ZNESEK", "1234,5"));
    ASSERT_TRUE(mt.set_value("DATUM", "5.3.2024"));
    // The row being edited is what the fields show.
    EXPECT_EQ(mt["ZNESEK"].as_string(), "1234,5");
    ASSERT_TRUE(mt.post()) << mt.last_error().toStdString();
    EXPECT_EQ(mt.state(), EditState::Browse);
    EXPECT_EQ(mt["SIFRA"].as_integer(), 7);
    EXPECT_EQ(mt["DATUM"].as_string(), "05.03.2024");
    EXPECT_TRUE(mt["NAZIV"].is_null());

    add(8, "drugi");
    // Adding row 8 made it the current one, so the test goes back to row 7 before editing.
    ASSERT_TRUE(mt.locate("SIFRA", {7}));
    ASSERT_TRUE(mt.edit());
    ASSERT_TRUE(mt.set_value("NAZIV", "spremenjen"));
    // Cancelling restores the row as it was before edit(), so NAZIV is Null again.
    mt.cancel();
    EXPECT_TRUE(mt["NAZIV"].is_null());
    ASSERT_TRUE(mt.edit());
    ASSERT_TRUE(mt.set_value("NAZIV", "prvi"));
    ASSERT_TRUE(mt.post());
    EXPECT_EQ(walk(mt, "NAZIV"), QStringList({"prvi", "drugi"}));

    // An appended row that is cancelled leaves nothing behind.
    ASSERT_TRUE(mt.append());
    mt.cancel();
    EXPECT_EQ(mt.record_count(), 2);

    mt.first();
    ASSERT_TRUE(mt.delete_record());
    EXPECT_EQ(mt["NAZIV"].as_string(), "drugi");  // the cursor moves to the next row
    ASSERT_TRUE(mt.delete_record());
    EXPECT_TRUE(mt.is_empty());
    EXPECT_TRUE(mt.eof());
    // With no row left there is nothing to delete, and the call says so by returning false.
    EXPECT_FALSE(mt.delete_record());
}

TEST_F(MemdataDataset, InsertGoesBeforeTheCurrentRowEvenWhenRepeatedOften) {
    add(1, "A");
    add(2, "B");
    add(3, "C");
    ASSERT_TRUE(mt.locate("NAZIV", {"B"}));
    // Each new row goes before the previous new one: far more than the gaps between rows allow.
    for (int i = 1; i <= 40; ++i) {
        // The row posted last is the current one, so each insert goes in front of it: X1 stands
        // before B, X2 before X1, and so on up to X40 right after A.
        ASSERT_TRUE(mt.insert());
        ASSERT_TRUE(mt.set_value("SIFRA", 100 + i));
        ASSERT_TRUE(mt.set_value("NAZIV", QString("X%1").arg(i)));
        ASSERT_TRUE(mt.post());
    }
    QStringList expected = {"A"};
    for (int i = 40; i >= 1; --i) expected << QString("X%1").arg(i);
    expected << "B" << "C";
    EXPECT_EQ(walk(mt, "NAZIV"), expected);
    // The order of entry survives an index switched on and off.
    ASSERT_TRUE(mt.set_index_fields("SIFRA"));
    ASSERT_TRUE(mt.set_active_index(""));
    EXPECT_EQ(walk(mt, "NAZIV"), expected);
}

TEST_F(MemdataDataset, RulesOfEditing) {
    // Values can be set only after append(), insert() or edit(); in Browse state both set_value
    // and post are refused.
    EXPECT_FALSE(mt.set_value("NAZIV", "x"));
    EXPECT_EQ(mt.last_error(), "Tabela ni v načinu urejanja ali dodajanja");
    EXPECT_FALSE(mt.post());
    EXPECT_FALSE(mt.edit());  // no row
    EXPECT_FALSE(mt.add_field("NOVO", FieldType::Integer));
    EXPECT_EQ(mt.last_error(), "Strukture odprte tabele ni mogoče spreminjati");

    ASSERT_TRUE(mt.append());
    EXPECT_FALSE(mt.set_value("NIMA", 1));
    EXPECT_EQ(mt.last_error(), "Polje NIMA ne obstaja");
    EXPECT_FALSE(mt.set_value("SIFRA", "ena"));
    EXPECT_EQ(mt.last_error(), "Neveljavna vrednost \"ena\" za polje SIFRA");
    // A required field: the post fails and the new row stays open for correction.
    EXPECT_FALSE(mt.post());
    EXPECT_EQ(mt.last_error(), "Polje SIFRA mora imeti vrednost");
    EXPECT_EQ(mt.state(), EditState::Insert);
    ASSERT_TRUE(mt.set_value("SIFRA", 1));
    EXPECT_TRUE(mt.post());

    MemDataset empty;
    EXPECT_FALSE(empty.open());
    EXPECT_EQ(empty.last_error(), "Tabela nima definiranih polj");
    MemDataset twice;
    ASSERT_TRUE(twice.add_field("A", FieldType::Integer));
    // Field names are compared without regard to case, so "a" is a second "A" even with another
    // type.
    EXPECT_FALSE(twice.add_field("a", FieldType::VarChar, 5));
    EXPECT_EQ(twice.last_error(), "Polje a je že definirano");
}

TEST_F(MemdataDataset, TooLongTextIsRefusedUnlessCuttingIsAsked) {
    ASSERT_TRUE(mt.append());
    ASSERT_TRUE(mt.set_value("SIFRA", 1));
    ASSERT_TRUE(mt.set_value("NAZIV", "čćžšđČĆŽŠĐ"));  // ten letters, twenty bytes
    // The limit counts characters, not bytes: ten letters of two bytes each fit, the twelve
    // characters of this text do not.
    EXPECT_FALSE(mt.set_value("NAZIV", "Ljubljana 11"));
    EXPECT_EQ(mt.last_error(), "Besedilo za polje NAZIV je predolgo: dolžina 12, največ 10");
    EXPECT_EQ(mt["NAZIV"].as_string(), "čćžšđČĆŽŠĐ");  // the old value stays
    // Cutting is allowed for this one call only. The first 10 characters are kept as they are,
    // including the blank at the end.
    ASSERT_TRUE(mt.set_value("NAZIV", "Ljubljana 11", TextFit::Cut));
    EXPECT_EQ(mt["NAZIV"].as_string(), "Ljubljana ");
    ASSERT_TRUE(mt.post());

    // This allows cutting for the whole dataset, so append_record, which has no such argument
    // here, shortens the 17 characters to "Novo mesto".
    mt.set_cut_long_texts(true);
    ASSERT_TRUE(mt.append_record({2, "Novo mesto center"}));
    EXPECT_EQ(mt["NAZIV"].as_string(), "Novo mesto");
    EXPECT_FALSE(mt.append_record({3, "Kranj", QVariant(), QVariant(), 99}));  // more values than fields
}

TEST_F(MemdataDataset, ActiveIndexOrdersTheCursorAndFollowsChanges) {
    add(3, "Žiri");
    add(1, "cerknica");
    add(2, "Celje");
    add(5, "Črnomelj");
    add(4, "Domžale");
    ASSERT_TRUE(mt.add_index("IX_NAZIV", "NAZIV"));
    ASSERT_TRUE(mt.locate("SIFRA", {2}));
    // Index names are found without regard to case, and active_index() gives the name as it was
    // defined.
    ASSERT_TRUE(mt.set_active_index("ix_naziv"));
    EXPECT_EQ(mt.active_index(), "IX_NAZIV");
    EXPECT_EQ(mt["SIFRA"].as_integer(), 2);  // the cursor stays on its row
    // The order is alphabetical, not by character codes: cerknica stands between Celje and
    // Črnomelj although it begins with a small letter, and Č follows C instead of coming after Z.
    EXPECT_EQ(walk(mt, "NAZIV"), QStringList({"Celje", "cerknica", "Črnomelj", "Domžale", "Žiri"}));

    // A new row and a changed key take their places in the index at once.
    add(6, "Bled");
    EXPECT_EQ(mt["SIFRA"].as_integer(), 6);
    // Bled sorts before Celje, so the new row is first although it was entered last.
    EXPECT_EQ(mt.position(), 0);
    ASSERT_TRUE(mt.locate("SIFRA", {3}));
    ASSERT_TRUE(mt.edit());
    ASSERT_TRUE(mt.set_value("NAZIV", "Ajdovščina"));
    ASSERT_TRUE(mt.post());
    EXPECT_EQ(mt.position(), 0);
    EXPECT_EQ(walk(mt, "SIFRA"), QStringList({"3", "6", "2", "1", "5", "4"}));

    // Several fields, one descending.
    ASSERT_TRUE(mt.add_index({"IX2", "ZNESEK;SIFRA:D"}));
    ASSERT_TRUE(mt.set_active_index("IX2"));
    EXPECT_EQ(walk(mt, "SIFRA"), QStringList({"6", "5", "4", "3", "2", "1"}));  // all ZNESEK NULL
    EXPECT_FALSE(mt.set_active_index("NI_GA"));
    EXPECT_EQ(mt.last_error(), "Indeks NI_GA ne obstaja");
    // One unknown field is enough for the whole index to be refused.
    EXPECT_FALSE(mt.add_index("IX3", "SIFRA;NI_POLJA"));
    EXPECT_EQ(mt.last_error(), "Polje NI_POLJA ne obstaja");
}

TEST_F(MemdataDataset, FindKeyAndFindNearest) {
    add(10, "Ana");
    add(20, "BOJAN");
    add(30, "bojan");
    add(40, "Cene");
    // A key search goes through the active index, and none is set yet.
    EXPECT_FALSE(mt.find_key({"Ana"}));
    EXPECT_EQ(mt.last_error(), "Tabela nima aktivnega indeksa");

    // The values after the fields are, in order, descending, without regard to case, and unique.
    ASSERT_TRUE(mt.add_index({"CI", "NAZIV;SIFRA", false, true}));
    ASSERT_TRUE(mt.set_active_index("CI"));
    ASSERT_TRUE(mt.find_key({"bojan"}));  // a key prefix, without regard to case: the first of two
    EXPECT_EQ(mt["SIFRA"].as_integer(), 20);
    // With both key fields given, SIFRA picks between the two equal names. The text "30" is
    // converted to the field's type first.
    ASSERT_TRUE(mt.find_key({"BOJAN", "30"}));
    EXPECT_EQ(mt["SIFRA"].as_integer(), 30);
    // find_key may leave out whole fields at the end of the key, but a given value must match in
    // full, so "Bo" does not find BOJAN.
    EXPECT_FALSE(mt.find_key({"Bo"}));
    EXPECT_EQ(mt["SIFRA"].as_integer(), 30);  // a failed search leaves the cursor

    // The nearest row is the first one not before the key: "Bo" comes after Ana and before BOJAN,
    // so the cursor goes to 20.
    ASSERT_TRUE(mt.find_nearest({"Bo"}));
    EXPECT_EQ(mt["SIFRA"].as_integer(), 20);
    ASSERT_TRUE(mt.find_nearest({"Zala"}));
    EXPECT_EQ(mt["SIFRA"].as_integer(), 40);  // past the end: the last row

    ASSERT_TRUE(mt.add_index({"DESC", "SIFRA", true}));
    ASSERT_TRUE(mt.set_active_index("DESC"));
    // Nearest follows the direction of the index. In the order 40, 30, 20, 10 the first row at or
    // past 25 is 20.
    ASSERT_TRUE(mt.find_nearest({25}));
    EXPECT_EQ(mt["SIFRA"].as_integer(), 20);
    // Two values are more than the single field of this index, so the search fails.
    EXPECT_FALSE(mt.find_key({1, 2}));
}

TEST_F(MemdataDataset, UniqueIndexRefusesDuplicates) {
    ASSERT_TRUE(mt.add_index({"PK", "SIFRA", false, false, true}));
    add(1, "ena");
    ASSERT_TRUE(mt.append());
    ASSERT_TRUE(mt.set_value("SIFRA", 1));
    EXPECT_FALSE(mt.post());
    EXPECT_EQ(mt.last_error(), "Podvojen ključ (1) v indeksu PK");
    // The refused post leaves the new row open, so correcting the key and posting again is enough.
    ASSERT_TRUE(mt.set_value("SIFRA", 2));
    ASSERT_TRUE(mt.post());
    // Editing a row into another row's key fails too; keeping its own key does not.
    ASSERT_TRUE(mt.edit());
    ASSERT_TRUE(mt.set_value("NAZIV", "dva"));
    ASSERT_TRUE(mt.post());
    ASSERT_TRUE(mt.edit());
    ASSERT_TRUE(mt.set_value("SIFRA", 1));
    EXPECT_FALSE(mt.post());
    // The refused edit is still pending; dropping it leaves the row with its own key, 2.
    mt.cancel();
    // The rows are added together or not at all: the first one with key 3 would fit alone, but the
    // second repeats it, so neither stays.
    EXPECT_FALSE(mt.append_rows({{3, "a", {}, {}}, {3, "b", {}, {}}}));
    EXPECT_EQ(mt.record_count(), 2);

    add(5, "x");
    add(6, "x");
    // Rows 5 and 6 already share the name "x", so a unique index cannot be built over them, and
    // the failed definition is not kept.
    EXPECT_FALSE(mt.add_index({"UQ_NAZIV", "NAZIV", false, false, true}));
    EXPECT_EQ(mt.find_index("UQ_NAZIV"), nullptr);
}

TEST_F(MemdataDataset, LocateByFieldsAndOptions) {
    add(1, "Kranj", 10.0);
    add(2, "Koper", 20.0);
    add(3, "kamnik", 20.0);
    // Two rows have 20 in ZNESEK, so the name decides. "20,00" is converted to a number before it
    // is compared.
    ASSERT_TRUE(mt.locate("ZNESEK;NAZIV", {"20,00", "kamnik"}));
    EXPECT_EQ(mt["SIFRA"].as_integer(), 3);
    // Case counts unless the options say otherwise, and a failed search leaves the cursor on row
    // 3.
    EXPECT_FALSE(mt.locate("NAZIV", {"kranj"}));
    EXPECT_EQ(mt["SIFRA"].as_integer(), 3);
    // The first option ignores case; the second also accepts a value that only begins with the
    // text, so "KA" below finds kamnik.
    ASSERT_TRUE(mt.locate("NAZIV", {"kranj"}, {true, false}));
    EXPECT_EQ(mt["SIFRA"].as_integer(), 1);
    ASSERT_TRUE(mt.locate("NAZIV", {"KA"}, {true, true}));
    EXPECT_EQ(mt["SIFRA"].as_integer(), 3);
    ASSERT_TRUE(mt.locate("DATUM", {QVariant()}));  // NULL finds NULL
    // Each field named needs its own value, so two fields with one value are refused.
    EXPECT_FALSE(mt.locate("SIFRA;NAZIV", {1}));
}

TEST_F(MemdataDataset, FilterHidesRowsAndKeepsThem) {
    add(1, "a", 5.0);
    add(2, "b", 50.0);
    add(3, "c", 500.0);
    const int znesek = mt.field_index("ZNESEK");
    double limit = 10.0;
    // The filter holds limit by reference, but a change of limit does not hide or show rows by
    // itself; refilter() must be called to test them again.
    ASSERT_TRUE(mt.set_filter([&](const db::Row& r) { return r[znesek].toDouble() > limit; }));
    EXPECT_EQ(walk(mt, "NAZIV"), QStringList({"b", "c"}));
    EXPECT_EQ(mt.record_count(), 2);
    EXPECT_EQ(mt.total_count(), 3);

    // A row that does not pass goes out of sight when posted; the cursor stays valid.
    add(4, "d", 1.0);
    EXPECT_EQ(mt.record_count(), 2);
    ASSERT_NE(mt.current_row(), nullptr);
    ASSERT_TRUE(mt.locate("NAZIV", {"c"}));
    ASSERT_TRUE(mt.edit());
    ASSERT_TRUE(mt.set_value("ZNESEK", 2));
    ASSERT_TRUE(mt.post());
    EXPECT_EQ(walk(mt, "NAZIV"), QStringList({"b"}));

    // The amounts are now 5, 50, 2 and 1, all above 0, so the hidden rows return too, with the
    // change made to row c.
    limit = 0;
    ASSERT_TRUE(mt.refilter());
    EXPECT_EQ(walk(mt, "NAZIV"), QStringList({"a", "b", "c", "d"}));
    // A limit of 3 hides c (2) and d (1), so the empty filter that follows has rows to bring back.
    limit = 3;
    ASSERT_TRUE(mt.refilter());
    ASSERT_TRUE(mt.set_filter({}));
    EXPECT_EQ(walk(mt, "NAZIV"), QStringList({"a", "b", "c", "d"}));  // order of entry kept
}

TEST_F(MemdataDataset, SortOnAndEmptyTable) {
    add(2, "b");
    add(3, "a");
    add(1, "c");
    ASSERT_TRUE(mt.sort_on("NAZIV"));
    EXPECT_EQ(walk(mt, "SIFRA"), QStringList({"3", "2", "1"}));
    ASSERT_TRUE(mt.set_index_fields("SIFRA"));
    EXPECT_EQ(walk(mt, "SIFRA"), QStringList({"1", "2", "3"}));
    // sort_on rearranges the rows themselves: with the index off the order is 3, 2, 1 by name, not
    // the 2, 3, 1 in which they were added.
    ASSERT_TRUE(mt.set_index_fields(""));
    EXPECT_EQ(walk(mt, "SIFRA"), QStringList({"3", "2", "1"}));

    ASSERT_TRUE(mt.add_index("IX", "SIFRA"));
    ASSERT_TRUE(mt.set_active_index("IX"));
    // Only the rows go: the table stays open with its index active, so rows entered as 9 and 8 are
    // walked as 8, 9.
    ASSERT_TRUE(mt.empty_table());
    EXPECT_TRUE(mt.active());
    EXPECT_TRUE(mt.is_empty());
    EXPECT_EQ(mt.active_index(), "IX");
    add(9, "z");
    add(8, "y");
    EXPECT_EQ(walk(mt, "SIFRA"), QStringList({"8", "9"}));
}

TEST_F(MemdataDataset, CopyFromMemoryDatasetTakesVisibleRowsInItsOrder) {
    add(1, "ena");
    add(2, "dva");
    add(3, "tri");
    ASSERT_TRUE(mt.add_index({"IXD", "SIFRA", true}));
    ASSERT_TRUE(mt.set_active_index("IXD"));
    const int sifra = mt.field_index("SIFRA");
    ASSERT_TRUE(mt.set_filter([sifra](const db::Row& r) { return r[sifra].toInt() != 2; }));

    // The copy starts with no fields at all and takes fields, indexes and the active index from
    // the source. Of the rows it takes only the visible ones, so row 2 is left out.
    MemDataset copy;
    ASSERT_TRUE(copy.copy_from(mt)) << copy.last_error().toStdString();
    EXPECT_EQ(copy.field_count(), 4);
    EXPECT_EQ(copy.field_def(2).scale, 2);
    ASSERT_NE(copy.find_index("IXD"), nullptr);
    EXPECT_EQ(copy.active_index(), "IXD");
    EXPECT_EQ(walk(copy, "NAZIV"), QStringList({"tri", "ena"}));
    copy.first();
    ASSERT_TRUE(copy.edit());
    ASSERT_TRUE(copy.set_value("NAZIV", "TRI"));
    ASSERT_TRUE(copy.post());
    // The copy's row was changed to "TRI"; the source must still have the old text.
    ASSERT_TRUE(mt.locate("SIFRA", {3}));
    EXPECT_EQ(mt["NAZIV"].as_string(), "tri");  // a copy, not a view
}

TEST_F(MemdataDataset, CopyRowsByNameFromAQueryFetchedOnDemand) {
    testing_memdata::FakeQuery q({{"NAZIV", FieldType::VarChar, 40}, {"SIFRA", FieldType::SmallInt}, {"X", FieldType::Integer}},
                                 {{"prvi", 1, 9}, {"drugi", 2, 9}, {"tretji", 3, 9}, {"četrti", 4, 9}, {"peti", 5, 9}});
    // The query has fetched only two of its five rows so far, so finding all five below shows that
    // copying fetches the rest.
    EXPECT_EQ(q.fetched_count(), 2);
    add(99, "staro");
    // Fields are matched by name, not position: the source has NAZIV before SIFRA, and its X has
    // no counterpart and is dropped. Row 99 is replaced by the new rows.
    ASSERT_TRUE(mt.copy_from(q, {false, true, false})) << mt.last_error().toStdString();
    EXPECT_EQ(walk(mt, "NAZIV"), QStringList({"prvi", "drugi", "tretji", "četrti", "peti"}));
    mt.last();
    // Values take the type of the target field: SmallInt in the query, Integer here.
    EXPECT_EQ(mt["SIFRA"].value().typeId(), QMetaType::Int);
    EXPECT_TRUE(mt["ZNESEK"].is_null());  // no such field in the source

    // Replacing rows is all or nothing: one text too long keeps the old rows.
    testing_memdata::FakeQuery bad({{"SIFRA", FieldType::Integer}, {"NAZIV", FieldType::VarChar, 40}},
                                   {{7, "kratko"}, {8, "to je predolgo besedilo"}});
    // Row 7 would fit, but the 23 characters of the second row are over the limit of 10, so
    // neither is taken and the five old rows stay.
    EXPECT_FALSE(mt.copy_from(bad, {false, true, false}));
    EXPECT_EQ(mt.last_error(), "Besedilo za polje NAZIV je predolgo: dolžina 23, največ 10");
    EXPECT_EQ(mt.record_count(), 5);
    EXPECT_FALSE(mt.copy_from(bad, {false, true, true}));  // appending: the same
    EXPECT_EQ(mt.record_count(), 5);
    // A dataset cannot be its own source.
    EXPECT_FALSE(mt.copy_from(mt));
}

// A save the disk does not take (its sync fails) is an error; the earlier file stays.
TEST_F(MemdataDataset, ASaveTheDiskDoesNotTakeIsAnErrorAndTheOldFileStays) {
    QTemporaryDir dir;
    const QString path = dir.filePath("mt.bin");
    add(1, "prvi");
    ASSERT_TRUE(mt.save_to_file(path)) << mt.last_error().toStdString();
    add(2, "drugi");
    {
        // The block limits how long the sync calls fail, so that the file can be read normally
        // afterwards.
        test::FailingCalls calls;
        calls.fail_sync("*", EIO);
        EXPECT_FALSE(mt.save_to_file(path));
        // Makes sure that a sync was really made to fail; otherwise the save could have been
        // refused for some other reason.
        EXPECT_GT(calls.failures(), 0);
    }
    EXPECT_TRUE(mt.last_error().startsWith("Ne morem zapisati datoteke " + path + ": "))
        << mt.last_error().toStdString();
    MemDataset back;
    ASSERT_TRUE(back.load_from_file(path)) << back.last_error().toStdString();
    // One row means the file is still that of the first save, since the second had two.
    EXPECT_EQ(back.record_count(), 1);
    // Hidden files are listed as well, so a temporary file left behind by the failed save would
    // show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mt.bin"});
}

TEST_F(MemdataDataset, SaveAndLoadKeepEverything) {
    // A table of its own with types that the fixture lacks, to check that each value comes back
    // unchanged.
    MemDataset all("vse");
    all.add_field("B", FieldType::Boolean);
    all.add_field("I", FieldType::BigInt);
    all.add_field("D", FieldType::Double);
    all.add_field("T", FieldType::Char, 10);
    all.add_field("DA", FieldType::Date);
    all.add_field("CAS", FieldType::Time);
    all.add_field("TS", FieldType::Timestamp);
    all.add_field("BL", FieldType::Blob);
    all.add_index({"IX", "T:D"});
    ASSERT_TRUE(all.open());
    const QDateTime ts(QDate(2024, 3, 5), QTime(13, 4, 5, 250));
    // The values are ones a careless format would spoil: 2^40 does not fit in 32 bits, 0.1 is not
    // exact in binary, the timestamp has milliseconds, and the text has letters beyond ASCII.
    ASSERT_TRUE(all.append_record({true, qlonglong(1) << 40, 0.1, "čšž", QDate(2024, 2, 29), QTime(7, 0), ts,
                                   QByteArray("\0\1\2", 3)}));
    ASSERT_TRUE(all.append_record({QVariant(), QVariant(), QVariant(), "abc"}));
    ASSERT_TRUE(all.append_record({false, 1, 1.0, "skrit"}));
    ASSERT_TRUE(all.set_active_index("IX"));
    const int t = all.field_index("T");
    // The filter hides one row before the save, to show that saving does not depend on what is
    // visible.
    ASSERT_TRUE(all.set_filter([t](const db::Row& r) { return r[t].toString() != "skrit"; }));

    const QString path = QDir(qEnvironmentVariable("ZETER_TEST_TMP")).filePath("memdata_save.bin");
    ASSERT_TRUE(all.save_to_file(path)) << all.last_error().toStdString();
    MemDataset back;
    ASSERT_TRUE(back.load_from_file(path)) << back.last_error().toStdString();
    EXPECT_EQ(back.name(), "vse");
    EXPECT_EQ(back.active_index(), "IX");
    EXPECT_EQ(back.record_count(), 3);  // the hidden row is saved too
    EXPECT_EQ(walk(back, "T"), QStringList({"skrit", "čšž", "abc"}));
    ASSERT_TRUE(back.locate("T", {"čšž"}));
    for (int c = 0; c < all.field_count(); ++c) {
        ASSERT_TRUE(all.locate("T", {"čšž"}));
        EXPECT_EQ(back.field(c).value(), all.field(c).value()) << c;
        EXPECT_EQ(back.field_def(c).type, all.field_def(c).type);
    }
    ASSERT_TRUE(back.locate("T", {"abc"}));
    EXPECT_TRUE(back["DA"].is_null());
    EXPECT_TRUE(back["B"].is_null());

    // Garbage is refused and the dataset stays as it was.
    QFile junk(path);
    // Overwrites the file saved above, so the refused load reads the same path as the good one.
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a saved table");
    junk.close();
    EXPECT_FALSE(back.load_from_file(path));
    EXPECT_EQ(back.last_error(), "Datoteka ni shranjena tabela ali je poškodovana");
    EXPECT_EQ(back.record_count(), 3);
    QBuffer truncated;
    truncated.open(QIODevice::ReadWrite);
    ASSERT_TRUE(all.save_to(truncated));
    // Only the last five bytes are missing. The beginning is still valid, so the load must notice
    // the early end and keep the three rows it had.
    truncated.buffer().chop(5);
    // Saving left the position at the end of the buffer; reading has to start from the beginning.
    truncated.seek(0);
    EXPECT_FALSE(back.load_from(truncated));
    EXPECT_EQ(back.record_count(), 3);
}

TEST_F(MemdataDataset, CloseDropsRowsAndKeepsStructure) {
    add(1, "a");
    ASSERT_TRUE(mt.add_index("IX", "NAZIV"));
    // A row still open when the table is closed is dropped with the others, and the state goes
    // back to Browse.
    ASSERT_TRUE(mt.append());
    mt.close();
    EXPECT_FALSE(mt.active());
    EXPECT_EQ(mt.state(), EditState::Browse);
    // A closed table takes no rows; it must be opened again, and its fields and indexes are still
    // there.
    EXPECT_FALSE(mt.append());
    ASSERT_TRUE(mt.open());
    EXPECT_TRUE(mt.is_empty());
    EXPECT_EQ(mt.field_count(), 4);
    EXPECT_NE(mt.find_index("IX"), nullptr);
}

TEST_F(MemdataDataset, NavigationDuringAnEditLeavesItPending) {
    add(1, "a");
    add(2, "b");
    mt.first();
    ASSERT_TRUE(mt.edit());
    ASSERT_TRUE(mt.set_value("NAZIV", "A"));
    mt.next();  // the base cursor moves; the edit still belongs to the first row
    // The cursor is on row 2 by now, but the value goes to the edited row 1, so row 2 keeps its
    // empty ZNESEK.
    ASSERT_TRUE(mt.set_value("ZNESEK", 3));
    ASSERT_TRUE(mt.post());
    EXPECT_EQ(walk(mt, "NAZIV"), QStringList({"A", "b"}));
    EXPECT_EQ(walk(mt, "ZNESEK"), QStringList({"3", ""}));
    // A search posts a pending edit first.
    mt.first();
    ASSERT_TRUE(mt.edit());
    ASSERT_TRUE(mt.set_value("NAZIV", "novo"));
    ASSERT_TRUE(mt.locate("SIFRA", {2}));
    EXPECT_EQ(mt.state(), EditState::Browse);
    // The new name can be found only if locate() posted the edit instead of dropping it.
    ASSERT_TRUE(mt.locate("NAZIV", {"novo"}));
}

}  // namespace
}  // namespace zeter::memdata
