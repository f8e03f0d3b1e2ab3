// The compose form's pickers and address completion on a company database: what the show
// step offers, how a picked address is added, the locked recipient, typing with the
// suggestion list, the partner dialog and the check when a field is left.
#include "mail_fixture.h"

#include "mail/compose/vp_poslji_email.h"

#include "core/crypto/scramble_text.h"
#include "core/state/company_state.h"
#include "forms/lookup/sif_edit_extensions.h"
#include "forms/lookup/vsif_edit.h"
#include "core/state/table_definitions.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

// The code-list chooser as the user leaves it: the row of the code given, in every list.
class ChosenRow : public TSifrantEditExtensionsBase {
public:
    ChosenRow(TVSifEdit& edit, int code) : TSifrantEditExtensionsBase(edit), code_(code) {}
    // No form classes are offered and the other overrides do nothing; the choice is made in
    // SifClick alone.
    FormClass GetSifrantForma() override { return nullptr; }
    FormClass GetSifrantVnosForma() override { return nullptr; }
    FormClass GetnSifrantForma() override { return nullptr; }
    FormClass GetnSifrantVnosForma() override { return nullptr; }
    void SetSifrantForma(FormClass) override {}
    void SetSifrantVnosForma(FormClass) override {}
    void SetnSifrantForma(FormClass) override {}
    void SetnSifrantVnosForma(FormClass) override {}
    void DoExit() override {}
    void Isci() override {}
    void OdpriFormo(const QString&) override {}
    bool IzbiraVnosa(QString&) override { return false; }
    bool IzbiraVnosa2(QString&, QString&, bool) override { return false; }
    void PrikaziOpis(bool) override {}
    // Leaves what a confirmed choice leaves: the code as the value and the flag that says it came
    // from the chooser. The same code is given whichever list asks.
    void SifClick(QObject*) override {
        FInstance.vrednost = code_;
        FInstance.ok_iz_sifedit = true;
    }

private:
    int code_;
};

class ComposePickers : public test::MailFixture {
protected:
    // PARTNER is put into the table definitions, with SIFRA as its index, before the guard is
    // built from them. The rows are small but cover each source of addresses: the address book,
    // the partner, one contact person and two shops.
    void SetUp() override {
        test::MailFixture::SetUp();
        defs_.ime_programa = "FAKT";
        trec_datoteka partner;
        partner.ime = "PARTNER";
        partner.index << "SIFRA";
        defs_.tabele.push_back(partner);
        company_.emplace(db_, defs_);
        current_company().direktorij = folder() + '/';
        db_.exec("CREATE TABLE ENASLOV (SIFRA INTEGER NOT NULL PRIMARY KEY, NASLOV VARCHAR(80), "
                 "OSTALI_NASLOVI VARCHAR(400), GESLO_ZA_KRIPT VARCHAR(100))");
        db_.exec("CREATE TABLE PARTNER (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60), E_POSTA VARCHAR(80), "
                 "KONTAKTNA_OSEBA VARCHAR(60))");
        db_.exec("CREATE TABLE KONTAKTNA_OSEBA (PARTNER INTEGER, SIFRA INTEGER, EMAIL VARCHAR(80))");
        db_.exec("CREATE TABLE QO_PRODAJALNA (KUPEC INTEGER, SIFRA INTEGER, NAZIV VARCHAR(60), NAZIV2 VARCHAR(60), "
                 "NASLOV VARCHAR(60), POSTA VARCHAR(60), E_POSTA VARCHAR(80))");
        // The second column holds two addresses with a line break between them, built with
        // ASCII_CHAR 13 and 10. The tests below depend on that break.
        db_.exec("INSERT INTO ENASLOV VALUES (1, 'knjigovodstvo@firma.si', 'a@firma.si;' || ASCII_CHAR(13) || "
                 "ASCII_CHAR(10) || 'b@firma.si', NULL)");
        db_.exec("INSERT INTO PARTNER VALUES (7, 'Kovač', 'info@kovac.si', 'Ana')");
        db_.exec("INSERT INTO KONTAKTNA_OSEBA VALUES (7, 1, 'ana@kovac.si')");
        db_.exec("INSERT INTO QO_PRODAJALNA VALUES (7, 2, 'Center', '', '', '', 'center@kovac.si')");
        db_.exec("INSERT INTO QO_PRODAJALNA VALUES (7, 3, 'Jug', '', '', '', 'jug@kovac.si')");
    }
    void TearDown() override {
        // Released before the base fixture and while db_ and defs_ still exist.
        company_.reset();
        test::MailFixture::TearDown();
    }
    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
};

TEST_F(ComposePickers, TheShowStepOffersThePartnersAddressesAndShops) {
    Tvf_poslji_email form;
    form.partner_za_kontaktne_osebe = 7;
    form.prodajalna_za_prejemnike = 2;
    form.FormShow();
    // The order is fixed: address book, contact person, partner, shops. The further addresses of
    // one book entry stay a single item with the line break inside, and both shops are listed
    // although only shop 2 was set.
    EXPECT_EQ(form.completion.items, (QStringList{"knjigovodstvo@firma.si", "a@firma.si;\r\nb@firma.si", "ana@kovac.si",
                                                  "info@kovac.si", "center@kovac.si", "jug@kovac.si"}));
    EXPECT_FALSE(form.btnIzbiraKonOsebe->isHidden());
    EXPECT_FALSE(form.btnProdajalna->isHidden());
    EXPECT_TRUE(form.btnProdajalna->isEnabled());
    EXPECT_TRUE(form.btnIzbiraProdajalne->isEnabled());
    EXPECT_FALSE(form.btnIzbiraNaslova->isHidden());
    EXPECT_TRUE(form.btnIzbiraBesedila->isHidden());  // no EBESEDILO table

    // Without a partner only the two items of the address book remain, and the buttons for
    // contacts and shops stay hidden.
    Tvf_poslji_email none;
    none.FormShow();
    EXPECT_TRUE(none.btnIzbiraKonOsebe->isHidden());
    EXPECT_TRUE(none.btnProdajalna->isHidden());
    EXPECT_EQ(none.completion.items.size(), 2);
}

TEST_F(ComposePickers, APickedAddressIsAppendedAndSelectedUnlessTheRecipientIsLocked) {
    Tvf_poslji_email form;
    form.partner_za_kontaktne_osebe = 7;
    form.prodajalna_za_prejemnike = 2;
    form.FormShow();
    form.db_email->setText("a@a.si");
    form.btnProdajalnaClick();
    EXPECT_EQ(form.db_email->text(), "a@a.si; center@kovac.si");
    EXPECT_EQ(form.db_email->selectedText(), "center@kovac.si");

    // A disabled recipient field is the lock. Both buttons must refuse, each with its own wording,
    // and leave the text alone.
    form.db_email->setEnabled(false);
    form.btnProdajalnaClick();
    form.btnIzbiraKonOsebeClick();
    EXPECT_EQ(box_texts(), (QStringList{"Vnos drugega naslova ni dovoljen!", "Vnos drugega naslova ni dovoljen !!!"}));
    EXPECT_EQ(form.db_email->text(), "a@a.si; center@kovac.si");
    // The clearing button lifts the lock as well as emptying the field; otherwise no other
    // recipient could be entered.
    form.btnBrisiENaslovClick();
    EXPECT_TRUE(form.db_email->isEnabled());
    EXPECT_TRUE(form.db_email->text().isEmpty());
}

TEST_F(ComposePickers, TypingCompletesAndEscapeDropsTheProposal) {
    Tvf_poslji_email form;
    form.partner_za_kontaktne_osebe = 7;
    // Really shown, because the keyboard focus and the visible list need a window on screen.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.db_email->setFocus();
    QTest::keyClicks(form.db_email, "in");
    EXPECT_EQ(form.db_email->text(), "info@kovac.si");
    EXPECT_EQ(form.db_email->selectedText(), "fo@kovac.si");
    EXPECT_TRUE(form.fList->isVisible());
    EXPECT_EQ(form.fList->count(), 1);
    QTest::keyClick(form.db_email, Qt::Key_Escape);  // the list's, not the form's
    EXPECT_TRUE(form.isVisible());
    // Escape takes away the proposed part and leaves the two typed letters.
    EXPECT_EQ(form.db_email->text(), "in");
    EXPECT_FALSE(form.fList->isVisible());
    // The third letter opens the list again; Down picks its only row and Return accepts it,
    // without closing the form.
    QTest::keyClicks(form.db_email, "f");
    QTest::keyClick(form.db_email, Qt::Key_Down);
    QTest::keyClick(form.db_email, Qt::Key_Return);
    EXPECT_EQ(form.db_email->text(), "info@kovac.si");
    form.close();
}

TEST_F(ComposePickers, LeavingAFieldChecksItsAddresses) {
    Tvf_poslji_email form;
    form.FormShow();
    form.db_cc->setText("a@b.si, napaka");
    // The handler is called directly, as if the focus had left the field. It turns the comma into
    // a semicolon even though one entry is wrong.
    form.db_ccExit(form.db_cc);
    EXPECT_EQ(form.db_cc->text(), "a@b.si; napaka");
    EXPECT_EQ(box_texts(), QStringList{QString::fromUtf8("Preveri vpisan e-poštni naslov napaka!")});
    form.db_cc->setText("a@b.si; c@d.si");
    form.db_ccExit(form.db_cc);
    // Empty because the call above already took the first message; two good addresses raise no new
    // one.
    EXPECT_TRUE(box_texts().isEmpty());
}

TEST_F(ComposePickers, ThePartnerDialogRefusesAnUnknownCode) {
    Tvf_poslji_email form;
    form.FormShow();
    // The steps are laid down before choose_partner_recipient is called, as that call runs the
    // dialog they answer.
    test::EkranScript script;
    // No partner has the code 99, so the dialog must refuse it and come back for the second step.
    script.then([](test::EkranDriver& d) {
        d.set_code("VNOS_1", 99);
        d.f9();
    });
    script.then([](test::EkranDriver& d) {
        d.set_code("VNOS_1", 7);
        d.f9();
    });
    form.choose_partner_recipient();
    // Both steps were played, so the refusal led to another round and not to the end of the
    // choice.
    EXPECT_EQ(script.played(), 2);
    EXPECT_TRUE(box_texts().join('\n').contains("Partner ne obstaja!"));
    // The chosen partner is kept on the form, its address becomes the recipient, and the contact
    // button, hidden until then, appears.
    EXPECT_EQ(form.partner_za_kontaktne_osebe, 7);
    EXPECT_EQ(form.db_email->text(), "info@kovac.si");
    EXPECT_FALSE(form.btnIzbiraKonOsebe->isHidden());
}

TEST_F(ComposePickers, TheAddressBookEntryWithAPasswordLocksTheRecipient) {
    // The column holds the password scrambled; the form must show it in clear, as the check of
    // dbGeslo expects.
    db_.exec("UPDATE ENASLOV SET GESLO_ZA_KRIPT = '" + scramble_text("Skriv1", true) + "'");
    // From here on code lists get a ChosenRow that picks code 1, the only entry of the address
    // book. It is taken off again right after the click.
    TVSifEdit::RegisterExtensions([](TVSifEdit& e) { return std::make_unique<ChosenRow>(e, 1); });
    Tvf_poslji_email form;
    form.FormShow();
    form.btnIzbiraNaslovaClick();
    TVSifEdit::RegisterExtensions({});
    // The main address and the further ones are joined with "; ", and the line break stored
    // between the further ones is dropped.
    EXPECT_EQ(form.db_email->text(), "knjigovodstvo@firma.si; a@firma.si;b@firma.si");
    EXPECT_EQ(form.dbGeslo->text(), "Skriv1");
    // An entry that has a password fixes the recipient, so a file protected with that password
    // cannot be addressed to somebody else by a second choice.
    EXPECT_FALSE(form.db_email->isEnabled());
    form.btnIzbiraNaslovaClick();
    EXPECT_EQ(box_texts(), QStringList{"Vnos drugega naslova ni dovoljen!"});
}

TEST_F(ComposePickers, TextTemplatesAreExpandedIntoSubjectAndText) {
    db_.exec("CREATE TABLE EBESEDILO (SIFRA INTEGER NOT NULL PRIMARY KEY, ZADEVA VARCHAR(80), VSEBINA VARCHAR(400))");
    db_.exec("INSERT INTO EBESEDILO VALUES (4, 'Račun #1', 'Spoštovani #4, # pošiljamo #1.')");
    TVSifEdit::RegisterExtensions([](TVSifEdit& e) { return std::make_unique<ChosenRow>(e, 4); });
    // Mode 0 replaces the text already there. Mode 1 puts the template before it, with a line
    // break between them.
    for (int mode : {0, 1}) {
        Tvf_poslji_email form;
        form.partner_za_kontaktne_osebe = 7;
        form.stevilka_dok = "15";
        form.opis_poste = "Obstoječe";
        form.FormShow();
        form.FIzbiraBesedila = mode;
        form.btnIzbiraBesedilaClick();
        EXPECT_EQ(form.db_zadeva->text(), QString::fromUtf8("Račun 15"));
        // "#4" becomes the partner's name. The "#" followed by a blank ends the expansion, so the
        // later "#1" stays as it is, although the same code in the subject became 15.
        const QString text = QString::fromUtf8("Spoštovani Kovač, # pošiljamo #1.");
        EXPECT_EQ(form.db_opis->toPlainText(),
                  mode == 0 ? text : text + "\n" + QString::fromUtf8("Obstoječe"));
    }
    TVSifEdit::RegisterExtensions({});
}

}  // namespace
}  // namespace zeter
