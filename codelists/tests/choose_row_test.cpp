// The choose-a-row dialog over the fixture's tables: five returned fields, positioning,
// captions and formats, the buttons' texts, Esc with a question, no rows, a failing
// statement; and the parameter dialog's company list through it.
#include "sifrant_fixture.h"

#include "codelists/register_codelists.h"
#include "codelists/vf_izbira_vnosa.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/executor.h"
#include "core/startup/company_databases.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "forms/binding/dataset_table_model.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/testing/ekran_script.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace zeter::test {
namespace {

// Plays the step on the next choose-a-row dialog that is shown modally.
void on_next_dialog(std::function<void(Tvf_izbira_vnosa&)> step) {
    // The dialog runs its own modal loop inside the call under test, so nothing after that call
    // can reach it. The timer is therefore started beforehand and fires from within that loop; its
    // parent is qApp because this function has long returned by then.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
        // Another modal window, such as the parameter dialog that opens the list, fails the cast,
        // and the poll simply tries again on the next tick.
        auto* d = qobject_cast<Tvf_izbira_vnosa*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        // Stop before the step runs: its key presses can open a nested event loop, where another
        // tick would play the step a second time. Deletion is deferred because this lambda, with
        // its captured step, belongs to the timer being deleted.
        poll->stop();
        poll->deleteLater();
        step(*d);
    });
    poll->start(10);
}

void select_row(Tvf_izbira_vnosa& d, int row) {
    // Moves the current index as well as the selection; row counts from 0 in the model.
    d.DBGrid1->selectionModel()->setCurrentIndex(d.model()->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                              QItemSelectionModel::Rows);
}

QStringList captions(Tvf_izbira_vnosa& d) {
    QStringList out;
    // Hidden columns are skipped, so a position in the result need not be a model column number.
    for (int c = 0; c < d.model()->columnCount(); ++c)
        if (!d.DBGrid1->isColumnHidden(c)) out << d.model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

class ChooseRow : public SifrantFixture {
protected:
    ChooseRowOptions options() {
        ChooseRowOptions o;
        o.NewCaption = "Izbira mesta";
        // The cast keeps the quotient fractional: 40 / 3 gives 13.33..., where an integer division
        // would cut it to 13.
        o.SqlStr = "select SIFRA, NAZIV, SIFRA * 2 as DVOJNA_SIFRA, cast(SIFRA as double precision) / 3 as TRETJINA, "
                   "'x' as PETI from SM order by SIFRA";
        o.ime_v1 = "SIFRA";
        o.ime_v2 = "NAZIV";
        o.ime_v3 = "DVOJNA_SIFRA";
        o.ime_v4 = "TRETJINA";
        o.ime_v5 = "PETI";
        o.obvestilo_ni_zapisov = true;
        return o;
    }
};

TEST_F(ChooseRow, ReturnsTheFiveFieldsOfTheChosenRow) {
    ChooseRowOptions o = options();
    o.vrni_v1 = 30;
    o.nazivi_stolpcev = {QString::fromUtf8("Šifra"), "", "Dvojna"};
    // The third width belongs to DVOJNA_SIFRA. Hiding it must not stop its value from being
    // returned, which the check for 80 below proves.
    o.sirine_stolpcev = {10, 30, 0};
    o.c_izhod = "Konec";
    QString title, current, tretjina, exit_text, print_text;
    QStringList shown;
    // Starts as true so that the later EXPECT_FALSE also fails if the step never ran.
    bool print_visible = true;
    // The step captures locals by reference, which holds because choose_row returns after the
    // dialog has closed. Values are copied out here and compared afterwards.
    on_next_dialog([&](Tvf_izbira_vnosa& d) {
        title = d.windowTitle();
        current = d.value_of("SIFRA").toString();
        shown = captions(d);
        // Row 0 is code 10, and 10 / 3 is shown as 3,33. Column 2 is TRETJINA since the zero-width
        // field before it takes no column in the model.
        tretjina = d.model()->index(0, 2).data().toString();
        exit_text = d.btnIzhod->text();
        print_text = d.btnIzpisi->text();
        // Must be read while the dialog is open; after closing, isVisible() is false for whatever
        // button is asked.
        print_visible = d.btnIzpisi->isVisible();
        screenshot(&d, "choose_row.png");
        // One row below the opening position 30, so Enter returns the row of code 40.
        select_row(d, d.data()->position() + 1);
        press(&d, Qt::Key_Return);
    });
    const ChooseRowResult r = choose_row(o);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(title, "IZBIRA MESTA");
    EXPECT_EQ(current, "30");
    // Captions by position; a field without one shows its name with blanks for "_";
    // width 0 hides the field.
    EXPECT_EQ(shown, (QStringList{QString::fromUtf8("Šifra"), "NAZIV", "TRETJINA", "PETI"}));
    EXPECT_EQ(tretjina, "3,33");
    EXPECT_EQ(exit_text, "Esc  Konec");
    EXPECT_EQ(print_text, QString::fromUtf8("F5  Izpiši dokument"));
    EXPECT_FALSE(print_visible);
    EXPECT_EQ(o.vrni_v1.toInt(), 40);
    EXPECT_EQ(o.vrni_v2.toString().trimmed(), QString::fromUtf8("Stroškovno mesto 40"));
    EXPECT_EQ(o.vrni_v3.toInt(), 80);
    // The full value comes back, not the two decimals shown in the grid.
    EXPECT_NEAR(o.vrni_v4.toDouble(), 40.0 / 3, 1e-9);
    EXPECT_EQ(o.vrni_v5.toString(), "x");
}

TEST_F(ChooseRow, PositionsOnTheValueElseOnTheLastOrFirstRow) {
    // v1 is sought in SIFRA; locate2 asks for v2 to match in NAZIV as well. first picks the row
    // used when nothing is found.
    struct Case {
        QVariant v1, v2;
        bool v2_field, locate2, first;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {70, {}, false, false, false, "70"},
        {75, {}, false, false, false, "300"},  // no such code: the last row
        {75, {}, false, false, true, "10"},    // ... or the first
        {90, QString::fromUtf8("Stroškovno mesto 9"), true, true, true, "90"},  // both values, the name partly
        {20, QString::fromUtf8("Stroškovno mesto 9"), true, true, true, "20"},  // the pair fails: the first value
    };
    for (const Case& c : cases) {
        // Fresh options for each case, since choose_row writes its results into the object it is
        // given.
        ChooseRowOptions o = options();
        o.ime_v2 = c.v2_field ? "NAZIV" : "";
        o.vrni_v1 = c.v1;
        o.vrni_v2 = c.v2;
        o.ALocateV2 = c.locate2;
        o.na_prvi_zapis = c.first;
        QString current;
        on_next_dialog([&](Tvf_izbira_vnosa& d) {
            current = d.value_of("SIFRA").toString();
            press(&d, Qt::Key_Escape);
        });
        const QVariant before = o.vrni_v1;
        EXPECT_FALSE(choose_row(o).ok);
        EXPECT_EQ(current, c.expected) << c.v1.toString().toStdString();
        EXPECT_EQ(o.vrni_v1, before);  // Esc leaves the values as they were
    }
}

TEST_F(ChooseRow, EscAsksWhenToldToAndACallerDatasetIsShownAsACopy) {
    memdata::MemDataset rows;
    rows.add_field("KODA", db::FieldType::VarChar, 10);
    rows.add_field("OPIS", db::FieldType::VarChar, 20);
    ASSERT_TRUE(rows.open());
    rows.append_record({"A", "Prvi"});
    rows.append_record({"B", "Drugi"});
    PickFromQueryOptions p;
    p.NewCaption = "Kode";
    p.ime_v1 = "KODA";
    p.ime_v2 = "OPIS";
    p.DataSet = &rows;
    p.PotrdiZapiranje = true;
    p.na_prvi_zapis = true;
    // "ostane" differs from the OPIS of row B, so a cancelled dialog that still wrote the row back
    // would be noticed.
    QString v1 = "B", v2 = "ostane";
    // Answers are used in the order queued: the first Esc gets no, the second gets yes.
    ui_->answer_next(false);  // "Ali zaprem okno?": no, it stays open
    ui_->answer_next(true);
    int escapes = 0;
    on_next_dialog([&](Tvf_izbira_vnosa& d) {
        press(&d, Qt::Key_Escape);
        // Counts the dialog still being open after the refused close, so the expected total is 1.
        escapes += d.isVisible() ? 1 : 0;
        press(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(pick_from_query_str(p, v1, v2).ok);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(ui_->take_message_texts(), (QStringList{"Ali zaprem okno?", "Ali zaprem okno?"}));
    EXPECT_EQ(v1, "B");
    EXPECT_EQ(v2, "ostane");

    // Enter on the positioned row: both values come back; the caller's rows are untouched.
    on_next_dialog([](Tvf_izbira_vnosa& d) { press(&d, Qt::Key_Return); });
    EXPECT_TRUE(pick_from_query_str(p, v1, v2).ok);
    EXPECT_EQ(v1, "B");
    EXPECT_EQ(v2, "Drugi");
    EXPECT_EQ(rows.record_count(), 2);
}

TEST_F(ChooseRow, NoRowsAndFailuresAreResultsNotDialogs) {
    ChooseRowOptions o = options();
    o.SqlStr = "select SIFRA, NAZIV from SM where SIFRA < 0";
    // The statement selects two columns, and a named field missing from the data is an error of
    // its own, so the other three names are cleared.
    o.ime_v3 = o.ime_v4 = o.ime_v5 = "";
    o.vrni_v1 = 5;
    EXPECT_FALSE(choose_row(o).ok);
    // Taking the texts also empties the record, so the check after the next call sees just what
    // that call adds.
    EXPECT_EQ(ui_->take_message_texts(), QStringList{"Pod izbranimi pogoji ni zapisov!"});
    EXPECT_EQ(o.vrni_v1.toInt(), 5);
    o.obvestilo_ni_zapisov = false;
    EXPECT_FALSE(choose_row(o).ok);
    EXPECT_TRUE(ui_->messages().empty());

    o.SqlStr = "select SIFRA from NI_TAKE_TABELE";
    const ChooseRowResult failed = choose_row(o);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_TRUE(ui_->messages().empty()) << "the caller shows the failure";

    o.SqlStr = "select SIFRA from SM";
    o.ime_v2 = "NI_POLJA";
    const ChooseRowResult no_field = choose_row(o);
    EXPECT_EQ(no_field.error, "V podatkih ni polja NI_POLJA");

    // A statement that is not a query must come back as an error, and the row count shows that it
    // changed nothing.
    o.SqlStr = "delete from SM";
    EXPECT_FALSE(choose_row(o).error.isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM SM"), 30);
}

// The company register of a companies database in the test's own folder.
class CompanyListTest : public ::testing::Test {
protected:
    // The company state is shared by the whole process, so it is reset before it is filled and
    // again in the destructor. folder_ is already constructed when this body runs, although it is
    // declared further down.
    CompanyListTest() {
        reset_company_state();
        init_database_logins();
        current_company().IBInfo.ver_fb_3x = true;
        // QTemporaryDir::path() has no trailing slash, hence the added one.
        current_company().exe_dir = folder_.path() + "/";
        current_company().dbExt = "fdb";
        current_company().linux = true;
        register_codelists();
    }
    ~CompanyListTest() override { reset_company_state(); }

    TempSettings settings_;
    RecordingUiGuard ui_;
    // Qt replaces XXXXXX with unique characters and removes the directory with the object, which
    // happens after the destructor body has reset the state.
    QTemporaryDir folder_{private_temp_root() + "/firme-XXXXXX"};
};

TEST_F(CompanyListTest, TheParameterDialogsCompanyListIsTheChooseARowDialog) {
    {
        // The inner block releases this handle before the dialog opens; the connection's name
        // directs the statements to the companies database.
        auto firme = open_firme_connection(true, "_SETUP");
        execute_sql("create table ZAVIZ (SIFRA integer not null primary key, NAZIV varchar(60))", true, firme->name());
        execute_sql("insert into ZAVIZ (SIFRA, NAZIV) values (5, 'Kovač d.o.o.')", true, firme->name());
        execute_sql("insert into ZAVIZ (SIFRA, NAZIV) values (8, 'Mlin s.p.')", true, firme->name());
    }
    int firma = 8;
    paramdialog::TForm_ekran d(nullptr, "Podjetja");
    d.add_sif_firma("Podjetje", firma, -1);
    QString title, at_open;
    QStringList shown;
    const int result = run_dialog(d, {[&](EkranDriver& s) {
        // Registered before F1 is pressed, because that press does not return until the inner
        // dialog has closed.
        on_next_dialog([&](Tvf_izbira_vnosa& pick) {
            title = pick.windowTitle();
            at_open = pick.value_of("SIFRA").toString();
            shown = captions(pick);
            // Row 0 is company 5, while the dialog opened on 8, so the field's change from 8 to 5
            // comes from the choice.
            select_row(pick, 0);
            press(&pick, Qt::Key_Return);
        });
        s.set_text("VNOSF2_1", "8");
        s.focus("VNOSF2_1");
        s.press(Qt::Key_F1);
        EXPECT_EQ(s.text("VNOSF2_1"), "5");
        EXPECT_EQ(s.text("LAB2_1"), QString::fromUtf8("Kovač d.o.o."));
        s.f9();
    }});
    EXPECT_EQ(result, paramdialog::kPotrdi);
    EXPECT_EQ(title, "SEZNAM PODJETIJ");
    EXPECT_EQ(at_open, "8");
    EXPECT_EQ(shown, (QStringList{"Podjetje", "Naziv podjetja"}));
    // The bound variable started as 8 and takes the chosen code once F9 confirms the dialog.
    EXPECT_EQ(firma, 5);
}

}  // namespace
}  // namespace zeter::test
