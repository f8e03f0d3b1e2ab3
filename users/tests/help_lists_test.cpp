// The help lists of the special user parameters and the check-box editor built over
// them: the lists' fixed shapes, the common block, and the rows, ticks and values that
// the editor gives for notes.
#include "users/entry/parameter_editor.h"
#include "testsupport/qt_print.h"
#include "users/help/help_lists.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The three help calls work on one shared list, so their order matters: building replaces the
// contents, appending adds to them, and the read comes last. The result is returned by value, so a
// later build for another code leaves it as it was.
QStringList list_with_common(const QString& code) {
    build_help_list(code);
    append_common_help();
    return help_lines();
}

// Heading and blank lines have rows in the model too; only rows flagged as parameters are counted,
// and with_edit narrows that to rows with a value field.
int count_rows(const ParameterEditorModel& m, bool with_edit) {
    int n = 0;
    for (const ParameterRow& r : m.rows)
        if (r.parameter && (!with_edit || r.has_edit)) ++n;
    return n;
}

// Returns the first parameter row whose caption has this prefix, so callers pass enough to tell
// neighbours apart: "*PP;" and "*PP#IME_TABELE#" are different rows. The pointer leads into
// m.rows, so the model must outlive it and its rows must not be replaced meanwhile. No match gives
// nullptr.
const ParameterRow* row_of(const ParameterEditorModel& m, const QString& caption_start) {
    for (const ParameterRow& r : m.rows)
        if (r.parameter && r.caption.startsWith(caption_start)) return &r;
    return nullptr;
}

TEST(HelpLists, EveryCodeHasItsListAndOtherCodesNone) {
    ASSERT_EQ(help_list_codes().size(), 16);
    for (const QString& code : help_list_codes()) {
        // Lower case on purpose: the lookup must find a list whatever the case of the code.
        build_help_list(code.toLower());
        EXPECT_FALSE(help_lines().isEmpty()) << code.toStdString();
        for (const QString& line : help_lines()) {
            EXPECT_FALSE(line.contains('\r')) << code.toStdString();
            if (line.contains("===")) {
                // Round trip for headings: with the '=' signs taken out, help_heading must rebuild
                // exactly the same line, which checks the padding without repeating its widths
                // here. The copy is needed because remove changes the string in place.
                EXPECT_EQ(line, help_heading(QString(line).remove('=')));
            }
        }
    }
    build_help_list("GOSV");  // the list is spelled GOSW
    // The list of the last code was not empty, so this also shows that an unknown code clears the
    // shared list instead of leaving the earlier lines standing.
    EXPECT_TRUE(help_lines().isEmpty());
    build_help_list("GOSW");
    EXPECT_EQ(help_lines().first(), "*KOMXXX - Uporabniku dodeli prodajalca");
}

TEST(HelpLists, TheCommonBlockIsAppendedOnce) {
    build_help_list("ROQ");
    // Starting from an empty list makes the size below the size of the common block alone.
    EXPECT_TRUE(help_lines().isEmpty());
    append_common_help();
    const QStringList once = help_lines();
    ASSERT_EQ(once.size(), 19);
    EXPECT_EQ(once[0], "");
    // The heading is 50 characters wide: 17 of text leave 33 for the signs, split 16 and 17, with
    // the odd one on the right.
    EXPECT_EQ(once[1], QString(16, '=') + "Ostale nastavitve" + QString(17, '='));
    EXPECT_EQ(once.last(), QString::fromUtf8("*BSD; - Prepoved brisanja skeniranih dokumentov in strani"));
    append_common_help();
    EXPECT_EQ(help_lines(), once);
    // One line after the block must not hide it from the repeat check: the size becomes 19 + 1 =
    // 20, not 39.
    help_append({""});
    append_common_help();
    EXPECT_EQ(help_lines().size(), 20);
    // With true as the second argument the new lines replace the list instead of extending it.
    help_append({"a", "b"}, true);
    EXPECT_EQ(help_lines(), QStringList({"a", "b"}));
}

TEST(HelpLists, ShapesOfSingleLists) {
    build_help_list("qo");
    const QStringList qo = help_lines();
    EXPECT_EQ(qo.first(), "*PRIKAZI_POMOC");
    EXPECT_GT(qo.size(), 400);
    const qsizetype kom = qo.indexOf("*KOM_INT00000\"XXX\"");
    const qsizetype blok = qo.indexOf("*BLOK_TIP_PARTNERJAXX");
    // indexOf gives -1 for a missing line, so these two asserts also protect the indexing below.
    ASSERT_GT(kom, 0);
    ASSERT_GT(blok, 0);
    EXPECT_EQ(qo[kom + 1], "");
    EXPECT_EQ(qo.mid(blok + 1, 3), QStringList({"", "", ""}));
    EXPECT_TRUE(qo.contains(QString::fromUtf8("Blokdade po šifrantih")));
    EXPECT_TRUE(qo.contains("*PREPOVED_POVRATNIC_DOBROPISOV;"));

    build_help_list("WUD");
    EXPECT_TRUE(help_lines()[0].startsWith("*PV "));
    // The first entry stands twice in this list, and the copy is part of the fixed shape.
    EXPECT_EQ(help_lines()[0], help_lines()[1]);
    EXPECT_FALSE(help_lines()[2].startsWith("*PV "));

    build_help_list("QUNTO");
    // A line of one space, not an empty one; the comparison tells them apart.
    EXPECT_EQ(help_lines()[0], " ");
    EXPECT_EQ(help_lines()[1], help_heading("Prepovedi za spreminjanje podatkov"));
    EXPECT_EQ(help_lines()[1].size(), 50);

    build_help_list("CUQY");
    EXPECT_EQ(help_lines().size(), 1);
    EXPECT_TRUE(help_lines()[0].startsWith("*BTO;"));
}

TEST(ParameterEditor, ValueFieldsOfTheTwoEditorPrograms) {
    // Rows with a value field are gathered in list order, each cut at its first blank. A caption
    // without a blank would stay whole, since left(-1) returns the full string.
    const ParameterEditorModel wyrn = build_parameter_editor(list_with_common("WYRN"), {}, {});
    QStringList with_edit;
    for (const ParameterRow& r : wyrn.rows)
        if (r.has_edit) with_edit << r.caption.left(r.caption.indexOf(' '));
    EXPECT_EQ(with_edit, QStringList({"*DIDx;", "*UE-ime.priimek@podjetje.si;", "*SKx;", "*GRIDX;",
                                      "*TEL_KONT_BLOKADA_X", "*PP#IME_TABELE#", "*PB#IME_TABELE#",
                                      "*PV#IME_TABELE#"}));
    const ParameterEditorModel cuqy = build_parameter_editor(list_with_common("CUQY"), {}, {});
    EXPECT_EQ(count_rows(cuqy, false), 13);
    EXPECT_EQ(count_rows(cuqy, true), 5);
    // One line of its own plus the 19 common ones gives 20 rows; 13 are parameters, so the heading
    // and blank lines hold the other 7.
    EXPECT_EQ(cuqy.rows.size(), 20u);
}

TEST(ParameterEditor, Keys) {
    // The key is the fixed part of a caption, without the placeholder for the value:
    // "*SIF_DELAVEC_XXX;" gives "*SIF_DELAVEC_", and "*KOM_VSI00000" loses its zeros too. A '#'
    // stays in the key, while "*S-x" keeps its x, so a small x is not a placeholder everywhere.
    const struct {
        const char* caption;
        const char* key;
    } cases[] = {{"*SIF_DELAVEC_XXX; - delavec", "*SIF_DELAVEC_"},
                 {"*KOM_VSI00000\"XXX\"", "*KOM_VSI"},
                 {"*GRIDX; - X je", "*GRID"},
                 {"*DIDx; - meni", "*DID"},
                 {"*SKx; - skrbnik", "*SK"},
                 {"*PP#IME_TABELE# - Blokada", "*PP#"},
                 {"*PB#IME_TABELE# - Blokada", "*PB#"},
                 {"*PV#IME_TABELE# - Blokada", "*PV#"},
                 {"*ART_CENA_ODKLENI_X - cena", "*ART_CENA_ODKLENI_"},
                 {"*UE-ime.priimek@podjetje.si; - naslov", "*UE"},
                 {"*BSD; - brisanje", "*BSD"},
                 {"*PV                        -  vsi", "*PV"},
                 {"*S-x; - skladišče", "*S-x"},
                 {"*AJ", "*AJ"}};
    for (const auto& c : cases)
        EXPECT_EQ(parameter_key(QString::fromUtf8(c.caption)), QString::fromUtf8(c.key)) << c.caption;
    // Each part keeps its own ";", the blanks around it go, and the last part may lack the sign.
    // Text without a star stays whole, and blanks alone give no part at all.
    EXPECT_EQ(split_parameters(" *A;*B1;  *C "), QStringList({"*A;", "*B1;", "*C"}));
    EXPECT_EQ(split_parameters("opomba"), QStringList({"opomba"}));
    EXPECT_TRUE(split_parameters("   ").isEmpty());
}

ParameterEditorModel wyrn_with(const QStringList& notes, const QStringList& tables = {}) {
    return build_parameter_editor(list_with_common("WYRN"), notes, tables);
}

TEST(ParameterEditor, CaretakerValueStandsInItsFieldAndIsSavedAsItWas) {
    const ParameterEditorModel m = wyrn_with({"*SK12;"});
    const ParameterRow* sk = row_of(m, "*SKx;");
    ASSERT_TRUE(sk);
    EXPECT_TRUE(sk->checked);
    EXPECT_TRUE(sk->bold);
    // The note is found through the key "*SK". The field shows it without the ";", which
    // rebuild_notes puts back.
    EXPECT_EQ(sk->edit_text, "*SK12");
    EXPECT_TRUE(m.unknown.isEmpty());
    EXPECT_EQ(rebuild_notes(m), QStringList{"*SK12;"});
}

TEST(ParameterEditor, TwoCodeListBlocksShareOneRow) {
    const ParameterEditorModel m = wyrn_with({"*PP#PARTNER#;", "*PP#ARTIKEL#;"}, {"PARTNER"});
    const ParameterRow* pp = row_of(m, "*PP#IME_TABELE#");
    ASSERT_TRUE(pp);
    EXPECT_TRUE(pp->checked);
    // Both notes are joined in one field without ";" and are cut apart again at the stars on
    // saving. ARTIKEL is accepted although only PARTNER was passed as a table.
    EXPECT_EQ(pp->edit_text, "*PP#PARTNER#*PP#ARTIKEL#");
    // The plain "*PP;" row must not be ticked by notes that begin with "*PP#".
    EXPECT_FALSE(row_of(m, "*PP;")->checked);
    EXPECT_EQ(rebuild_notes(m), QStringList({"*PP#PARTNER#;", "*PP#ARTIKEL#;"}));
}

TEST(ParameterEditor, NotesLinesAreMatchedSplitAndKept) {
    // One line with two parameters is split first; a ticked row without a value saves
    // its listed name.
    ParameterEditorModel m = wyrn_with({"*PPF;*BSD;"});
    EXPECT_TRUE(row_of(m, "*PPF;")->checked);
    EXPECT_TRUE(row_of(m, "*BSD;")->checked);
    EXPECT_EQ(rebuild_notes(m), QStringList({"*PPF;", "*BSD;"}));

    // The e-mail parameter through its key "*UE".
    m = wyrn_with({"*UE-ANA@PODJETJE.SI;"});
    EXPECT_EQ(row_of(m, "*UE-")->edit_text, "*UE-ANA@PODJETJE.SI");
    EXPECT_EQ(rebuild_notes(m), QStringList{"*UE-ANA@PODJETJE.SI;"});

    // Unknown parameters are reported (never *LKD) and kept after the rows on saving.
    m = wyrn_with({"*LKD;", "*NEZNAN;", "prosta opomba", "", "*GRID3;"});
    // Unknown parameters are reported without their ";", and the empty note is dropped without a
    // report.
    EXPECT_EQ(m.unknown, QStringList({"*NEZNAN", "prosta opomba"}));
    EXPECT_EQ(row_of(m, "*GRIDX;")->edit_text, "*GRID3");
    // Rows come first, so "*GRID3;" moves from last place to first; the others follow in the order
    // of the notes, and free text gets no ";".
    EXPECT_EQ(rebuild_notes(m), QStringList({"*GRID3;", "*LKD;", "*NEZNAN;", "prosta opomba"}));

    // A row the administrator unticks is dropped; a value typed with its ";" keeps one.
    m = wyrn_with({"*PPF;", "*DID4;"});
    // Changes the rows by reference, as the editor's user would, before the notes are rebuilt.
    for (ParameterRow& r : m.rows) {
        if (r.caption.startsWith("*PPF;")) r.checked = false;
        if (r.caption.startsWith("*DIDx;")) r.edit_text = "*DID5;";
    }
    EXPECT_EQ(rebuild_notes(m), QStringList{"*DID5;"});
}

TEST(ParameterEditor, SearchOverTheGuidance) {
    QStringList guidance{"Navodila za vnos v polje opombe:"};
    guidance << list_with_common("WYRN");
    // With false, empty terms are ignored and one matching term is enough here.
    QStringList found = search_guidance(guidance, {"GRID", "", ""}, false);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].startsWith("*GRIDX;"));
    // A term with a blank is searched as one phrase; its first word alone would also find "*PBF;".
    found = search_guidance(guidance, {"", "brisanja skeniranih", ""}, false);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].startsWith("*BSD;"));
    // With true, an entry must hold both terms, whatever their case. An empty term excludes
    // nothing, which is why three empty ones return the full list with true, yet none with false.
    found = search_guidance(guidance, {"prepoved", "faktur", ""}, true);
    EXPECT_EQ(found, QStringList({"*PPD; - Prepoved popravljanja dokumentov (fakture, prejeta pošta, naročila ...)",
                                  "*PPF; - Prepoved popravljanja faktur", "*PBF; - Prepoved brisanja faktur",
                                  "*PZF; - Prepoved zavrnitve faktur",
                                  "*PP1; - Prepoved popravljanja prvega zavihka prejete fakture"}));
    EXPECT_TRUE(search_guidance(guidance, {"", "", ""}, false).isEmpty());
    EXPECT_EQ(search_guidance(guidance, {"", "", ""}, true), guidance_entries(guidance));
    // Continuation lines belong to their parameter; headings and empty lines go.
    const QStringList entries = guidance_entries(guidance);
    EXPECT_EQ(entries[0], "Navodila za vnos v polje opombe:");
    for (const QString& e : entries) EXPECT_FALSE(e.contains("==="));
    // The CTRL+F11 text stands on a continuation line, so finding it in the "*SNP;" entry proves
    // the lines were joined.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const QString& e) {
        return e.startsWith("*SNP;") && e.contains("CTRL+F11 Shrani kot");
    }));
}

}  // namespace
}  // namespace zeter
