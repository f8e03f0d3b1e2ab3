// A partner's contact persons: the type lists, the list's condition and search, the
// suggested code, the list window (choice, Esc, close box), the entry form's checks, the
// revision trail and the printout.
#include "sifrant_fixture.h"

#include "codelists/contacts/contact_types.h"
#include "codelists/contacts/kontaktne_osebe.h"
#include "codelists/contacts/kontaktne_osebe_vnos.h"
#include "codelists/trace/revision_trail.h"
#include "core/crypto/digests.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/controls/vdb_edit.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/parameter_store.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QApplication>
#include <QTest>
#include <QTimer>

namespace zeter::test {
namespace {

// Exercises the choice and upkeep of a partner's contact persons against a small table in which
// partner 10 has the codes 1, 2 and 7 and partner 20 has one contact. The functions for type
// lists, conditions, search and suggested codes are called directly. The windows are reached
// through pick_partner_contact, which returns only when the list has closed, so the driver's steps
// are queued first and run inside that call. What a step reads from a window goes into local
// variables and is checked afterwards, together with the contact table and the revision trail.
class ContactPersons : public SifrantFixture {
protected:
    ContactPersons() {
        db_.exec("CREATE TABLE KONTAKTNA_OSEBA (AUTO_ID INTEGER NOT NULL PRIMARY KEY, PARTNER INTEGER, SIFRA INTEGER, "
                 "NAZIV VARCHAR(30), IME VARCHAR(30), PRIIMEK VARCHAR(30), NASLOV VARCHAR(30), POSTA VARCHAR(30), "
                 "TELEFON1 VARCHAR(40), TELEFON2 VARCHAR(40), TELEFAX VARCHAR(40), MOBITEL VARCHAR(40), "
                 "EMAIL VARCHAR(60), DELOVNO_MESTO VARCHAR(80), TIP_KONTAKTNE_OSEBE INTEGER, "
                 "TIP_KONTAKTNE_OSEBE_1 INTEGER, TIP_KONTAKTNE_OSEBE_2 INTEGER, TIP_KONTAKTNE_OSEBE_3 INTEGER, "
                 "TIP_KONTAKTNE_OSEBE_4 INTEGER, TIP_KONTAKTNE_OSEBE2 INTEGER, TIP_KONTAKTNE_OSEBE3 INTEGER, "
                 "TIP_KONTAKTNE_OSEBE4 INTEGER, TIPI_KONTAKTNIH VARCHAR(200), PRODAJALNA INTEGER, "
                 "OPOMBA BLOB SUB_TYPE 1, UPORABNIK VARCHAR(80), GESLO VARCHAR(32), INTERNET_TIP_UPORABNIKA INTEGER, "
                 "INTERNET_DOVOLI_VSE_ARTIKLE INTEGER, PROSTO_C1 VARCHAR(80), PROSTO_C2 VARCHAR(80), "
                 "PROSTO_I1 INTEGER, PROSTO_I2 INTEGER, PROSTO_R1 DOUBLE PRECISION, PROSTO_R2 DOUBLE PRECISION, "
                 "PROSTO_D1 TIMESTAMP, PROSTO_D2 TIMESTAMP, E_DOKUMENT INTEGER, DATUM_VNOSA TIMESTAMP, "
                 "DATUM_SPREMEMBE TIMESTAMP, NEAKTIVNA INTEGER, SORT_ST INTEGER)");
        // A code is unique within its partner and not over the whole table, so partners 10 and 20
        // can both have a contact 1.
        db_.exec("CREATE UNIQUE INDEX KONTAKTNA_OSEBA_PS ON KONTAKTNA_OSEBA (PARTNER, SIFRA)");
        db_.exec("CREATE GENERATOR G_KONTAKTNA_OSEBA");
        // Fills the primary key when an insert leaves it empty or 0, which contact() below relies
        // on, as it names no AUTO_ID.
        db_.exec("CREATE TRIGGER T_KONTAKTNA_OSEBA FOR KONTAKTNA_OSEBA BEFORE INSERT AS BEGIN IF (NEW.AUTO_ID IS "
                 "NULL OR NEW.AUTO_ID = 0) THEN NEW.AUTO_ID = GEN_ID(G_KONTAKTNA_OSEBA, 1); END");
        db_.exec("CREATE TABLE TIP_KONTAKTNE_OSEBE (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40))");
        for (const char* t : {"(2, 'Nabava')", "(5, 'Prodaja')", "(15, 'Uprava')"})
            db_.exec(QString("INSERT INTO TIP_KONTAKTNE_OSEBE VALUES %1").arg(t));
        db_.exec("CREATE TABLE LOGDAT_REV_SLED (IME_TABELE VARCHAR(40), IME_PROGRAMA VARCHAR(10), UPORABNIK "
                 "VARCHAR(20), ID_UPORABNIK INTEGER, POSTAJA VARCHAR(20), OPRAVILO VARCHAR(3), OPIS VARCHAR(45), MENU "
                 "VARCHAR(10), OPIS_MENU VARCHAR(45), KDAJ TIMESTAMP, DATUM TIMESTAMP, SIFRA INTEGER, NAZIV "
                 "VARCHAR(50), CSIFRA VARCHAR(30), NADSIFRA VARCHAR(30), OPIS2 BLOB SUB_TYPE 1)");
        // The type lists differ on purpose: one ends in a comma, one has a single code, and one
        // has a code followed by text that is no code.
        contact(10, 1, "Ana", "Novak", "2,5,", "ana@cevlji.si");
        contact(10, 2, "Bojan", "Kos", "15", "");
        contact(10, 7, "Cene", "O'Brien", "2;DROP", "cene@cevlji.si");
        contact(20, 1, "Dana", "Zupan", "5", "");
        forget_trace_tables();
    }
    ~ContactPersons() override { forget_trace_tables(); }

    void contact(int partner, int code, const char* ime, const char* priimek, const char* types, const char* email) {
        // Only the surname has its apostrophes doubled, so the other texts must not contain one.
        // The four texts are filled in by one arg() call, which keeps a percent sign in one of
        // them from being taken for a placeholder.
        db_.exec(QString("INSERT INTO KONTAKTNA_OSEBA (PARTNER, SIFRA, IME, PRIIMEK, TIPI_KONTAKTNIH, EMAIL, "
                         "NEAKTIVNA, SORT_ST) VALUES (%1, %2, '%3', '%4', '%5', '%6', 0, 0)")
                     .arg(partner)
                     .arg(code)
                     .arg(ime, QString(priimek).replace("'", "''"), types, email));
    }

    // The codes a condition of the list selects, in code order.
    QStringList codes_of(const QString& condition) {
        // The condition is the whole WHERE clause. Nothing here limits the result to a partner, so
        // the condition under test has to do that itself.
        return column("SELECT SIFRA FROM KONTAKTNA_OSEBA WHERE " + condition + " ORDER BY SIFRA");
    }

    // Fields are found by their object name; the result is null when the window has no such field.
    TVDBEdit* edit(QWidget* w, const char* name) { return w->findChild<TVDBEdit*>(name); }
    void type_into(QWidget* w, const char* name, const QString& text) {
        TVDBEdit* e = edit(w, name);
        // Leaves only this helper, so the calling step goes on with its next key presses.
        ASSERT_NE(e, nullptr) << name;
        e->setFocus();
        // Typing replaces the selected text, so a value suggested by the form does not stay in
        // front of the new one.
        e->selectAll();
        QTest::keyClicks(e, text);
    }
};

TEST_F(ContactPersons, TypeListsYieldTheirCodesAndAllowedTypes) {
    struct Case {
        const char* list;
        const char* code;
        const char* rest;
        bool empty;
    };
    // The function cuts the first code off the list and returns whether the rest is empty, not
    // whether a code was found. For "5," it gives code 5 and already returns true, while "abc5"
    // gives no code, leaves "5" and returns false. A loop therefore has to use the code before it
    // looks at the result.
    for (const Case& c : std::vector<Case>{{"2,5,", "2", "5,", false},
                                           {"5,", "5", "", true},
                                           {"12 ; 7", "12", "7", false},
                                           {"2;DROP", "2", "", true},
                                           {"abc", "", "", true},
                                           {"abc5", "", "5", false},
                                           {"", "", "", true}}) {
        // Both arguments are changed by the call, so each case works on its own copy of the list.
        QString list = c.list, code;
        EXPECT_EQ(next_type_code(list, code), c.empty) << c.list;
        EXPECT_EQ(code, c.code) << c.list;
        EXPECT_EQ(list, c.rest) << c.list;
    }
    struct Allowed {
        const char* list;
        const char* allowed;
        bool has;
    };
    // Codes are compared as a whole: 15 and 51 do not count as 5. One common code is enough, so
    // "2,5," passes for "7,2" because of the 2.
    for (const Allowed& a : std::vector<Allowed>{{"2,5", "5", true},
                                                 {"15", "5", false},
                                                 {"2,5,", "7,2", true},
                                                 {"2;DROP", "2", true},
                                                 {"abc", "5", false},
                                                 {"", "5", false},
                                                 {"1,51", "5", false}})
        EXPECT_EQ(has_allowed_type(a.list, a.allowed), a.has) << a.list << " / " << a.allowed;
}

TEST_F(ContactPersons, TypeNamesQueryOnlyTheCodesOfTheList) {
    // The names do not come in the order of the list, which has 5 before 2.
    EXPECT_EQ(type_names("5,2,", 100), "Nabava,Prodaja");
    EXPECT_EQ(type_names("2;DROP TABLE PARTNER", 100), "Nabava");
    // The limit counts characters of the joined text and may cut a name: "Nabava," takes seven,
    // which leaves room for the P.
    EXPECT_EQ(type_names("2,5", 8), "Nabava,P");
    EXPECT_EQ(type_names("abc", 100), "");
    // The first number does not fit a 32-bit integer. It is left out and 15 is still looked up.
    EXPECT_EQ(type_names("99999999999,15", 100), "Uprava");
    // None of the odd lists above may have led to an error message, for instance from a query the
    // server could not read.
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(ContactPersons, TheConditionKeepsContactsWithAnAllowedType) {
    // No allowed types means no restriction by type.
    EXPECT_EQ(codes_of(contact_condition(10, {})), (QStringList{"1", "2", "7"}));
    EXPECT_EQ(codes_of(contact_condition(10, "5")), (QStringList{"1"}));
    // Contact 1 qualifies by type 2, contact 2 by type 15 and contact 7 by the 2 at the start of
    // "2;DROP".
    EXPECT_EQ(codes_of(contact_condition(10, "2,15")), (QStringList{"1", "2", "7"}));
    // When no contact fits, the condition asks for a code that does not occur. It stays valid SQL
    // and selects nothing, where an empty condition would show all contacts of the partner.
    EXPECT_EQ(contact_condition(10, "9"), " (PARTNER = 10)  AND (SIFRA = -1) ");
    EXPECT_TRUE(codes_of(contact_condition(10, "9")).isEmpty());
}

TEST_F(ContactPersons, TheSearchMatchesNamesInAnyCaseAndOtherwiseShowsAll) {
    struct Case {
        const char* text;
        QStringList codes;
    };
    // A search without a match falls back to the partner's full list, so "Zupan", known only at
    // partner 20, gives all three contacts of partner 10. "o" gives the same three because it does
    // occur in each name. The texts with apostrophes must be searched as plain text.
    for (const Case& c : std::vector<Case>{{"nov", {"1"}},
                                           {"O'BRIEN", {"7"}},
                                           {"o", {"1", "2", "7"}},
                                           {"Zupan", {"1", "2", "7"}},  // another partner's: no match
                                           {"", {"1", "2", "7"}},
                                           {"x' OR '1'='1", {"1", "2", "7"}}})
        EXPECT_EQ(codes_of(contact_search_filter(10, {}, c.text)), c.codes) << c.text;
    // The allowed types go on applying while a search is active.
    EXPECT_EQ(codes_of(contact_search_filter(10, "5", "nov")), (QStringList{"1"}));
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(ContactPersons, TheSuggestedCodeFollowsTheRange) {
    // One more than the partner's highest code, 7; a partner without contacts starts at 1.
    EXPECT_EQ(suggest_contact_code(10), 8);
    EXPECT_EQ(suggest_contact_code(30), 1);
    ParameterStoreGuard params;
    // With a lower bound of 100 the codes 1 to 7 no longer count, so the first suggestion is the
    // bound itself, and 101 once 100 is taken.
    params->values["KONT_OSEBA_SIFRA_OD"] = 100;
    EXPECT_EQ(suggest_contact_code(10), 100);
    contact(10, 100, "Eva", "Medved", "", "");
    EXPECT_EQ(suggest_contact_code(10), 101);
    // Contact 150 lies above the upper bound and is ignored. The highest code within 100 to 101 is
    // 100, so 101 is suggested again.
    params->values["KONT_OSEBA_SIFRA_DO"] = 101;
    contact(10, 150, "Fran", "Lah", "", "");
    EXPECT_EQ(suggest_contact_code(10), 101);
    // All sixty codes would need 239 characters, more than the 200 of TIPI_KONTAKTNIH. The result
    // stops after a whole code: 46 codes of three digits and 45 commas make 183.
    EXPECT_EQ(join_type_codes(QStringList(60, "123")).size(), 183);
    EXPECT_EQ(join_type_codes({"2", "5"}), "2,5");
}

TEST_F(ContactPersons, PickingReturnsTheChosenCodeAndMinusOneOtherwise) {
    ModalDriver driver({&Tform_kontaktne_osebe::staticMetaObject});
    // Esc
    driver.then([](QWidget* w) { press(w, Qt::Key_Escape); });
    EXPECT_EQ(pick_partner_contact(10), -1);
    // A choice: the list opens on its last row; one up is Bojan (2).
    QString caption;
    int rows = -1;
    driver.then([&](QWidget* w) {
        auto* f = qobject_cast<Tform_kontaktne_osebe*>(w);
        caption = f->windowTitle();
        rows = f->model()->rowCount();
        screenshot(f, "contact_list.png");
        // From contact 7 in the last row one step up leads to contact 2, and Enter takes it.
        press(f->g_kont, Qt::Key_Up);
        press(f->g_kont, Qt::Key_Return);
    });
    EXPECT_EQ(pick_partner_contact(10), 2);
    EXPECT_EQ(caption, QString::fromUtf8("Kontatkne osebe za partnerja (000010) ČEVLJI d.o.o."));
    EXPECT_EQ(rows, 3);
    // The close box after a choice gives -1, not the previous contact.
    driver.then([](QWidget* w) { w->close(); });
    EXPECT_EQ(pick_partner_contact(10), -1);
    // The result is also kept in a variable that outlives the window. It held 2 after the previous
    // choice and has to be reset, or closing the window would hand out that old contact.
    EXPECT_EQ(chosen_contact_code, -1);
    // Allowed types no contact has: an empty list, choosing gives -1.
    driver.then([&](QWidget* w) {
        rows = qobject_cast<Tform_kontaktne_osebe*>(w)->model()->rowCount();
        // Enter on an empty list has no row to take, so it must end like a cancelled choice.
        press(w, Qt::Key_Return);
    });
    EXPECT_EQ(pick_partner_contact(10, "9"), -1);
    EXPECT_EQ(rows, 0);
    // No partner row: nothing shown.
    EXPECT_EQ(pick_partner_contact(0), -1);
    EXPECT_EQ(pick_partner_contact(99), -1);
    // Four windows for six calls: the partners 0 and 99 opened none, and they have no row in the
    // trail below either.
    EXPECT_EQ(driver.played(), 4);
    EXPECT_EQ(driver.unexpected(), 0);
    // Each showing wrote one revision-trail row of action 002.
    EXPECT_EQ(column("SELECT OPIS || '|' || OPRAVILO || '|' || OPIS2 FROM LOGDAT_REV_SLED"),
              QStringList(4, "Podatki-Pregled seznama|002|Partner 10"));
}

TEST_F(ContactPersons, TheSearchFieldFiltersTheList) {
    ModalDriver driver({&Tform_kontaktne_osebe::staticMetaObject});
    QList<int> counts;
    driver.then([&](QWidget* w) {
        auto* f = qobject_cast<Tform_kontaktne_osebe*>(w);
        press(f, Qt::Key_F3);
        // "bri" occurs only in O'Brien, which leaves one row. Clearing the field brings back all
        // three, and so does "qqq", because a search without a match shows everything.
        QTest::keyClicks(f->filter_tekst, "bri");
        counts << f->model()->rowCount();
        f->filter_tekst->clear();
        counts << f->model()->rowCount();
        QTest::keyClicks(f->filter_tekst, "qqq");
        counts << f->model()->rowCount();
        // The three backspaces remove "qqq" before "bri" is typed. Enter then takes the one row
        // left, contact 7.
        QTest::keyClicks(f->filter_tekst, "\b\b\bbri");
        press(f, Qt::Key_Return);
    });
    EXPECT_EQ(pick_partner_contact(10), 7);
    EXPECT_EQ(counts, (QList<int>{1, 3, 3}));
}

TEST_F(ContactPersons, ANewContactPassesEveryCheckBeforeItIsSaved) {
    ParameterStoreGuard params;
    // This text becomes the name of the further type field and returns in the error message "Vnesi
    // Dodatni tip!".
    params->values["TIP_KONTAKTNE_OSEBE_1_NAZIV"] = "Dodatni tip";
    ModalDriver driver({&Tform_kontaktne_osebe::staticMetaObject});
    QStringList errors;
    // Collects the messages shown since a given position, so that earlier ones do not mix with
    // those of the entry's checks.
    const auto errors_since = [&](std::size_t from) {
        QStringList out;
        for (std::size_t i = from; i < ui_->messages().size(); ++i) out << ui_->messages()[i].text.trimmed();
        return out;
    };
    driver.then([](QWidget* w) {
        // F2 opens the entry, and the next step runs inside this key press. Escape reaches the
        // list only after the entry has closed.
        press(w, Qt::Key_F2);
        press(w, Qt::Key_Escape);
    });
    driver.then([&](QWidget* w) {
        // The suggested code and the allowed type.
        EXPECT_EQ(edit(w, "db_sifra")->text(), "8");
        EXPECT_EQ(edit(w, "db_tip")->text(), "5");
        screenshot(w, "contact_entry.png");
        const std::size_t from = ui_->messages().size();
        // Each F9 is expected to report one fault, the first it meets, so the fields are put right
        // one at a time and the messages come in the order of the checks.
        type_into(w, "db_sifra", "0");
        press(w, Qt::Key_F9);  // code 0
        type_into(w, "db_sifra", "7");
        press(w, Qt::Key_F9);  // taken
        type_into(w, "db_sifra", "9");
        press(w, Qt::Key_F9);  // no name
        type_into(w, "db_priimek", "Horvat");
        type_into(w, "db_tip", "2");
        press(w, Qt::Key_F9);  // type 2 not allowed
        type_into(w, "db_tip", "5");
        // The table of types holds 2, 5 and 15, so 4 is a number without a type behind it.
        type_into(w, "db_tip_kontaktne_osebe_1", "4");
        press(w, Qt::Key_F9);  // no such further type
        type_into(w, "db_tip_kontaktne_osebe_1", "15");
        type_into(w, "db_email", "a@b");
        press(w, Qt::Key_F9);  // e-mail
        // Taken before the last F9, so the question about saving is not among the errors.
        errors = errors_since(from);
        type_into(w, "db_email", "horvat@cevlji.si");
        auto* list = w->findChild<QListWidget*>("clb_tipi");
        // The first and the third entry of the list are the types 2 and 15, which are stored as
        // "2,15".
        list->item(0)->setCheckState(Qt::Checked);
        list->item(2)->setCheckState(Qt::Checked);
        press(w, Qt::Key_F9);  // "Ali je vnos pravilen?" answered Yes
    });
    // The list was left with Escape, so no contact counts as chosen although one was saved.
    EXPECT_EQ(pick_partner_contact(10, "5"), -1);
    EXPECT_EQ(errors, (QStringList{QString::fromUtf8("Vnesi šifro kontaktne osebe!"),
                                   QString::fromUtf8("Šifra kontaktne osebe že obstaja!"),
                                   "Vnesi ime ali priimek kontaktne osebe!",
                                   "Dovoljeni so samo Tipi kont. osebe: 5!", "Vnesi Dodatni tip!",
                                   QString::fromUtf8("Napačno vnešen e-mail!")}));
    EXPECT_EQ(driver.played(), 2);
    EXPECT_EQ(column("SELECT PRIIMEK || '|' || TIP_KONTAKTNE_OSEBE || '|' || TIP_KONTAKTNE_OSEBE_1 || '|' || "
                     "TIPI_KONTAKTNIH || '|' || EMAIL || '|' || IIF(DATUM_VNOSA = CURRENT_DATE, 'T', 'F') FROM KONTAKTNA_OSEBA "
                     "WHERE PARTNER = 10 AND SIFRA = 9"),
              (QStringList{"Horvat|5|15|2,15|horvat@cevlji.si|T"}));
    // The name in the trail is first name, blank and surname. Without a first name the blank stays
    // in front, hence " Horvat". NADSIFRA carries the partner.
    EXPECT_EQ(column("SELECT OPIS || '|' || SIFRA || '|' || NAZIV || '|' || NADSIFRA FROM LOGDAT_REV_SLED "
                     "WHERE OPRAVILO = '003'"),
              (QStringList{"Kontaktne osebe - vnos zapisa|9| Horvat|10"}));
}

TEST_F(ContactPersons, ACodeTakenFromAnotherConnectionKeepsTheEntryOpen) {
    ModalDriver driver({&Tform_kontaktne_osebe::staticMetaObject});
    // A second connection to the same database plays the other workstation.
    auto other = db_.open_second("second");
    QString kept;
    driver.then([](QWidget* w) {
        press(w, Qt::Key_F2);
        press(w, Qt::Key_Escape);
    });
    driver.then([&](QWidget* w) {
        // The suggestion was worked out when the entry opened, so nothing reserves code 8 until
        // the save.
        EXPECT_EQ(edit(w, "db_sifra")->text(), "8");
        type_into(w, "db_priimek", "Prvi");
        // Another workstation saves the suggested code while this entry is open.
        db::Query q;
        q.set_connection(other.get());
        q.set_sql("INSERT INTO KONTAKTNA_OSEBA (PARTNER, SIFRA, PRIIMEK) VALUES (10, 8, 'Drugi')");
        q.exec_sql();
        // Remembers the position so that the first message after F9 can be told from earlier ones.
        const std::size_t from = ui_->messages().size();
        press(w, Qt::Key_F9);
        ASSERT_GT(ui_->messages().size(), from);
        EXPECT_EQ(ui_->messages()[from].text.trimmed(), QString::fromUtf8("Šifra kontaktne osebe že obstaja!"));
        // The entry must still hold the typed surname, so that a new code is all the user has to
        // enter.
        kept = edit(w, "db_priimek")->text();
        type_into(w, "db_sifra", "9");
        press(w, Qt::Key_F9);
    });
    pick_partner_contact(10);
    EXPECT_EQ(driver.played(), 2);
    EXPECT_EQ(kept, "Prvi");
    // Both records are stored, and the other workstation's record 8 has not been overwritten.
    EXPECT_EQ(column("SELECT SIFRA || '|' || PRIIMEK FROM KONTAKTNA_OSEBA WHERE PARTNER = 10 AND SIFRA IN (8, 9) "
                     "ORDER BY SIFRA"),
              (QStringList{"8|Drugi", "9|Prvi"}));
}

TEST_F(ContactPersons, EditAndDeleteGoStraightToTheTable) {
    ModalDriver driver({&Tform_kontaktne_osebe::staticMetaObject});
    driver.then([](QWidget* w) {
        auto* f = qobject_cast<Tform_kontaktne_osebe*>(w);
        f->g_kont->setCurrentIndex(f->model()->index(0, 0));
        // Opens the entry for Ana and returns when it has closed; the next step plays during this
        // call.
        press(f->g_kont, Qt::Key_Return, Qt::ControlModifier);
        // The index is taken from the model only now, because the list may have been reloaded
        // after the edit.
        f->g_kont->setCurrentIndex(f->model()->index(2, 0));
        press(f, Qt::Key_F7);  // Cene, confirmed
        press(f, Qt::Key_Escape);
    });
    driver.then([&](QWidget* w) {
        // The code of an existing contact cannot be changed in the entry.
        EXPECT_FALSE(edit(w, "db_sifra")->isEnabled());
        auto* list = w->findChild<QListWidget*>("clb_tipi");
        // The stored list "2,5," ticks the types 2 and 5 and leaves 15 open; the comma at its end
        // adds nothing.
        EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);  // 2
        EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);  // 5
        EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
        type_into(w, "db_ime", "Anica");
        w->findChild<QCheckBox*>("cb_neaktivna")->setChecked(true);
        press(w, Qt::Key_F9);
    });
    pick_partner_contact(10);
    EXPECT_EQ(driver.played(), 2);
    // Contact 7 is gone. Contact 2 was never edited, so its DATUM_SPREMEMBE is NULL, the
    // comparison is not true and IIF gives F.
    EXPECT_EQ(column("SELECT SIFRA || '|' || IME || '|' || NEAKTIVNA || '|' || IIF(DATUM_SPREMEMBE = CURRENT_DATE, 'T', 'F') "
                     "FROM KONTAKTNA_OSEBA WHERE PARTNER = 10 ORDER BY SIFRA"),
              (QStringList{"1|Anica|1|T", "2|Bojan|0|F"}));
    // One row of action 003 comes from opening Ana's record; the delete adds none under this
    // action.
    EXPECT_EQ(column("SELECT OPIS FROM LOGDAT_REV_SLED WHERE OPRAVILO = '003'"),
              (QStringList{"Kontaktne osebe - pregled zapisa"}));
}

TEST_F(ContactPersons, TheInternetPasswordIsStoredAsItsDigest) {
    ParameterStoreGuard params;
    // Switches on the rows for internet ordering, which the entry is then expected to show.
    params->values["KONT_OS_INTERNET_NAROCANJE"] = true;
    EkranScript script;
    // The dialog's masked field, by what it is rather than by its row number.
    const auto password_field = [](EkranDriver& d) {
        for (QLineEdit* e : d.dialog().findChildren<QLineEdit*>())
            if (e->echoMode() == QLineEdit::Password) return e->objectName();
        return QString();
    };
    // One character is too short, so the password dialog comes up a second time and needs a second
    // step.
    script.then([&](EkranDriver& d) {
        d.set_text(password_field(d), "x");
        d.f9();
    });
    script.then([&](EkranDriver& d) {
        d.set_text(password_field(d), "geslo1");
        d.f9();
    });
    ModalDriver driver({&Tform_kontaktne_osebe::staticMetaObject});
    driver.then([](QWidget* w) {
        auto* f = qobject_cast<Tform_kontaktne_osebe*>(w);
        f->g_kont->setCurrentIndex(f->model()->index(0, 0));
        press(f->g_kont, Qt::Key_Return, Qt::ControlModifier);
        press(f, Qt::Key_Escape);
    });
    driver.then([](QWidget* w) {
        auto* f = qobject_cast<Tform_kontaktne_osebe_vnos*>(w);
        EXPECT_FALSE(f->internet_rows->isHidden());
        // Asks for the password directly. Both dialog steps run within this call, which returns
        // true after the second, accepted password.
        EXPECT_TRUE(f->vnos_gesla());
        // The password reaches the table with the save of the contact, so the entry has to be
        // confirmed as well.
        press(w, Qt::Key_F9);
    });
    pick_partner_contact(10);
    EXPECT_EQ(script.played(), 2);
    bool short_reported = false;
    for (const auto& m : ui_->messages()) short_reported |= m.text.contains("minimalno 2 znaka");
    EXPECT_TRUE(short_reported);
    // The column holds the digest and not the typed text. An MD5 digest written in hexadecimal has
    // 32 characters, exactly the width of GESLO, and is kept in capital letters.
    EXPECT_EQ(column("SELECT GESLO FROM KONTAKTNA_OSEBA WHERE PARTNER = 10 AND SIFRA = 1"),
              (QStringList{md5_hex("geslo1")}));
    EXPECT_EQ(md5_hex("geslo1").size(), 32);
    EXPECT_EQ(md5_hex("geslo1"), md5_hex("geslo1").toUpper());
}

TEST_F(ContactPersons, ThePrintoutGroupsContactsByPartner) {
    EkranScript script;
    // Confirms the dialog before the printout with its preset values.
    script.then([](EkranDriver& d) { d.f9(); });
    ModalDriver driver({&Tform_kontaktne_osebe::staticMetaObject});
    driver.then([](QWidget* w) {
        press(w, Qt::Key_F5);
        press(w, Qt::Key_Escape);
    });
    pick_partner_contact(10);
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(report_.title, "Izpis kontaktnih oseba");
    ASSERT_FALSE(report_.lines.isEmpty());
    // The group heading has the partner's code filled up to six digits, as in the caption of the
    // list window.
    EXPECT_EQ(report_.lines.first(), QString::fromUtf8("000010 - ČEVLJI d.o.o."));
    // Counts the lines that consist of exactly 80 dashes, so a rule of another length would not be
    // found.
    EXPECT_EQ(report_.lines.count(QString(80, '-')), 3);
}

TEST_F(ContactPersons, MissingTablesAreReportedNotFatal) {
    db_.exec("DROP TABLE LOGDAT_REV_SLED");
    // The trail may have remembered the table as present from before the drop.
    forget_trace_tables();
    EXPECT_FALSE(write_revision_trail("KONTAKTNA_OSEBA", 2, {}, 0, {}, {}, {}, {}));
    // Repeated because the first call has already met the missing table; the second must give the
    // same answer.
    EXPECT_FALSE(write_revision_trail("KONTAKTNA_OSEBA", 2, {}, 0, {}, {}, {}, {}));
    db_.exec("DROP TABLE KONTAKTNA_OSEBA");
    ModalDriver driver({&Tform_kontaktne_osebe::staticMetaObject});
    // Without the contact table no window opens. The caller gets the same -1 as for a cancelled
    // choice, and a message tells the user.
    EXPECT_EQ(pick_partner_contact(10), -1);
    EXPECT_EQ(driver.played(), 0);
    EXPECT_FALSE(ui_->messages().empty());
}

}  // namespace
}  // namespace zeter::test
