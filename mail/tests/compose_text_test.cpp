// The compose form's text helpers on a real company database: template codes, the
// address completion without widgets, and the parts of a sent-mail log row.
#include "mail/compose/address_completion.h"
#include "mail/compose/template_codes.h"
#include "mail/compose/vp_seznam_poslane_poste.h"

#include "core/db/query.h"
#include "core/state/table_definitions.h"
#include "testsupport/company_database.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

// Checks the compose form's text helpers without opening a form. The template codes run against a
// small company database: the tests change fields of the shared doc_ and read the result of
// template_code_value for one code or expand_template_codes for a whole text. AddressCompletion is
// fed keys together with an AddressFieldState, which it rewrites, so the order of the calls within
// a test matters. The remaining tests split address lists and log texts, which needs no database.
class TemplateCodes : public ::testing::Test {
protected:
    // Builds the guard after defs_ has its program name and fills one row per source. By default
    // doc_ describes invoice 15 of 2024 for partner 7 and shop 2; tests override single fields.
    void SetUp() override {
        defs_.ime_programa = "FAKT";
        company_.emplace(db_, defs_);
        db_.exec("CREATE TABLE PARTNER (SIFRA INTEGER, NAZIV VARCHAR(60), E_POSTA VARCHAR(80), "
                 "KONTAKTNA_OSEBA VARCHAR(60))");
        db_.exec("CREATE TABLE QO_PRODAJALNA (KUPEC INTEGER, SIFRA INTEGER, NAZIV VARCHAR(60), NAZIV2 VARCHAR(60), "
                 "NASLOV VARCHAR(60), POSTA VARCHAR(60), E_POSTA VARCHAR(80))");
        // The number is an integer here but text in QO_DOBAVNICA, so the two document tables cover
        // both ways of looking up a document.
        db_.exec("CREATE TABLE QO_RACUN (LETO INTEGER, STEVILKA INTEGER, DATUM_VALUTE DATE, "
                 "NAROCILO_STEVILKA VARCHAR(20))");
        db_.exec("CREATE TABLE QO_DOBAVNICA (LETO INTEGER, STEVILKA VARCHAR(20), DATUM_VALUTE DATE, "
                 "NAROCILO_STEVILKA VARCHAR(20))");
        db_.exec("CREATE TABLE QO_DN_NALOG (RACUN_LETO INTEGER, RACUN_STEVILKA INTEGER, NAZIV1 VARCHAR(60))");
        // Exists only as the target of the DROP TABLE text in a later test.
        db_.exec("CREATE TABLE X (A INTEGER)");
        // The contact name holds "#12" on purpose, to show that inserted values are not expanded
        // again.
        db_.exec("INSERT INTO PARTNER VALUES (7, 'Kovač d.o.o.', 'info@kovac.si', 'Ana #12 Novak')");
        db_.exec("INSERT INTO QO_PRODAJALNA VALUES (7, 2, 'Trgovina Center', '', '', '', 'center@kovac.si')");
        db_.exec("INSERT INTO QO_RACUN VALUES (2024, 15, '2024-02-04', 'N-88')");
        db_.exec("INSERT INTO QO_DOBAVNICA VALUES (2024, '2024-15', '2024-03-01', 'N-99')");
        db_.exec("INSERT INTO QO_DN_NALOG VALUES (2024, 15, 'SP-2024/3')");
        doc_.stevilka_dok = "15";
        doc_.leto_dok = 2024;
        doc_.datum_dok = encode_date(QDate(2024, 1, 5));
        doc_.dokument = "QO_RACUN";
        doc_.partner = 7;
        doc_.prodajalna = 2;
    }
    void TearDown() override { company_.reset(); }
    // Fails by itself when the table no longer exists, so it also serves as a check that the table
    // is still there.
    int rows(const QString& table) { return int(db_.query("SELECT COUNT(*) FROM " + table)->field(0).as_integer()); }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    test::ParameterStoreGuard program_;
    TemplateDocument doc_;
};

TEST_F(TemplateCodes, ExpansionTable) {
    // The whole table of cases runs against the delivery row "2024-15", whose order number and due
    // date differ from those of the invoice.
    doc_.stevilka_dok = "2024-15";
    doc_.dokument = "QO_DOBAVNICA";
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Račun #1 z dne #3", "Račun 2024-15 z dne 05.01.2024"},
        {"#1 in #12", "2024-15 in 2024-152"},             // #1 is found first and replaces the start of #12
        {"Leto #2 # 50% #1", "Leto 2024 # 50% #1"},       // a lone "#" ends it: what follows stays
        {"A#1#2B", "AB"},                                 // one token that is no number
        {"#4 / #5 / #6", "Kovač d.o.o. / 2 / Trgovina Center"},
        {"Kontakt: #8", "Kontakt: Ana #12 Novak"},        // a value holding "#12" is not scanned again
        {"Naročilo #9, valuta #7", "Naročilo N-99, valuta 01.03.2024"},
        {"#12 ostane", "ostane"},                         // code 12 only for invoices
        {"#99#", ""},
        {"brez kod", "brez kod"},
    };
    // The expected texts are trimmed at the ends: "#12 ostane" gives nothing for the code, and the
    // blank before "ostane" goes too.
    for (const Case& c : cases)
        EXPECT_EQ(expand_template_codes(doc_, QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST_F(TemplateCodes, ZeroDateGivesBlanksTrimmedOnlyAtTheEnds) {
    // A zero date becomes ten blanks, the width of a date such as 05.01.2024.
    doc_.datum_dok = 0;
    EXPECT_EQ(template_code_value(doc_, "#3"), QString(10, ' '));
    // Expansion gives ten blanks, " dne ", ten blanks and " konec". The trimming cuts only the
    // eleven blanks in front; those in the middle stay.
    EXPECT_EQ(expand_template_codes(doc_, "#3 dne #3 konec"), QString("dne ") + QString(10, ' ') + " konec");
}

TEST_F(TemplateCodes, InvoiceCodesReadTheInvoiceByItsNumber) {
    EXPECT_EQ(template_code_value(doc_, "#7"), "04.02.2024");
    EXPECT_EQ(template_code_value(doc_, "#12"), "");  // UPORABNIK is not 4
    // Code 12 needs three things: an invoice, the value 4 for UPORABNIK and a row in QO_DN_NALOG
    // for that year and number.
    program_->values["UPORABNIK"] = 4;
    EXPECT_EQ(template_code_value(doc_, "#12"), QString::fromUtf8("Št. škodnega spisa: SP-2024/3"));
    // There is no row for number 16, so the heading is left out together with the value.
    doc_.stevilka_dok = "16";
    EXPECT_EQ(template_code_value(doc_, "#12"), "");
}

TEST_F(TemplateCodes, OutsideTextNeverChangesTheStatement) {
    const QString injected = "1' OR '1'='1";
    // The number is text in this table, so the quoted condition is compared as an ordinary value
    // and matches no row.
    doc_.dokument = "QO_DOBAVNICA";
    doc_.stevilka_dok = injected;
    EXPECT_EQ(template_code_value(doc_, "#9"), "");
    EXPECT_EQ(template_code_value(doc_, "#7"), "");
    // Here the number is an integer, and text that is no number must give an empty value and not
    // an error.
    doc_.dokument = "QO_RACUN";
    EXPECT_EQ(template_code_value(doc_, "#7"), "");
    EXPECT_EQ(template_code_value(doc_, "#1"), injected);
    // The table name comes from the document as well. A name with more than a name in it, an empty
    // one and an unknown one all give empty values.
    for (const char* table : {"PARTNER; DROP TABLE X", "", "NI_TABELE", "QO_RACUN--"}) {
        doc_.dokument = table;
        EXPECT_EQ(template_code_value(doc_, "#7"), "") << table;
        EXPECT_EQ(template_code_value(doc_, "#9"), "") << table;
    }
    EXPECT_EQ(rows("X"), 0);
    EXPECT_EQ(rows("PARTNER"), 1);
    // Failed lookups stay silent: the user gets an empty place in the text and no box.
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(TemplateCodes, MissingRowsAndPartnerGiveEmptyValues) {
    doc_.partner = 0;
    doc_.prodajalna = 0;
    // The brackets keep the empty values away from the ends, where trimming would hide them.
    EXPECT_EQ(expand_template_codes(doc_, "[#4][#5][#6] #1"), "[][][] 15");
    doc_.partner = 99;
    EXPECT_EQ(template_code_value(doc_, "#8"), "");
}

TEST(AddressCompletion, TypingProposesTheFirstMatchAndListsAtMostFive) {
    AddressCompletion c;
    c.items = {"ana@a.si", "Andrej@b.si", "ANTON@c.si", "an@d.si", "anka@e.si", "ani@f.si", "bor@g.si"};
    AddressFieldState f;
    EXPECT_TRUE(c.key_press(f, 'a'));
    EXPECT_EQ(c.list(), (QStringList{"ana@a.si", "Andrej@b.si", "ANTON@c.si", "an@d.si", "anka@e.si"}));
    EXPECT_TRUE(c.visible());
    EXPECT_EQ(f.text, "ana@a.si");
    EXPECT_EQ(f.caret, 1);
    EXPECT_EQ(f.sel_length, 7);
    EXPECT_TRUE(c.key_press(f, 'N'));
    EXPECT_TRUE(c.key_press(f, 'd'));
    EXPECT_EQ(c.list(), QStringList{"Andrej@b.si"});
    EXPECT_EQ(f.text, "aNdrej@b.si");  // typed letters stay as typed, the rest is proposed
    EXPECT_EQ(f.caret, 3);
    // Backspace: the list follows, the field keeps only what was typed.
    EXPECT_TRUE(c.key_press(f, AddressCompletion::key_backspace));
    EXPECT_EQ(f.text, "aN");
    // Back at "aN" the list again finds five items; the comparison ignores case.
    EXPECT_EQ(c.list().size(), 5);
    // Esc cuts the proposal and closes the list; a second Esc is the form's.
    c.key_press(f, 'x');
    // No item begins with "aNx", so the list is closed before Escape comes and that key is not
    // consumed.
    EXPECT_FALSE(c.visible());
    EXPECT_FALSE(c.key_press(f, AddressCompletion::key_escape));
}

TEST(AddressCompletion, SemicolonsBlanksAndLetterCodes) {
    AddressCompletion c;
    c.items = {"bor@g.si", "čebela@h.si"};
    struct Case {
        QString before;
        int key;
        bool consumed;
        QString text;
    } cases[] = {
        {"ana@a.si;", 'b', true, "ana@a.si;bor@g.si"},   // directly after ";" completes
        {"ana@a.si; ", 'b', false, "ana@a.si; "},         // the blank is part of the search
        {"", 0x10D, false, ""},                           // "č" (code 269) starts nothing
        {"", '@', false, ""},
    };
    for (const Case& k : cases) {
        // The caret stands at the end with nothing selected. The last member is the read-only
        // mark, which the case after the loop sets.
        AddressFieldState f{k.before, int(k.before.size()), 0, false};
        // An unconsumed key leaves the text untouched here, as the field itself then has to handle
        // it.
        EXPECT_EQ(c.key_press(f, k.key), k.consumed) << k.before.toStdString();
        EXPECT_EQ(f.text, k.text) << k.before.toStdString();
    }
    AddressFieldState ro{"", 0, 0, true};
    // In a read-only field a key that would otherwise match must neither be consumed nor open the
    // list.
    EXPECT_FALSE(c.key_press(ro, 'b'));
    EXPECT_FALSE(c.visible());
}

TEST(AddressCompletion, UpDownEnterDeleteAndMouse) {
    AddressCompletion c;
    c.items = {"ana@a.si", "anja@b.si", "x;y@c.si"};
    // The caret at 10 stands right after the semicolon, so the search covers only what is typed
    // from there on.
    AddressFieldState f{"prvi@p.si;", 10, 0, false};
    ASSERT_TRUE(c.key_press(f, 'a'));
    // The first match is proposed in the field, but no row of the list is selected until an arrow
    // key is used.
    EXPECT_EQ(c.selected(), -1);
    EXPECT_TRUE(c.key_down(f, AddressCompletion::Nav::Down));
    EXPECT_EQ(c.selected(), 0);
    EXPECT_TRUE(c.key_down(f, AddressCompletion::Nav::Down));
    EXPECT_EQ(f.text, "prvi@p.si;anja@b.si");
    EXPECT_EQ(f.caret, 11);
    EXPECT_TRUE(c.key_down(f, AddressCompletion::Nav::Down));  // past the last: none
    EXPECT_EQ(c.selected(), -1);
    EXPECT_EQ(f.text, "prvi@p.si;a");
    EXPECT_TRUE(c.key_down(f, AddressCompletion::Nav::Up));    // from none up: the last
    // Two rows match, 0 and 1. Up moves from none to 1, then 0, then none again, a ring in which
    // "none" is a place of its own.
    EXPECT_EQ(c.selected(), 1);
    EXPECT_TRUE(c.key_down(f, AddressCompletion::Nav::Up));
    EXPECT_TRUE(c.key_down(f, AddressCompletion::Nav::Up));    // above the first: none
    EXPECT_EQ(c.selected(), -1);
    c.set_selected(1);
    EXPECT_TRUE(c.key_press(f, AddressCompletion::key_enter));
    EXPECT_EQ(f.text, "prvi@p.si;anja@b.si");
    EXPECT_FALSE(c.visible());
    EXPECT_FALSE(c.key_press(f, AddressCompletion::key_enter));  // Enter with no list is the form's

    AddressFieldState g{"", 0, 0, false};
    ASSERT_TRUE(c.key_press(g, 'a'));
    // Delete closes the list but is not consumed, so the field still deletes the selected proposal
    // itself.
    EXPECT_FALSE(c.key_down(g, AddressCompletion::Nav::Delete));
    EXPECT_FALSE(c.visible());
    EXPECT_TRUE(c.list().isEmpty());
    EXPECT_FALSE(c.key_down(g, AddressCompletion::Nav::Down));  // no list: the field's key

    // A click keeps what stands before the caret's last ";", even when the proposal holds one.
    AddressFieldState h{"z@z.si;", 7, 0, false};
    ASSERT_TRUE(c.key_press(h, 'x'));
    // The item holds a semicolon of its own, so the field's last ";" is no longer the one before
    // the typed "x".
    EXPECT_EQ(h.text, "z@z.si;x;y@c.si");
    c.accept(h, 0);
    EXPECT_EQ(h.text, "z@z.si;x;y@c.si");
    EXPECT_EQ(h.caret, int(h.text.size()));
}

TEST(AddressCompletion, ClosingTakesTheSuggestionsCase) {
    AddressCompletion c;
    c.items = {"Ana.Novak@Firma.si"};
    AddressFieldState f;
    // Opens the list with one item. The state closed below is another one, as if the user had
    // typed the address to its end.
    c.key_press(f, 'a');
    AddressFieldState typed{"ana.novak@firma.si", 18, 0, false};
    // The typed address equals the suggestion except for case, so closing writes the suggestion's
    // spelling into the field.
    c.close(&typed);
    EXPECT_EQ(typed.text, "Ana.Novak@Firma.si");
    EXPECT_FALSE(c.visible());
}

TEST(AddressEntries, CommasBecomeSemicolonsAndTheFirstWrongEntryIsNamed) {
    // Blanks around entries are trimmed and empty entries dropped, so doubled and trailing
    // semicolons add nothing.
    EXPECT_EQ(address_entries("a@b.si, c@d.si;; ;"), (QStringList{"a@b.si", "c@d.si"}));
    EXPECT_EQ(first_invalid_address("; ;"), "");
    // "c@" is wrong too, but only the first wrong entry is reported.
    EXPECT_EQ(first_invalid_address("a@b.si; napaka; c@"), "napaka");
}

TEST(SentMailText, DetailsOfRowsWithAndWithoutMarkers) {
    // The note about the sender's account stands after the last marker and is expected to stay
    // part of the text.
    const QString smtp = QString::fromUtf8(" SMTP pošiljatelja: a@b.si");
    struct Case {
        QString pod, opis2, priponke, zadeva, text, cc, bcc;
        bool html;
    } cases[] = {
        {"0405", "--Priloge: r.pdf, s.xml-- Zadeva: Račun Opis: Pozdravljeni" + smtp, "r.pdf, s.xml", "Račun",
         "Pozdravljeni" + smtp, "", "", false},
        {"0405", "--Priloge: r.pdf-- Zadeva: Z Opis: T @CC@: c@c.si @BCC@: b@b.si" + smtp, "r.pdf", "Z",
         "T&nbsp;<br>" + smtp, "c@c.si", "b@b.si", true},
        {"0405", "--Priloge: Datoteka: -- Zadeva: Z Opis: T", "", "Z", "T", "", "", false},
        {"001", "samo besedilo -- Zadeva: ne", "", "", "samo besedilo -- Zadeva: ne", "", "", false},
        {"0405", "staro besedilo brez oznak", "", "", "staro besedilo brez oznak", "", "", false},
        {"0405", "", "", "", "", "", "", false},
    };
    // Only the second row is HTML: it has the copy markers, which are cut from the text and read
    // into cc and bcc, with "&nbsp;<br>" in their place. The row with the code 001 is not split
    // even though it holds "-- Zadeva:".
    for (const Case& k : cases) {
        const SentMailDetails d = sent_mail_details(k.pod, k.opis2);
        EXPECT_EQ(d.priponke, k.priponke) << k.opis2.toStdString();
        EXPECT_EQ(d.zadeva, k.zadeva) << k.opis2.toStdString();
        EXPECT_EQ(d.text, k.text) << k.opis2.toStdString();
        EXPECT_EQ(d.cc, k.cc) << k.opis2.toStdString();
        EXPECT_EQ(d.bcc, k.bcc) << k.opis2.toStdString();
        EXPECT_EQ(d.html, k.html) << k.opis2.toStdString();
    }
}

TEST(SentMailText, DeleteCodeStaysWithinTwentyCharacters) {
    EXPECT_EQ(sent_mail_delete_code(12), "Brisanih: 12 zap.");
    // "Brisanih: ", five digits and " zap." make exactly 20 characters. A sixth digit would make
    // 21, so the ending is left off and the number stays whole.
    EXPECT_EQ(sent_mail_delete_code(99999), "Brisanih: 99999 zap.");
    EXPECT_EQ(sent_mail_delete_code(123456), "Brisanih: 123456");
}

}  // namespace
}  // namespace zeter
