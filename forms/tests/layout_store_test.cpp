// The button-layout store in a real embedded database: the manager writes the bar into
// NASTAVITVE_GUMBOV, NASTAVITVE_GUMBOV_POS and IZBRANI_GUMBI and lists it again; owner
// groups and preferred flags; deleting cleans CXGRID_GUMB; a missing table.
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "forms/buttons/layout_manager.h"
#include "forms/buttons/layout_store.h"
#include "forms/newgen/vf_n_prazna.h"
#include "form_fakes.h"
#include "form_test_support.h"
#include "testsupport/temp_database.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// A small form with two actions, used as the source of the button bar. DefaultButtons puts them on
// the bar in this order, and the third argument of add_default_button comes back from the database
// as PARAM: potrdi is saved at position 10 with 0, izhod at position 11 with 3.
class Tform_plan : public Tvf_n_prazna {
public:
    Tform_plan() {
        setObjectName("form_plan");
        pnlButtons->show();
        new QVBoxLayout(this);
        potrdi = bar().add_action("actPotrdi", "F9 Potrdi", "");
        izhod = bar().add_action("actIzhod", "Esc Izhod", "");
        resize(700, 200);
    }
    void DefaultButtons() override {
        add_default_button(DefVarButtons(), potrdi, 0, {}, 0, 0);
        add_default_button(DefVarButtons(), izhod, 3, "Izhod", 0, 0);
    }
    QAction *potrdi, *izhod;
};

// open_layout_manager blocks in the manager's modal loop, so the test's clicks have to come from
// inside that loop. Arm this before the call that opens the manager: the timer looks at the active
// modal window every 10 ms, waits until it is the manager, then runs act once.
void on_next_button_settings(std::function<void(Tvf_nastavitve_gumbov*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* manager = qobject_cast<Tvf_nastavitve_gumbov*>(QApplication::activeModalWidget())) {
            // Stopped before act, because act may click a button that starts another event loop,
            // in which a running timer would fire again and repeat the clicks. deleteLater is used
            // since the timer is still emitting timeout here.
            timer->stop();
            timer->deleteLater();
            act(manager);
        }
    });
    timer->start(10);
}

// Points the process-wide settings at a temporary database for the length of one test. db and defs
// are members, so they exist before the constructor body hands out their addresses and are
// destroyed only after the destructor body has taken them back. The current user is 5, which the
// owner tests rely on.
class LayoutStore : public test::FormTest {
protected:
    LayoutStore() {
        defs.ime_programa = "ZAVIZ";
        defs.ime_baze = db.connection_name();
        set_table_definitions(&defs);
        set_shared_connection(&db.connection());
        current_company().ime_programa = "ZAVIZ";
        current_company().user_id = 5;
        layout_store_connection() = db.connection_name();
    }
    ~LayoutStore() override {
        set_shared_connection(nullptr);
        set_table_definitions(nullptr);
        layout_store_connection().clear();
        // The program name is held globally too; clearing it keeps a name from one test out of the
        // next.
        layout_store_program().clear();
    }
    // Turns a result into one string per row, cells joined by |, so a whole table compares in one
    // assertion. Trimming makes a cell that holds just spaces read as empty, and a query without
    // rows gives an empty list.
    QStringList rows(const QString& sql) {
        QStringList out;
        auto q = db.query(sql);
        for (q->first(); !q->eof(); q->next()) {
            QStringList cells;
            for (int i = 0; i < q->field_count(); ++i)
                cells << q->field(i).as_string().trimmed();
            out << cells.join("|");
        }
        return out;
    }

    test::TempDatabase db;
    TDatoteke defs;
};

TEST_F(LayoutStore, ManagerWritesTheBarAndListsItAgain) {
    test::ParamDialogRecorder dialog;
    dialog.texts = {"", "Prva 'nova'"};  // an empty description is refused once
    Tform_plan form;
    test::show_active(&form);
    form.NaloziNastavitevGumbov(-1, false);
    int code = 0;
    on_next_button_settings([](Tvf_nastavitve_gumbov* m) {
        EXPECT_EQ(m->lbNast->count(), 0);
        m->cxbNov->click();
    });
    EXPECT_TRUE(open_layout_manager(&form, form.VarButtons(), code));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(dialog.shown, 2);
    // The refusal goes through the dialog onto the field; the same dialog shows again.
    EXPECT_EQ(dialog.errors, QStringList({"Vpišite opis"}));
    EXPECT_TRUE(dialog.error_on_text);
    EXPECT_TRUE(ui->take_message_texts().isEmpty());
    EXPECT_EQ(dialog.captions.count("text:Opis nastavitve:20"), 1);

    const QString station = station_name().left(20);
    EXPECT_EQ(rows("SELECT SIFRA, IME_PROGRAMA, FORMA, SIFRA_UPORABNIK, POSTAJA, IZBRANO, VRSTIC, OPIS "
                   "FROM NASTAVITVE_GUMBOV"),
              QStringList({"1|ZAVIZ|form_plan|0||0|1|Prva 'nova'"}));
    EXPECT_EQ(rows("SELECT SIFRA, POS_INDEX, BACTION, PARAM FROM NASTAVITVE_GUMBOV_POS ORDER BY POS_INDEX"),
              QStringList({"1|10|actPotrdi|0", "1|11|actIzhod|3"}));
    // The choice is kept per station: POSTAJA is filled and the user cell is empty although user 5
    // is current. The layout row above has user 0 and a blank station instead, which owner_of
    // reads as Vse.
    EXPECT_EQ(rows("SELECT IME_PROGRAMA, FORMA, POSTAJA, SIFRA_UPORABNIK, IZBRANA_SIFRA FROM IZBRANI_GUMBI"),
              QStringList({"ZAVIZ|form_plan|" + station + "||1"}));

    // Opened again it lists the layout, selected, with its owner.
    QStringList listed;
    on_next_button_settings([&listed](Tvf_nastavitve_gumbov* m) {
        for (int i = 0; i < m->lbNast->count(); ++i)
            listed << m->lbNast->item(i)->text();
        EXPECT_EQ(m->lbNast->currentRow(), 0);
        EXPECT_EQ(m->cxrgZa->checkedId(), 0);
        EXPECT_TRUE(m->cxchkDefault->isEnabled());
        m->cxbZapri->click();
    });
    EXPECT_FALSE(open_layout_manager(&form, form.VarButtons(), code));
    EXPECT_EQ(listed, QStringList({"Prva 'nova' (vrstic: 1)"}));
    EXPECT_EQ(code, 1);

    // Cancelling the description after F2 closes with OK and hands back 0.
    dialog.result = kModalCancel;
    on_next_button_settings([](Tvf_nastavitve_gumbov* m) { m->cxbNov->click(); });
    EXPECT_TRUE(open_layout_manager(&form, form.VarButtons(), code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM NASTAVITVE_GUMBOV"), QStringList({"1"}));
}

TEST_F(LayoutStore, OwnerGroupsAndPreferredFlags) {
    ASSERT_TRUE(ensure_layout_tables().isEmpty());
    Tform_plan form;
    test::show_active(&form);
    form.NaloziNastavitevGumbov(-1, false);
    const TVarButtons& bar = form.VarButtons();
    const QString station = station_name().left(20);
    // The steps share one database, so their order matters, and flags lists the whole table after
    // each of them. Code 0 asks for a new layout and gets the next code, 1 to 5 here; a code
    // already in the table overwrites that layout.
    struct Step {
        const char* what;
        int code;
        LayoutOwner owner;
        bool privzeta;
        int got_code;
        QStringList flags;  // SIFRA|SIFRA_UPORABNIK|POSTAJA|IZBRANO
    } steps[] = {
        {"Vse, preferred", 0, LayoutOwner::Vse, true, 1, {"1|0||1"}},
        {"Vse, not preferred: others stay", 0, LayoutOwner::Vse, false, 2, {"1|0||1", "2|0||0"}},
        {"Postajo", 0, LayoutOwner::Postaja, false, 3, {"1|0||1", "2|0||0", "3|0|" + station + "|1"}},
        {"Postajo again clears the station's others", 0, LayoutOwner::Postaja, false, 4,
         {"1|0||1", "2|0||0", "3|0|" + station + "|0", "4|0|" + station + "|1"}},
        {"Uporabnika", 0, LayoutOwner::Uporabnik, false, 5,
         {"1|0||1", "2|0||0", "3|0|" + station + "|0", "4|0|" + station + "|1", "5|5||1"}},
        {"overwriting 2 keeps its code, new owner", 2, LayoutOwner::Postaja, false, 2,
         {"1|0||1", "2|0|" + station + "|1", "3|0|" + station + "|0", "4|0|" + station + "|0", "5|5||1"}},
    };
    // IZBRANO works within one owner. Saving for the station or the user sets it even with
    // privzeta false, and a station save clears it on the station's other layouts. In the last
    // step layout 2 moves to the station and gets 1, layout 4 drops from 1 to 0, and layouts 1 and
    // 5, with other owners, keep their 1.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(save_layout(form.objectName(), s.code, s.what, s.owner, s.privzeta, bar), s.got_code);
        EXPECT_EQ(rows("SELECT SIFRA, SIFRA_UPORABNIK, POSTAJA, IZBRANO FROM NASTAVITVE_GUMBOV ORDER BY SIFRA"), s.flags);
    }
    // Overwriting replaces the position rows: 2 for the two buttons, where adding to the old ones
    // would give 4.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM NASTAVITVE_GUMBOV_POS WHERE SIFRA = 2"), QStringList({"2"}));
    EXPECT_EQ(rows("SELECT IZBRANA_SIFRA FROM IZBRANI_GUMBI"), QStringList({"2"})) << "one row per owner";
    // The owner shown for each.
    EXPECT_EQ(owner_of(*layout_by_code(1)), LayoutOwner::Vse);
    EXPECT_EQ(owner_of(*layout_by_code(2)), LayoutOwner::Postaja);
    EXPECT_EQ(owner_of(*layout_by_code(5)), LayoutOwner::Uporabnik);
    // Another user's layout is not listed.
    db.exec("UPDATE NASTAVITVE_GUMBOV SET SIFRA_UPORABNIK = 9 WHERE SIFRA = 5");
    EXPECT_EQ(layouts_for_form("form_plan").size(), 4u);
}

TEST_F(LayoutStore, DeletingTheLastReferenceRemovesTheGridSet) {
    ASSERT_TRUE(ensure_layout_tables().isEmpty());
    test::ParamDialogRecorder dialog;
    dialog.texts = {"Pregled"};
    Tform_plan form;
    test::show_active(&form);
    form.bar().actNastaviGumbeExecute();
    VarButton* b = form.bar().button_at(12);
    // The click asks for a description, gets Pregled from the recorder, stores a grid set under
    // code 1 and keeps that code in the button's tag, which save_layout later writes as PARAM.
    form.bar().VarButtonGridiClick(b);
    EXPECT_EQ(b->action(), form.bar().actNastaviGride);
    EXPECT_EQ(b->text(), "Pregled");
    EXPECT_EQ(b->tag, 1);
    EXPECT_EQ(rows("SELECT SIFRA, IME_PROGRAMA, FORMA, OPIS, GDATA FROM CXGRID_GUMB"),
              QStringList({"1|ZAVIZ|form_plan|Pregled|"})) << "a form without grids stores empty GDATA";
    // Same form but another program, so the clean-up after the delete must leave it alone.
    db.exec("INSERT INTO CXGRID_GUMB (SIFRA, IME_PROGRAMA, FORMA, OPIS) VALUES (2, 'DRUGI', 'form_plan', 'Tuj')");

    // bcx_MerkoStartClick brings up the manager. Rejecting it saves nothing, so the bar is stored
    // by the direct save_layout call, which returns the code needed further down.
    on_next_button_settings([](Tvf_nastavitve_gumbov* m) { m->reject(); });
    form.bar().bcx_MerkoStartClick();
    const int code = save_layout(form.objectName(), 0, "Z gridi", LayoutOwner::Vse, false, form.VarButtons());
    EXPECT_EQ(rows("SELECT POS_INDEX, BACTION, PARAM FROM NASTAVITVE_GUMBOV_POS"),
              QStringList({"12|actNastaviGride|1"}));
    EXPECT_EQ(rows("SELECT SIFRA FROM CXGRID_GUMB ORDER BY SIFRA"), QStringList({"1", "2"}));

    // F7 with the confirmation answered yes.
    ui->answer_next(true);
    on_next_button_settings([code](Tvf_nastavitve_gumbov* m) {
        ASSERT_EQ(m->lbNast->count(), 1);
        m->lbNast->setCurrentRow(0);
        m->cxbBrisi->click();
        EXPECT_EQ(m->lbNast->count(), 0);
        m->cxbZamenjaj->click();  // nothing left to overwrite
        m->cxbZapri->click();
        (void)code;
    });
    int chosen = code;
    open_layout_manager(&form, form.VarButtons(), chosen);
    EXPECT_TRUE(ui->take_message_texts().contains("Ni nastavitev, ki bi jih lahko zamenjali!"));
    EXPECT_TRUE(rows("SELECT * FROM NASTAVITVE_GUMBOV").isEmpty());
    EXPECT_TRUE(rows("SELECT * FROM NASTAVITVE_GUMBOV_POS").isEmpty());
    EXPECT_EQ(rows("SELECT SIFRA FROM CXGRID_GUMB"), QStringList({"2"})) << "another program's row stays";
}

TEST_F(LayoutStore, OneProgramNameFromStartUpOn) {
    // The company's program name differs from the table definitions' one.
    current_company().ime_programa = "ZETER";
    // With the held name empty, the store has to find the program name again, now with two
    // candidates, ZETER and ZAVIZ.
    layout_store_program().clear();
    ASSERT_TRUE(ensure_layout_tables().isEmpty());
    ASSERT_TRUE(insert_grid_layout_set("form_plan", "Prej", "").has_value());  // before the manager opened
    test::ParamDialogRecorder dialog;
    dialog.texts = {"Potem"};
    Tform_plan form;
    test::show_active(&form);
    form.NaloziNastavitevGumbov(-1, false);
    on_next_button_settings([](Tvf_nastavitve_gumbov* m) { m->cxbNov->click(); });
    int code = 0;
    EXPECT_TRUE(open_layout_manager(&form, form.VarButtons(), code));
    ASSERT_TRUE(insert_grid_layout_set("form_plan", "Po", "").has_value());
    // DISTINCT leaves one row only if the set stored before the manager and the one stored after
    // it carry the same name; a switch to ZETER in between would give two.
    EXPECT_EQ(rows("SELECT DISTINCT IME_PROGRAMA FROM CXGRID_GUMB"), QStringList({"ZAVIZ"}));
    EXPECT_EQ(rows("SELECT DISTINCT IME_PROGRAMA FROM NASTAVITVE_GUMBOV"), QStringList({"ZAVIZ"}));
    EXPECT_EQ(rows("SELECT DISTINCT IME_PROGRAMA FROM IZBRANI_GUMBI"), QStringList({"ZAVIZ"}));
}

TEST_F(LayoutStore, AnOverwriteRefusedByTheStoreKeepsTheOldLayoutAndTheManagerOpen) {
    // A narrower action column than the bar needs: the new position rows are refused.
    db.exec("CREATE TABLE NASTAVITVE_GUMBOV_POS (SIFRA INTEGER NOT NULL, POS_INDEX INTEGER NOT NULL, "
            "BACTION VARCHAR(5), PARAM VARCHAR(20))");
    // The narrow table made above is accepted as it is and the other tables are added. The other
    // way round, the CREATE TABLE would hit an existing table.
    ASSERT_TRUE(ensure_layout_tables().isEmpty());
    db.exec("INSERT INTO NASTAVITVE_GUMBOV (SIFRA, IME_PROGRAMA, FORMA, SIFRA_UPORABNIK, POSTAJA, IZBRANO, VRSTIC, "
            "OPIS) VALUES (1, 'ZAVIZ', 'form_plan', 0, ' ', 0, 1, 'Stara')");
    // The old action name akt fits the 5 characters, while actPotrdi with 9 does not.
    db.exec("INSERT INTO NASTAVITVE_GUMBOV_POS VALUES (1, 10, 'akt', '0')");
    test::ParamDialogRecorder dialog;
    dialog.texts = {"Nova"};
    Tform_plan form;
    test::show_active(&form);
    form.NaloziNastavitevGumbov(-1, false);
    bool stayed_open = false;
    on_next_button_settings([&stayed_open](Tvf_nastavitve_gumbov* m) {
        ASSERT_EQ(m->lbNast->count(), 1);
        m->lbNast->setCurrentRow(0);
        m->cxbZamenjaj->click();
        // Read before cxbZapri, which closes the manager anyway.
        stayed_open = m->isVisible();
        m->cxbZapri->click();
    });
    int code = 0;
    open_layout_manager(&form, form.VarButtons(), code);
    EXPECT_TRUE(stayed_open);
    // The refusal concerned a position row, yet the description is still Stara as well: header,
    // positions and choice are written as one unit or not at all.
    EXPECT_EQ(rows("SELECT SIFRA, OPIS FROM NASTAVITVE_GUMBOV"), QStringList({"1|Stara"}));
    EXPECT_EQ(rows("SELECT SIFRA, POS_INDEX, BACTION FROM NASTAVITVE_GUMBOV_POS"), QStringList({"1|10|akt"}));
    EXPECT_TRUE(rows("SELECT * FROM IZBRANI_GUMBI").isEmpty());
    EXPECT_FALSE(ui->take_message_texts().isEmpty());  // the store's refusal was said
    // Called directly, a refused save shows as 0, where a successful one returns the layout's
    // code.
    EXPECT_EQ(save_layout("form_plan", 1, "Nova", LayoutOwner::Vse, false, form.VarButtons()), 0);
}

TEST_F(LayoutStore, ARefusedChoiceKeepsTheOldOne) {
    // The store takes codes below 100 only: the new choice's row is refused.
    db.exec("CREATE TABLE IZBRANI_GUMBI (IME_PROGRAMA VARCHAR(30), FORMA VARCHAR(50), POSTAJA VARCHAR(20), "
            "SIFRA_UPORABNIK INTEGER, IZBRANA_SIFRA INTEGER CHECK (IZBRANA_SIFRA < 100))");
    ASSERT_TRUE(ensure_layout_tables().isEmpty());
    ASSERT_TRUE(save_chosen_layout("form_plan", 7));
    EXPECT_EQ(rows("SELECT FORMA, IZBRANA_SIFRA FROM IZBRANI_GUMBI"), QStringList({"form_plan|7"}));
    EXPECT_TRUE(save_chosen_layout("form_plan", 8));
    EXPECT_EQ(rows("SELECT FORMA, IZBRANA_SIFRA FROM IZBRANI_GUMBI"), QStringList({"form_plan|8"}));
    ui->take_message_texts();

    EXPECT_FALSE(save_chosen_layout("form_plan", 200));
    EXPECT_EQ(rows("SELECT FORMA, IZBRANA_SIFRA FROM IZBRANI_GUMBI"), QStringList({"form_plan|8"}));
    EXPECT_FALSE(ui->take_message_texts().isEmpty()) << "the refusal is said";
}

// A server kind without explicit transactions: the old layout's rows would go before the
// new ones are in place. Neither the layout nor the choice changes, and it is said.
TEST_F(LayoutStore, ASaveThatGetsNoTransactionKeepsTheOldLayout) {
    ASSERT_TRUE(ensure_layout_tables().isEmpty());
    Tform_plan form;
    test::show_active(&form);
    form.NaloziNastavitevGumbov(-1, false);
    const int code = save_layout("form_plan", 0, "Stara", LayoutOwner::Vse, false, form.VarButtons());
    ASSERT_EQ(code, 1);
    const QStringList layouts = rows("SELECT SIFRA, OPIS FROM NASTAVITVE_GUMBOV");
    const QStringList positions =
        rows("SELECT SIFRA, POS_INDEX, BACTION FROM NASTAVITVE_GUMBOV_POS ORDER BY POS_INDEX");
    const QStringList chosen = rows("SELECT FORMA, IZBRANA_SIFRA FROM IZBRANI_GUMBI");
    ui->take_message_texts();
    // The driver letter is changed for the two writes alone and put back before the assertions, so
    // the later reads run under the same setting as the copies taken above.
    defs.driver = 'S';
    const int saved = save_layout("form_plan", code, "Nova", LayoutOwner::Vse, false, form.VarButtons());
    const bool chose = save_chosen_layout("form_plan", 9);
    defs.driver = 'I';
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(chose);
    EXPECT_EQ(rows("SELECT SIFRA, OPIS FROM NASTAVITVE_GUMBOV"), layouts);
    EXPECT_EQ(rows("SELECT SIFRA, POS_INDEX, BACTION FROM NASTAVITVE_GUMBOV_POS ORDER BY POS_INDEX"), positions);
    EXPECT_EQ(rows("SELECT FORMA, IZBRANA_SIFRA FROM IZBRANI_GUMBI"), chosen);
    const QStringList said = ui->take_message_texts();
    ASSERT_EQ(said.size(), 2);
    for (const QString& text : said)
        EXPECT_TRUE(text.contains(QString::fromUtf8("ni mogoče začeti"))) << text.toStdString();
}

TEST_F(LayoutStore, TablesAreCreatedWhenMissing) {
    // Shows that the database starts without NASTAVITVE_GUMBOV, so its zero count below is the
    // work of ensure_layout_tables.
    EXPECT_TRUE(rows("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'NASTAVITVE_GUMBOV'").isEmpty());
    EXPECT_TRUE(ensure_layout_tables().isEmpty());
    for (const char* table : {"NASTAVITVE_GUMBOV", "NASTAVITVE_GUMBOV_POS", "IZBRANI_GUMBI", "CXGRID_GUMB"})
        EXPECT_EQ(rows(QString("SELECT COUNT(*) FROM %1").arg(table)), QStringList({"0"})) << table;
}

TEST_F(LayoutStore, AMissingTableIsReportedOnceAndTheManagerStillOpens) {
    // A procedure holds the name, so the table cannot be created.
    db.exec("CREATE PROCEDURE IZBRANI_GUMBI AS BEGIN END");
    // The result names the tables that could not be made. The others exist, which is why
    // NASTAVITVE_GUMBOV can be counted at the end.
    EXPECT_EQ(ensure_layout_tables(), QStringList({"IZBRANI_GUMBI"}));
    Tform_plan form;
    test::show_active(&form);
    int code = 0;
    // Two rounds, because the message must appear once in total, not once per opening. The hook
    // does not press cxbZapri, so the call returns only because cxbNov ends the dialog.
    for (int i = 0; i < 2; ++i) {
        bool opened = false;
        on_next_button_settings([&opened](Tvf_nastavitve_gumbov* m) {
            opened = true;
            EXPECT_EQ(m->lbNast->count(), 0);
            m->cxbNov->click();  // nothing is written
        });
        open_layout_manager(&form, form.VarButtons(), code);
        EXPECT_TRUE(opened);
    }
    const QStringList texts = ui->take_message_texts();
    EXPECT_EQ(texts, QStringList({"Nastavitve gumbov niso na voljo: v bazi ni tabel IZBRANI_GUMBI."}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM NASTAVITVE_GUMBOV"), QStringList({"0"}));
}

}  // namespace
}  // namespace zeter
