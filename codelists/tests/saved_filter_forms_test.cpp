// The saved-filter forms: the entry form writes rows with their owner and SPR_ columns
// and refuses what it must; the list deletes with LOGDAT rows, writes the switch
// settings and loads the filters when left with its end command.
#include "filter_tables.h"
#include "sifrant_fixture.h"

#include "codelists/filters/code_list_filters.h"
#include "codelists/filters/v_filtri_na_sifrantih.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/state/company_state.h"
#include "paramdialog/testing/ekran_script.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace zeter::test {
namespace {

// Runs the real entry and list forms against the fixture's database. The company state set here
// supplies the user, user id and menu that the tests later look for in the written rows.
class SavedFilterForms : public SifrantFixture {
protected:
    SavedFilterForms() {
        // The list_ member is already constructed when this body runs, so the table, the user and
        // the list name are ready before show() but not before its construction.
        create_filter_table(db_);
        current_company().user = QStringLiteral("ANA");
        current_company().user_id = 7;
        current_company().izbran_menu = QStringLiteral("1234");
        list_.ime_sifranta = "TEST_SIF";
        list_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list_));
    }
    ~SavedFilterForms() override {
        // The company state is shared beyond this object, so the name and the menu are cleared for
        // whatever runs next.
        current_company().user.clear();
        current_company().izbran_menu.clear();
    }
    // A new filter through the entry form; false when the form refused it.
    bool enter(const QString& name, const QString& field, int owner, int type = -1, const QString& text = {},
               const QString& from = {}) {
        Tform_filtri_na_sifrantih_vnos f(&list_);
        f.parent_forma = &list_;
        // The same setup serves each call: a new entry for TEST_SIF, with the fields loaded before
        // one is picked by its text.
        f.nov_vnos = true;
        f.ime_sifranta = "TEST_SIF";
        f.preberi_polja(nullptr);
        f.show();
        if (!QTest::qWaitForWindowExposed(&f)) return false;
        f.db_naziv->setText(name);
        // A text that is not in the box gives index -1, which leaves no field chosen.
        f.db_polje->setCurrentIndex(f.db_polje->findText(field));
        // Index 0 stores the filter for everybody, 1 for this workstation and 2 for the user, as
        // the first test's rows show.
        f.uposteva->setCurrentIndex(owner);
        // With -1 the form's own choice of type stands. A given type is set after the field, so
        // that it is the later choice.
        if (type >= 0) f.tip_filtra->setCurrentIndex(type);
        f.db_text_filter->setPlainText(text);
        f.int_od->setText(from);
        f.potrdiClick();
        // Read here because the form is local and gone once enter returns; the tests use it to see
        // which type the form settled on.
        entry_type_ = f.tip_filtra->currentIndex();
        // Both signs are required: the form has closed, and it closed with izhod 0. A refused
        // entry leaves the form open.
        return f.izhod == 0 && !f.isVisible();
    }
    Tform_filtri_na_sifrantih list_;
    int entry_type_ = -1;
};

// One filter is entered per kind of owner, then the rows are read back in the order of their
// codes, which are expected to run 1, 2, 3.
TEST_F(SavedFilterForms, EntryFormWritesOwnerAndChangeColumns) {
    ASSERT_TRUE(enter("Vsi", "SIFRA", 0, -1, {}, "2"));
    EXPECT_EQ(entry_type_, 2);  // SIFRA is an integer field: the integer type
    ASSERT_TRUE(enter("Postaja", "NAZIV", 1));
    ASSERT_TRUE(enter("Uporabnik", "AKTIVEN", 2));
    EXPECT_EQ(entry_type_, 0);  // a smallint field gets the text type
    auto q = db_.query("SELECT SIFRA, NAZIV, IME_PROGRAMA, IME_SIFRANTA, IME_POLJA, TIP_FILTRA, LASTNIK_POSTAJA, "
                       "LASTNIK_UPORABNIK, LASTNIK_ID_UPORABNIK, SPR_UPORABNIK, SPR_ID_UPORABNIK, SPR_POSTAJA, "
                       "SPR_KDAJ, PRIVZETO_INT_OD FROM FILTRI_NA_SIFRANTIH ORDER BY SIFRA");
    struct Row {
        int sifra;
        const char* polje;
        const char* tip;
        QString postaja, uporabnik;
        int id;
    };
    // At most one owner is filled in: nobody for the first row, the station for the second, and
    // name with id 7 for the third. An id of 0 goes with the rows that have no user.
    const std::vector<Row> expected = {{1, "SIFRA", "I", "", "", 0},
                                       {2, "NAZIV", "C", filter_station(), "", 0},
                                       {3, "AKTIVEN", "C", "", "ANA", 7}};
    for (const Row& r : expected) {
        // Stops the test when a row is missing, before fields are read past the end.
        ASSERT_FALSE(q->eof());
        EXPECT_EQ(q->field("SIFRA").as_integer(), r.sifra);
        EXPECT_EQ(q->field("IME_PROGRAMA").as_string().trimmed(), "TEST");
        EXPECT_EQ(q->field("IME_SIFRANTA").as_string().trimmed(), "TEST_SIF");
        EXPECT_EQ(q->field("IME_POLJA").as_string().trimmed(), r.polje);
        EXPECT_EQ(q->field("TIP_FILTRA").as_string().trimmed(), r.tip);
        EXPECT_EQ(q->field("LASTNIK_POSTAJA").as_string().trimmed(), r.postaja);
        EXPECT_EQ(q->field("LASTNIK_UPORABNIK").as_string().trimmed(), r.uporabnik);
        EXPECT_EQ(q->field("LASTNIK_ID_UPORABNIK").as_integer(), r.id);
        // The SPR_ columns tell who wrote the row, so they are the same for all three, whoever
        // owns the filter.
        EXPECT_EQ(q->field("SPR_UPORABNIK").as_string().trimmed(), "ANA");
        EXPECT_EQ(q->field("SPR_ID_UPORABNIK").as_integer(), 7);
        EXPECT_EQ(q->field("SPR_POSTAJA").as_string().trimmed(), filter_station());
        EXPECT_FALSE(q->field("SPR_KDAJ").is_null());
        q->next();
    }
    // The list shows this owner's rows; its end command loads them.
    list_.osvezi();
    EXPECT_EQ(list_.fdat()->record_count(), 3);
    list_.konecClick();
    const Trec_sifrant* d = find_code_list("TEST_SIF");
    ASSERT_EQ(d->filter.max, 2);  // the workstation's and the user's rows; the everybody row yields
}

// Each case goes through the whole form and must end in exactly one message and no row. Type 2 is
// the integer filter and type 5 the free text one.
TEST_F(SavedFilterForms, EntryFormRefusals) {
    struct Case {
        const char* name;
        const char* field;
        int type;
        const char* text;
        const char* message;
    };
    // The texts are chosen to fail in different ways. In ") OR (1=1" there is one parenthesis of
    // each sort, so counting them would not be enough: the closing one comes first. NI_STOLPCA
    // names a column that does not exist, and the message for it mentions the server.
    const std::vector<Case> cases = {
        {"", "SIFRA", 2, "", "Vnesi naziv izpisa"},
        {"x", "", 2, "", "Izberi katero polje filtriram"},
        {"x", "SIFRA", 5, "", "Vnesi text filtra"},
        {"x", "SIFRA", 2, "SIFRA > 1", "Pobriši text filtra ali pa spremeni tip filtra"},
        {"x", "SIFRA", 5, "SIFRA > 1; DELETE FROM TEST_SIF", ";"},
        {"x", "SIFRA", 5, "SIFRA > 1 -- x", "--"},
        {"x", "SIFRA", 5, "SIFRA > 1 /* x", "/*"},
        {"x", "SIFRA", 5, ") OR (1=1", "Oklepaji"},
        {"x", "SIFRA", 5, "DELETE", "DELETE"},
        {"x", "SIFRA", 5, "NAZIV = 'abc", "Narekovaj"},
        {"x", "SIFRA", 5, "NI_STOLPCA = 1", "Strežnik"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the count of one below belongs to this entry alone.
        ui_->clear_messages();
        EXPECT_FALSE(enter(c.name, c.field, 0, c.type, c.text)) << c.message;
        const QStringList texts = ui_->take_message_texts();
        // An assertion and not an expectation, since texts[0] is read next.
        ASSERT_EQ(texts.size(), 1) << c.message;
        EXPECT_TRUE(texts[0].contains(QString::fromUtf8(c.message))) << texts[0].toStdString();
    }
    // None of the refused entries may have left a row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM FILTRI_NA_SIFRANTIH"), 0);
    // A sound text filter is saved.
    ASSERT_TRUE(enter("Aktivni", "AKTIVEN", 0, 5, "AKTIVEN = 1"));
    EXPECT_EQ(column("SELECT TEXT_FILTER FROM FILTRI_NA_SIFRANTIH"), QStringList{"AKTIVEN = 1"});
}

TEST_F(SavedFilterForms, DeleteAndDeleteAllWriteLogRows) {
    for (const char* f : {"SIFRA", "NAZIV", "AKTIVEN"}) ASSERT_TRUE(enter(f, f, 0));
    list_.osvezi();
    // The first click is answered with no, and the three rows must stay. The second click, with no
    // answer prepared, deletes.
    ui_->answer_next(false);
    list_.brisiClick();
    EXPECT_EQ(count("SELECT COUNT(*) FROM FILTRI_NA_SIFRANTIH"), 3);
    list_.brisiClick();  // the last row is current
    EXPECT_EQ(column("SELECT IME_POLJA FROM FILTRI_NA_SIFRANTIH ORDER BY SIFRA"), (QStringList{"SIFRA", "NAZIV"}));
    list_.brisi_vseClick();
    EXPECT_EQ(count("SELECT COUNT(*) FROM FILTRI_NA_SIFRANTIH"), 0);
    // One log row comes from the single delete and two from deleting all, so both ways write the
    // same kind of row.
    EXPECT_EQ(column("SELECT OPIS FROM LOGDAT WHERE PODOPRAVILO = '003' ORDER BY OPIS"),
              (QStringList{"Brisanje filtra AKTIVEN", "Brisanje filtra NAZIV", "Brisanje filtra SIFRA"}));
    EXPECT_EQ(column("SELECT DISTINCT SIFRA FROM LOGDAT WHERE PODOPRAVILO = '003'"), QStringList{"TEST_SIF"});
    // The menu number set in the constructor ends up as OPRAVILO.
    EXPECT_EQ(column("SELECT DISTINCT OPRAVILO FROM LOGDAT WHERE PODOPRAVILO = '003'"), QStringList{"1234"});
}

TEST_F(SavedFilterForms, SwitchSettings) {
    EkranScript script;
    // Steps are queued before the dialog is opened, because they are played while
    // posebne_nastavitve is still running.
    script.then([](EkranDriver& d) {
        QStringList boxes;
        for (QCheckBox* c : d.dialog().findChildren<QCheckBox*>()) boxes << c->text();
        EXPECT_TRUE(boxes.contains(QString::fromUtf8("Že ob vstopu v šifrant filtriram (za vse postaje in uporabnike) ")));
        EXPECT_TRUE(boxes.contains(QString::fromUtf8("Že ob vstopu v šifrant filtriram (za uporabnika ANA ) ")));
        // The search text tells the boxes apart by one letter: the label for everybody has
        // "uporabnike", so it does not match "uporabnika".
        for (QCheckBox* c : d.dialog().findChildren<QCheckBox*>())
            if (c->text().contains("uporabnika")) c->setChecked(true);
        d.f9();
    });
    list_.posebne_nastavitve(0);
    EXPECT_EQ(script.played(), 1);
    // Switches are stored in the same table as the filters and are told apart by FILTER_OB_VSTOPU
    // in IME_SIFRANTA_NA_POLJU.
    EXPECT_EQ(column("SELECT LASTNIK_UPORABNIK FROM FILTRI_NA_SIFRANTIH WHERE IME_SIFRANTA_NA_POLJU = "
                     "'FILTER_OB_VSTOPU'"),
              QStringList{"ANA"});
    // Shown again: the user's box is ticked; switched to everybody, the user's row goes.
    script.then([](EkranDriver& d) {
        for (QCheckBox* c : d.dialog().findChildren<QCheckBox*>()) {
            if (c->text().contains("uporabnika")) {
                EXPECT_TRUE(c->isChecked());
                c->setChecked(false);
            }
            if (c->text().contains("za vse")) c->setChecked(true);
        }
        d.f9();
    });
    list_.posebne_nastavitve(0);
    // The single "|" shows two things at once: one row is left, and both of its owner columns are
    // empty.
    EXPECT_EQ(column("SELECT LASTNIK_UPORABNIK || '|' || LASTNIK_POSTAJA FROM FILTRI_NA_SIFRANTIH"),
              QStringList{"|"});
    // Switch rows are not listed; the load sets the switch.
    list_.osvezi();
    EXPECT_EQ(list_.fdat()->record_count(), 0);
    list_.konecClick();
    EXPECT_TRUE(find_code_list("TEST_SIF")->filtriraj_ob_vstopu);
    // Cancel changes nothing.
    script.then([](EkranDriver& d) { d.esc(); });
    list_.posebne_nastavitve(1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM FILTRI_NA_SIFRANTIH"), 1);
}

// A server kind without explicit transactions: the log rows, the deletes and the switch
// rows would be stored one by one. Nothing changes, and it is said each time.
TEST_F(SavedFilterForms, WorkThatGetsNoTransactionChangesNothing) {
    for (const char* f : {"SIFRA", "NAZIV"}) ASSERT_TRUE(enter(f, f, 0));
    list_.osvezi();
    EkranScript script;
    script.then([](EkranDriver& d) {
        for (QCheckBox* c : d.dialog().findChildren<QCheckBox*>())
            if (c->text().contains("uporabnika")) c->setChecked(true);
        d.f9();
    });
    // Entering the filters may have left messages already, so just those after this position are
    // counted.
    const std::size_t before = ui_->messages().size();
    // The driver letter is changed after the filters are saved and set back before the tables are
    // read, so that it affects the two calls under test alone.
    defs_.driver = 'S';
    list_.brisi_vseClick();
    list_.posebne_nastavitve(0);
    defs_.driver = 'I';
    // The dialog was shown and confirmed, so the refusal came when its settings were to be stored.
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(column("SELECT IME_POLJA FROM FILTRI_NA_SIFRANTIH ORDER BY SIFRA"), (QStringList{"SIFRA", "NAZIV"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT WHERE PODOPRAVILO = '003'"), 0);
    int said = 0;
    for (std::size_t i = before; i < ui_->messages().size(); ++i)
        said += ui_->messages()[i].text.contains(QString::fromUtf8("ni mogoče začeti"));
    // One message for deleting all and one for the switch settings.
    EXPECT_EQ(said, 2);
}

// The filter is saved, yet filter.max stays 0: loading belongs to konecClick and not to closing
// the window.
TEST_F(SavedFilterForms, ClosingWithTheCloseBoxDoesNotLoad) {
    ASSERT_TRUE(enter("Vsi", "SIFRA", 0, -1, {}, "2"));
    list_.close();
    EXPECT_EQ(find_code_list("TEST_SIF")->filter.max, 0);
}

}  // namespace
}  // namespace zeter::test
