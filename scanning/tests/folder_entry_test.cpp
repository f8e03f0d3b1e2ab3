// The rules of a scan folder's entry.

#include "scanning/folders/folder_entry.h"
#include "scanning/tests/store_fixture.h"
#include "testsupport/other_program_tables.h"

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::StoreDatabase;

// Checks the two functions a scan folder's entry goes through. normalise_folder_switches clears
// the switches that do not fit the folder's program or symbol; folder_entry_error gives the text
// of the rule that refused the entry and the field it concerns, or an empty text and None. Both
// tests walk a table of cases. The second fills the database first, because taken codes, parents,
// classifications and symbols are judged by the stored rows.
TEST(FolderEntry, ProgramFoldersKeepOnlyTheirOwnSwitches) {
    struct Case {
        int program, symbol;
        int jq, delavec, cuq, sm;
    };
    // Each case lists the program, the symbol and then the switches expected to stay. Program 3
    // keeps only VNOS_JQ, 4 only VNOS_DELAVEC and 5 only VNOS_CUQ_DELAVEC; symbol 7 without a
    // program clears all seven, and with neither they all stay.
    for (const Case& c : {Case{3, 0, 1, 0, 0, 0}, Case{4, 0, 0, 1, 0, 0}, Case{5, 0, 0, 0, 1, 0}, Case{0, 7, 0, 0, 0, 0},
                          Case{0, 0, 1, 1, 1, 1}}) {
        ScanFolderEntry f;
        f.RAZVRSCANJE_PROGRAM = c.program;
        f.SIMBOL = c.symbol;
        // All seven switches start at 1, so a 0 found afterwards was put there by the call.
        f.VNOS_SM = f.VNOS_SM2 = f.VNOS_PARTNER = f.VNOS_NASLOVNIK = 1;
        f.VNOS_JQ = f.VNOS_DELAVEC = f.VNOS_CUQ_DELAVEC = 1;
        normalise_folder_switches(f);
        EXPECT_EQ(f.VNOS_JQ, c.jq) << c.program;
        EXPECT_EQ(f.VNOS_DELAVEC, c.delavec) << c.program;
        EXPECT_EQ(f.VNOS_CUQ_DELAVEC, c.cuq) << c.program;
        // These four go together: the sum must be 4 or 0, and a group cleared only in part, say 3,
        // fails.
        EXPECT_EQ(f.VNOS_SM + f.VNOS_SM2 + f.VNOS_PARTNER + f.VNOS_NASLOVNIK, 4 * c.sm) << c.program;
    }
}

TEST(FolderEntry, ChecksInOrder) {
    StoreDatabase s;
    zeter::test::create_other_program_tables(s.db(), {"KLASIFIKACIJA_PP"});
    s.exec("insert into KLASIFIKACIJA_PP (SIFRA) values ('K1')");
    s.exec("insert into SIMBOL (SIFRA, NAZIV) values (3, 'Računi')");
    // The chain 3 -> 2 -> 1 lets a case below put folder 1 under 3, which would close the ring 1
    // -> 3 -> 2 -> 1.
    s.exec("insert into SKEN_MAPA (SIFRA, NADMAPA, NAZIV) values (1, 0, 'A')");
    s.exec("insert into SKEN_MAPA (SIFRA, NADMAPA, NAZIV) values (2, 1, 'B')");
    s.exec("insert into SKEN_MAPA (SIFRA, NADMAPA, NAZIV) values (3, 2, 'C')");
    s.exec("insert into SKEN_MAPA (SIFRA, NADMAPA, NAZIV) values (8, 9, 'Krog')");  // stored cycle 8 -> 9 -> 8
    s.exec("insert into SKEN_MAPA (SIFRA, NADMAPA, NAZIV) values (9, 8, 'Krog')");
    auto entry = [](int code, int parent, const char* name) {
        ScanFolderEntry f;
        f.SIFRA = code;
        f.NADMAPA = parent;
        f.NAZIV = QString::fromUtf8(name);
        return f;
    };
    struct Case {
        ScanFolderEntry folder;
        bool new_row;
        const char* error;
        FolderEntryField field;
    };
    ScanFolderEntry klas = entry(5, 0, "K");
    klas.VNOS_KLASIFIKACIJA = 1;
    // Only K1 is stored, so this classification is not found.
    klas.KLASIFIKACIJA = "K2";
    ScanFolderEntry sym = entry(5, 0, "S");
    sym.SIMBOL = 4;
    ScanFolderEntry sym_date = entry(5, 0, "S");
    // Symbol 3 is stored, so this entry gets past the symbol lookup that stops sym with its 4.
    sym_date.SIMBOL = 3;
    sym_date.VNOS_DATUM_DOK = 1;
    ScanFolderEntry sym_opis = sym_date;
    sym_opis.VNOS_DATUM_DOK = 0;
    sym_opis.VNOS_OPIS_DOK = 1;
    // Code 2 is refused as taken only for a new row; with new_row false the same code passes and
    // the blank name is what fails. Parent 6 has no row and is refused, while folder 5 naming
    // itself as parent is accepted although 5 is not stored either.
    for (const Case& c : {Case{entry(0, 0, "X"), true, "Vnesi šifro", FolderEntryField::Code},
                          Case{entry(2, 0, "X"), true, "Mapa s to šifro že obstaja!", FolderEntryField::Code},
                          Case{entry(2, 0, " "), false, "Vnesi naziv mape!", FolderEntryField::Name},
                          Case{entry(5, 6, "X"), true, "Nadmapa z vneseno šifro ne obstaja!", FolderEntryField::Parent},
                          Case{entry(1, 3, "A"), false, "Nadmapa ni ustrezna (povzroči zaciklanje)!", FolderEntryField::Parent},
                          Case{entry(5, 5, "X"), true, "", FolderEntryField::None},
                          // A cycle already stored above the parent: refused after 20 steps.
                          Case{entry(5, 8, "X"), true, "Nadmapa ni ustrezna (povzroči zaciklanje)!", FolderEntryField::Parent},
                          Case{klas, true, "Klasifikacija z vneseno šifro ne obstaja!", FolderEntryField::Classification},
                          Case{sym, true, "Simbol knjiženja z vneseno šifro ne obstaja!", FolderEntryField::Symbol},
                          Case{sym_date, true, "Pri vnosu simbola ni dovoljen vnos datuma dokumenta!", FolderEntryField::DateSwitch},
                          Case{sym_opis, true, "Pri vnosu simbola ni dovoljen vnos opisa dokumenta!",
                               FolderEntryField::DescriptionSwitch},
                          Case{entry(3, 2, "C"), false, "", FolderEntryField::None}}) {
        // Starts at a value the accepted cases do not expect, so None has to be written by the
        // call.
        FolderEntryField field = FolderEntryField::Code;
        EXPECT_EQ(folder_entry_error(c.folder, c.new_row, &field), QString::fromUtf8(c.error)) << c.folder.SIFRA;
        EXPECT_EQ(field, c.field) << c.error;
    }
    // 8 and 9 lie on the stored cycle and are refused, yet a folder that is its own parent is
    // accepted even there.
    EXPECT_FALSE(parent_is_valid(8, 9));
    EXPECT_TRUE(parent_is_valid(9, 9));
}

}  // namespace
}  // namespace zeter::scanning
