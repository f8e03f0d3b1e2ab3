// The multi-record picker over the fixture's tables: a code list's window with a passed
// text, the marking commands with the grid filtered, sorting that keeps the marks, the
// keys a text cannot name, the failures, and choose_many_from_query shown modally.
#include "sifrant_fixture.h"

#include "codelists/izbira_vec_zapisov.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "paramdialog/multisif/multi_select_hook.h"

#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace zeter::test {
namespace {

void on_next_picker(std::function<void(TfIzbiraVecZapisov&)> step) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
        TfIzbiraVecZapisov* p = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<TfIzbiraVecZapisov*>(w); candidate && candidate->isVisible()) p = candidate;
        if (!p) return;
        poll->stop();
        poll->deleteLater();
        step(*p);
    });
    poll->start(10);
}

// The keys of dat's rows whose IZBRAN is 1, in dat's order.
QStringList marked_in_dat(TfIzbiraVecZapisov& p) {
    QStringList out;
    memdata::MemDataset* d = p.dat();
    const int izbran = d->field_index("IZBRAN");
    for (int r = 0; r < d->fetched_count(); ++r)
        if (d->rows()[static_cast<std::size_t>(r)][static_cast<std::size_t>(izbran)].toInt() == 1)
            out << p.GetSifraZapisa(r);
    return out;
}

class Picker : public SifrantFixture {
protected:
    std::unique_ptr<TfIzbiraVecZapisov> open(const QString& list, const QString& text, const QString& extra = {},
                                             const QString& key = {}, QString* error = nullptr) {
        MultiSelectForCodeListOptions o;
        o.ImeSifranta = list;
        o.Koda = text;
        o.DodatniPogoj = extra;
        o.Polje = key;
        std::unique_ptr<TfIzbiraVecZapisov> p;
        open_multi_select_for_code_list(o, p, error);
        return p;
    }
};

TEST_F(Picker, ACodeListsWindowOpensWithThePassedTextMarked) {
    auto p = open("SM", "10..50-30");
    ASSERT_TRUE(p && p->dat());
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(p->dat()->record_count(), 30);
    EXPECT_EQ(p->fIzbira, "10..50-30");
    EXPECT_EQ(p->stevilo_izbranih, 4);
    EXPECT_EQ(marked_in_dat(*p), (QStringList{"10", "20", "40", "50"}));
    EXPECT_EQ(p->m_koda->toPlainText(), "10..50-30");
    EXPECT_EQ(p->objectName(), "fIzbiraVecZapisov_SM");
    // The columns: IZBRAN, the key, then the others.
    EXPECT_EQ(p->GetColumnIndex("izbran"), 0);
    EXPECT_EQ(p->GetColumnIndex("SIFRA"), 1);
    EXPECT_EQ(p->GetColumnIndex("NAZIV"), 2);
    EXPECT_EQ(p->GetColumnIndex(""), -1);
    p->db_nastej_vse->setChecked(true);
    EXPECT_EQ(p->fIzbira, "10,20,40,50");
    // A second window for the same table takes a numbered name.
    auto second = open("SM", "");
    EXPECT_EQ(second->objectName(), "fIzbiraVecZapisov_1_SM");
}

TEST_F(Picker, MarkingCommandsTellShownFromHiddenRows) {
    auto p = open("SM", "300");
    p->setWindowModality(Qt::ApplicationModal);  // as ShowModal: closing does not free it
    p->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p.get()));
    // Only the rows holding "mesto 1" are shown: 10 and 100 to 190.
    p->teIskalniNiz->setText("mesto 1");
    p->apply_search_text(false);
    ASSERT_EQ(p->proxy()->rowCount(), 11);
    p->IzberiVse();
    EXPECT_EQ(p->fIzbira, "10,100..190,300");
    p->ObrniIzbiro();  // the shown ones flip, the hidden 300 stays
    EXPECT_EQ(p->fIzbira, "300");
    p->ObrniIzbiro();
    p->PocistiIzbiro();  // also the hidden ones
    EXPECT_EQ(p->fIzbira, "");
    EXPECT_TRUE(marked_in_dat(*p).isEmpty());

    // Two selected rows: the commands work on them; "Izberi" on mixed rows marks both.
    p->teIskalniNiz->clear();
    p->apply_search_text(false);
    QItemSelectionModel* sel = p->gDat->selectionModel();
    const auto select = [&](int row) {
        sel->select(p->proxy()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    p->flip_record(1);  // 20
    select(1);
    select(2);
    p->Izberi();
    EXPECT_EQ(p->fIzbira, "20..30");
    EXPECT_TRUE(sel->selectedRows().isEmpty());
    select(1);
    select(2);
    p->Izberi();  // all marked: all unmarked
    EXPECT_EQ(p->fIzbira, "");
    // A click on the IZBRAN cell flips that record at once.
    p->gDat->selectionModel()->setCurrentIndex(p->proxy()->index(4, 1), QItemSelectionModel::ClearAndSelect);
    p->Izberi();
    EXPECT_EQ(p->fIzbira, "50");
    EXPECT_EQ(p->footer->text(), "1");
    // Its size is kept for the next window.
    p->resize(1010, 640);
    const QSize size = p->size();
    p->close();
    EXPECT_EQ(read_setting(kPickerSettings, "Sirina", -1).toInt(), size.width());
    EXPECT_EQ(read_setting(kPickerSettings, "Visina", -1).toInt(), size.height());
    // The next window takes it.
    auto next = open("SM", "");
    next->setWindowModality(Qt::ApplicationModal);
    next->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(next.get()));
    EXPECT_EQ(next->size(), size);
    next->close();
}

TEST_F(Picker, SortingKeepsTheMarksWithTheirRecords) {
    auto p = open("SM", "10,40,300");
    p->NoSplash = true;
    p->Sortiraj("NAZIV");
    p->Sortiraj("NAZIV");  // descending
    EXPECT_EQ(p->GetSifraZapisa(0), "90");
    EXPECT_EQ(marked_in_dat(*p), (QStringList{"40", "300", "10"}));
    EXPECT_EQ(p->fIzbira, "10,40,300");
    p->flip_record(0);  // 90, wherever it stands
    EXPECT_EQ(p->fIzbira, "10,40,90,300");
    // Confirming sorts by the key again.
    ASSERT_TRUE(p->Potrdi());
    EXPECT_EQ(p->GetSifraZapisa(0), "10");
    EXPECT_EQ(p->izhod, 0);
    EXPECT_EQ(p->fIzbira, "10,40,90,300");
}

TEST_F(Picker, KeysATextCannotNameAreRefusedOnConfirming) {
    db_.exec("INSERT INTO TEST_CHR VALUES ('ANA-MARI', 'Z minusom')");
    db_.exec("INSERT INTO TEST_CHR VALUES ('A,B', 'Z vejico')");
    auto p = open("TEST_CHR", "");
    ASSERT_TRUE(p && p->dat());
    for (int r = 0; r < p->dat()->record_count(); ++r)
        if (p->GetSifraZapisa(r) == "ANA-MARI") p->flip_record(r);
    EXPECT_FALSE(p->Potrdi());
    EXPECT_EQ(p->izhod, 1);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->take_message_texts().first().contains("\"ANA-MARI\""));
}

TEST_F(Picker, BadInputGivesAClearErrorAndLosesNothing) {
    QString error;
    std::unique_ptr<TfIzbiraVecZapisov> unknown = open("NI_TAKEGA", "1");
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(ui_->take_message_texts(), QStringList{"Nepoznan sifrant \"NI_TAKEGA\"!"});

    auto no_key = open("SM", "1", {}, "NI_POLJA", &error);
    EXPECT_EQ(error, "V podatkih ni polja NI_POLJA");
    ASSERT_NE(no_key, nullptr);
    EXPECT_EQ(no_key->dat(), nullptr);

    // No rows: the passed text waits in the search box.
    auto empty = open("SM", "10..20", "SIFRA < 0", {}, &error);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_NE(empty->dat(), nullptr);
    EXPECT_EQ(empty->dat()->record_count(), 0);
    EXPECT_EQ(empty->teIskalniNiz->text(), "10..20");
    EXPECT_EQ(empty->fIzbira, "");

    // Unknown codes and a range that ends before it starts mark nothing.
    auto p = open("SM", "9..3,7,300..10");
    EXPECT_EQ(p->fIzbira, "");

    ChooseManyOptions o;
    o.Polje = "SIFRA";
    o.Sql = "SELECT SIFRA FROM NI_TAKE_TABELE";
    QString text = "1..3";
    const ChooseManyResult failed = choose_many_from_query(text, o);
    EXPECT_EQ(failed.result, 0);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_EQ(text, "1..3");
    o.Sql = "SELECT NAZIV FROM SM";
    EXPECT_EQ(choose_many_from_query(text, o).error, "V podatkih ni polja SIFRA");
    EXPECT_TRUE(ui_->messages().empty()) << "the caller shows the failures";
}

TEST_F(Picker, ChooseManyFromQueryShowsThePickerAndReturnsTheText) {
    db_.exec("CREATE TABLE QO_IZPISI (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40))");
    db_.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 500) DO BEGIN "
             "INSERT INTO QO_IZPISI VALUES (:I, 'Izpis ' || :I); I = I + 1; END END");
    ChooseManyOptions o;
    o.Sql = "SELECT SIFRA, NAZIV FROM QO_IZPISI ORDER BY SIFRA";
    o.Polje = "SIFRA";
    QString text = "1..8-3-6";
    QString table;
    int rows = 0;
    bool listed_locked = true;
    on_next_picker([&](TfIzbiraVecZapisov& p) {
        table = p.ImeTabele;
        rows = p.dat()->record_count();
        listed_locked = !p.db_nastej_vse->isEnabled();
        EXPECT_EQ(p.fIzbira, "1..8-3-6");
        p.flip_record(9);  // 10
        screenshot(&p, "picker_500.png");
        p.Potrdi();
    });
    const ChooseManyResult r = choose_many_from_query(text, o);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(table, "QO_IZPISI");
    EXPECT_EQ(rows, 500);
    EXPECT_FALSE(listed_locked);
    EXPECT_EQ(text, "1..2,4..5,7..8,10");  // three gaps: the runs

    // Every marked code listed; Esc returns no confirmation.
    o.NastejVse = true;
    on_next_picker([&](TfIzbiraVecZapisov& p) {
        listed_locked = !p.db_nastej_vse->isEnabled();
        EXPECT_EQ(p.fIzbira, "1,2,4,5,7,8,10");
        press(&p, Qt::Key_Escape);
    });
    EXPECT_EQ(choose_many_from_query(text, o).result, 0);
    EXPECT_TRUE(listed_locked);
    EXPECT_EQ(text, "1..2,4..5,7..8,10");  // three gaps: the runs
}

TEST_F(Picker, TheParameterDialogsSeveralCodesFieldOpensItThroughItsPoint) {
    MultiSelectRequest r;
    r.code_list = "SM";
    r.codes = "20..40";
    on_next_picker([](TfIzbiraVecZapisov& p) {
        EXPECT_EQ(p.fIzbira, "20..40");
        p.flip_record(0);
        p.Potrdi();
    });
    EXPECT_EQ(open_multi_select(r), std::optional<QString>("10..40"));
    on_next_picker([](TfIzbiraVecZapisov& p) { p.Prekini(); });
    EXPECT_EQ(open_multi_select(r), std::nullopt);
}

}  // namespace
}  // namespace zeter::test
