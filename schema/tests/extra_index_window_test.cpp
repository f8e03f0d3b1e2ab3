// The extra-index window offscreen: it opens only where DODATNI_INDEKSI exists, adds an
// index through the parameter dialog (refusals shown there), and F9 stores and rebuilds.
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/table_definitions.h"
#include "forms/interfaces/param_dialog.h"
#include "schema/catalogue.h"
#include "schema/create_tables.h"
#include "schema/extra_indexes/extra_index_window.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace zeter {
namespace {

// Fills the text fields in order and ticks the boxes from each script; the confirmation
// check's refusals are kept and the next script is tried.
class ScriptedDialog : public TForm_ekran {
public:
    struct Script {
        QStringList texts;
        bool tick = false;
    };
    ScriptedDialog(std::deque<Script>& scripts, QStringList& refusals) : scripts_(scripts), refusals_(refusals) {}
    void add_checkbox(const QString&, bool* value) override { boxes_.push_back(value); }
    void add_izhod(const QString&, int*) override {}
    void add_text(const QString&, QString* value, int) override { texts_.push_back(value); }
    void add_label(const QString&) override {}
    void set_confirm_check(std::function<QString()> check) override { check_ = std::move(check); }
    int ShowModal() override {
        while (!scripts_.empty()) {
            const Script s = scripts_.front();
            scripts_.pop_front();
            for (size_t i = 0; i < texts_.size(); ++i) *texts_[i] = s.texts.value(static_cast<int>(i));
            for (bool* b : boxes_) *b = s.tick;
            const QString refusal = check_ ? check_() : QString();
            if (refusal.isEmpty()) return 1;
            refusals_ << refusal;
        }
        return kModalCancel;
    }

private:
    std::deque<Script>& scripts_;
    QStringList& refusals_;
    std::vector<QString*> texts_;
    std::vector<bool*> boxes_;
    std::function<QString()> check_;
};

class ExtraIndexWindow : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.ime_programa = "ZAVIZ";
        defs_.dodaj("ARTIKEL", false, {"AUTO_ID:A", "SIFRA:C10", "NAZIV:C40", "SKUPINA:I"}, {"AUTO_ID", "SIFRA"});
        company_.emplace(db_, defs_);
        ASSERT_TRUE(kreiraj_vse(defs_).ok());
        previous_ = set_param_dialog_factory(
            [this](const QString&, int) { return std::make_unique<ScriptedDialog>(scripts_, refusals_); });
    }
    void TearDown() override {
        set_param_dialog_factory(previous_);
        company_.reset();
    }
    void make_extra_table() {
        defs_.dodaj("DODATNI_INDEKSI", false,
                    {"ZS:I", "IME_PROGRAMA:C10", "IME_TABELE:C30", "POLJE1:C30", "POLJE2:C30", "POLJE3:C30",
                     "POLJE4:C30", "POLJE5:C30", "POLJE6:C30", "POLJE7:C30", "SORTIRANJE:I", "OPIS:M",
                     "UPORABNIK:C20", "ID_UPORABNIK:I", "POSTAJA:C20", "KDAJ:D", "STATUS:I"});
        ASSERT_TRUE(kreiraj_vse(defs_, "DODATNI_INDEKSI").ok());
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    std::deque<ScriptedDialog::Script> scripts_;
    QStringList refusals_;
    ParamDialogFactory previous_;
};

TEST_F(ExtraIndexWindow, WithoutTheTableOnlyAWarning) {
    open_extra_indexes("ARTIKEL", db_.connection_name(), &defs_);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->messages()[0].text.trimmed(), "Tabela DODATNI_INDEKSI v tej bazi ne obstaja!");
}

TEST_F(ExtraIndexWindow, AddsThroughTheDialogAndStoresOnF9) {
    make_extra_table();
    Tvf_dodatni_index form(defs_, db_.connection_name(), "ARTIKEL");
    form.show();
    EXPECT_EQ(form.windowTitle(), "Dodatni index");
    EXPECT_EQ(form.m_index().record_count(), 2);
    EXPECT_EQ(form.g_index->model()->headerData(10, Qt::Horizontal).toString(), "Ključ");
    // Index 0 is the unique key: ticked; index 1 is not.
    EXPECT_EQ(form.g_index->model()->index(0, 10).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(form.g_index->model()->index(1, 10).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    scripts_ = {{{"SIFRA"}, false}, {{"SKUPINA", "", "NAZIV"}, false}, {{"skupina", "naziv", "", "", "", "", "", "Opis"}, true}};
    form.b_novi->click();
    EXPECT_EQ(refusals_, (QStringList{"Indeks že obstaja!", "Najprej vnesi drugi index (Polje 2)!"}));
    EXPECT_EQ(form.m_index_dodatni().record_count(), 1);
    EXPECT_EQ(form.g_index_dodatni->model()->data(form.g_index_dodatni->model()->index(0, 1)).toString(), "SKUPINA");

    form.b_potrdi->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(index_obstaja(defs_, "ARTIKEL", 101));
    EXPECT_EQ(db_.query("SELECT STATUS FROM DODATNI_INDEKSI")->field(0).as_integer(), 1);
    EXPECT_EQ(db_.query("SELECT SORTIRANJE FROM DODATNI_INDEKSI")->field(0).as_integer(), 1);
}

TEST_F(ExtraIndexWindow, EscapeGivesTheRowsBackAndDeletingAsksFirst) {
    make_extra_table();
    db_.exec("INSERT INTO DODATNI_INDEKSI (ZS, IME_PROGRAMA, IME_TABELE, POLJE1, SORTIRANJE, STATUS) "
             "VALUES (1, 'ZAVIZ', 'ARTIKEL', 'NAZIV', 0, 1)");
    Tvf_dodatni_index form(defs_, db_.connection_name(), "ARTIKEL");
    form.show();
    EXPECT_EQ(db_.query("SELECT STATUS FROM DODATNI_INDEKSI")->field(0).as_integer(), 2);
    ui_->answer_next(false);
    form.b_brisi->click();
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Ali brišem izbrani index?");
    EXPECT_EQ(form.editor().extra().size(), 1u);
    ui_->answer_next(true);
    form.b_brisi->click();
    EXPECT_TRUE(form.editor().extra().empty());
    form.b_prekini->click();
    EXPECT_EQ(db_.query("SELECT STATUS FROM DODATNI_INDEKSI")->field(0).as_integer(), 1);
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM DODATNI_INDEKSI")->field(0).as_integer(), 1);
}

}  // namespace
}  // namespace zeter
