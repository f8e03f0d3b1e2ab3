// The extra-index window offscreen: it opens only where DODATNI_INDEKSI exists, adds an
// index through the parameter dialog (refusals shown there), and F9 stores and rebuilds.
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/table_definitions.h"
#include "forms/interfaces/param_dialog.h"
#include "schema/catalogue.h"
#include "schema/create_tables.h"
#include "schema/extra_indexes/extra_index_window.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTableView>

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

// Row i (from 1) of the dialog "Vnos indexa": the column pickers 1 to 7, the radio group
// "Sortiranje" 8, the memo "Opis" 9.
QWidget* row(test::EkranDriver& d, int i) {
    // The buffer is indexed directly with the row number, which starts at 1. A missing row is
    // recorded as a failure but does not stop the test, so callers get nullptr and must check it
    // before using the widget.
    const auto& buf = d.dialog().model().buf;
    if (i >= static_cast<int>(buf.size()) || !buf[i].obj1) {
        ADD_FAILURE() << "no row " << i;
        return nullptr;
    }
    return buf[i].obj1;
}

// Picks each column by its text in the pickers 1, 2, ... (empty: the blank item "no
// column"); the sort order and the description.
void fill(test::EkranDriver& d, const QStringList& columns, int sortiranje = 0, const QString& opis = {}) {
    // Columns are counted from 0 and dialog rows from 1. The list may be shorter than seven,
    // because value(i) past its end is empty and picks the blank item; a second call therefore
    // clears what an earlier one chose.
    for (int i = 0; i < 7; ++i) {
        auto* combo = qobject_cast<QComboBox*>(row(d, i + 1));
        // A failed ASSERT leaves this helper only. The calling step goes on, with the failure
        // recorded.
        ASSERT_NE(combo, nullptr) << i;
        const QString column = columns.value(i).isEmpty() ? QStringLiteral(" ") : columns.value(i);
        // The match must be exact, so that the single space finds the blank item and a column name
        // cannot hit another that contains it.
        const int at = combo->findText(column, Qt::MatchExactly);
        ASSERT_GE(at, 0) << columns.value(i).toStdString();
        d.set_choice(combo->objectName(), at);
    }
    d.set_choice(row(d, 8)->objectName(), sortiranje);
    // An empty description leaves the memo as it is; it does not clear it.
    if (!opis.isEmpty()) d.set_text(row(d, 9)->objectName(), opis);
}

// SetUp makes ARTIKEL but not DODATNI_INDEKSI, because one test needs a database without it. The
// others call make_extra_table before they build the window, which reads and marks the rows as
// soon as it is constructed.
class ExtraIndexWindow : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.ime_programa = "ZAVIZ";
        defs_.dodaj("ARTIKEL", false, {"AUTO_ID:A", "SIFRA:C10", "NAZIV:C40", "SKUPINA:I"}, {"AUTO_ID", "SIFRA"});
        company_.emplace(db_, defs_);
        ASSERT_TRUE(kreiraj_vse(defs_).ok());
    }
    void TearDown() override { company_.reset(); }
    // The definition has to be added before kreiraj_vse can make the table by name. Naming the
    // table keeps this second run to DODATNI_INDEKSI, as ARTIKEL was already made in SetUp.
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
};

TEST_F(ExtraIndexWindow, WithoutTheTableOnlyAWarning) {
    // Goes through the opening function, which looks for the table first. The other tests build
    // Tvf_dodatni_index directly and so bypass that check.
    open_extra_indexes("ARTIKEL", db_.connection_name(), &defs_);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->messages()[0].text.trimmed(), "Tabela DODATNI_INDEKSI v tej bazi ne obstaja!");
}

TEST_F(ExtraIndexWindow, AddsThroughTheDialogAndStoresOnF9) {
    make_extra_table();
    Tvf_dodatni_index form(defs_, db_.connection_name(), "ARTIKEL");
    form.show();
    EXPECT_EQ(form.windowTitle(), "Dodatni index");
    // Two records, for the table's own indexes 0 and 1. The extra ones have a grid of their own.
    EXPECT_EQ(form.m_index().record_count(), 2);
    EXPECT_EQ(form.g_index->model()->headerData(10, Qt::Horizontal).toString(), "Ključ");
    // Index 0 is the unique key: ticked; index 1 is not.
    EXPECT_EQ(form.g_index->model()->index(0, 10).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(form.g_index->model()->index(1, 10).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // The dialog: seven drop-downs of the table's columns after a blank item,
    // the radio group and the memo. Refusals are shown in it and it stays open.
    {
        // The steps must be queued before the click, which opens the dialog and plays them. A
        // refused F9 leaves the dialog open, so the next step continues in the same one.
        test::EkranScript script;
        script.then([](test::EkranDriver& d) {
            EXPECT_EQ(d.dialog().windowTitle(), "Vnos indexa");
            for (int i = 1; i <= 7; ++i) {
                auto* combo = qobject_cast<QComboBox*>(row(d, i));
                ASSERT_NE(combo, nullptr) << i;
                QStringList items;
                for (int k = 0; k < combo->count(); ++k) items << combo->itemText(k);
                // The blank item comes first and is the one selected at the start, so an untouched
                // picker means no column.
                EXPECT_EQ(items, (QStringList{" ", "AUTO_ID", "SIFRA", "NAZIV", "SKUPINA"})) << i;
                EXPECT_EQ(combo->currentText(), " ");
            }
            auto* group = qobject_cast<QGroupBox*>(row(d, 8));
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->title().trimmed(), "Sortiranje");
            QStringList choices;
            for (QRadioButton* b : group->findChildren<QRadioButton*>()) choices << b->text();
            EXPECT_EQ(choices, (QStringList{"naraščajoče", "padajoče"}));
            EXPECT_EQ(d.choice(group->objectName()), 0);
            EXPECT_NE(qobject_cast<QPlainTextEdit*>(row(d, 9)), nullptr);
            fill(d, {"SIFRA"});  // the own unique index, ascending
            d.f9();
        });
        script.then([](test::EkranDriver& d) {
            // The second picker is blank and the third is filled, a gap that has to be refused
            // before anything is added.
            fill(d, {"SKUPINA", "", "NAZIV"});
            d.f9();
        });
        script.then([](test::EkranDriver& d) {
            // Every picker is set again, so nothing is left from the refused attempt. Sort order 1
            // is the second radio item, descending.
            fill(d, {"SKUPINA", "NAZIV"}, 1, "  prva vrstica  \ndruga");
            d.f9();
        });
        form.b_novi->click();
        // Two refusals and one accepted entry: three steps have run by the time the click returns.
        EXPECT_EQ(script.played(), 3);
    }
    QStringList refusals;
    for (const test::RecordedMessage& m : ui_->messages()) refusals << m.text.trimmed();
    // The texts are expected in the order of the attempts: first the duplicate of the table's
    // index on SIFRA, then the gap.
    EXPECT_EQ(refusals, (QStringList{"Indeks že obstaja!", "Najprej vnesi drugi index (Polje 2)!"}));
    EXPECT_EQ(form.m_index_dodatni().record_count(), 1);
    EXPECT_EQ(form.g_index_dodatni->model()->data(form.g_index_dodatni->model()->index(0, 1)).toString(), "SKUPINA");
    ASSERT_EQ(form.editor().extra().size(), 1u);
    // The typed lines are trimmed and each ends in a space and a line break, so "  prva vrstica  "
    // becomes "prva vrstica " plus the break.
    EXPECT_EQ(form.editor().extra()[0].opis, "prva vrstica \ndruga \n");

    // The same columns descending are refused now; Esc adds nothing.
    {
        // The first script ended with its block, so this one starts with its own count of steps.
        test::EkranScript again;
        again.then([](test::EkranDriver& d) {
            fill(d, {"SKUPINA", "NAZIV"}, 1);
            d.f9();
        });
        // The refused dialog is still open and needs this step to close it.
        again.then([](test::EkranDriver& d) { d.esc(); });
        // Removes the two earlier refusals, so the single message expected below can only come
        // from this dialog.
        ui_->clear_messages();
        form.b_novi->click();
        EXPECT_EQ(again.played(), 2);
    }
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->messages()[0].text.trimmed(), "Indeks že obstaja!");
    // Neither the refusal nor Esc changed the list; the accepted entry is still the one entry
    // there.
    EXPECT_EQ(form.editor().extra().size(), 1u);

    // Confirming closes the window when both the rows and the indexes succeed. The entry added in
    // the dialog becomes index 101, and its row ends with status 1, no longer held.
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
    // Status 2 shows that opening the window already took the row that was inserted with status 1.
    EXPECT_EQ(db_.query("SELECT STATUS FROM DODATNI_INDEKSI")->field(0).as_integer(), 2);
    // The answer has to be set before the click, since the question is asked while the click is
    // being handled.
    ui_->answer_next(false);
    form.b_brisi->click();
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Ali brišem izbrani index?");
    // After a "no" the entry is still in the editor.
    EXPECT_EQ(form.editor().extra().size(), 1u);
    ui_->answer_next(true);
    form.b_brisi->click();
    EXPECT_TRUE(form.editor().extra().empty());
    form.b_prekini->click();
    EXPECT_EQ(db_.query("SELECT STATUS FROM DODATNI_INDEKSI")->field(0).as_integer(), 1);
    // The "yes" removed the entry from the editor's list alone. Leaving without confirming keeps
    // the stored row and gives it back with status 1.
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM DODATNI_INDEKSI")->field(0).as_integer(), 1);
}

// A picture of "Vnos indexa" as it is shown: the seven drop-downs and the radio group are
// drawn inside it (each a region with more than one colour), every picker offers the columns.
TEST_F(ExtraIndexWindow, ThePictureOfTheDialogShowsItsDropDownsAndRadioGroup) {
    make_extra_table();
    Tvf_dodatni_index form(defs_, db_.connection_name(), "ARTIKEL");
    form.show();
    // The folder is ZETER_SCREENSHOT_DIR if set, otherwise ZETER_TEST_TMP, otherwise the system's
    // temporary folder, so the test also runs with neither variable set.
    const QString path = qEnvironmentVariable("ZETER_SCREENSHOT_DIR", qEnvironmentVariable("ZETER_TEST_TMP", QDir::tempPath())) +
                         "/vnos_indexa.png";
    test::EkranScript script;
    script.then([&](test::EkranDriver& d) {
        auto* first = qobject_cast<QComboBox*>(row(d, 1));
        ASSERT_NE(first, nullptr);
        d.set_choice(first->objectName(), first->findText("NAZIV"));
        d.set_choice(row(d, 8)->objectName(), 1);
        // Lets pending events run after the two changes, so that the picture shows the dialog with
        // its new choices.
        QApplication::processEvents();
        ASSERT_TRUE(d.dialog().grab().save(path)) << path.toStdString();
        // Read back from the saved file, so the checks below apply to the picture on disk and not
        // to the widget in memory.
        const QImage picture(path);
        ASSERT_FALSE(picture.isNull());
        const qreal scale = picture.devicePixelRatio();
        EXPECT_EQ(picture.width(), qRound(d.dialog().width() * scale));
        std::vector<QWidget*> shown;
        // Rows 1 to 8 are the pickers and the radio group; the memo in row 9 is not examined.
        for (int i = 1; i <= 8; ++i) shown.push_back(row(d, i));
        for (QWidget* w : shown) {
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
            // Moves the widget's corner into the dialog's coordinates and scales it to picture
            // pixels. The rectangle must lie within the picture before its pixels are read.
            const QRect r(w->mapTo(&d.dialog(), QPoint(0, 0)) * scale, w->size() * scale);
            ASSERT_TRUE(picture.rect().contains(r)) << w->objectName().toStdString();
            QSet<QRgb> colours;
            // Steps of 2 in both directions read about one pixel in four, enough to see whether
            // something is drawn.
            for (int y = r.top(); y <= r.bottom(); y += 2)
                for (int x = r.left(); x <= r.right(); x += 2) colours.insert(picture.pixel(x, y));
            // At least three colours are needed, so a flat area fails, and so does one with a
            // single plain line on its background.
            EXPECT_GT(colours.size(), 2) << w->objectName().toStdString();
        }
        // The picked column and the second radio item are what the picture shows.
        EXPECT_EQ(first->currentText(), "NAZIV");
        EXPECT_EQ(d.choice(row(d, 8)->objectName()), 1);
        // Closes the dialog without adding, which the empty list after the click confirms.
        d.esc();
    });
    form.b_novi->click();
    EXPECT_EQ(script.played(), 1);
    EXPECT_TRUE(form.editor().extra().empty());
}

}  // namespace
}  // namespace zeter
