// The compact notation of table definitions, the definition errors, the domain list
// they build, and the lookups over the program's and the attachments' lists.
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "schema/register_schema.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// One notation and the values expected in the parsed field; def_vred keeps the quotes of the
// default.
struct FieldCase {
    const char* text;
    char tip;
    int dolzina;
    bool not_null;
    const char* def_vred;
};

// The letter comes first, then the length, then an N for not null, and after a second colon the
// default. So "Z:C20N:' '" is read as C, 20, not null and a quoted blank. M without a length gets
// 4000.
TEST(TableDefinitions, FieldNotation) {
    const FieldCase cases[] = {
        {"SIFRA:I", 'I', 0, false, ""},
        {"NAZIV:C80", 'C', 80, false, ""},
        {"OPIS2:M", 'M', 4000, false, ""},
        {"OPIS3:M200", 'M', 200, false, ""},
        {"AUTO_ID:A", 'A', 0, false, ""},
        {"X:IN", 'I', 0, true, ""},
        {"Y:C1:'A'", 'C', 1, false, "'A'"},
        {"Z:C20N:' '", 'C', 20, true, "' '"},
        {"N1:N", 'N', 0, true, ""},  // the letter is taken before the trailing N goes
        {"N2:NN", 'N', 0, true, ""},
        {"Q:C2X", 'C', 0, false, ""},  // a length that is no number counts as none
        {"U:Q5", 'Q', 5, false, ""},   // unknown letters are kept for the creation to report
    };
    for (const FieldCase& c : cases) {
        // A new set for each case, so the first field of the first table is the one just parsed.
        TDatoteke defs;
        ASSERT_TRUE(defs.dodaj("T", false, {c.text})) << c.text;
        const trec_polje& f = defs.tabele.at(0).polje.at(0);
        EXPECT_EQ(f.tip, QChar(c.tip)) << c.text;
        EXPECT_EQ(f.dolzina, c.dolzina) << c.text;
        EXPECT_EQ(f.not_null, c.not_null) << c.text;
        // Qt treats a null and an empty string as equal, so the rows with "" accept either.
        EXPECT_EQ(f.def_vred, QString(c.def_vred)) << c.text;
    }
}

TEST(TableDefinitions, DefinitionErrorsCarryTheMessages) {
    // With no error handler installed, dodaj throws at the first error. The texts are compared
    // whole and quote the table or field as it was written, the "#DEF#" mark included.
    struct Case {
        QString table;
        QStringList fields;
        QString message;
    } const cases[] = {
        {QString(27, u'A'), {"A:I"}, "Predolgo ime tabele \"" + QString(27, u'A') + "\" (maks. 26 znakov)!"},
        {"#DEF#" + QString(22, u'B'), {"A:I"}, "Predolgo ime tabele \"#DEF#" + QString(22, u'B') + "\" (maks. 26 znakov)!"},
        {"T", {"SIFRA:I", "NAZIV C20"}, "V tabeli \"T\" manjka \":\" v definiciji polja \"NAZIV C20\"."},
        {"PARTNER", {"DAVCNA:C15"}, QString::fromUtf8("Dolžina davčne mora biti C20!")},
    };
    for (const Case& c : cases) {
        TDatoteke defs;
        try {
            defs.dodaj(c.table, false, c.fields);
            // Reached only when dodaj returned without throwing.
            ADD_FAILURE() << "no error for " << c.table.toStdString();
        } catch (const TableDefinitionError& e) {
            EXPECT_EQ(e.message, c.message);
        }
    }
    TDatoteke defs;
    EXPECT_TRUE(defs.dodaj(QString(26, u'A'), false, {"A:I"}));
    // The mark counts towards the limit: 5 + 21 characters make 26 and pass, while 5 + 22 above
    // make 27 and fail. The stored name is without the mark.
    EXPECT_TRUE(defs.dodaj("#DEF#" + QString(21, u'B'), false, {"A:I"}));
    EXPECT_TRUE(defs.tabele.back().def_vred);
    EXPECT_EQ(defs.tabele.back().ime, QString(21, u'B'));
}

TEST(TableDefinitions, InTheProgramADefinitionErrorIsFatalAndTheRegistrationCompletes) {
    test::RecordingUiGuard ui;
    // Installs the handler that turns definition errors into messages and a request to terminate,
    // in place of the exception.
    register_schema();
    // The request is global state, so it is cleared both before the check and after it.
    clear_termination_request();
    TDatoteke defs;
    // Two errors in one call: a name of 27 characters and a field without a colon. The call
    // returns false but goes on to the end, so the table is kept with its one good field, A.
    EXPECT_FALSE(defs.dodaj(QString(27, u'X'), false, {"A:I", "B C"}));
    // Without a handler errors throw again, which the other tests rely on.
    set_definition_error_handler({});
    ASSERT_EQ(defs.tabele.size(), 1u);
    EXPECT_EQ(defs.tabele[0].polje.size(), 1u);
    ASSERT_EQ(ui->messages().size(), 2u);
    EXPECT_EQ(ui->messages()[0].kind, MessageKind::Error);
    EXPECT_TRUE(ui->messages()[0].text.contains("Predolgo ime tabele"));
    EXPECT_TRUE(termination_requested());
    clear_termination_request();
}

TEST(TableDefinitions, DomainListStartsWithTheStandardSetAndGrowsByTextLengths) {
    TDatoteke defs;
    defs.dodaj("T", false, {"A:C20", "B:C33", "C:V128", "D:C33", "E:V128"});
    // C20 is already among the standard lengths and adds nothing; the second C33 and the second
    // V128 find the entry made by the first.
    ASSERT_EQ(defs.merko_domene.size(), 62u);  // 60 standard ones, then C33 and V128 once
    EXPECT_EQ(defs.merko_domene[0].naziv, "MJ_AUTOINC");
    EXPECT_EQ(defs.merko_domene[8].naziv, "MJ_TIME");
    EXPECT_EQ(defs.merko_domene[9].naziv, "MJ_CHAR_1");
    EXPECT_EQ(defs.merko_domene[59].naziv, "MJ_CHAR_250");
    EXPECT_EQ(defs.merko_domene[60].naziv, "MJ_CHAR_33");
    EXPECT_EQ(defs.merko_domene[61].naziv, "MJ_VARCHAR_128");

    TDatoteke no_text;
    // Set before dodaj, which builds the list. Only the nine domains ahead of MJ_CHAR_1 remain,
    // the last of them being MJ_TIME.
    no_text.dodaj_char_merko_domene = -1;
    no_text.dodaj("T", false, {"A:I"});
    EXPECT_EQ(no_text.merko_domene.size(), 9u);
    // Asking for a domain of an unknown letter throws here, although dodaj itself stores such a
    // letter in a field.
    EXPECT_THROW(no_text.dodaj_merko_domene(u'X', 0), TableDefinitionError);
}

TEST(TableDefinitions, LookupsFindTheFirstIgnoringCaseAndSchema) {
    TDatoteke program;
    program.dodaj("ZAVIZ", true, {"SIFRA:I"}, {"SIFRA"}, {}, {}, "MERKO_FIRME");
    // The same name in other case, with two fields against one, so the number of fields tells
    // which of the two a lookup returned.
    program.dodaj("zaviz", true, {"SIFRA:I", "NAZIV:C80"});
    program.dodaj("PARAM", true, {"NAZIV:C30"}, {"", " ", "NAZIV"});
    TDatoteke attachments;
    attachments.dodaj("A1", false, {"X:I"});
    attachments.dodaj("PRILOGA", false, {"X:I"}, {}, {}, {}, "PRILOGE");
    set_table_definitions(&program);
    set_attachments_table_definitions(&attachments);

    // Starts at a value that is neither a position nor the -1 of a failed lookup, so a position
    // left unset would show.
    int position = -2;
    const trec_datoteka* t = find_table_definition("zaviz", &position);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(t->polje.size(), 1u);
    // The blanks around the name and the schema before the dot are dropped before comparing. The
    // result points into the registered set itself, not to a copy.
    EXPECT_EQ(find_table_definition(" MERKO7.param ", &position), &program.tabele[2]);
    EXPECT_EQ(program.tabele[2].index, QStringList{"NAZIV"});  // blank index entries are left out
    // Not among the program's tables, so the attachments' list answers, and the position counts
    // within that list.
    EXPECT_EQ(find_table_definition("PRILOGA", &position), &attachments.tabele[1]);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(tabela_ime_baze("PRILOGA"), "PRILOGE");
    EXPECT_EQ(tabela_ime_baze("ZAVIZ"), "MERKO_FIRME");
    EXPECT_EQ(find_table_definition("NONE", &position), nullptr);
    EXPECT_EQ(position, -1);
    // Both sets are locals of this test; the registered pointers are cleared before they go.
    set_table_definitions(nullptr);
    set_attachments_table_definitions(nullptr);
}

}  // namespace
}  // namespace zeter
