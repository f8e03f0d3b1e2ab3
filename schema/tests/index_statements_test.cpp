// Index statements from the notation, and the catalogue answers and extra indexes on a
// real database.
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/table_definitions.h"
#include "schema/catalogue.h"
#include "schema/create_tables.h"
#include "schema/index_statements.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

// Checks how index definitions become SQL and how they end up in a database. The first test needs
// no connection and compares statement texts per driver. The Catalogue tests create ARTIKEL and
// DODATNI_INDEKSI through kreiraj_vse, add extra-index rows with plain SQL, rebuild, and then ask
// the catalogue functions which tables, columns, triggers and indexes exist. Extra indexes are
// numbered from 101 in row order, and one that cannot be built is reported in a message while the
// rest are still made.
TEST(IndexStatements, Notation) {
    TDatoteke fb;
    TDatoteke ora;
    ora.driver = u'O';
    TDatoteke other;
    other.driver = u'S';
    // In the notation $ asks for a unique index and # for a descending one, in either order before
    // the columns; index 0 is unique without a sign. So index 2 with "$#A,B" gives CREATE UNIQUE
    // DESCENDING INDEX UPORABNIK2. An empty sql means no statement is made, as for a descending
    // index under driver O, any index under driver S, or an empty column list.
    struct Case {
        const TDatoteke* defs;
        int ix;
        const char* fields;
        const char* sql;
    } const cases[] = {
        {&fb, 1, "FIRMA", "CREATE INDEX UPORABNIK1 ON UPORABNIK(FIRMA)"},
        {&fb, 0, "SIFRA", "CREATE UNIQUE INDEX UPORABNIK0 ON UPORABNIK(SIFRA)"},
        {&fb, 2, "$#A,B", "CREATE UNIQUE DESCENDING INDEX UPORABNIK2 ON UPORABNIK(A,B)"},
        {&fb, 2, "#$A,B", "CREATE UNIQUE DESCENDING INDEX UPORABNIK2 ON UPORABNIK(A,B)"},
        {&fb, 3, "#A", "CREATE DESCENDING INDEX UPORABNIK3 ON UPORABNIK(A)"},
        {&ora, 1, "A,B", "CREATE INDEX UPORABNIK1 ON UPORABNIK (A, B)"},
        {&ora, 1, "#A", ""},
        {&other, 1, "A", ""},
        {&fb, 1, "A,B);DROP TABLE X", ""},  // never a name that is no identifier
        {&fb, 1, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(create_index_sql_str(*c.defs, c.ix, "uporabnik", c.fields), QString(c.sql)) << c.fields;
}

// Makes both tables from their definitions before each test. ARTIKEL gets indexes 0 and 1 from its
// last list; extra indexes come solely from rows that a test adds later, so they need a rebuild to
// appear.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.dodaj("ARTIKEL", false, {"AUTO_ID:A", "SIFRA:C10", "NAZIV:C40", "SKUPINA:I"}, {"AUTO_ID", "SIFRA"});
        defs_.dodaj("DODATNI_INDEKSI", false,
                    {"ZS:I", "IME_PROGRAMA:C10", "IME_TABELE:C30", "POLJE1:C30", "POLJE2:C30", "POLJE3:C30",
                     "POLJE4:C30", "POLJE5:C30", "POLJE6:C30", "POLJE7:C30", "SORTIRANJE:I", "STATUS:I"});
        company_.emplace(db_, defs_);
        ASSERT_TRUE(kreiraj_vse(defs_).ok());
    }
    void TearDown() override { company_.reset(); }
    // Program name and status are left null here, and the rebuild still takes these rows. An empty
    // second column is stored as an empty text and must count as no column.
    void extra(int zs, const QString& f1, const QString& f2, int descending) {
        db_.exec(QString("INSERT INTO DODATNI_INDEKSI (ZS, IME_TABELE, POLJE1, POLJE2, SORTIRANJE) VALUES (%1, "
                         "'ARTIKEL', '%2', '%3', %4)")
                     .arg(zs)
                     .arg(f1, f2)
                     .arg(descending));
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
};

TEST_F(Catalogue, AnswersFromTheSystemTables) {
    EXPECT_TRUE(tabela_obstaja(defs_, "artikel"));
    EXPECT_FALSE(tabela_obstaja(defs_, "NI_JE"));
    EXPECT_TRUE(polje_obstaja(defs_, "ARTIKEL", "naziv"));
    EXPECT_FALSE(polje_obstaja(defs_, "ARTIKEL", "CENA"));
    EXPECT_TRUE(f_polje_obstaja(defs_, "ARTIKEL", "NAZIV"));
    EXPECT_TRUE(GeneratorObstaja(defs_, "GEN_ARTIKEL"));
    EXPECT_TRUE(TrigerObstaja(defs_, "TRIG_ARTIKEL"));
    EXPECT_TRUE(index_obstaja(defs_, "ARTIKEL", 1));
    // The definition lists two indexes, numbered 0 and 1, so 2 is the first number not in use.
    EXPECT_FALSE(index_obstaja(defs_, "ARTIKEL", 2));
    // With the number -1 the index is looked up by the full name given last.
    EXPECT_TRUE(index_obstaja(defs_, "ARTIKEL", -1, {}, "ARTIKEL0"));
    // The list is read once and then asked in memory, without regard to the case of the name.
    auto list = beri_seznam_tabel(defs_);
    EXPECT_TRUE(table_in_list("artikel", *list));
    EXPECT_FALSE(table_in_list("NI_JE", *list));
    // A quote in a name stays inside its literal.
    EXPECT_FALSE(tabela_obstaja(defs_, "X' OR '1'='1"));

    TDatoteke other = defs_;
    // The same database is still connected and does hold ARTIKEL, so the negative answers come
    // from the driver. The list is then empty but can still be used, not null.
    other.driver = u'S';
    EXPECT_FALSE(tabela_obstaja(other, "ARTIKEL"));
    EXPECT_EQ(beri_seznam_tabel(other)->record_count(), 0);
}

TEST_F(Catalogue, RebuildDropsAndMakesTheIndexesWithTheExtraOnes) {
    extra(1, "NAZIV", "", 0);
    extra(2, "SKUPINA", "NAZIV", 1);
    extra(3, "SIFRA", "SKUPINA", 0);
    extra(4, "NAZIV; DROP", "", 0);  // refused with a message, the others still made
    const KreirajVseResult r = kreiraj_vse(defs_, "ARTIKEL", true);
    // The table is reported as failed because of one bad row, even though its other indexes,
    // checked below, were built.
    EXPECT_EQ(r.failed_tables, QStringList{"ARTIKEL"});
    EXPECT_TRUE(index_obstaja(defs_, "ARTIKEL", 0));
    EXPECT_TRUE(index_obstaja(defs_, "ARTIKEL", 101));
    EXPECT_TRUE(index_obstaja(defs_, "ARTIKEL", 103));
    EXPECT_FALSE(index_obstaja(defs_, "ARTIKEL", 104));
    EXPECT_TRUE(TrigerObstaja(defs_, "TRIG_ARTIKEL"));  // made again after the triggers were dropped
    // Row 2 was stored with sort order 1, and type 1 in the catalogue is a descending index.
    EXPECT_EQ(db_.query("SELECT RDB$INDEX_TYPE FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'ARTIKEL102'")->field(0).as_integer(), 1);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->messages()[0].text.contains("ARTIKEL104"));

    brisi_vse_indexe(defs_, "ARTIKEL");
    EXPECT_FALSE(index_obstaja(defs_, "ARTIKEL", 0));
    // Takes out the row that cannot be built, so the next build has valid definitions to work on.
    db_.exec("DELETE FROM DODATNI_INDEKSI WHERE ZS = 4");
    kreiraj_vse_indexe(defs_, "ARTIKEL");
    EXPECT_TRUE(index_obstaja(defs_, "ARTIKEL", 1));
    // Building the indexes of one table brings back the extra ones too, not just those in its
    // definition.
    EXPECT_TRUE(index_obstaja(defs_, "ARTIKEL", 102));

    // Clears the message about ARTIKEL104, so the count below covers the unknown table alone.
    ui_->clear_messages();
    kreiraj_vse_indexe(defs_, "NEZNANA");
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->messages()[0].text.trimmed(), "Nepoznano ime tabele NEZNANA!");
}

TEST_F(Catalogue, AnExtraIndexOnAColumnThatIsGoneIsNamedAndTheOthersAreBuilt) {
    extra(1, "NAZIV", "", 0);
    extra(2, "SIFRA", "CENA", 0);  // CENA was dropped since the row was stored
    extra(3, "SKUPINA", "", 1);
    const KreirajVseResult r = kreiraj_vse(defs_, "ARTIKEL", true);
    EXPECT_EQ(r.failed_tables, QStringList{"ARTIKEL"});
    EXPECT_TRUE(index_obstaja(defs_, "ARTIKEL", 101));
    EXPECT_FALSE(index_obstaja(defs_, "ARTIKEL", 102));
    // The third row stays 103 although 102 could not be made; a failed index leaves a gap and does
    // not shift the numbers after it.
    EXPECT_TRUE(index_obstaja(defs_, "ARTIKEL", 103));
    EXPECT_TRUE(index_obstaja(defs_, "ARTIKEL", 1));
    ASSERT_EQ(ui_->messages().size(), 1u);
    // The message names the index, the table and the missing column, so the user can tell which
    // stored row to correct.
    EXPECT_EQ(ui_->messages()[0].text.trimmed(),
              "Dodatnega indeksa ARTIKEL102 ni mogoče kreirati: v tabeli ARTIKEL ni polja CENA.");
}

}  // namespace
}  // namespace zeter
