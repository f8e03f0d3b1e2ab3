// Saved parameter sets in the parameter dialog on a real embedded database: a set saved
// from a scripted dialog comes back into every field of a new one, deleting, the view's
// list per user, rows of controls that are gone, clearing, names that exist already and
// the default set that answers the dialog by itself.
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/date_text.h"
#include "forms/controls/vdb_edit.h"
#include "forms/lookup/vsif_edit.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/ekran/radio_group.h"
#include "paramdialog/multisif/vmulti_sif.h"
#include "paramdialog/saved_sets/saved_set_entry_form.h"
#include "paramdialog/saved_sets/saved_sets_store.h"
#include "paramdialog/saved_sets/sets_popup_list.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/company_database.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using paramdialog::TCustomPopupForm;
using paramdialog::TForm_ekran;
using test::EkranDriver;

// The view whose sets the tests save and list. A set stored under another view must not show up in
// the dialog.
const char* kView = "PREGLED_PRODAJE";

// The caller's variables of the test dialog.
struct Vars {
    QString opis;
    int leto = 0;
    double faktor = 0;
    DateValue datum = 0;
    bool aktivni = false;
    int red = 0, valuta = 0, partner = 0;
    QString kraj;
    TvMultiSifResult partnerji;
    QStringList skupine{"A", "B", "C"};
    CurrencyValue znesek = 0;
};

// VNOS_1 .. VNOS_10, the check list CLB_12 (its heading is STR_11) and VNOS_13.
void build(TForm_ekran& d, Vars& v) {
    // The order of these calls fixes the control names, and saved rows find their field by that
    // name. A new row belongs at the end, as the password test does with VNOS_14; one in the
    // middle would rename everything after it.
    d.add_edit("Opis", v.opis, "");
    d.add_integer("Leto", v.leto, 0);
    d.add_real("Faktor", v.faktor, 0, 2);
    d.add_datetime("Datum", v.datum, 0);
    d.add_checkbox("Samo aktivni", v.aktivni, false);
    d.add_radiogroup("Vrstni red", {"Po šifri", "Po nazivu", "Po datumu"}, v.red, 0);
    d.add_combobox("Valuta", {"EUR", "USD", "CHF"}, v.valuta, 0);
    d.add_sifrant_i("Partner", "PARTNER", v.partner, 0);
    d.add_sifrant_c("Kraj", "KRAJ", v.kraj, "");
    d.add_multisif("Partnerji", "PARTNER", v.partnerji);
    d.add_checklistbox("Skupine", v.skupine);
    d.add_currency("Znesek", v.znesek, 0);
}

// Finds a control by name and casts it to its type. A wrong name or another type records a failure
// and gives nullptr.
template <class T>
T* control(EkranDriver& d, const char* name) {
    auto* w = qobject_cast<T*>(d.dialog().control(name));
    EXPECT_TRUE(w) << name;
    return w;
}

// Plays `act` inside the next modal window of the type (the list of sets, the entry
// form) once it is open; a window that never opens fails the test.
template <class Window>
void in_next_modal(std::function<void(Window&)> act) {
    // Call this before the key press or click that opens the window: that call does not return
    // until the window closes, so only a timer running in the window's own event loop can act
    // inside it.
    auto* poll = new QTimer;
    // Shared so that the count survives from tick to tick: the lambda's own captures are
    // read-only.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, act] {
        // The parameter dialog is modal as well. The cast fails for it, so the timer waits until a
        // window of the wanted type is on top.
        if (auto* w = qobject_cast<Window*>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            // Stopped before act runs, because act may open a message or another window, and a
            // tick in there would play it a second time.
            poll->stop();
            act(*w);
        } else if (++*tries > 500) {
            poll->deleteLater();
            poll->stop();
            ADD_FAILURE() << "the expected window did not open";
        }
    });
    // With a tick each 10 ms, giving up after 500 misses means waiting about five seconds.
    poll->start(10);
}

// F11 and a click on the set of that name in the list.
void choose_set(EkranDriver& d, const QString& name) {
    in_next_modal<TCustomPopupForm>([name](TCustomPopupForm& list) {
        EXPECT_EQ(TCustomPopupForm::open_list(), &list);
        for (QPushButton* b : list.buttons())
            if (b->text() == name) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no set " << name.toStdString() << " in the list";
        // Closes the list even though the set was not found; otherwise the F11 below would never
        // return and the test would hang instead of failing.
        list.reject();
    });
    // Pressed last, because it blocks until the list is closed again by the function prepared
    // above.
    d.press(Qt::Key_F11);
}

// The entry form of "Shrani kot": the name typed in, then `finish` (by default Shrani).
void in_entry_form(const QString& name, std::function<void(TfNastavitvePregledovVnos&)> finish = {}) {
    in_next_modal<TfNastavitvePregledovVnos>([name, finish](TfNastavitvePregledovVnos& form) {
        form.db_naziv->setFocus();
        form.db_naziv->setText(name);
        // Setting the text from code is not a user's edit and QLineEdit sends no textEdited for
        // it, so the link is told of the change by hand.
        form.db_naziv->link().modified();
        if (finish)
            finish(form);
        else
            form.btnShrani->click();
    });
}

// A real database with the two tables of sets and the users' table, plus the global state the
// dialog reads: main connection, company, user and code lists. SetUp fills these globals and
// TearDown undoes the connection, the lists and the company.
class EkranSavedSets : public ::testing::Test {
protected:
    void SetUp() override {
        // Prefix of both set tables and the value that picks this program's users from UPORABNIK.
        // It is filled in before company_ is built from these definitions.
        defs_.ime_programa = "ZAVIZ";
        company_.emplace(db_, defs_);
        set_main_connection(&db_.connection());
        current_company().user = "ana";
        current_company().user_id = 3;
        current_company().izbrano_podjetje = 7;
        // PARTNER has integer codes and KRAJ text codes. That matters when a set is read: a saved
        // "0" is no code for a text list, and text codes must stay texts.
        code_list_registry()["PARTNER"] = Trec_sifrant{"SIFRA", {}, u'I', "NAZIV", u'I', 0};
        code_list_registry()["KRAJ"] = Trec_sifrant{"OZNAKA", {}, u'I', "IME", u'C', 0};
        db_.exec("CREATE TABLE ZAVIZ_NASTAVITVE (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60), "
                 "PREGLED VARCHAR(60), SHRANJEVANJE_GRIDA INTEGER, UPORABNIKI VARCHAR(500), PRIVZETI_FILTER INTEGER)");
        // Each field of a set is a row of its own, numbered by ZS within the set. The primary key
        // refuses two rows with the same number.
        db_.exec("CREATE TABLE ZAVIZ_NASTAVITVE_POS (SIFRA INTEGER NOT NULL, ZS INTEGER NOT NULL, POLJE VARCHAR(60), "
                 "VREDNOST VARCHAR(1000), VREDNOST_BLOB BLOB SUB_TYPE 0, PRIMARY KEY (SIFRA, ZS))");
        db_.exec("CREATE TABLE UPORABNIK (NAZIV VARCHAR(20), IME_PROGRAMA VARCHAR(10))");
        db_.exec("INSERT INTO UPORABNIK VALUES ('ana', 'ZAVIZ')");
        db_.exec("INSERT INTO UPORABNIK VALUES ('bojan', 'ZAVIZ')");
        // Belongs to another program, so the entry form must offer two users and not three.
        db_.exec("INSERT INTO UPORABNIK VALUES ('cene', 'DRUGI')");
    }
    void TearDown() override {
        set_main_connection(nullptr);
        code_list_registry().erase("PARTNER");
        code_list_registry().erase("KRAJ");
        // Released by hand while the database and the definitions it was built on still exist.
        company_.reset();
    }

    // Gives the first field of the first row as a number, so it serves for any single integer and
    // not only for counts.
    qint64 count(const QString& sql) { return db_.query(sql)->field(0).as_integer(); }
    QString text(const QString& sql) { return db_.query(sql)->field(0).as_string().trimmed(); }
    // A set with its value rows written straight into the tables.
    void add_set(int sifra, const QString& naziv, const QString& users, const std::vector<std::pair<QString, QString>>& rows,
                 int privzeti = 0, const QString& view = kView) {
        // Goes past the dialog, so a test can store rows the dialog itself would not write, such
        // as fields that do not exist. The names between the quotes are inserted in one arg call,
        // so a percent sign in one is not taken for a place marker.
        db_.exec(QString("INSERT INTO ZAVIZ_NASTAVITVE VALUES (%1, '%2', '%3', 1, '%4', %5)")
                     .arg(sifra).arg(naziv, view, users).arg(privzeti));
        int zs = 0;
        for (const auto& [polje, vrednost] : rows)
            db_.exec(QString("INSERT INTO ZAVIZ_NASTAVITVE_POS (SIFRA, ZS, POLJE, VREDNOST) VALUES (%1, %2, '%3', '%4')")
                         .arg(sifra).arg(++zs).arg(polje, vrednost));
    }
    std::unique_ptr<TForm_ekran> dialog(Vars& v) {
        auto d = std::make_unique<TForm_ekran>(nullptr, "Prodaja");
        build(*d, v);
        // Comes after all the rows are built. The list of sets is already filled when it returns,
        // without the dialog being shown, so a test has to store its sets before calling dialog().
        d->snpVklopi(kView, "Shranjene nastavitve pregleda");
        return d;
    }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
};

// The first dialog saves a set and is then cancelled; a second one with fresh variables loads it
// and confirms. What reaches the second set of variables has therefore passed through the
// database.
TEST_F(EkranSavedSets, ASavedSetComesBackIntoEveryFieldOfANewDialog) {
    {
        Vars v;
        auto d = dialog(v);
        const int result = test::run_dialog(*d, {[](EkranDriver& e) {
            EXPECT_FALSE(e.dialog().btnNastavitveIzberi->isVisible());  // no sets yet
            EXPECT_TRUE(e.dialog().btnNastavitveShrani->isVisible());
            EXPECT_FALSE(e.dialog().btnNastavitveShraniKot->isVisible());
            e.set_text("VNOS_1", "Vse prodaje");
            e.set_text("VNOS_2", "2031");
            e.set_text("VNOS_3", "2,5");
            e.set_text("VNOS_4", "15.03.2026");
            e.set_check("VNOS_5", true);
            e.set_choice("VNOS_6", 2);
            e.set_choice("VNOS_7", 1);
            e.set_code("VNOS_8", 42);
            e.set_code("VNOS_9", "LJ");
            TvMultiSif* p = control<TvMultiSif>(e, "VNOS_10");
            p->setTip(mstOdDo);
            p->Sif1()->vrednost = 5;
            p->Sif2()->vrednost = 9;
            QListWidget* list = control<QListWidget>(e, "CLB_12");
            // Only the second of three items is checked, which is saved as "010", one digit per
            // item in order.
            list->item(1)->setCheckState(Qt::Checked);
            e.set_text("VNOS_13", "1.234,56");
            // No set is current: "Alt+F11 Shrani" saves as a new one.
            in_entry_form("Moja prodaja");
            // Returns only after the entry form has closed, so the checks that follow already see
            // the new set as the current one.
            e.press(Qt::Key_F11, Qt::AltModifier);
            EXPECT_EQ(e.dialog().gbNastavitve->title(), "Shranjene nastavitve pregleda - Moja prodaja");
            EXPECT_TRUE(e.dialog().btnNastavitveIzberi->isVisible());
            EXPECT_TRUE(e.dialog().btnNastavitveShraniKot->isVisible());
            // Esc cancels the dialog but not the saving, which was finished when the entry form
            // closed.
            e.esc();
        }});
        EXPECT_EQ(result, paramdialog::kPrekini);
    }
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Nastavitev je uspešno shranjena.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE"), 1);
    // Saved without touching the list of users, a set belongs to the one signed in, with the name
    // in square brackets.
    EXPECT_EQ(text("SELECT UPORABNIKI FROM ZAVIZ_NASTAVITVE"), "[ana]");
    EXPECT_EQ(text("SELECT PREGLED FROM ZAVIZ_NASTAVITVE"), kView);
    // One row per control, four for the picker, numbered from 1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS"), 15);
    // VNOS_1 to VNOS_9, CLB_12 and VNOS_13 give 11 rows and the picker VNOS_10 gives 4, together
    // 15. A highest number of 15 for 15 rows shows that the numbering has no gaps.
    EXPECT_EQ(count("SELECT MAX(ZS) FROM ZAVIZ_NASTAVITVE_POS"), 15);
    EXPECT_EQ(text("SELECT VREDNOST FROM ZAVIZ_NASTAVITVE_POS WHERE POLJE = 'VNOS_10Tip'"), "1");
    EXPECT_EQ(text("SELECT VREDNOST FROM ZAVIZ_NASTAVITVE_POS WHERE POLJE = 'CLB_12'"), "010");

    Vars v;
    // A value of its own before loading, so the check after F9 shows that the set replaced it.
    v.opis = "drugo";
    auto d = dialog(v);
    const int result = test::run_dialog(*d, {[](EkranDriver& e) {
        choose_set(e, "Moja prodaja");
        EXPECT_EQ(e.text("VNOS_1"), "Vse prodaje");
        EXPECT_TRUE(e.checked("VNOS_5"));
        EXPECT_EQ(e.choice("VNOS_6"), 2);
        EXPECT_EQ(e.choice("VNOS_7"), 1);
        TvMultiSif* p = control<TvMultiSif>(e, "VNOS_10");
        EXPECT_EQ(p->Tip(), mstOdDo);  // the saved mode, set after the codes
        EXPECT_TRUE(e.dialog().btnNastavitveBrisi->isVisible());
        e.f9();
    }});
    ASSERT_EQ(result, paramdialog::kPotrdi);
    EXPECT_EQ(v.opis, "Vse prodaje");
    EXPECT_EQ(v.leto, 2031);
    EXPECT_DOUBLE_EQ(v.faktor, 2.5);
    EXPECT_EQ(v.datum, encode_date(QDate(2026, 3, 15)));
    EXPECT_TRUE(v.aktivni);
    EXPECT_EQ(v.red, 2);
    EXPECT_EQ(v.valuta, 1);
    EXPECT_EQ(v.partner, 42);
    EXPECT_EQ(v.kraj, "LJ");
    EXPECT_EQ(v.partnerji.Tip, mstOdDo);
    EXPECT_EQ(v.partnerji.Sifra1.toInt(), 5);
    EXPECT_EQ(v.partnerji.Sifra2.toInt(), 9);
    EXPECT_EQ(v.partnerji.FImeSifrant, "PARTNER");
    EXPECT_EQ(v.znesek, 12345600);
}

// Names 98 and 99 do not exist in the dialog. After saving they must be gone, because a save
// replaces all rows of the set: 4 rows before, 15 after, and still a single set.
TEST_F(EkranSavedSets, SavingIntoTheCurrentSetReplacesItsRows) {
    add_set(4, "Stara", "[ana]", {{"VNOS_1", "prej"}, {"VNOS_2", "1999"}, {"VNOS_99", "x"}, {"VNOS_98", "y"}});
    Vars v;
    auto d = dialog(v);
    test::run_dialog(*d, {[](EkranDriver& e) {
        choose_set(e, "Stara");
        EXPECT_EQ(e.text("VNOS_1"), "prej");
        e.set_text("VNOS_1", "potem");
        e.press(Qt::Key_F11, Qt::AltModifier);  // into the current set, no form
        e.esc();
    }});
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE"), 1);
    EXPECT_EQ(text("SELECT VREDNOST FROM ZAVIZ_NASTAVITVE_POS WHERE SIFRA = 4 AND POLJE = 'VNOS_1'"), "potem");
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS WHERE POLJE IN ('VNOS_99', 'VNOS_98')"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS WHERE SIFRA = 4"), 15);
}

TEST_F(EkranSavedSets, DeletingAsksWithNoPreselectedAndRemovesBothTablesRows) {
    add_set(1, "Prva", "[ana]", {{"VNOS_1", "a"}, {"VNOS_2", "5"}});
    add_set(2, "Druga", "[ana]", {{"VNOS_1", "b"}});
    Vars v;
    auto d = dialog(v);
    test::run_dialog(*d, {[this](EkranDriver& e) {
        choose_set(e, "Prva");
        // With no answer prepared the recorder takes the question's default, here No, and both
        // value rows must still be there.
        e.dialog().btnNastavitveBrisi->click();  // the default answer is No
        EXPECT_EQ(ui_->last_message().text.trimmed(), "Ali zares pobrišem trenutno nastavitev \"Prva\" ?");
        EXPECT_EQ(ui_->last_message().caption, "Brisanje nastavitve pregleda");
        EXPECT_FALSE(ui_->last_message().default_yes);
        EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS WHERE SIFRA = 1"), 2);
        // Applies to the next question only. This time the set is removed together with its value
        // rows, while the rows of set 2 stay.
        ui_->answer_next(true);
        e.dialog().btnNastavitveBrisi->click();
        EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE WHERE SIFRA = 1"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS WHERE SIFRA = 1"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS WHERE SIFRA = 2"), 1);
        EXPECT_EQ(e.dialog().gbNastavitve->title(), "Shranjene nastavitve pregleda");
        // The list is refreshed in the open dialog, and with no current set left the delete button
        // disappears.
        ASSERT_EQ(e.dialog().miSNP.size(), 1u);
        EXPECT_EQ(e.dialog().miSNP[0]->text(), "Druga");
        EXPECT_FALSE(e.dialog().btnNastavitveBrisi->isVisible());
        e.esc();
    }});
}

TEST_F(EkranSavedSets, TheListHoldsTheUsersOwnSetsUnlessHeMaySeeAll) {
    add_set(1, "Anina", "[ana]", {});
    add_set(2, "Skupna", "[bojan][ana]", {});
    add_set(3, "Bojanova", "[bojan]", {});
    // Contains the signed-in user's name as its beginning. The search has to include the brackets,
    // or this set would be listed too.
    add_set(4, "Za anat", "[anat]", {});
    add_set(5, "Drug pregled", "[ana]", {}, 0, "DRUGO");
    auto names = [this] {
        Vars v;
        auto d = dialog(v);
        QStringList out;
        for (QAction* a : d->miSNP) out << a->text();
        return out;
    };
    EXPECT_EQ(names(), QStringList({"Anina", "Skupna"}));
    // The "+P" within this text is what lets the user see all sets of the view. The set of the
    // other view stays out even then, and the names come in alphabetical order.
    current_company().menuji = "X+P";
    EXPECT_EQ(names(), QStringList({"Anina", "Bojanova", "Skupna", "Za anat"}));
    current_company().menuji.clear();
    current_company().user = "cene";
    EXPECT_TRUE(names().isEmpty());
    Vars v;
    auto d = dialog(v);
    // The dialog is never shown here, so isVisible would be false for any button. isHidden tells
    // whether the button itself was hidden.
    EXPECT_TRUE(d->btnNastavitveIzberi->isHidden());
}

// Three rows have no matching control: an unknown name, a picker's suffix on a plain text field,
// and an empty name. The VNOS_7 row behind them must still be applied, so a bad row does not end
// the reading.
TEST_F(EkranSavedSets, RowsOfControlsThatAreGoneAreSkippedAndSaidOnce) {
    add_set(1, "Stara maska", "[ana]",
            {{"VNOS_1", "ostane"}, {"VNOS_44", "x"}, {"VNOS_1Sif1", "3"}, {"", "brez imena"}, {"VNOS_7", "2"}});
    Vars v;
    auto d = dialog(v);
    test::run_dialog(*d, {[](EkranDriver& e) {
                              choose_set(e, "Stara maska");
                              EXPECT_EQ(e.text("VNOS_1"), "ostane");
                              EXPECT_EQ(e.choice("VNOS_7"), 2);
                              e.f9();
                          }});
    const QStringList said = ui_->take_message_texts();
    // One message for the whole set, naming both fields, and not one message per row.
    ASSERT_EQ(said.size(), 1) << said.join("|").toStdString();
    EXPECT_TRUE(said[0].contains("VNOS_44, VNOS_1Sif1")) << said[0].toStdString();
    // Shown again, the current set is read again: the same set is not said twice.
    d->javi_napako("Še enkrat", &v.opis);
    test::run_dialog(*d, {[](EkranDriver& e) {
        EXPECT_EQ(e.text("VNOS_1"), "ostane");
        e.esc();
    }});
    // Only the reported error is left. A repeated complaint about the missing fields would be a
    // second entry.
    EXPECT_EQ(ui_->take_message_texts(), QStringList({"Še enkrat"}));
}

TEST_F(EkranSavedSets, ClearingAndReadingLeaveTheCallersExcludedFieldsAndUnsavedItemsAlone) {
    add_set(1, "Nabor", "[ana]",
            {{"VNOS_1", "iz nabora"}, {"VNOS_2", "7"}, {"CLB_12", "101"}, {"VNOS_10Sif1", "LJ"},
             {"VNOS_10Sif2", "MB"}, {"VNOS_10Vec", ""}, {"VNOS_10Tip", "1"}, {"VNOS_9", "0"}});
    Vars v;
    // Five items against a saved "101" of three digits: A and C are checked, and the two items
    // without a digit stay unchecked, which gives "10100".
    v.skupine = {"A", "B", "C", "D", "E"};
    TForm_ekran d(nullptr, "Prodaja");
    build(d, v);
    // Set before snpVklopi. The field is then left alone both by F7 and by loading: it keeps 2020
    // although the set holds 7.
    d.snpPoljaNeObdeluj = {"VNOS_2"};
    d.snpVklopi(kView, "Shranjene nastavitve pregleda");
    // The picker is one of text codes here.
    auto* picker = qobject_cast<TvMultiSif*>(d.control("VNOS_10"));
    // The picker is moved to the list of text codes before the dialog opens, so that "LJ" and "MB"
    // from the set are read as texts and not turned into numbers.
    picker->Init("KRAJ", mstEden, "", "");
    test::run_dialog(d, {[](EkranDriver& e) {
        e.set_text("VNOS_1", "vpisano");
        e.set_text("VNOS_2", "2020");
        e.set_check("VNOS_5", true);
        // Clears the fields without closing the dialog or choosing a set.
        e.press(Qt::Key_F7);  // "F7 Počisti vnose"
        EXPECT_TRUE(e.open());
        EXPECT_EQ(e.text("VNOS_1"), "");
        EXPECT_FALSE(e.checked("VNOS_5"));
        EXPECT_EQ(e.text("VNOS_2"), "2020");
        choose_set(e, "Nabor");
        EXPECT_EQ(e.text("VNOS_1"), "iz nabora");
        EXPECT_EQ(e.text("VNOS_2"), "2020");
        QListWidget* list = control<QListWidget>(e, "CLB_12");
        QString checks;
        for (int i = 0; i < list->count(); ++i) checks += list->item(i)->checkState() == Qt::Checked ? '1' : '0';
        EXPECT_EQ(checks, "10100");
        e.f9();
    }});
    EXPECT_EQ(v.leto, 2020);
    EXPECT_EQ(v.partnerji.Tip, mstOdDo);
    EXPECT_EQ(v.partnerji.Sifra1.toString(), "LJ");  // text codes stay texts
    EXPECT_EQ(v.partnerji.Sifra2.toString(), "MB");
    EXPECT_EQ(v.kraj, "");  // "0" of a text code list is no code
}

// The comparison ignores case: "moja" and "MOJA" both collide with "Moja". Without the right to
// share sets this is a plain refusal; with it the user may overwrite, after two questions.
TEST_F(EkranSavedSets, ANameThatExistsIsRefusedOrOverwrittenAfterTheQuestion) {
    add_set(1, "Moja", "[ana]", {{"VNOS_1", "stara"}});
    add_set(2, "Druga", "[ana]", {{"VNOS_1", "druga"}});
    Vars v;
    auto d = dialog(v);
    // Without the right to share the set the name is refused and the form stays open.
    test::run_dialog(*d, {[this](EkranDriver& e) {
        choose_set(e, "Druga");
        in_entry_form("moja", [this](TfNastavitvePregledovVnos& f) {
            EXPECT_FALSE(f.gbUporabniki->isEnabled());
            EXPECT_EQ(f.db_naziv->text(), "moja");
            // Returns with the form still open, because the refusal only shows a message. The form
            // then has to be closed by its cancel button, or the Ctrl+F11 below would never
            // return.
            f.btnShrani->click();
            EXPECT_EQ(ui_->last_message().text.trimmed(), "Nastavitev s tem nazivom že obstaja!");
            EXPECT_TRUE(f.isVisible());
            f.btnPrekini->click();  // "Ali želite zaprti okno brez shranitve?" Yes
        });
        e.press(Qt::Key_F11, Qt::ControlModifier);
        e.esc();
    }});
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE"), 2);

    // With it the user is asked; the old set goes only once the new one is confirmed.
    current_company().menuji = "+P";
    Vars v2;
    auto d2 = dialog(v2);
    test::run_dialog(*d2, {[this](EkranDriver& e) {
        choose_set(e, "Druga");
        e.set_text("VNOS_1", "nova");
        in_entry_form("MOJA", [this](TfNastavitvePregledovVnos& f) {
            EXPECT_TRUE(f.gbUporabniki->isEnabled());
            ASSERT_EQ(f.clbUporabniki->count(), 2);  // the program's users
            // The current user is checked from the start and the second one is added here, which
            // gives "[ana][bojan]" below.
            EXPECT_EQ(f.clbUporabniki->item(0)->checkState(), Qt::Checked);
            f.clbUporabniki->item(1)->setCheckState(Qt::Checked);
            ui_->answer_next(true);   // overwrite
            // Answers are used up in the order of the questions: the overwrite is accepted, then
            // the entry is not confirmed. Set 1 must still exist at that point, since agreeing to
            // overwrite does not yet delete anything.
            ui_->answer_next(false);  // "Ali je vnos pravilen?"
            f.btnShrani->click();
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE WHERE SIFRA = 1"), 1);
            f.btnShrani->click();  // both answered Yes by default
        });
        e.press(Qt::Key_F11, Qt::ControlModifier);
        e.esc();
    }});
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE WHERE SIFRA = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS WHERE SIFRA = 1"), 0);
    EXPECT_EQ(text("SELECT UPORABNIKI FROM ZAVIZ_NASTAVITVE WHERE NAZIV = 'MOJA'"), "[ana][bojan]");
    EXPECT_EQ(text("SELECT P.VREDNOST FROM ZAVIZ_NASTAVITVE_POS P JOIN ZAVIZ_NASTAVITVE N ON N.SIFRA = P.SIFRA "
                   "WHERE N.NAZIV = 'MOJA' AND P.POLJE = 'VNOS_1'"),
              "nova");
    // Used here to read the number, not to count. The overwriting set gets its own number, the
    // next after 1 and 2, and does not take over the 1 it replaces.
    EXPECT_EQ(count("SELECT SIFRA FROM ZAVIZ_NASTAVITVE WHERE NAZIV = 'MOJA'"), 3);
}

// Overwriting both removes a set and writes one. If the new rows fail, the old set must still be
// there complete.
TEST_F(EkranSavedSets, AnOverwriteWhoseNewSetIsRefusedKeepsTheOldOne) {
    add_set(1, "Moja", "[ana]", {{"VNOS_1", "stara"}});
    add_set(2, "Druga", "[ana]", {{"VNOS_1", "druga"}});
    // The store refuses the new set's value rows.
    db_.exec("CREATE EXCEPTION E_ZAVRNJENO 'zavrnjeno'");
    // Fires on the very value the step types into VNOS_1, so the failure comes at a value row,
    // when part of the saving may already be done.
    db_.exec("CREATE TRIGGER T_ZAVRNI FOR ZAVIZ_NASTAVITVE_POS BEFORE INSERT AS BEGIN "
             "IF (NEW.VREDNOST = 'nova') THEN EXCEPTION E_ZAVRNJENO; END");
    current_company().menuji = "+P";
    Vars v;
    auto d = dialog(v);
    test::run_dialog(*d, {[](EkranDriver& e) {
        choose_set(e, "Druga");
        e.set_text("VNOS_1", "nova");
        in_entry_form("MOJA");  // overwrite: Yes, correct: Yes
        e.press(Qt::Key_F11, Qt::ControlModifier);
        e.esc();
    }});
    EXPECT_EQ(text("SELECT NAZIV FROM ZAVIZ_NASTAVITVE WHERE SIFRA = 1"), "Moja");
    EXPECT_EQ(text("SELECT VREDNOST FROM ZAVIZ_NASTAVITVE_POS WHERE SIFRA = 1 AND POLJE = 'VNOS_1'"), "stara");
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE"), 2);
    // Looks for leftovers: no value row may exist under a number other than those of the two old
    // sets. The line above does the same for the set itself.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS WHERE SIFRA NOT IN (1, 2)"), 0);
    EXPECT_FALSE(ui_->take_message_texts().join('|').contains("uspešno"));
}

// A server kind without explicit transactions would replace a set's rows one by one:
// neither saving into the current set nor saving as a new one writes anything, and it is said.
TEST_F(EkranSavedSets, WithoutATransactionNoSetIsWritten) {
    // The VNOS_99 row acts as a marker. A save would replace both rows with the dialog's fifteen,
    // so finding exactly two shows that nothing was touched.
    add_set(4, "Stara", "[ana]", {{"VNOS_1", "prej"}, {"VNOS_99", "x"}});
    Vars v;
    auto d = dialog(v);
    QStringList said;
    test::run_dialog(*d, {[this, &said](EkranDriver& e) {
        choose_set(e, "Stara");
        e.set_text("VNOS_1", "potem");
        const auto driver = defs_.driver;
        // Switched only now, after the set was chosen with the real server kind, and put back
        // straight after the key press so that the next part starts normally.
        defs_.driver = 'S';
        e.press(Qt::Key_F11, Qt::AltModifier);  // into the current set
        defs_.driver = driver;
        said << ui_->take_message_texts();
        // As a new set: the server kind changes once the form's own checks are past.
        in_entry_form("Nova", [this](TfNastavitvePregledovVnos& form) {
            defs_.driver = 'S';
            form.btnShrani->click();
        });
        e.press(Qt::Key_F11, Qt::ControlModifier);
        // The change was made inside the entry form, which has closed by now, and is undone here
        // before anything else uses the connection.
        defs_.driver = driver;
        said << ui_->take_message_texts();
        e.esc();
    }});
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS WHERE SIFRA = 4"), 2);
    EXPECT_EQ(text("SELECT VREDNOST FROM ZAVIZ_NASTAVITVE_POS WHERE SIFRA = 4 AND POLJE = 'VNOS_1'"), "prej");
    // Once for each save, and no success announced.
    EXPECT_EQ(said.filter(QString::fromUtf8("ni mogoče začeti")).size(), 2) << said.join('|').toStdString();
    EXPECT_FALSE(said.join('|').contains(QString::fromUtf8("uspešno")));
}

// Both the saving and the listing are covered: a name that would break the bracketed list is
// refused before anything is written, and a user signed in under one is offered no set.
TEST_F(EkranSavedSets, AUserNameWithABracketIsRefusedAndNothingIsLost) {
    // "[" and "]" delimit the names in UPORABNIKI: such a name cannot be listed.
    db_.exec("INSERT INTO UPORABNIK VALUES ('a[b', 'ZAVIZ')");
    add_set(1, "Moja", "[ana]", {{"VNOS_1", "stara"}});
    current_company().menuji = "+P";
    Vars v;
    auto d = dialog(v);
    QStringList said;
    test::run_dialog(*d, {[&](EkranDriver& e) {
        choose_set(e, "Moja");
        e.set_text("VNOS_1", "nova");
        in_entry_form("MOJA", [](TfNastavitvePregledovVnos& form) {  // overwrite, for both users
            // Selects each user, and so also the one with the bracket. The whole save must be
            // refused, not only that name left out.
            form.btnIzberiVse->click();
            form.btnShrani->click();
        });
        e.press(Qt::Key_F11, Qt::ControlModifier);
        said = ui_->take_message_texts();
        e.esc();
    }});
    EXPECT_TRUE(said.join('|').contains(QString::fromUtf8("Uporabnik \"a[b\" ne more biti v seznamu uporabnikov")))
        << said.join('|').toStdString();
    EXPECT_FALSE(said.join('|').contains(QString::fromUtf8("uspešno")));
    // The overwrite was agreed to, yet the old set has to be whole: its users, its value and the
    // number of sets are unchanged.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE"), 1);
    EXPECT_EQ(text("SELECT UPORABNIKI FROM ZAVIZ_NASTAVITVE WHERE SIFRA = 1"), "[ana]");
    EXPECT_EQ(text("SELECT VREDNOST FROM ZAVIZ_NASTAVITVE_POS WHERE SIFRA = 1 AND POLJE = 'VNOS_1'"), "stara");

    // Signed in under such a name: no set is offered, not even one naming a part of it.
    add_set(2, "Tuja", "[a][b]", {});
    // The names in the second set are pieces of the signed-in one. Taking the sign-in name apart
    // at its bracket would wrongly match them.
    current_company().menuji.clear();
    current_company().user = "a[b";
    Vars w;
    auto listed = dialog(w);
    EXPECT_TRUE(listed->miSNP.empty());
}

// Checked in both directions: a typed password is not written with the set, and one that is
// already in the tables is not loaded.
TEST_F(EkranSavedSets, PasswordFieldsStayOutOfSavedSets) {
    QString geslo;
    Vars v;
    auto d = std::make_unique<TForm_ekran>(nullptr, "Prodaja");
    build(*d, v);
    // Added behind the rows of build, so the other control names stay as they are, and before
    // snpVklopi.
    d->add_password("Geslo", geslo, "");  // VNOS_14
    d->snpVklopi(kView, "Shranjene nastavitve pregleda");
    test::run_dialog(*d, {[](EkranDriver& e) {
        e.set_text("VNOS_1", "z geslom");
        e.set_text("VNOS_14", "skrivnost");
        in_entry_form("Z geslom");
        e.press(Qt::Key_F11, Qt::AltModifier);
        e.esc();
    }});
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS WHERE POLJE = 'VNOS_14'"), 0);
    // Searches the values of all rows, in case the text was stored under some other field name.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS WHERE VREDNOST CONTAINING 'skrivnost'"), 0);
    // Shows that the set itself was saved, so the missing password row is not just the result of a
    // save that failed.
    EXPECT_EQ(text("SELECT VREDNOST FROM ZAVIZ_NASTAVITVE_POS WHERE POLJE = 'VNOS_1'"), "z geslom");

    // A password an older set holds is not put back into the field.
    db_.exec("INSERT INTO ZAVIZ_NASTAVITVE_POS (SIFRA, ZS, POLJE, VREDNOST) "
             "SELECT SIFRA, 99, 'VNOS_14', 'staro' FROM ZAVIZ_NASTAVITVE");
    QString geslo2;
    Vars v2;
    auto d2 = std::make_unique<TForm_ekran>(nullptr, "Prodaja");
    build(*d2, v2);
    d2->add_password("Geslo", geslo2, "");
    d2->snpVklopi(kView, "Shranjene nastavitve pregleda");
    // Row 99 was added past the numbers the save used. VNOS_1 from the same set is applied, while
    // the password field stays empty.
    test::run_dialog(*d2, {[](EkranDriver& e) {
        choose_set(e, "Z geslom");
        EXPECT_EQ(e.text("VNOS_1"), "z geslom");
        EXPECT_EQ(e.text("VNOS_14"), "");
        e.esc();
    }});
}

// Choosing a set makes it current, and a current set can be read again at the next showing. After
// a reported error that must not happen, or the user's correction would be replaced by the stored
// "iz nastavitve".
TEST_F(EkranSavedSets, CorrectionsAfterAnErrorReportSurviveTheNextShowing) {
    add_set(1, "Moja", "[ana]", {{"VNOS_1", "iz nastavitve"}});
    Vars v;
    auto d = dialog(v);
    test::EkranScript script;
    script.then([](EkranDriver& e) {
        choose_set(e, "Moja");
        e.set_text("VNOS_1", "popravek");
        e.f9();
    });
    // Types nothing: the text it finds, and the value confirmed after it, must be the correction
    // from the first showing.
    script.then([](EkranDriver& e) {
        EXPECT_EQ(e.text("VNOS_1"), "popravek");
        e.f9();
    });
    ASSERT_EQ(d->ShowModal(), paramdialog::kPotrdi);
    d->javi_napako("Napačen opis", &v.opis);
    ASSERT_EQ(d->ShowModal(), paramdialog::kPotrdi);
    EXPECT_EQ(v.opis, "popravek");
}

TEST_F(EkranSavedSets, CancellingTheEntryFormWritesNothing) {
    Vars v;
    auto d = dialog(v);
    test::run_dialog(*d, {[this](EkranDriver& e) {
        in_entry_form("Nov", [this](TfNastavitvePregledovVnos& f) {
            // The cancel button asks before closing. No keeps the form open with the name still in
            // it; the second click gets the default Yes and closes it.
            ui_->answer_next(false);  // stay in the form
            f.btnPrekini->click();
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(f.db_naziv->text(), "Nov");
            f.btnPrekini->click();
        });
        e.press(Qt::Key_F11, Qt::AltModifier);
        // The title has no set name behind it, so the abandoned entry did not become the current
        // set.
        EXPECT_EQ(e.dialog().gbNastavitve->title(), "Shranjene nastavitve pregleda");
        e.esc();
    }});
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZAVIZ_NASTAVITVE_POS"), 0);
}

// The last argument of snpVklopi asks for the default set to be used. A set counts as the default
// only if it is marked and lists the signed-in user, so the marked set of another user must not
// answer.
TEST_F(EkranSavedSets, TheViewsDefaultSetAnswersTheDialogWithoutShowingIt) {
    add_set(1, "Navadna", "[ana]", {{"VNOS_1", "navadna"}});
    add_set(2, "Privzeta", "[ana]", {{"VNOS_1", "privzeta"}, {"VNOS_2", "12"}}, 1);
    add_set(3, "Bojanova privzeta", "[bojan]", {{"VNOS_1", "ne"}}, 1);
    {
        Vars v;
        TForm_ekran d(nullptr, "Prodaja");
        build(d, v);
        d.snpVklopi(kView, "Shranjene nastavitve pregleda", false, true);
        // No step is queued. The call has to return by itself, with the values of set 2 already
        // written to the caller's variables.
        EXPECT_EQ(d.ShowModal(), paramdialog::kPotrdi);
        EXPECT_EQ(v.opis, "privzeta");
        EXPECT_EQ(v.leto, 12);
    }
    current_company().user = "cene";
    Vars v;
    v.opis = "ostane";
    TForm_ekran d(nullptr, "Prodaja");
    build(d, v);
    d.snpVklopi(kView, "Shranjene nastavitve pregleda", false, true);
    // This user has no set at all, so there is nothing to answer with. The result is a cancelled
    // dialog, and the caller's text is not changed.
    EXPECT_EQ(d.ShowModal(), paramdialog::kPrekini);
    EXPECT_EQ(v.opis, "ostane");
}

// With an empty view name the feature stays off and its group is never created, so both keys have
// to cope with a null gbNastavitve and leave the dialog open.
TEST_F(EkranSavedSets, WithoutAViewThereIsNoGroupAndF11DoesNothing) {
    Vars v;
    TForm_ekran d(nullptr, "Prodaja");
    build(d, v);
    d.snpVklopi("", "Shranjene nastavitve pregleda");
    EXPECT_FALSE(d.snpVklopljeno);
    EXPECT_FALSE(d.gbNastavitve);
    test::run_dialog(d, {[](EkranDriver& e) {
        e.press(Qt::Key_F11);
        e.press(Qt::Key_F7);
        EXPECT_TRUE(e.open());
        e.esc();
    }});
}

TEST(SetsPopupList, TwentySetsScrollWithinFiveHundredPixelsAndOpenAboveNearTheBottom) {
    // Each set takes 30 pixels: three need 90, and twenty would need 600, which is cut to the
    // limit of 500.
    EXPECT_EQ(paramdialog::sets_popup_height(3), 90);
    EXPECT_EQ(paramdialog::sets_popup_height(20), 500);
    EXPECT_EQ(paramdialog::sets_popup_position({100, 200}, 500, 1080), QPoint(100, 200));
    // Opening downwards would end at 900 + 500 = 1400, past the 1080 of the screen, so the list
    // goes above the point: 900 - 500 - 30 = 370.
    EXPECT_EQ(paramdialog::sets_popup_position({100, 900}, 500, 1080), QPoint(100, 370));
    // No room above either: it stays at the point.
    EXPECT_EQ(paramdialog::sets_popup_position({100, 400}, 500, 600), QPoint(100, 400));

    // Owns the actions, while items only points to them. Both are declared before the list, so
    // they outlive it.
    std::vector<std::unique_ptr<QAction>> actions;
    std::vector<QAction*> items;
    for (int i = 0; i < 20; ++i) {
        actions.push_back(std::make_unique<QAction>(QString("Nabor %1").arg(i)));
        actions.back()->setData(i + 1);
        items.push_back(actions.back().get());
    }
    TCustomPopupForm list(items);
    EXPECT_EQ(list.height(), 500);
    EXPECT_EQ(list.width(), 400);
    EXPECT_EQ(list.scroll_box()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    ASSERT_EQ(list.buttons().size(), 20u);
    // The last button lies at 19 times 30 = 570, below the 500 pixels of the window, so it can be
    // reached only by scrolling.
    EXPECT_EQ(list.buttons()[19]->geometry(), QRect(10, 570, 360, 25));
    EXPECT_EQ(list.buttons()[0]->toolTip(), "Za prekinitev izbire pritisnite Esc");
}

}  // namespace
}  // namespace zeter
