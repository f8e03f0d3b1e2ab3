// The folder picker window: choosing, Esc, the recent list and the shortcuts.

#include "core/db/query.h"
#include "paramdialog/testing/ekran_script.h"
#include "scanning/folders/folder_picker.h"
#include "scanning/tests/store_fixture.h"
#include "testsupport/parameter_store.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::StoreDatabase;

// Tests the folder picker from the text of its stored lists to the window itself. The list
// functions are checked alone first. The window tests queue a step with when_shown before calling
// show_folder_picker, because that call returns only once the picker has closed; then they compare
// the returned folder and the parameters or rows it wrote. The last test has no folders, so it
// gets a warning and -1 instead of a choice.
TEST(FolderPickerLists, RecentFoldersAndTheirText) {
    FolderCodes recent = parse_folder_codes("5;7;9;");
    EXPECT_EQ(recent[0], 5);
    EXPECT_EQ(recent[3], 0);
    // A folder already in the list moves to the front and is not entered twice: 5;7;9 becomes
    // 7;5;9, with zeros up to twelve places.
    const FolderCodes chosen = updated_recent_folders(recent, 7);
    EXPECT_EQ(format_folder_codes(chosen), "7;5;9;0;0;0;0;0;0;0;0;0;");
    FolderCodes full{};
    for (int i = 0; i < 12; ++i) full[std::size_t(i)] = i + 1;
    // The list is full with 1 to 12, so the new 40 pushes out the last one, 12.
    EXPECT_EQ(format_folder_codes(updated_recent_folders(full, 40)), "40;1;2;3;4;5;6;7;8;9;10;11;");
    // Unreadable and empty parts still take up a place, so the 3 stays third, at index 2.
    EXPECT_EQ(parse_folder_codes("x;;3")[2], 3);
}

// Plays the step on the picker once it shows.
void when_shown(std::function<void(Tvf_sken_mapa_izbira&)> step) {
    // The zero timer fires in the event loop that runs while the picker is open. The step has to
    // end by closing the picker, or the waiting call does not return.
    QTimer::singleShot(0, [step] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<Tvf_sken_mapa_izbira*>(w); p && p->isVisible()) return step(*p);
        ADD_FAILURE() << "the picker is not shown";
    });
}

class FolderPicker : public ::testing::Test {
protected:
    void SetUp() override {
        params->values["MAPE_IZBIRA_GUMBI_ZADNJE"] = "5;7;9;";
        params->values["MAPE_IZBIRA_NASTAVLJENE"] = "4;";
        // Folders 1 to 10 are at the top and 11 to 30 lie below them: 11 and 21 under 1, 20 and 30
        // under 10. Every third one is stored as expanded.
        for (int i = 1; i <= 30; ++i)
            s.exec(QStringLiteral("insert into SKEN_MAPA (SIFRA, NADMAPA, NAZIV, EXPAND_NODE) values (%1, %2, 'Mapa %1', %3)")
                       .arg(i)
                       .arg(i > 10 ? (i - 1) % 10 + 1 : 0)
                       .arg(i % 3 == 0 ? 1 : 0));
    }
    StoreDatabase s;
    // GoogleTest builds the fixture anew for each test, so lists written by one test are not seen
    // by the next.
    zeter::test::ParameterStoreGuard params;
};

TEST_F(FolderPicker, ChoosingMovesTheFolderToTheFrontOfTheRecentList) {
    when_shown([](Tvf_sken_mapa_izbira& p) {
        EXPECT_EQ(p.windowTitle(), "Skeniranje - Izbira mape");
        EXPECT_EQ(p.BtnNastMape[0]->text(), "&1. Mapa 4");
        EXPECT_EQ(p.BtnZadnjeMape[1]->text(), "&E. Mapa 7");
        // Only three recent folders are stored; the fourth place holds 0 and its button is
        // disabled.
        EXPECT_FALSE(p.BtnZadnjeMape[3]->isEnabled());
        EXPECT_EQ(p.selected_folder(), 7);
        const QString shot = qEnvironmentVariable("SCANNING_SCREENSHOTS");
        if (!shot.isEmpty()) p.grab().save(shot + "/folder_picker.png");
        QTest::keyClick(p.tv, Qt::Key_F9);
    });
    EXPECT_EQ(show_folder_picker(7, {}), 7);
    EXPECT_EQ(params->written.value("MAPE_IZBIRA_GUMBI_ZADNJE").toString(), "7;5;9;0;0;0;0;0;0;0;0;0;");
}

TEST_F(FolderPicker, EscGivesTheInitialFolderAndButtonsChoose) {
    when_shown([](Tvf_sken_mapa_izbira& p) { QTest::keyClick(p.tv, Qt::Key_Escape); });
    // Esc returns the folder passed in and, unlike a choice, writes no recent list.
    EXPECT_EQ(show_folder_picker(4, {}), 4);
    EXPECT_TRUE(params->written.isEmpty());
    // A recent button chooses at once, without F9: the third one holds 9.
    when_shown([](Tvf_sken_mapa_izbira& p) { p.BtnZadnjeMape[2]->click(); });
    EXPECT_EQ(show_folder_picker(4, {}), 9);
    when_shown([](Tvf_sken_mapa_izbira& p) {
        // An empty shortcut takes the selected folder and keeps the picker open.
        p.BtnNastMape[1]->click();
        EXPECT_TRUE(p.isVisible());
        EXPECT_EQ(p.BtnNastMape[1]->text(), "&2. Mapa 12");
        // This shortcut is filled, so it closes the picker with its own folder 4, not with the
        // selected 12.
        p.BtnNastMape[0]->click();
    });
    EXPECT_EQ(show_folder_picker(12, {}), 4);
    EXPECT_EQ(params->written.value("MAPE_IZBIRA_NASTAVLJENE").toString(), "4;12;0;0;0;0;0;0;0;0;0;0;");
}

TEST_F(FolderPicker, RightClickDeletesAShortcutAndShowsCodes) {
    // The script must be waiting before button_settings opens its dialog, since it plays the
    // answers there.
    zeter::test::EkranScript script;
    script.then([](zeter::test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Brisanje bližnjice mape");
        d.set_check("VNOS_1", true);  // "Brisanje bližnjice (1): 1. Mapa 4"
        d.set_check("VNOS_2", true);  // show the codes
        d.f9();
    });
    when_shown([](Tvf_sken_mapa_izbira& p) {
        p.button_settings(0, true);
        // The texts have already changed when button_settings returns: the deleted shortcut keeps
        // only its number, and the recent buttons and the tree show codes.
        EXPECT_EQ(p.BtnNastMape[0]->text(), "&1. ");
        EXPECT_EQ(p.BtnZadnjeMape[0]->text(), "&D. Mapa 5 (5)");
        EXPECT_EQ(p.tv->currentItem()->text(0), "Mapa 7 (7)");
        QTest::keyClick(p.tv, Qt::Key_Escape);
    });
    show_folder_picker(7, {});
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(params->written.value("MAPE_IZBIRA_NASTAVLJENE").toString(), "0;0;0;0;0;0;0;0;0;0;0;0;");
    EXPECT_TRUE(params->written.value("MAPE_IZBIRA_PRIKAZI_SIFRO").toBool());
}

TEST_F(FolderPicker, ExpandingANodeIsStored) {
    when_shown([&](Tvf_sken_mapa_izbira& p) {
        QTreeWidgetItem* item = p.tv->topLevelItem(0);
        ASSERT_NE(item, nullptr);
        item->setExpanded(!item->isExpanded());
        QTest::keyClick(p.tv, Qt::Key_Escape);
    });
    // The step above is only queued, so this count is still the one from before the node is
    // flipped.
    const int expanded_before = s.count("SKEN_MAPA", "EXPAND_NODE=1");
    show_folder_picker(0, {});
    // The flip may open or close the node, so the count may go either way; only a change is
    // required.
    EXPECT_NE(s.count("SKEN_MAPA", "EXPAND_NODE=1"), expanded_before);
}

TEST(FolderPickerEmpty, NoFoldersGivesMinusOneAndAWarning) {
    StoreDatabase s;
    // The initial folder 3 is not handed back here, as it would be after Esc.
    EXPECT_EQ(show_folder_picker(3, {}), -1);
    EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Mape za skeniranje še niso nastavljene!"});
}

}  // namespace
}  // namespace zeter::scanning
