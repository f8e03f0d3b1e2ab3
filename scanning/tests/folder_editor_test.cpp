// The scan folder editor: new, copied, edited and deleted folders through the entry
// form on a real store, the form's program-dependent controls and its checks, and the
// picker's pop-up menu.

#include "forms/combos/vcombo_box.h"
#include "forms/controls/vdb_check_box.h"
#include "forms/controls/vdb_edit.h"
#include "forms/lookup/vsif_edit.h"
#include "scanning/folders/folder_editor.h"
#include "scanning/folders/folder_picker.h"
#include "scanning/tests/store_fixture.h"
#include "testsupport/other_program_tables.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace zeter {
namespace {

using scanning::Tvf_sken_mapa_vnos;
using scanning::edit_scan_folder;
using scanning::test::StoreDatabase;

// Plays the user's part each time the folder entry form is shown modally.
class EntryFormSteps : public QObject {
public:
    using Step = std::function<void(Tvf_sken_mapa_vnos&)>;
    // Watches the whole application, because the form is created inside edit_scan_folder and a
    // test has no pointer to it beforehand.
    EntryFormSteps() { qApp->installEventFilter(this); }
    ~EntryFormSteps() override { qApp->removeEventFilter(this); }
    // Steps have to be queued before the call that opens the form, since that call returns once
    // the form is closed. Each step must end by closing the form, or the call would go on waiting.
    void then(Step step) { steps_.push_back(std::move(step)); }
    int shown() const { return shown_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* form = event->type() == QEvent::Show ? qobject_cast<Tvf_sken_mapa_vnos*>(watched) : nullptr;
        if (form && form->isModal()) {
            ++shown_;
            // The form may be gone before the timer fires; the guarded pointer is then null and
            // the step is skipped.
            QPointer<Tvf_sken_mapa_vnos> p(form);
            // The Show event arrives while the form is still being shown. The zero timer puts the
            // step off until the event loop runs, when the form can be used and closed normally.
            QTimer::singleShot(0, this, [this, p] {
                if (!p || !p->isVisible()) return;
                // An unexpected form is rejected as well as reported, otherwise the test would
                // hang in the modal loop.
                if (steps_.empty()) {
                    ADD_FAILURE() << "the entry form was shown once more";
                    p->reject();
                    return;
                }
                // Taken off the queue before it runs, so a step that opens another form finds the
                // next step in front.
                Step step = std::move(steps_.front());
                steps_.pop_front();
                step(*p);
            });
        }
        // The event goes on to the form; the filter just listens.
        return false;
    }

private:
    std::deque<Step> steps_;
    int shown_ = 0;
};

// Starts each test with folder 1 at the top and folder 5 below it. The highest code is 5, so the
// next new folder gets 6. Folder 5 belongs to program 4 but has partner and cost centre switched
// on, which the copy test depends on.
class FolderEditor : public ::testing::Test {
protected:
    FolderEditor() {
        s.exec("insert into SKEN_MAPA (SIFRA, NADMAPA, NAZIV) values (1, 0, 'Računi')");
        s.exec("insert into SKEN_MAPA (SIFRA, NADMAPA, NAZIV, RAZVRSCANJE_PROGRAM, VNOS_PARTNER, VNOS_SM, NAZIV_PROSTO_C1) "
               "values (5, 1, 'Plače', 4, 1, 1, 'Delavec')");
    }
    QVariant value(const QString& column, int folder) {
        return s.scalar("select " + column + " from SKEN_MAPA where SIFRA=" + QString::number(folder));
    }
    StoreDatabase s;
    EntryFormSteps steps;
};

TEST_F(FolderEditor, NewSubfolderTakesTheNextCodeTheParentAndTheStartSwitches) {
    steps.then([](Tvf_sken_mapa_vnos& f) {
        EXPECT_EQ(f.windowTitle(), "Mape dokumentov - Novi vnos");
        EXPECT_EQ(f.ds_dat->field("SIFRA").as_integer(), 6);
        EXPECT_EQ(f.ds_dat->field("NADMAPA").as_integer(), 5);
        EXPECT_FALSE(f.db_sifra->ReadOnly());
        EXPECT_TRUE(f.chk_datum_prejema->isChecked());
        EXPECT_TRUE(f.chk_opis_dok->isChecked());
        f.ds_dat->set_value("NAZIV", "Pogodbe");
        // A picture of the form is saved when the variable names a folder; without it the test
        // does nothing extra.
        const QString shot = qEnvironmentVariable("SCANNING_SCREENSHOTS");
        if (!shot.isEmpty()) f.grab().save(shot + "/folder_entry_form.png");
        f.actPotrdiExecute();
    });
    // The first argument picks the action: 1 new, 2 copy, 0 edit, 3 delete. A confirmed entry
    // answers with the folder's code, here 5 + 1 = 6.
    EXPECT_EQ(edit_scan_folder(1, 5, 5), 6);
    EXPECT_EQ(steps.shown(), 1);
    EXPECT_EQ(value("NADMAPA", 6).toInt(), 5);
    EXPECT_EQ(value("NAZIV", 6).toString().trimmed(), "Pogodbe");
    EXPECT_EQ(value("EXPAND_NODE", 6).toInt(), 1);
    EXPECT_EQ(value("VNOS_DATUM_PREJEMA", 6).toInt(), 1);
    EXPECT_EQ(value("VNOS_DATUM_DOK", 6).toInt(), 1);
    // A top folder when the table is empty of others: code 1 above the highest.
    steps.then([](Tvf_sken_mapa_vnos& f) {
        // Folder 6 was stored by the first half, so the next code is 7; parent 0 means a top
        // folder.
        EXPECT_EQ(f.ds_dat->field("SIFRA").as_integer(), 7);
        EXPECT_EQ(f.ds_dat->field("NADMAPA").as_integer(), 0);
        f.ds_dat->set_value("NAZIV", "Vrh");
        f.actPotrdiExecute();
    });
    EXPECT_EQ(edit_scan_folder(1, 0, 0), 7);
}

TEST_F(FolderEditor, CopyIsANewSubfolderWithTheSourcesColumnsAndNormalisedSwitches) {
    steps.then([](Tvf_sken_mapa_vnos& f) {
        EXPECT_EQ(f.windowTitle(), "Mape dokumentov - Novi vnos (Kopiranje)");
        EXPECT_EQ(f.ds_dat->field("NAZIV").as_string().trimmed(), "Plače");
        // Confirmed without touching anything, so whatever is stored comes from copying and from
        // the form's own clean-up.
        f.actPotrdiExecute();
    });
    EXPECT_EQ(edit_scan_folder(2, 5, 5), 6);
    // The copy goes below the folder it was made from, not beside it: its parent is 5, while
    // folder 5 has parent 1.
    EXPECT_EQ(value("NADMAPA", 6).toInt(), 5);
    EXPECT_EQ(value("NAZIV_PROSTO_C1", 6).toString().trimmed(), "Delavec");
    // Program 4 (payroll): no partner nor cost centre, the worker instead.
    EXPECT_EQ(value("VNOS_PARTNER", 6).toInt(), 0);
    EXPECT_EQ(value("VNOS_SM", 6).toInt(), 0);
    EXPECT_EQ(value("VNOS_DELAVEC", 6).toInt(), 1);
    EXPECT_EQ(value("VNOS_PARTNER", 5).toInt(), 1);  // the source stays as it was
}

TEST_F(FolderEditor, EditChecksInOrderAndACancelChangesNothing) {
    steps.then([](Tvf_sken_mapa_vnos& f) {
        EXPECT_EQ(f.windowTitle(), "Mape dokumentov - Popravljanje");
        EXPECT_TRUE(f.db_sifra->ReadOnly());
        // Four attempts in one showing of the form, each getting past the check that stopped the
        // one before: empty name, circular parent, unknown parent, then a valid entry.
        f.ds_dat->set_value("NAZIV", "");
        f.actPotrdiExecute();
        // If this fails the form is already closed, so leaving the step early can't block the
        // modal loop.
        ASSERT_TRUE(f.isVisible());  // refused: the form stays open
        f.ds_dat->set_value("NAZIV", "Računi 2026");
        // Folder 1 below 5, which itself is below 1, would make a loop that no walk up to the top
        // could leave.
        f.ds_dat->set_value("NADMAPA", 5);  // 5 lies below 1
        f.actPotrdiExecute();
        ASSERT_TRUE(f.isVisible());
        f.ds_dat->set_value("NADMAPA", 99);
        f.actPotrdiExecute();
        ASSERT_TRUE(f.isVisible());
        f.ds_dat->set_value("NADMAPA", 0);
        f.actPotrdiExecute();
    });
    EXPECT_EQ(edit_scan_folder(0, 1, 0), 1);
    // Three refusals in the order of the checks, then the question put before saving. It appears
    // once, so refused attempts don't reach it.
    EXPECT_EQ(s.ui().take_message_texts(),
              (QStringList{"Vnesi naziv mape!", "Nadmapa ni ustrezna (povzroči zaciklanje)!",
                           "Nadmapa z vneseno šifro ne obstaja!", "Ali je vnos pravilen?"}));
    EXPECT_EQ(value("NAZIV", 1).toString().trimmed(), "Računi 2026");

    steps.then([](Tvf_sken_mapa_vnos& f) {
        f.ds_dat->set_value("NAZIV", "Ne shrani");
        f.actPrekiniExecute();
    });
    // A cancel answers 0, so callers can tell it from a saved folder, whose code is above zero.
    EXPECT_EQ(edit_scan_folder(0, 1, 0), 0);
    EXPECT_EQ(value("NAZIV", 1).toString().trimmed(), "Računi 2026");
    // A folder that does not exist opens nothing.
    EXPECT_EQ(edit_scan_folder(0, 42, 0), 0);
    EXPECT_EQ(edit_scan_folder(1, 42, 42), 0);
    // One showing for the edit and one for the cancel; the two calls for folder 42 added none.
    EXPECT_EQ(steps.shown(), 1 + 1);
}

TEST_F(FolderEditor, DeleteRemovesTheRowAndAnswersTheParent) {
    // Answers the parent's code, which gives the caller a folder that still exists to go to.
    EXPECT_EQ(edit_scan_folder(3, 5, 1), 1);
    EXPECT_EQ(s.count("SKEN_MAPA"), 1);
    EXPECT_EQ(edit_scan_folder(3, 5, 1), 0);  // gone already
    // Deleting goes without the entry form.
    EXPECT_EQ(steps.shown(), 0);
}

// Without a transaction the deletion's trace and the deletion could be stored apart:
// the folder stays, and the reason is said.
TEST_F(FolderEditor, DeleteWithoutATransactionKeepsTheFolder) {
    // The definitions are shared, so the driver is put back right after the call and before any
    // check, which also lets the row count below run with the usual driver.
    TDatoteke& defs = *table_definitions();
    const auto driver = defs.driver;
    defs.driver = 'S';
    const int answer = edit_scan_folder(3, 5, 1);
    defs.driver = driver;
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(s.count("SKEN_MAPA"), 2);
    ASSERT_FALSE(s.ui().messages().empty());
    EXPECT_TRUE(s.ui().last_message().text.contains(QString::fromUtf8("ni mogoče začeti")));
}

TEST_F(FolderEditor, ProgramChoiceShowsItsControlsAndClearsOtherProgramsValues) {
    // Three tables are made but just PARTNER gets a row, so the form has to tell an empty table
    // from a filled one.
    zeter::test::create_other_program_tables(s.db(), {"PARTNER", "SM2", "QO_ARTIKEL"});
    s.exec("insert into PARTNER (SIFRA, NAZIV) values (1, 'Kupec')");
    steps.then([](Tvf_sken_mapa_vnos& f) {
        EXPECT_TRUE(f.OkVnosPar);
        EXPECT_FALSE(f.OkVnosSm2);  // no SM2 rows
        // Program 0: cost centre, addressee, classification and the partner (it has rows).
        f.cb_program->setCurrentIndex(0);
        // Setting the index alone doesn't apply the choice; the form does that when the box is
        // left, so the test calls it after every change.
        f.program_choice_left();
        // isVisibleTo asks whether the control would show along with the form, whatever the state
        // of the form itself.
        EXPECT_TRUE(f.chk_sm->isVisibleTo(&f));
        EXPECT_TRUE(f.chk_naslovnik->isVisibleTo(&f));
        EXPECT_TRUE(f.chk_partner->isVisibleTo(&f));
        EXPECT_FALSE(f.chk_sm2->isVisibleTo(&f));
        EXPECT_FALSE(f.cb_vrsta_wyr->isVisibleTo(&f));
        EXPECT_FALSE(f.cb_vrsta_qo->isVisibleTo(&f));
        // Program 2: the document kind of its own; symbol and QO kind cleared.
        f.ds_dat->set_value("SIMBOL", 3);
        f.ds_dat->set_value("VRSTA_DOK_QO", 2);
        f.cb_program->setCurrentIndex(2);
        f.program_choice_left();
        EXPECT_TRUE(f.cb_vrsta_wyr->isVisibleTo(&f));
        EXPECT_FALSE(f.chk_sm->isVisibleTo(&f));
        EXPECT_FALSE(f.chk_partner->isVisibleTo(&f));
        EXPECT_EQ(f.ds_dat->field("SIMBOL").as_integer(), 0);
        EXPECT_EQ(f.ds_dat->field("VRSTA_DOK_QO").as_integer(), 0);
        EXPECT_EQ(f.ds_dat->field("RAZVRSCANJE_PROGRAM").as_integer(), 2);
        f.ds_dat->set_value("VRSTA_DOK_WYRN", 1);
        f.cb_program->setCurrentIndex(8);
        f.program_choice_left();
        EXPECT_EQ(f.ds_dat->field("VRSTA_DOK_WYRN").as_integer(), 0);
        EXPECT_FALSE(f.chk_artikel->isVisibleTo(&f));  // QO_ARTIKEL has no rows
        // The switches write through their check boxes.
        f.cb_program->setCurrentIndex(0);
        f.program_choice_left();
        // The click changes the dataset field at once, before anything is confirmed; the stored
        // row follows with the confirmation.
        f.chk_naslovnik->click();
        EXPECT_EQ(f.ds_dat->field("VNOS_NASLOVNIK").as_integer(), 1);
        f.actPotrdiExecute();
    });
    EXPECT_EQ(edit_scan_folder(0, 5, 1), 5);
    EXPECT_EQ(value("RAZVRSCANJE_PROGRAM", 5).toInt(), 0);
    EXPECT_EQ(value("VNOS_NASLOVNIK", 5).toInt(), 1);
    // The visits to programs 2 and 8 on the way didn't lose the partner switch, although its box
    // was hidden under program 2.
    EXPECT_EQ(value("VNOS_PARTNER", 5).toInt(), 1);  // program 0 keeps its switches
}

TEST_F(FolderEditor, PickerMenuAddsASubfolderAndFocusesIt) {
    steps.then([](Tvf_sken_mapa_vnos& f) {
        f.ds_dat->set_value("NAZIV", "Nova");
        f.actPotrdiExecute();
    });
    // Opens with folder 1 selected, which becomes the parent of the new one.
    scanning::Tvf_sken_mapa_izbira picker(nullptr, 1);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(picker.selected_folder(), 1);
    EXPECT_EQ(picker.pmMape->actions().size(), 3);
    // Returns after the entry form has closed, so the selection can be checked right away.
    picker.actNovaMapa->trigger();
    EXPECT_EQ(picker.selected_folder(), 6);
    EXPECT_EQ(value("NADMAPA", 6).toInt(), 1);
    // The tree itself must show the new folder as its current item, not just report its code.
    EXPECT_EQ(picker.tv->currentItem()->text(0), "Nova");
    picker.close();
}

}  // namespace
}  // namespace zeter
