// The extra-index editor's work on a real database: the table's own indexes and its
// stored extra ones, the checks of a new index, confirming (rows stored, indexes rebuilt)
// and cancelling, and a failed confirmation that keeps the stored rows.
#include "core/db/query.h"
#include "core/state/table_definitions.h"
#include "schema/catalogue.h"
#include "schema/create_tables.h"
#include "schema/extra_indexes/extra_index_editor.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

// Drives ExtraIndexEditor without a window against a temporary database that holds ARTIKEL, with
// two indexes of its own, and DODATNI_INDEKSI, where extra indexes are kept as rows. The editor
// works in a fixed order: load takes the program's rows and marks them with status 2, add and
// remove change its own list, then confirm writes the rows back and rebuilds the indexes, or
// cancel returns the status to 1. Tests insert rows directly, run these steps and check both the
// rows and the real indexes in the system tables.
class ExtraIndexes : public ::testing::Test {
protected:
    void SetUp() override {
        // The editor works on rows with this program name, so a row stored for FAKT stays outside
        // its reach.
        defs_.ime_programa = "ZAVIZ";
        defs_.dodaj("ARTIKEL", false, {"AUTO_ID:A", "SIFRA:C10", "NAZIV:C40", "SKUPINA:I"}, {"AUTO_ID", "SIFRA"});
        defs_.dodaj("DODATNI_INDEKSI", false,
                    {"ZS:I", "IME_PROGRAMA:C10", "IME_TABELE:C30", "POLJE1:C30", "POLJE2:C30", "POLJE3:C30",
                     "POLJE4:C30", "POLJE5:C30", "POLJE6:C30", "POLJE7:C30", "SORTIRANJE:I", "OPIS:M",
                     "UPORABNIK:C20", "ID_UPORABNIK:I", "POSTAJA:C20", "KDAJ:D", "STATUS:I"});
        company_.emplace(db_, defs_);
        ASSERT_TRUE(kreiraj_vse(defs_).ok());
    }
    void TearDown() override { company_.reset(); }
    // Stores an ascending extra index on ARTIKEL with status 1, meaning held by nobody. POLJE3 to
    // POLJE7 stay null, while a missing second column is stored as an empty text, so the editor
    // meets both kinds of blank.
    void row(const QString& program, int zs, const QString& f1, const QString& f2 = {}) {
        db_.exec(QString("INSERT INTO DODATNI_INDEKSI (ZS, IME_PROGRAMA, IME_TABELE, POLJE1, POLJE2, SORTIRANJE, STATUS) "
                         "VALUES (%1, '%2', 'ARTIKEL', '%3', '%4', 0, 1)")
                     .arg(zs)
                     .arg(program, f1, f2));
    }
    QString text(const QString& sql) { return db_.query(sql)->field(0).as_string().trimmed(); }
    // Lists the columns of an index in key order, for example "SIFRA,NAZIV". The inner select does
    // the sorting, because LIST promises no order of its own.
    QString segments(const QString& index) {
        return text("SELECT LIST(TRIM(RDB$FIELD_NAME)) FROM (SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS "
                    "WHERE RDB$INDEX_NAME = '" + index + "' ORDER BY RDB$FIELD_POSITION)");
    }
    // Shows each stored row as program and status, such as "FAKT:1,ZAVIZ:2", so one comparison
    // covers the number of rows, their owner and whether they are held.
    QString statuses() {
        return text("SELECT LIST(TRIM(IME_PROGRAMA) || ':' || STATUS) FROM (SELECT * FROM DODATNI_INDEKSI "
                    "ORDER BY IME_PROGRAMA, ZS)");
    }
    // The table name is passed in lower case on purpose; messages and index names still come out
    // with ARTIKEL.
    ExtraIndexEditor editor() { return ExtraIndexEditor(defs_, db_.connection_name(), "artikel"); }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
};

TEST_F(ExtraIndexes, OwnIndexesAndTheProgramsExtraRowsAreShown) {
    row("ZAVIZ", 1, "NAZIV");
    row("FAKT", 2, "SKUPINA");
    // SetUp built the table before the rows existed, so this rebuild is what makes the extra index
    // ARTIKEL101.
    ASSERT_TRUE(kreiraj_vse(defs_, "ARTIKEL", true).ok());
    ASSERT_TRUE(index_obstaja(defs_, "ARTIKEL", 101));

    ExtraIndexEditor e = editor();
    ASSERT_TRUE(e.load());
    // ARTIKEL101 exists in the database by now and is still not counted among the table's own
    // indexes.
    ASSERT_EQ(e.own().size(), 2u);
    EXPECT_EQ(e.own()[0].name, "ARTIKEL0");
    // Index names count from 0 and the shown number from 1, so ARTIKEL0 is number 1.
    EXPECT_EQ(e.own()[0].zs, 1);
    EXPECT_TRUE(e.own()[0].kljuc);
    EXPECT_EQ(e.own()[1].name, "ARTIKEL1");
    // The field list has seven places whatever the index uses, with blanks after the last column.
    EXPECT_EQ(e.own()[1].fields, (QStringList{"SIFRA", "", "", "", "", "", ""}));
    EXPECT_FALSE(e.own()[1].kljuc);
    ASSERT_EQ(e.extra().size(), 1u);
    EXPECT_EQ(e.extra()[0].fields.front(), "NAZIV");
    EXPECT_EQ(e.columns(), (QStringList{"AUTO_ID", "SIFRA", "NAZIV", "SKUPINA"}));
    // Held by the editor: this program's rows only.
    EXPECT_EQ(statuses(), "FAKT:1,ZAVIZ:2");
    e.cancel();
    EXPECT_EQ(statuses(), "FAKT:1,ZAVIZ:1");
}

TEST_F(ExtraIndexes, ANewIndexIsChecked) {
    row("ZAVIZ", 1, "NAZIV");
    ExtraIndexEditor e = editor();
    ASSERT_TRUE(e.load());
    // An empty error text means the index is accepted. The cases with A, B, C name columns that
    // ARTIKEL lacks and still get the message about the gap, so gaps are checked before the
    // columns. With several gaps the first one is reported: SIFRA, NAZIV and then AUTO_ID in place
    // 7 asks for Polje 3.
    const struct {
        QStringList fields;
        int sort;
        const char* error;
    } cases[] = {
        {{}, 0, "Vnesi prvi index (Polje 1)!"},
        {{"", "NAZIV"}, 0, "Vnesi prvi index (Polje 1)!"},
        {{"SIFRA", "", "NAZIV"}, 0, "Najprej vnesi drugi index (Polje 2)!"},
        {{"SIFRA", "NAZIV", "", "", "", "", "AUTO_ID"}, 0, "Najprej vnesi tretji index (Polje 3)!"},
        {{"A", "B", "C", "", "E"}, 0, "Najprej vnesi četrti index (Polje 4)!"},
        {{"A", "B", "C", "D", "", "F"}, 0, "Najprej vnesi peti index (Polje 5)!"},
        {{"A", "B", "C", "D", "E", "", "G"}, 0, "Najprej vnesi šesti index (Polje 6)!"},
        {{"SIFRA"}, 0, "Indeks že obstaja!"},   // the table's own index 1
        {{"NAZIV"}, 0, "Indeks že obstaja!"},   // a stored extra one
        {{"SIFRA"}, 1, ""},                     // the other order is another index
        {{"sifra", "naziv"}, 1, ""},
        {{"SIFRA", "CENA"}, 0, "Polja CENA ni v tabeli ARTIKEL!"},
        {{"naziv"}, 0, "Indeks že obstaja!"},
        {{"SIFRA", "NAZIV"}, 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(e.check_new(c.fields, c.sort), QString(c.error)) << c.fields.join(",").toStdString();
    // The last case above accepted these same fields. Once added they are refused, so the check
    // also covers entries that are not stored yet.
    e.add({"SIFRA", "NAZIV"}, 0, "x");
    EXPECT_EQ(e.check_new({"SIFRA", "NAZIV"}, 0), "Indeks že obstaja!");
}

TEST_F(ExtraIndexes, ConfirmingStoresTheRowsAndRebuildsTheIndexes) {
    row("ZAVIZ", 1, "NAZIV");
    row("ZAVIZ", 2, "SIFRA", "NAZIV");
    {
        ExtraIndexEditor e = editor();
        ASSERT_TRUE(e.load());
        e.remove(0);
        // Each line of the description is trimmed and ends in a space and a line break when
        // stored, which is the text compared below.
        e.add({"SKUPINA", "NAZIV"}, 1, "Po skupini\n  in nazivu  ");
        EXPECT_TRUE(e.confirm());
    }
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
    EXPECT_EQ(statuses(), "ZAVIZ:1,ZAVIZ:1");
    // The kept row holds on to ZS 2 and the new one gets 3; the number 1 of the removed row is not
    // used again.
    EXPECT_EQ(text("SELECT LIST(ZS) FROM (SELECT ZS FROM DODATNI_INDEKSI ORDER BY ZS)"), "2,3");
    EXPECT_EQ(db_.query("SELECT OPIS FROM DODATNI_INDEKSI WHERE ZS = 3")->field(0).as_string(), "Po skupini \nin nazivu \n");
    // Index names follow the position in the list, not ZS: the row with ZS 2 becomes 101 and the
    // one with ZS 3 becomes 102.
    EXPECT_EQ(segments("ARTIKEL101"), "SIFRA,NAZIV");
    EXPECT_EQ(segments("ARTIKEL102"), "SKUPINA,NAZIV");
    // Type 1 in RDB$INDICES marks a descending index, which is what sort order 1 asks for.
    EXPECT_EQ(text("SELECT RDB$INDEX_TYPE FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'ARTIKEL102'"), "1");
    EXPECT_TRUE(index_obstaja(defs_, "ARTIKEL", 1));

    // Reopened: numbered 1, 2 in their stored order.
    ExtraIndexEditor again = editor();
    ASSERT_TRUE(again.load());
    ASSERT_EQ(again.extra().size(), 2u);
    EXPECT_EQ(again.extra()[0].zs, 1);
    EXPECT_EQ(again.extra()[1].zs, 2);
    EXPECT_EQ(again.extra()[1].sortiranje, 1);

    // Confirming with none left drops the stored rows and the extra indexes.
    again.remove(0);
    // The first removal moved the remaining entry to position 0, so the same call empties the
    // list.
    again.remove(0);
    EXPECT_TRUE(again.confirm());
    EXPECT_EQ(text("SELECT COUNT(*) FROM DODATNI_INDEKSI"), "0");
    // Index 101 goes while index 0 stays: the table's own indexes come from its definition and do
    // not depend on the stored rows.
    EXPECT_FALSE(index_obstaja(defs_, "ARTIKEL", 101));
    EXPECT_TRUE(index_obstaja(defs_, "ARTIKEL", 0));
}

TEST_F(ExtraIndexes, AFailedConfirmationKeepsTheStoredRows) {
    row("ZAVIZ", 1, "NAZIV");
    ExtraIndexEditor e = editor();
    ASSERT_TRUE(e.load());
    // A valid entry stands before the bad one, so the confirmation fails part way through. The
    // single status expected below shows that this first insert was undone too.
    e.add({"SIFRA"}, 1, {});
    e.add({QString(40, u'X')}, 0, {});  // longer than the column: the insert fails
    EXPECT_FALSE(e.confirm());
    EXPECT_FALSE(ui_->messages().empty());
    EXPECT_EQ(statuses(), "ZAVIZ:2");  // the stored row is still there, still held
    e.cancel();
    EXPECT_EQ(statuses(), "ZAVIZ:1");
    EXPECT_EQ(text("SELECT POLJE1 FROM DODATNI_INDEKSI"), "NAZIV");
}

// The rows are stored but the rebuild fails: a second confirmation replaces them, it
// does not store every row again.
TEST_F(ExtraIndexes, ARetryAfterAFailedRebuildReplacesTheRows) {
    row("ZAVIZ", 1, "NAZIV");
    ExtraIndexEditor e = editor();
    ASSERT_TRUE(e.load());
    e.add({"NI_POLJA"}, 0, {});  // stored, but no index can be made on it
    EXPECT_FALSE(e.confirm());
    EXPECT_FALSE(e.confirm());
    // Two confirmations ran with the same two entries, so storing them again instead of replacing
    // them would give 2 here.
    EXPECT_EQ(text("SELECT COUNT(*) FROM DODATNI_INDEKSI WHERE POLJE1 = 'NAZIV'"), "1");
    EXPECT_EQ(text("SELECT COUNT(*) FROM DODATNI_INDEKSI WHERE POLJE1 = 'NI_POLJA'"), "1");
    // The unusable entry was added after the loaded one and sits at position 1. The editor stays
    // usable after failed confirmations, and dropping that entry is enough for the next one to
    // succeed.
    e.remove(1);
    EXPECT_TRUE(e.confirm());
    EXPECT_EQ(statuses(), "ZAVIZ:1");
    EXPECT_EQ(segments("ARTIKEL101"), "NAZIV");
}

}  // namespace
}  // namespace zeter
