// The forms of colouring rules and extra columns on a real embedded database: the rule
// list of one grid and owner (delete all, copy, the swap with its parking code, the status
// of the program), the rule entry form's checks in order, the extra-column list and entry
// form (owner uniqueness, a faulty SQL kept inactive), the field help over a table word,
// the entry points' refusals, and pictures of both entry forms.
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/state/company_state.h"
#include "grids/extra/form_polja_na_gridu.h"
#include "grids/rules/form_barvanje_gridov.h"
#include "grids/rules/form_barvanje_gridov_vnos.h"
#include "grids/rules/settings_tables.h"
#include "grids/tests/grid_fixture.h"
#include "grids/tests/listing_report.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/parameter_store.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

namespace zeter::grids {
namespace {

const QStringList kCeneFields{"SIFRA", "NAZIV", "CENA", "NABCENA"};

// Plays the step on the modal form once it shows; a form the step leaves open is closed
// as by Esc, so a test never hangs.
template <typename Form>
void when_shown(std::function<void(Form&)> step, int* played = nullptr) {
    // The pending timer holds the attempt; the attempt itself only refers to it (else the
    // two would keep each other for ever).
    auto attempt = std::make_shared<std::function<void(int)>>();
    const std::weak_ptr<std::function<void(int)>> self = attempt;
    *attempt = [step, played, self](int left) {
        // Looks through the top-level windows for a visible form of the wanted class; if several
        // are open, the last one found is played.
        Form* form = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<Form*>(w); f && f->isVisible())
                form = f;
        if (!form) {
            // Tries again after 10 ms while tries are left. The new timer holds the attempt, which
            // keeps it alive until the next try.
            if (const auto again = self.lock(); again && left > 0)
                QTimer::singleShot(10, [again, left] { (*again)(left - 1); });
            return;
        }
        step(*form);
        // Counted after the step has returned, so a test that compares the count also learns when
        // no form appeared.
        if (played)
            ++*played;
        // A form whose checks refused the entry is still open at this point. Rejecting it ends its
        // modal loop and lets the click that opened it return.
        if (form->isVisible())
            form->reject();
    };
    // Must be called before the click that opens the form: the click blocks in the modal loop, and
    // the timer fires inside it. 3000 retries of 10 ms give up after about 30 seconds.
    QTimer::singleShot(0, [attempt] { (*attempt)(3000); });
}

// Runs the forms as user JANEZ with id 7 against real tables. The user is set after the reset,
// which would otherwise wipe it, and the tests find these values again in the owner and change
// stamps.
class SettingsFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        current_company().user = "JANEZ";
        current_company().user_id = 7;
        ASSERT_TRUE(ensure_settings_table(colour_rule_table(false)));
        ASSERT_TRUE(ensure_settings_table(extra_column_table(false)));
        // Made by hand because deleting rules writes log rows, which a test below counts.
        ldb_.db.exec("CREATE TABLE LOGDAT (IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, "
                     "KDAJ TIMESTAMP, OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), SIFRA VARCHAR(20), "
                     "OPIS VARCHAR(80), POSTAJA VARCHAR(20), OPIS2 BLOB SUB_TYPE 1)");
    }
    void TearDown() override { reset_company_state(); }

    // Inserts a rule directly, past the entry form. Empty station and user make it a rule for
    // everybody; the owner id stays 0 even when a user is named. The condition is the same in each
    // row: colour CENA when CENA is above 1.
    void rule(int sifra, const QString& naziv, const QString& station = {}, const QString& user = {},
              const QString& form = "FORM_CENE") {
        ldb_.db.exec(QStringLiteral("INSERT INTO BARVANJE_GRIDA (SIFRA, IME_PROGRAMA, FORM, GRID, LASTNIK_POSTAJA, "
                                    "LASTNIK_UPORABNIK, LASTNIK_ID_UPORABNIK, NAZIV, POLJE_1, OPERATOR_1, POLJE_2, "
                                    "POLJE_POBARVAJ, BARVA_TEKSTA, BARVA_PODLAGE) VALUES (%1, 'TESTPROG', '%2', "
                                    "'DBGRID', '%3', '%4', 0, '%5', 'CENA', '>', '1', 'CENA', 0, 255)")
                         .arg(sifra)
                         .arg(form, station, user, naziv));
    }
    // Reads the table itself, whoever owns the rules, as "code:name" in code order. Comparing it
    // with listed() tells a rule that is gone from one that is merely not shown.
    QStringList rules() {
        QStringList out;
        auto q = ldb_.db.query("SELECT SIFRA, NAZIV FROM BARVANJE_GRIDA ORDER BY SIFRA");
        for (q->first(); !q->eof(); q->next())
            out << q->field(0).as_string() + ":" + q->field(1).as_string().trimmed();
        return out;
    }
    // Walks the query of the form itself, so it sees the rows and the order the user sees. The
    // position is put back at the end, since the buttons act on the current row.
    QStringList listed(Tform_barvanje_gridov& list) {
        QStringList out;
        db::Query* q = list.fdat();
        const int at = q->position();
        for (q->first(); !q->eof(); q->next())
            out << q->field("NAZIV").as_string().trimmed();
        q->move_to(at);
        return out;
    }
    // The list of the grid as this workstation sees it, shown (not modal).
    std::unique_ptr<Tform_barvanje_gridov> list_of(test::DbGridForm& f) {
        // Grid and station are set before FormShow, which works out from them which rules to load.
        auto list = std::make_unique<Tform_barvanje_gridov>();
        list->grid = f.grid;
        list->ime_postaje = "POSTAJA1";
        list->FormShow();
        return list;
    }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    test::LayoutDatabase ldb_;
};

// An underscore followed by digits at the end is a copy number and goes: form_cene_12 becomes
// form_cene. A bare underscore or a digit without one stays, "_2" leaves nothing, and a name of 50
// characters is cut to 40. Both functions must agree.
TEST_F(SettingsFormsTest, FormKeysLoseTheirCopyNumber) {
    struct Case {
        QString name, key;
    };
    for (const Case& c : std::vector<Case>{{"form_cene_2", "form_cene"},
                                           {"form_cene_12", "form_cene"},
                                           {"form_cene_", "form_cene_"},
                                           {"form_cene2", "form_cene2"},
                                           {"_2", ""},
                                           {QString(50, u'x'), QString(40, u'x')}}) {
        EXPECT_EQ(uredi_ime_forme(c.name), c.key) << c.name.toStdString();
        EXPECT_EQ(strip_form_suffix(c.name), c.key);
    }
}

// Seen from POSTAJA1 as JANEZ, rules 1, 2 and 4 belong to the list, while 3, 5 and 6 have another
// station, user or form. The form is called form_cene_2, so its copy number must be dropped to
// find the FORM_CENE rules.
TEST_F(SettingsFormsTest, TheListShowsOwnRulesAndDeleteAllLeavesTheOthers) {
    rule(1, "vsi");
    rule(2, "moja postaja", "POSTAJA1");
    rule(3, "tuja postaja", "POSTAJA2");
    rule(4, "moj uporabnik", "", "JANEZ");
    rule(5, "tuj uporabnik", "", "MIHA");
    rule(6, "druga forma", "", "", "FORM_DRUGA");
    test::DbGridForm f("form_cene_2", kCeneFields);
    auto list = list_of(f);
    EXPECT_EQ(list->ime_form, "FORM_CENE");
    EXPECT_EQ(list->ime_grid, "DBGRID");
    EXPECT_EQ(listed(*list), QStringList({"vsi", "moja postaja", "moj uporabnik"}));
    EXPECT_EQ(list->current_code(), 4);  // the last rule
    // The first click is answered with no and must leave all six rows; the second, answered with
    // yes, removes the three listed ones.
    ui_->answer_next(false);
    list->brisi_vseClick();
    EXPECT_EQ(rules().size(), 6);
    ui_->answer_next(true);
    list->brisi_vseClick();
    EXPECT_EQ(rules(), QStringList({"3:tuja postaja", "5:tuj uporabnik", "6:druga forma"}));
    EXPECT_TRUE(listed(*list).isEmpty());
    // One log row for each deleted rule, naming the form and the painted field.
    EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM LOGDAT WHERE PODOPRAVILO = '003' AND SIFRA = 'FORM_CENE' AND "
                         "OPIS = 'Brisanje barvanje grida CENA'"),
              3);
    list->brisiClick();  // an empty list: nothing, not even a question
    list->kopirajClick();
    // Both messages are the questions of the two delete-all clicks, so the clicks on the empty
    // list added none.
    EXPECT_EQ(ui_->messages().size(), 2u) << test::message_texts(ui_->messages()).join("; ").toStdString();
}

// The list shows rule 1 alone, but the copy gets 10 and not 2, because the foreign rule 9 also
// counts for the highest code. The list then stands on the copy.
TEST_F(SettingsFormsTest, CopyTakesTheNextCodeOfTheWholeTable) {
    rule(1, "vsi");
    rule(9, "tuja", "POSTAJA2");
    test::DbGridForm f("form_cene", kCeneFields);
    auto list = list_of(f);
    ui_->answer_next(true);
    list->kopirajClick();
    EXPECT_EQ(rules(), QStringList({"1:vsi", "9:tuja", "10:vsi"}));
    EXPECT_EQ(list->current_code(), 10);
    EXPECT_EQ(test::message_texts(ui_->messages()).value(0), "Ali res kopiram nastavitev za barvanje vsi ?");
}

// Codes decide the order of the rules, so moving a rule up means trading codes with its neighbour
// in the list. A negative code is a rule left halfway, and the next swap first gives it a normal
// code.
TEST_F(SettingsFormsTest, SwapWithTheRuleAboveAndTheRepairOfAParkedRule) {
    rule(1, "a");
    rule(2, "b");
    rule(3, "c", "POSTAJA2");  // not listed: never moved
    rule(-5, "parkirano");     // left by an interrupted swap
    test::DbGridForm f("form_cene", kCeneFields);
    auto list = list_of(f);
    // The list is sorted by code, so the parked rule at -5 comes first. The foreign rule "c" is
    // missing here, yet its code 3 is why the parked one gets 4.
    EXPECT_EQ(listed(*list), QStringList({"parkirano", "a", "b"}));
    // Positions count from 0, so 2 is the third row. The row above it is "a".
    list->fdat()->move_to(2);  // "b"
    list->Zamenjajzzgornjim1Click();
    // The parked rule got MAX + 1 first, then "b" and "a" swapped their codes.
    EXPECT_EQ(rules(), QStringList({"1:b", "2:a", "3:c", "4:parkirano"}));
    // The repaired rule has moved from the first place to the last, as its code went from -5 to 4.
    EXPECT_EQ(listed(*list), QStringList({"b", "a", "parkirano"}));
    // The first row of the list swaps nothing.
    list->fdat()->first();
    // Now "b" stands first with nothing above it, so the codes must stay unchanged.
    list->Zamenjajzzgornjim1Click();
    EXPECT_EQ(rules(), QStringList({"1:b", "2:a", "3:c", "4:parkirano"}));
    EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM BARVANJE_GRIDA WHERE SIFRA = -5"), 0);
}

// The two statuses belong to old and new grids. As the labels show, 0 means not set, 1 switched on
// with settings present and 2 switched off because there are none.
TEST_F(SettingsFormsTest, StatusLabelsTheAdministratorsDialogAndEscAfterTheFirstRule) {
    current_company().barvanje_gridov = 2;
    current_company().barvanje_gridov_cx = 0;
    test::DbGridForm f("form_cene", kCeneFields);
    auto list = list_of(f);
    EXPECT_EQ(list->l_status_barvanja->text(), "Status barvanja stari gridi - izklopljeno, ker ni nastavitev ");
    EXPECT_EQ(list->l_status_barvanja_cx->text(), "Status barvanja novi gridi - ni nastavljeno ");
    test::EkranScript script;
    // Under user id 7 the click does nothing. The same click opens the dialog once the id is -1.
    list->l_status_barvanjaClick();  // an ordinary user: no dialog
    EXPECT_EQ(script.played(), 0);
    current_company().user_id = -1;
    // The script is queued before the click, as the dialog is answered while the click is still
    // running. Choosing index 1 stores status 1 for the new grids and leaves the old ones at 2.
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Spreminajnje statusa - do izhoda iz progama");
        d.set_choice(test::field_of(d.dialog(), "Status barvanja za nove gride "), 1);
        d.f9();
    });
    list->l_status_barvanjaClick();
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(current_company().barvanje_gridov, 2);
    EXPECT_EQ(current_company().barvanje_gridov_cx, 1);
    EXPECT_EQ(list->l_status_barvanja_cx->text(), "Status barvanja novi gridi - vklopljeno, nastavitve obstajajo ");
    // Esc with rules listed turns "none" into "has rules".
    list->konecClick();
    EXPECT_EQ(current_company().barvanje_gridov, 2);  // the list was empty
    rule(1, "prvo");
    // The rule was inserted behind the form's back, so the list has to be read again before
    // leaving can notice it and turn status 2 into 1.
    list->refresh();
    list->konecClick();
    EXPECT_EQ(current_company().barvanje_gridov, 1);
}

// ---- the rule entry form ------------------------------------------------------------------

struct Entry {
    // One attempt at the form: the condition is f1 op1 v1, optionally joined to f3 op3 v4.
    // formula2 is the text used when v1 is #FORMULA#.
    QString name, painted, f1, op1, v1, join, f3, op3, v4, formula2;
    // Answer to the final question; it is queued just for the cases that get that far.
    bool confirm = true;
    QStringList messages;  // what the checks show
    // True when a row must be added and the form must close; false when it must stay open.
    bool saved = false;
};

TEST_F(SettingsFormsTest, EntryChecksInOrderAndANewRuleGetsTheNextCode) {
    // Each refused case breaks one check, going from the name to the formula length, and expects
    // that message alone. A formula of one blank counts as missing. An empty fourth field does not
    // by itself refuse a rule: "brez cetrtega" has one and is saved, because AND, NAZIV and
    // VSEBUJE are all given.
    const std::vector<Entry> cases{
        {"", "CENA", "CENA", ">", "1", "", "", "", "", "", true, {"Vnesi naziv izpisa!"}, false},
        {"r", "", "CENA", ">", "1", "", "", "", "", "", true, {"Izberi katero polje barvam!"}, false},
        {"r", "CENA", "", ">", "1", "", "", "", "", "", true, {"Izberi katero polje primerjam!"}, false},
        {"r", "CENA", "CENA", "", "1", "", "", "", "", "", true, {"Izberi operator!"}, false},
        {"r", "CENA", "CENA", ">", "1", "", "NAZIV", "=", "", "", true,
         {"Drugi del pogoja mora biti izpolnjen ali prazen (srednji operator, tretje polje drugi vmesni operator in "
          "četrto polje)!"},
         false},
        {"r", "CENA", "CENA", "<", "#FORMULA#", "", "", "", "", " ", true, {"Vnesi formulo ali izberi polje!"}, false},
        {"r", "CENA", "CENA", "<", "#FORMULA#", "", "", "", "", QString(100000, u'1'), true,
         {QString::fromUtf8("Formula je predolga (največ 4000 znakov).")}, false},
        {"r", "CENA", "CENA", ">", "1", "", "", "", "", "", false, {"Ali je vnos pravilen?"}, false},
        {"samo prvi", "CENA", "CENA", ">", "1", "", "", "", "", "", true, {"Ali je vnos pravilen?"}, true},
        {"brez cetrtega", "CENA", "CENA", "<", "#FORMULA#", "AND", "NAZIV", "VSEBUJE", "", "@NABCENA@ * 1,3", true,
         {"Ali je vnos pravilen?"}, true},
    };
    test::DbGridForm f("form_cene", kCeneFields);
    auto list = list_of(f);
    int saved = 0;
    for (const Entry& c : cases) {
        SCOPED_TRACE(c.messages.join(" ").toStdString());
        ui_->clear_messages();
        // Cases stopped by a check ask nothing, so no answer is queued that could be left over for
        // a later case.
        if (c.messages.contains("Ali je vnos pravilen?"))
            ui_->answer_next(c.confirm);
        bool stayed_open = false;
        int played = 0;
        when_shown<Tform_barvanje_gridov_vnos>(
            [&](Tform_barvanje_gridov_vnos& e) {
                EXPECT_EQ(e.polje_1->itemText(0), "#FORMULA#");
                EXPECT_EQ(e.polje_pobarvaj->count(), kCeneFields.size() + 1);
                e.naziv->setText(c.name);
                // findText gives -1 for a text the box lacks, and setting index -1 leaves the box
                // without a choice. An empty string in a case therefore means nothing chosen.
                e.polje_pobarvaj->setCurrentIndex(e.polje_pobarvaj->findText(c.painted));
                e.polje_1->setCurrentIndex(e.polje_1->findText(c.f1));
                e.operator_1->setCurrentIndex(e.operator_1->findText(c.op1));
                // The right-hand side may be a plain value such as 1 that is no entry of the box,
                // so the text is typed instead of picked.
                e.polje_2->setEditText(c.v1);
                e.operator_2->setCurrentIndex(e.operator_2->findText(c.join));
                e.polje_3->setCurrentIndex(e.polje_3->findText(c.f3));
                e.operator_3->setCurrentIndex(e.operator_3->findText(c.op3));
                e.polje_4->setEditText(c.v4);
                e.formula[1]->setPlainText(c.formula2);
                // Owner button 1 stands for this workstation, which is why the stored rows are
                // expected to carry POSTAJA1 and no user.
                e.lastnik[1]->setChecked(true);
                e.potrdiClick();
                // Must be read inside the step, because when_shown closes a form left open as soon
                // as the step returns.
                stayed_open = e.isVisible();
            },
            &played);
        if (c.saved)
            ++saved;
        // Returns when the modal form is gone, so the checks below see the finished result of this
        // case.
        list->nov_vnosClick();
        EXPECT_EQ(played, 1);
        EXPECT_EQ(stayed_open, !c.saved);
        EXPECT_EQ(test::message_texts(ui_->messages()), c.messages);
        EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM BARVANJE_GRIDA"), saved);
    }
    // The first rule of an empty table got 1, the next 2; owner and stamps are written.
    auto q = ldb_.db.query("SELECT SIFRA, NAZIV, FORM, GRID, IME_PROGRAMA, LASTNIK_POSTAJA, LASTNIK_UPORABNIK, "
                           "SPR_UPORABNIK, SPR_ID_UPORABNIK, SPR_POSTAJA, POLJE_4, FORMULA_2 FROM BARVANJE_GRIDA "
                           "ORDER BY SIFRA");
    EXPECT_EQ(q->field(0).as_integer(), 1);
    EXPECT_EQ(q->field(1).as_string().trimmed(), "samo prvi");
    EXPECT_EQ(q->field(2).as_string().trimmed(), "FORM_CENE");
    EXPECT_EQ(q->field(3).as_string().trimmed(), "DBGRID");
    EXPECT_EQ(q->field(4).as_string().trimmed(), "TESTPROG");
    EXPECT_EQ(q->field(5).as_string().trimmed(), "POSTAJA1");
    EXPECT_EQ(q->field(6).as_string().trimmed(), "");
    // A rule owned by a station leaves the user empty; the user JANEZ appears in the change stamp
    // instead.
    EXPECT_EQ(q->field(7).as_string().trimmed(), "JANEZ");
    EXPECT_EQ(q->field(8).as_integer(), 7);
    EXPECT_EQ(q->field(9).as_string().trimmed(), "POSTAJA1");
    q->next();
    EXPECT_EQ(q->field(0).as_integer(), 2);
    // The formula is stored as typed, with its marker and decimal comma, and not as an expanded
    // value.
    EXPECT_EQ(q->field(11).as_string(), "@NABCENA@ * 1,3");
    EXPECT_EQ(listed(*list), QStringList({"samo prvi", "brez cetrtega"}));
}

// The first edit is dropped through the close box, the second is confirmed. Both work on rule 5,
// and neither may add a row or change the code.
TEST_F(SettingsFormsTest, EditingARuleKeepsItsCodeAndTheCloseBoxActsAsEsc) {
    rule(5, "staro", "", "JANEZ");
    test::DbGridForm f("form_cene", kCeneFields);
    auto list = list_of(f);
    when_shown<Tform_barvanje_gridov_vnos>([](Tform_barvanje_gridov_vnos& e) {
        EXPECT_EQ(e.sifra->text(), "5");
        // The owner button follows the stored user name, although the owner id in this row is 0.
        // The label shows the id of the current user, 7.
        EXPECT_TRUE(e.lastnik[2]->isChecked());
        EXPECT_EQ(e.lastnik[2]->text(), "Za trenutnega uporabnika  (7 JANEZ)");
        e.naziv->setText("zaprto z oknom");
        e.close();  // the window's close box
    });
    list->popraviClick();
    EXPECT_EQ(rules(), QStringList({"5:staro"}));
    // The cancelled edit must also take the query out of its edit state, and not just leave the
    // table as it was.
    EXPECT_EQ(list->fdat()->state(), db::EditState::Browse);
    ui_->answer_next(true);
    when_shown<Tform_barvanje_gridov_vnos>([](Tform_barvanje_gridov_vnos& e) {
        e.naziv->setText("novo ime");
        // Changing the owner to everybody has to empty the user column of the row, which the count
        // at the end looks for.
        e.lastnik[0]->setChecked(true);
        e.potrdiClick();
    });
    list->popraviClick();
    EXPECT_EQ(rules(), QStringList({"5:novo ime"}));
    EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM BARVANJE_GRIDA WHERE LASTNIK_UPORABNIK = '' AND "
                         "LASTNIK_ID_UPORABNIK = 0"),
              1);
}

// The dialog is answered by the script while the entry form is open, so two modal windows are
// nested here. The form is cancelled afterwards, which must leave the rule table empty.
TEST_F(SettingsFormsTest, AddFieldPutsTheMarkerAtTheCursor) {
    test::DbGridForm f("form_cene", kCeneFields);
    auto list = list_of(f);
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Dodajanje polja v formulo");
        d.set_choice(test::field_of(d.dialog(), "Polja za dodajanja "), 0);  // sorted: CENA first
        d.f9();
    });
    QString formula;
    when_shown<Tform_barvanje_gridov_vnos>([&](Tform_barvanje_gridov_vnos& e) {
        e.formula[1]->setPlainText(" * 1,3");
        QTextCursor c = e.formula[1]->textCursor();
        // With the cursor at 0 the marker goes in front of " * 1,3" and gives "@CENA@ * 1,3";
        // appended at the end it would give a different text.
        c.setPosition(0);
        e.formula[1]->setTextCursor(c);
        e.pomoc_izbira_polja(e.formula[1]);
        formula = e.formula[1]->toPlainText();
        e.prekiniClick();
    });
    list->nov_vnosClick();
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(formula, "@CENA@ * 1,3");
    EXPECT_TRUE(rules().isEmpty());
}

// ---- extra columns ----------------------------------------------------------------------

class ExtraFormsTest : public SettingsFormsTest {
protected:
    // Adds the main connection and two small tables to query. The base SetUp goes first, since it
    // prepares the company state and the settings tables.
    void SetUp() override {
        SettingsFormsTest::SetUp();
        set_main_connection(&ldb_.db.connection());
        ldb_.db.exec("CREATE TABLE ARTIKLI (SIFRA INTEGER, NAZIV VARCHAR(40), CENA DOUBLE PRECISION, DATUM DATE)");
        ldb_.db.exec("INSERT INTO ARTIKLI VALUES (11, 'Vijak', 1234.5, '2026-02-03')");
        ldb_.db.exec("CREATE TABLE ZALOGE (ARTIKEL INTEGER, ZALOGA DOUBLE PRECISION)");
    }
    // The main connection points into the fixture's database, so it is cleared here, before the
    // members are destroyed.
    void TearDown() override {
        set_main_connection(nullptr);
        SettingsFormsTest::TearDown();
    }
    // The marker %1 stands twice in the statement, so one code fills both the key and the name: 3
    // gives 'd3'. The definition is active and has two decimals.
    void definition(int sifra, const QString& station, const QString& user, int id) {
        ldb_.db.exec(QStringLiteral("INSERT INTO DODATNA_POLJA_NA_GRIDU (SIFRA, IME_PROGRAMA, FORM, GRID, "
                                    "LASTNIK_POSTAJA, LASTNIK_UPORABNIK, LASTNIK_ID_UPORABNIK, NAZIV, SQL, "
                                    "ST_DECIMALK, NEAKTIVEN) VALUES (%1, 'TESTPROG', 'FORM_CENE', 'DBGRID', '%2', "
                                    "'%3', %4, 'd%1', 'SELECT 1 AS X FROM RDB$DATABASE', 2, 0)")
                         .arg(sifra)
                         .arg(station, user)
                         .arg(id));
    }
    std::unique_ptr<Tform_polja_na_gridu> extra_list(test::DbGridForm& f) {
        auto list = std::make_unique<Tform_polja_na_gridu>();
        list->grid = f.grid;
        list->ime_postaje = "POSTAJA1";
        list->FormShow();
        return list;
    }
    // Gives "code:station:inactive" for each row, so "3::1" is definition 3 without a station,
    // switched off.
    QStringList definitions() {
        QStringList out;
        auto q = ldb_.db.query("SELECT SIFRA, LASTNIK_POSTAJA, NEAKTIVEN FROM DODATNA_POLJA_NA_GRIDU ORDER BY SIFRA");
        for (q->first(); !q->eof(); q->next())
            out << q->field(0).as_string() + ":" + q->field(1).as_string().trimmed() + ":" + q->field(2).as_string();
        return out;
    }
};

// Unlike the rule list, this one also shows definitions of other stations and users: all three
// appear at POSTAJA1 for JANEZ.
TEST_F(ExtraFormsTest, TheListShowsEveryOwnerAndTheSwitchedOffParameter) {
    definition(1, "", "", 0);
    definition(2, "POSTAJA2", "", 0);
    definition(3, "", "MIHA", 9);
    test::DbGridForm f("form_cene", kCeneFields);
    auto list = extra_list(f);
    EXPECT_EQ(list->fdat()->record_count(), 3);
    EXPECT_EQ(list->windowTitle(), "Nastavitev dodatnih polj na gridu - NASTAVITEV JE IZKLOPLJENA");
    EXPECT_FALSE(list->l_izklopljeno->isHidden());
    // The highest code in the table is 3, so the next definition gets 4.
    EXPECT_EQ(list->next_extra_column_code(), 4);
    test::ParameterStoreGuard params;
    params->values["NASTAVITVE_DODATNIH_POLJ_NA_GRIDU"] = true;
    // A second form is opened because the parameter was set after the first one had been shown.
    Tform_polja_na_gridu on;
    on.grid = f.grid;
    on.FormShow();
    EXPECT_TRUE(on.l_izklopljeno->isHidden());
    ui_->answer_next(true);
    // The list stands on its last row after opening, so definition 3 is the one that goes.
    list->brisiClick();
    EXPECT_EQ(definitions(), QStringList({"1::0", "2:POSTAJA2:0"}));
}

// An owner may have one definition for a grid, and SQL that fails its check may be kept just as an
// inactive entry. The cases build on each other, as each sees the rows that earlier ones saved.
TEST_F(ExtraFormsTest, OneDefinitionPerOwnerAndAFaultySqlOnlyAsInactive) {
    definition(1, "", "", 0);
    test::DbGridForm f("form_cene", kCeneFields);
    auto list = extra_list(f);
    struct Case {
        int owner;
        QString sql;
        std::vector<bool> answers;
        QStringList messages;
        QString stored;  // the new row, empty when none
    };
    // Everybody already has definition 1, so owner 0 is refused before any question. The station
    // gets 2 as an active entry. The DELETE is answered with no and stores nothing; the unknown
    // column is answered with yes and becomes 3 with the inactive mark.
    const std::vector<Case> cases{
        {0, "SELECT 1 AS X FROM RDB$DATABASE", {}, {"Zapis za izbrani tip že obstaja!"}, ""},
        {1, "SELECT ZALOGA FROM ZALOGE WHERE ARTIKEL = @SIFRA@", {true}, {"Ali je vnos pravilen?"}, "2:POSTAJA1:0"},
        {2, "DELETE FROM ZALOGE", {false}, {}, ""},
        {2, "SELECT NEZNANO FROM ZALOGE", {true}, {}, "3::1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        ui_->clear_messages();
        for (bool a : c.answers)
            ui_->answer_next(a);
        // Taken before the click; removing these rows from the later list leaves what this case
        // added, or nothing.
        const QStringList before = definitions();
        when_shown<Tform_polja_na_gridu_vnos>([&](Tform_polja_na_gridu_vnos& e) {
            EXPECT_EQ(e.st_decimalk->currentIndex(), 2);
            EXPECT_FALSE(e.neaktiven->isChecked());
            e.naziv->setText("zaloga");
            e.lastnik[static_cast<std::size_t>(c.owner)]->setChecked(true);
            e.sql->setPlainText(c.sql);
            e.shraniClick();
        });
        list->nov_vnosClick();
        QStringList texts = test::message_texts(ui_->messages());
        // The first message may hold the server's own wording, so it is not compared. It is enough
        // that something comes before the closing question.
        if (c.sql.startsWith("DELETE") || c.sql.contains("NEZNANO")) {
            // The refusal or the server's error first, then the question.
            ASSERT_GE(texts.size(), 2);
            EXPECT_EQ(texts.last(), "Napaka v SQL poizvedbi! Ali shranim kot neaktiven vnos?");
        } else {
            EXPECT_EQ(texts, c.messages);
        }
        QStringList added = definitions();
        for (const QString& b : before)
            added.removeOne(b);
        EXPECT_EQ(added.join(","), c.stored);
    }
    // Editing a definition does not collide with itself.
    list->refresh(1);
    ui_->clear_messages();
    ui_->answer_next(true);
    when_shown<Tform_polja_na_gridu_vnos>([](Tform_polja_na_gridu_vnos& e) {
        // The definition for everybody is edited with its owner unchanged. A uniqueness check that
        // counted the row itself would refuse it with "Zapis za izbrani tip že obstaja!".
        EXPECT_TRUE(e.lastnik[0]->isChecked());
        e.naziv->setText("preimenovan");
        e.shraniClick();
    });
    list->popraviClick();
    EXPECT_EQ(test::message_texts(ui_->messages()), QStringList({"Ali je vnos pravilen?"}));
    EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM DODATNA_POLJA_NA_GRIDU WHERE NAZIV = 'preimenovan' AND SIFRA = 1"), 1);
    // Rows 2 and 3 were stamped when the form saved them, and row 1, inserted without a stamp, got
    // its own from the edit.
    EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM DODATNA_POLJA_NA_GRIDU WHERE SPR_UPORABNIK = 'JANEZ'"), 3);
}

// ARTIKLI covers positions 14 to 20 in the first text, so cursor 14 is at its start and 16 inside
// it. A cursor just behind a word still takes it. A word of 60 characters is cut to 41, and an
// empty text gives an empty word.
TEST_F(ExtraFormsTest, FieldHelpTakesTheWordAtTheCursorAndOnlyAnExistingTable) {
    struct Case {
        QString text;
        int cursor;
        QString word;
    };
    for (const Case& c : std::vector<Case>{{"SELECT * FROM ARTIKLI WHERE", 16, "ARTIKLI"},
                                           {"SELECT * FROM ARTIKLI WHERE", 14, "ARTIKLI"},
                                           {"ARTIKLI", 7, "ARTIKLI"},  // the cursor after the word
                                           {"ARTIKLI", 0, "ARTIKLI"},
                                           {"FROM " + QString(60, u'A'), 8, QString(41, u'A')},
                                           {"", 0, ""}}) {
        EXPECT_EQ(word_at_cursor(c.text, c.cursor), c.word) << c.text.toStdString() << " @" << c.cursor;
    }
    test::DbGridForm f("form_cene", kCeneFields);
    auto list = extra_list(f);
    // Installed before the form opens, so the listing that the help prints lands in the guard's
    // list.
    test::ListingReportGuard reports;
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Polje tabele ARTIKLI");
        d.f9();
    });
    when_shown<Tform_polja_na_gridu_vnos>([](Tform_polja_na_gridu_vnos& e) {
        e.sql->setPlainText("SELECT CENA FROM artikli WHERE SIFRA = @SIFRA@");
        QTextCursor c = e.sql->textCursor();
        // The lower-case word artikli covers positions 17 to 23, so 20 lies inside it. The dialog
        // title shows it in capitals.
        c.setPosition(20);
        e.sql->setTextCursor(c);
        e.polja_tabeleClick();
        // Each of these names must end in a message, without a dialog or a listing. The script
        // played once and the single report below belong to the first, valid table.
        for (const QString& word : {QStringLiteral("ARTIKLI;DROP"), QStringLiteral("NI_TABELE"),
                                    QStringLiteral("RDB$DATABASE\" X")})
            e.prikazi_polja(word);
        e.prekiniClick();
    });
    list->nov_vnosClick();
    EXPECT_EQ(script.played(), 1);
    ASSERT_EQ(reports.reports.size(), 1u);
    EXPECT_EQ(reports.reports[0].title, "Polje tabele ARTIKLI");
    // One line for each field of the table, with the value from its row: 1234.5 is printed as
    // 1.234,50 and the date as 03.02.2026.
    EXPECT_EQ(reports.reports[0].rows,
              QStringList({"SIFRA | 11", "NAZIV | Vijak", "CENA | 1.234,50", "DATUM | 03.02.2026"}));
    EXPECT_EQ(test::message_texts(ui_->messages()),
              QStringList({"Tabela ARTIKLI;DROP ne obstaja !!!", "Tabela NI_TABELE ne obstaja !!!",
                           "Tabela RDB$DATABASE\" X ne obstaja !!!"}));
    EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM ARTIKLI"), 1);
}

// A label is no grid, and a null pointer gets the same answer from the colouring rules. Each call
// leaves one message, in call order, and opens no modal form that would hold up the test.
TEST_F(ExtraFormsTest, EntryPointsRefuseOtherWidgets) {
    QLabel label;
    open_colouring_rules(&label);
    open_extra_columns(&label);
    open_colouring_rules(nullptr);
    EXPECT_EQ(test::message_texts(ui_->messages()),
              QStringList({"Napačen tip objekta za barvanje!", "Napačen tip objekta za dodatna polja!",
                           "Napačen tip objekta za barvanje!"}));
}

TEST_F(ExtraFormsTest, PicturesOfBothEntryForms) {
    // Kept in the folder ZETER_TEST_PICTURES names, else in the test's own.
    QTemporaryDir own;
    // The temporary folder is removed at the end of the test, so the pictures last just when the
    // variable names another place.
    const QString out = qEnvironmentVariable("ZETER_TEST_PICTURES", own.path());
    QDir().mkpath(out);
    rule(1, "pod nabavno ceno");
    test::DbGridForm f("form_cene", kCeneFields);
    auto list = list_of(f);
    QImage rule_shot;
    // The picture is taken while the form is visible. when_shown then rejects the form, so the
    // edit is dropped.
    when_shown<Tform_barvanje_gridov_vnos>([&](Tform_barvanje_gridov_vnos& e) { rule_shot = e.grab().toImage(); });
    list->popraviClick();
    // A null image means the step never ran, so there is nothing to measure or save.
    ASSERT_FALSE(rule_shot.isNull());
    EXPECT_GT(rule_shot.width(), 600);
    EXPECT_TRUE(rule_shot.save(out + "/barvanje_gridov_vnos.png"));
    auto extra = extra_list(f);
    QImage extra_shot;
    when_shown<Tform_polja_na_gridu_vnos>([&](Tform_polja_na_gridu_vnos& e) {
        e.sql->setPlainText("SELECT ZALOGA FROM ZALOGE WHERE ARTIKEL = @SIFRA@");
        extra_shot = e.grab().toImage();
    });
    extra->nov_vnosClick();
    ASSERT_FALSE(extra_shot.isNull());
    EXPECT_TRUE(extra_shot.save(out + "/polja_na_gridu_vnos.png"));
    // The new definition was begun but rejected after the picture, so no row may remain.
    EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM DODATNA_POLJA_NA_GRIDU"), 0);
}

}  // namespace
}  // namespace zeter::grids
