// The code-list registry: registration rules, lookups by name and the key-field lists.
#include "core/lookups/code_list_registry.h"
#include "testsupport/recording_ui.h"

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Writes the search fields as text such as "DAVCNA:C!", where the mark stands for tocno, so that a
// test compares names, types and order at once.
QStringList search_fields(const Trec_sifrant& d) {
    QStringList out;
    // max is the number of entries in use, counted from index 0.
    for (int i = 0; i < d.polja_pogoj.max; ++i) {
        const TPoljePogojPos& p = d.polja_pogoj.pos[static_cast<std::size_t>(i)];
        out << p.ime + ":" + p.tip + (p.tocno ? "!" : "");
    }
    return out;
}

// The test framework builds this anew for each test, so registrations do not carry over, and the
// messages of a refused registration are recorded.
class CodeListRegistry : public ::testing::Test {
protected:
    TSifrant reg_;
    test::RecordingUiGuard ui_;
    // Stands for a list that brings no form of its own.
    const CodeListFormClass none_;
};

TEST_F(CodeListRegistry, RegistrationStoresUpperCaseAndFindsByAnyCaseAndSchema) {
    // The sort order is derived when none is given: the name column first, then the code. The
    // search fields run the other way, the code with its own type and then the name as C.
    Trec_sifrant* d = reg_.dodaj("zaviz", none_, none_, "SIFRA", "NAZIV", u'i', 0, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(reg_.name(0), "ZAVIZ");
    EXPECT_EQ(d->tip_sifre, u'I');
    EXPECT_EQ(d->sql_order, "NAZIV,SIFRA");
    EXPECT_EQ(search_fields(*d), (QStringList{"SIFRA:I", "NAZIV:C"}));
    EXPECT_EQ(reg_.find("Zaviz"), d);
    // The part before the dot is ignored in the lookup.
    EXPECT_EQ(reg_.find("MERKO7.zaviz"), d);
    EXPECT_EQ(reg_.IndexOf("ZAVIZ2"), -1);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(CodeListRegistry, ACharacterListWithoutMaximalLengthIsRefused) {
    // A character code with the last argument, the maximal length, at 0 is refused: the result is
    // null, one message is shown and nothing is stored. Callers therefore have to expect null.
    EXPECT_EQ(reg_.dodaj("Artikel", none_, none_, "SIFRA", "NAZIV", u'c', 0, 0), nullptr);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->last_message().text.trimmed(),
              QString::fromUtf8("Pri definiciji šifranta Artikel programer ni nastavil parametra MAX_DOLZINA!"));
    EXPECT_EQ(reg_.find("ARTIKEL"), nullptr);
}

TEST_F(CodeListRegistry, ValutaSearchesKraticaOnlyWhenWrittenExactly) {
    // The extra KRATICA field depends on the name as passed, before it is upper-cased. Both
    // spellings are stored as VALUTA, but only the first one gets the field.
    Trec_sifrant* upper = reg_.dodaj("VALUTA", none_, none_, "SIFRA", "NAZIV", u'I', 0, 0);
    EXPECT_EQ(search_fields(*upper), (QStringList{"SIFRA:I", "NAZIV:C", "KRATICA:C"}));
    // A separate registry is needed, since a second registration in the same one would return the
    // first descriptor.
    TSifrant other;
    Trec_sifrant* lower = other.dodaj("valuta", none_, none_, "SIFRA", "NAZIV", u'I', 0, 0);
    EXPECT_EQ(other.name(0), "VALUTA");
    EXPECT_EQ(search_fields(*lower), (QStringList{"SIFRA:I", "NAZIV:C"}));
}

TEST_F(CodeListRegistry, ASecondRegistrationGivesTheFirstDescriptorUnchanged) {
    Trec_sifrant* first = reg_.dodaj("SM", none_, none_, "SIFRA", "NAZIV", u'I', 0, 0);
    // A value set after registration shows that the second call neither rebuilds nor clears the
    // descriptor.
    first->zadnja_sifra_i = 7;
    Trec_sifrant* again = reg_.dodaj("sm", none_, none_, "OZNAKA", "IME", u'C', 0, 10);
    EXPECT_EQ(again, first);
    EXPECT_EQ(reg_.count(), 1);
    EXPECT_EQ(first->ime_sifra, "SIFRA");
    EXPECT_EQ(first->zadnja_sifra_i, 7);
}

TEST_F(CodeListRegistry, SearchFieldsAreAddedOnceAndKeepTheirType) {
    Trec_sifrant* d = reg_.dodaj("PARTNER", none_, none_, "SIFRA", "NAZIV", u'I', 0, 0);
    reg_.dodaj_polje_pogoj("partner", "davcna", u'c', true);
    reg_.dodaj_polje_pogoj("PARTNER", "NAZIV", u'I', true);  // already there: unchanged
    reg_.dodaj_polje_pogoj("NI_TAKEGA", "X", u'C', false);   // not registered: nothing
    EXPECT_EQ(search_fields(*d), (QStringList{"SIFRA:I", "NAZIV:C", "DAVCNA:C!"}));
}

TEST_F(CodeListRegistry, SecondKeyAndOrderLists) {
    // The second key follows the first in the derived order and in the search fields, and its type
    // letter is upper-cased too.
    Trec_sifrant* d = reg_.dodaj_2("KONTO", none_, none_, "SIFRA", "POD", "NAZIV", u'I', u'i', 0, 0);
    EXPECT_EQ(d->sql_order, "NAZIV,SIFRA,POD");
    EXPECT_EQ(search_fields(*d), (QStringList{"SIFRA:I", "POD:I", "NAZIV:C"}));
    EXPECT_EQ(key_fields_of_code_list(*d), "SIFRA;POD");
    EXPECT_EQ(name_key_fields_of_code_list(*d), "NAZIV;SIFRA;POD");
    // The asked column leads and the remaining key columns follow without being repeated, so POD
    // gives POD;SIFRA, and a column outside the key, such as OPIS, is followed by the whole key.
    EXPECT_EQ(column_key_fields_of_code_list(*d, "SIFRA"), "SIFRA;POD");
    EXPECT_EQ(column_key_fields_of_code_list(*d, "POD"), "POD;SIFRA");
    EXPECT_EQ(column_key_fields_of_code_list(*d, "OPIS"), "OPIS;SIFRA;POD");

    // Sifra2NeVPogoj keeps POD out of the search fields, and the order passed last replaces the
    // derived NAZIV,SIFRA,POD.
    Trec_sifrant* hidden = reg_.dodaj_2("KONTO2", none_, none_, "SIFRA", "POD", "NAZIV", u'I', u'I', 0, 0,
                                        {.Sifra2NeVPogoj = true}, {}, "SIFRA");
    EXPECT_TRUE(hidden->prikaz_brez_sifre2);
    EXPECT_EQ(hidden->sql_order, "SIFRA");
    EXPECT_EQ(search_fields(*hidden), (QStringList{"SIFRA:I", "NAZIV:C"}));

    // Here one column is both code and name, so the key lists must name it once.
    Trec_sifrant* self_named = reg_.dodaj("UPORABNIK", none_, none_, "NAZIV", "NAZIV", u'C', 0, 20);
    EXPECT_EQ(name_key_fields_of_code_list(*self_named), "NAZIV");
    EXPECT_EQ(column_key_fields_of_code_list(*self_named, "PRIIMEK"), "PRIIMEK;NAZIV");
}

TEST_F(CodeListRegistry, TheGlobalRegistryStartsWithTheThreeListsAndDefaultForms) {
    TSifrant fresh;
    register_default_code_lists(fresh);
    ASSERT_EQ(fresh.count(), 3);
    EXPECT_EQ(fresh.name(0), "SM");
    EXPECT_EQ(fresh.name(2), "UPORABNIK_PODATKI");
    EXPECT_EQ(fresh.descriptor(2).tip_sifre, u'C');
    EXPECT_EQ(fresh.descriptor(2).max_dolzina, 20);
    EXPECT_EQ(fresh.descriptor(2).ime_naziv, "PRIIMEK");
    register_default_code_lists(fresh);
    EXPECT_EQ(fresh.count(), 3) << "registered once";

    // Counts the calls of the default chooser, whose factory returns null so that no widget is
    // needed.
    int made = 0;
    const CodeListFormClass chooser{nullptr, [&made](QWidget*) -> QWidget* {
                                        ++made;
                                        return nullptr;
                                    }};
    fresh.set_default_forms(chooser, {});
    Trec_sifrant own;
    own.nforma = {nullptr, [](QWidget*) -> QWidget* { return nullptr; }};
    // The descriptor has no form of its own and so gets the default chooser. Running it raises the
    // count to 1, which proves it is the same one.
    EXPECT_TRUE(static_cast<bool>(fresh.browse_form_of(fresh.descriptor(0))));
    fresh.browse_form_of(fresh.descriptor(0)).create(nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(static_cast<bool>(fresh.entry_form_of(own))) << "a list with its own form has no default entry";
}

}  // namespace
}  // namespace zeter
