// The backup copy forms driven as the user drives them: keys, the header dialog, the
// item and mask forms; the definitions file follows every change.
#include "backup/copies/copy_definitions.h"
#include "backup/copies/copy_header_dialog.h"
#include "backup/copies/copy_list.h"
#include "backup/copies/form_katere_datoteke.h"
#include "backup/copies/form_kopija.h"
#include "backup/copies/form_kopija_postavka_vnos.h"
#include "backup/copies/form_kopija_vnos.h"
#include "core/state/company_state.h"
#include "forms/controls/vctrl_grid.h"
#include "modal_steps.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace zeter {
namespace {

using test::ModalSteps;
using test::press_key;

// Each test has its own folder and its own path for the definitions file. That file does not exist
// at first, so a form opened without preparing it starts with no copies.
class CopyFormsTest : public ::testing::Test {
protected:
    // The company state is shared by the whole process, so it is reset before the test's own
    // values go in and again in the destructor.
    CopyFormsTest() {
        reset_company_state();
        current_company().RegKeyName = QStringLiteral("ZETER");
        definitions_ = dir_.filePath("kopija.xml");
        QDir().mkpath(dir_.filePath("arhivi"));
        QDir().mkpath(dir_.filePath("a"));
        QDir().mkpath(dir_.filePath("b"));
    }
    ~CopyFormsTest() override { reset_company_state(); }

    // Reads what is on the disk, not what a form holds, and so shows whether a change has really
    // been written. A failed read is recorded as a failure and gives an empty list.
    rec_kopije file_list() {
        rec_kopije list;
        EXPECT_EQ(read_backup_copies(list, definitions_), DefinitionsRead::Read);
        return list;
    }
    QByteArray file_bytes() {
        QFile f(definitions_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The header dialog filled and confirmed.
    void header_step(test::EkranScript& script, const QString& name, const QString& folder, const QString& file,
                     bool temp) {
        // Captured by value: the step runs when the dialog opens, long after header_step has
        // returned. The folder field takes its value through a property, the others as text or a
        // check mark.
        script.then([=](test::EkranDriver& d) {
            d.set_text("VNOS_1", name);
            d.field("VNOS_2")->setProperty("folder", folder);
            d.set_text("VNOS_3", file);
            d.set_check("VNOS_4", temp);
            d.f9();
        });
    }
    // An item form: folder, subfolders, included masks typed in the mask form.
    static void item_step(ModalSteps& steps, const QString& folder, bool subfolders, const QStringList& included) {
        // The click opens the mask form, whose step is queued next and runs inside this one. F9
        // therefore confirms the item only after the masks have been taken over. The steps must be
        // queued in the order in which the forms open.
        steps.then<Tform_kopija_postavka_vnos>([=](Tform_kopija_postavka_vnos& f) {
            f.set_direktorij(folder);
            f.cb_poddir->setChecked(subfolders);
            f.Button2->click();
            press_key(&f, Qt::Key_F9);
        });
        // With no masks given nothing is typed, and F9 leaves the item with an empty list, as for
        // folder b in the first test.
        steps.then<Tform_katere_datoteke>([=](Tform_katere_datoteke& f) {
            EXPECT_EQ(f.windowTitle(), "V arhiv vključene datoteke");
            for (const QString& mask : included) {
                test::type_text(f.db_dodaj, mask);
                press_key(&f, Qt::Key_Return);
                // After Return the focus must be back in the input field, or the next mask would
                // be typed elsewhere.
                EXPECT_EQ(QApplication::focusWidget(), f.db_dodaj);
            }
            press_key(&f, Qt::Key_F9);
        });
    }
    // A cell without an item counts as an empty text, so a row always has as many texts as the
    // grid has columns.
    static QStringList row(const TVCtrlGrid* grid, int r) {
        QStringList out;
        for (int c = 0; c < grid->columnCount(); ++c) out << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        return out;
    }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
    QString definitions_;
};

TEST_F(CopyFormsTest, NewCopiesAreWrittenWhenTheListIsLeftWithEsc) {
    {
        // The form lives in its own block and is gone before the file is read below, so what is
        // read there was written by Esc.
        Tform_kopija form(nullptr, definitions_);
        form.show();
        EXPECT_EQ(form.windowTitle(), "Kopija");
        EXPECT_EQ(form.grid->rowCount(), 1) << "no copies: one empty row";
        for (int i = 0; i < 2; ++i) {
            test::EkranScript script;
            ModalSteps steps;
            header_step(script, i == 0 ? "Plače" : "Vse", i == 0 ? dir_.filePath("arhivi") : "/",
                        i == 0 ? "place.zip" : "vse.zip", i == 0);
            // The key press that starts the chain returns only when the last form has closed, so
            // the steps are queued before it, and capturing by reference is good here.
            steps.then<Tform_kopija_vnos>([&](Tform_kopija_vnos& f) {
                EXPECT_EQ(f.windowTitle(), i == 0 ? "Vnos kopije \"Plače\"" : "Vnos kopije \"Vse\"");
                // Confirming without an item is refused.
                press_key(&f, Qt::Key_F9);
                EXPECT_EQ(ui_->last_message().text.trimmed(), "Nobena postavka ni vnešena");
                EXPECT_TRUE(f.isVisible());
                press_key(&f, Qt::Key_F2);
                // The first copy gets two items, the second one. Each F2 uses up two queued steps,
                // the item form and its mask form.
                if (i == 0) press_key(&f, Qt::Key_F2);
                press_key(&f, Qt::Key_F9);
            });
            item_step(steps, dir_.filePath("a"), true, {"*.dbf", "*.txt"});
            if (i == 0) item_step(steps, dir_.filePath("b"), false, {});
            // F2 is pressed on the last row, the empty one: row 0 in the first round, row 1 in the
            // second.
            form.grid->setCurrentCell(form.grid->rowCount() - 1, 0);
            press_key(&form, Qt::Key_F2);
            EXPECT_EQ(script.played(), 1);
        }
        // Two copies and the empty row that stays at the end.
        EXPECT_EQ(form.grid->rowCount(), 3);
        EXPECT_EQ(row(form.grid, 0), QStringList({"1", "Plače", dir_.filePath("arhivi") + "/place.zip", "1"}));
        // The root as folder gives "/vse.zip", with no doubled slash.
        EXPECT_EQ(row(form.grid, 1), QStringList({"2", "Vse", "/vse.zip", "0"}));
        EXPECT_FALSE(QFile::exists(definitions_)) << "written only when the list is left";
        press_key(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
    }
    const rec_kopije list = file_list();
    // Slot 0, two items of the first copy and one of the second. Number, name, archive and switch
    // belong to the copy and are repeated in each of its items.
    ASSERT_EQ(list.size(), 4u);
    const QString archive = dir_.filePath("arhivi") + "/place.zip";
    // Each mask ends with its own semicolon, the last one too: "*.dbf" and "*.txt" become
    // "*.dbf;*.txt;".
    EXPECT_EQ(list[1], (rec_postavka{1, 1, "Plače", archive, dir_.filePath("a"), "*.dbf;*.txt;", "", "DA"}));
    EXPECT_EQ(list[2], (rec_postavka{1, 1, "Plače", archive, dir_.filePath("b"), "", "", "NE"}));
    EXPECT_EQ(list[3], (rec_postavka{2, 0, "Vse", "/vse.zip", dir_.filePath("a"), "*.dbf;*.txt;", "", "DA"}));
}

// A new copy proposes the data folder's own places, never the root: its "kopija" folder
// for the archive, the data folder for what to copy. The root with its subfolders is
// refused without a question, the item form staying open; the copy given up leaves the
// list as it was.
TEST_F(CopyFormsTest, ANewCopyProposesTheDataFolderAndRefusesTheRootWithItsSubfolders) {
    const QString data = dir_.filePath("podatki");
    ASSERT_TRUE(QDir().mkpath(data + "/kopija"));
    current_company().direktorij = data;
    Tform_kopija form(nullptr, definitions_);
    form.show();
    const int rows_before = form.grid->rowCount();
    // Filled inside the steps and checked after the whole chain has closed.
    QString proposed_folder, proposed_file, item_label, refusal;
    bool item_open_after_refusal = false;
    // Starts at -1, so a step that never ran cannot pass for one that asked no question.
    int questions = -1;
    test::EkranScript script;
    script.then([&](test::EkranDriver& d) {
        proposed_folder = d.field("VNOS_2")->property("folder").toString();
        proposed_file = d.text("VNOS_3");
        d.set_text("VNOS_1", "Nova");
        d.f9();
    });
    ModalSteps steps;
    // F2 opens the item form and comes back when that form is left with Esc; the second key then
    // gives up the copy itself.
    steps.then<Tform_kopija_vnos>([&](Tform_kopija_vnos& f) {
        press_key(&f, Qt::Key_F2);
        press_key(&f, Qt::Key_Escape);
    });
    steps.then<Tform_kopija_postavka_vnos>([&](Tform_kopija_postavka_vnos& f) {
        // Read before set_direktorij replaces the proposed folder.
        item_label = f.l_direktorij->text();
        // Cleared so that the messages looked through below come from the F9 on the root alone.
        ui_->clear_messages();
        f.set_direktorij("/");
        f.cb_poddir->setChecked(true);
        press_key(&f, Qt::Key_F9);
        item_open_after_refusal = f.isVisible();
        questions = 0;
        for (const auto& m : ui_->messages())
            if (m.kind == MessageKind::Confirmation) ++questions;
        refusal = ui_->messages().empty() ? QString() : ui_->messages().back().text;
        // The refused item form is still open and modal; without this Esc the chain would not end.
        press_key(&f, Qt::Key_Escape);
    });
    form.grid->setCurrentCell(form.grid->rowCount() - 1, 0);
    press_key(&form, Qt::Key_F2);
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(steps.pending(), 0);
    EXPECT_EQ(proposed_folder, data + "/kopija");
    EXPECT_EQ(proposed_file, "arhiv.zip");
    EXPECT_EQ(item_label, "Izbrani direktorij: " + data);
    EXPECT_TRUE(item_open_after_refusal);
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(refusal.contains(QString::fromUtf8("Korenskega direktorija"))) << refusal.toStdString();
    EXPECT_EQ(form.grid->rowCount(), rows_before);
    EXPECT_EQ(form.CountCopies(), 0);
    // The number of rows alone would not show a half-entered copy, so the first row is checked to
    // be still empty. A missing cell and an empty text both count.
    for (int c = 0; c < form.grid->columnCount(); ++c)
        EXPECT_TRUE(!form.grid->item(0, c) || form.grid->item(0, c)->text().isEmpty()) << c;
    // Without a "kopija" folder the archive goes to the data folder itself.
    ASSERT_TRUE(QDir(data + "/kopija").removeRecursively());
    // The folder is looked up at each call, so removing it between two calls changes the answer.
    EXPECT_EQ(copy_archive_folder(), data);
    // The root alone is accepted; it is refused together with its subfolders. "/./" below is the
    // root written another way, so comparing the plain text with "/" would not be enough.
    EXPECT_EQ(copy_source_refusal("/", false), QString());
    EXPECT_EQ(copy_source_refusal(data, true), QString());
    EXPECT_FALSE(copy_source_refusal("/./", true).isEmpty());
}

// Three copies in four items, as copy 2 has two folders; with slot 0 the list holds five records.
// The tests below rely on these positions: copy 2 stands at 2 and 3, copy 3 at 4.
rec_kopije three_copies(const QString& root) {
    return {{},
            {1, 0, "Prva", root + "/1.zip", root + "/a", "", "", "NE"},
            {2, 1, "Druga", root + "/2.zip", root + "/a", "*.txt;", "", "NE"},
            {2, 1, "Druga", root + "/2.zip", root + "/b", "", "*.exe;", "DA"},
            {3, 0, "Tretja", root + "/3.zip", root + "/b", "", "", "NE"}};
}

// The list as the main form opens it, on copies with a long archive path: every column
// shows its caption (in bold, as under a selected cell) and its texts whole, and the
// window is as wide as the columns, within the screen.
TEST_F(CopyFormsTest, TheListsColumnsShowTheirCaptionsAndTextsWhole) {
    rec_kopije list = three_copies(dir_.path());
    // Both items of copy 2 are changed alike, because the archive and the name belong to the copy
    // and not to one folder of it.
    list[2].zip_datoteka = list[3].zip_datoteka = dir_.path() + "/" + QString(8, u'x') + "/arhivi/podjetja/druga_kopija.zip";
    list[2].ime_kopije = list[3].ime_kopije = QString::fromUtf8("Druga kopija vseh podatkov podjetij");
    QString error;
    ASSERT_TRUE(write_backup_copies(list, definitions_, &error)) << error.toStdString();
    Tform_kopija form(nullptr, definitions_);
    form.show();
    // The widths are measured on a window that is really on the screen, after its layout has been
    // settled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    TVCtrlGrid* grid = form.grid;
    QHeaderView* header = grid->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    // Captions are measured in bold, the wider form, and cells in the grid's own font.
    const QFontMetrics caption(bold), cell(grid->font());
    // The item delegate's room around a text: the focus frame margin and a pixel each side.
    const int padding = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    // A text wider than half the screen (a long temporary folder) is cut at that width.
    const int cap = form.screen()->availableGeometry().width() / 2;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QString text = grid->model()->headerData(c, Qt::Horizontal).toString();
        // The header's margin is counted once on each side of the caption.
        EXPECT_GE(grid->columnWidth(c), caption.horizontalAdvance(text) + 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin))
            << text.toStdString();
        for (int r = 0; r < grid->rowCount(); ++r)
            if (const QTableWidgetItem* item = grid->item(r, c)) {
                // On a screen 1600 pixels wide the cap is 800: a text of 900 pixels needs a column
                // of 800, one of 300 needs its 300 and the padding.
                EXPECT_GE(grid->columnWidth(c), std::min(cell.horizontalAdvance(item->text()) + padding, cap))
                    << text.toStdString() << " row " << r;
            }
    }
    // The window holds every column, unless it already is as wide as the screen lets it be.
    int columns = 0;
    for (int c = 0; c < grid->columnCount(); ++c) columns += grid->columnWidth(c);
    // On a screen of 1600 pixels a window of 1440 or more counts as being as wide as it may be,
    // and its columns may then reach past the view.
    const int screen_width = form.screen()->availableGeometry().width();
    EXPECT_TRUE(columns <= grid->viewport()->width() || form.width() >= screen_width * 9 / 10)
        << columns << " px of columns in a view of " << grid->viewport()->width();
    // The frame's geometry includes the window's borders, which width() leaves out.
    EXPECT_LE(form.frameGeometry().width(), screen_width);
}

TEST_F(CopyFormsTest, EditDeleteAndDuplicate) {
    const QString root = dir_.path();
    ASSERT_TRUE(write_backup_copies(three_copies(root), definitions_));
    {
        Tform_kopija form(nullptr, definitions_);
        form.show();
        EXPECT_EQ(form.CountCopies(), 3);
        // One row for each copy, not for each item, and the empty one: the four items give three
        // copies and so four rows.
        ASSERT_EQ(form.grid->rowCount(), 4);
        // Enter on copy 2: a folder added, the other edited; the new item takes the copy's archive.
        ModalSteps steps;
        // F2 adds an item and Return edits the one in row 1, each with a mask form inside. The
        // steps queued below follow that order: new item, its masks, edited item, its masks.
        steps.then<Tform_kopija_vnos>([&](Tform_kopija_vnos& f) {
            EXPECT_EQ(f.grid->rowCount(), 2);
            EXPECT_EQ(row(f.grid, 1), QStringList({root + "/b", "DA", "", "*.exe;"}));
            press_key(&f, Qt::Key_F2);
            f.grid->setCurrentCell(1, 0);
            press_key(&f, Qt::Key_Return);
            press_key(&f, Qt::Key_F9);
        });
        item_step(steps, root + "/nova", false, {"*.dbf"});
        steps.then<Tform_kopija_postavka_vnos>([&](Tform_kopija_postavka_vnos& f) {
            EXPECT_EQ(f.l_direktorij->text(), "Izbrani direktorij: " + root + "/b");
            EXPECT_TRUE(f.cb_poddir->isChecked());
            // Opens the masks of the files left out; Button2 in item_step opens those of the files
            // taken in.
            f.Button3->click();
            press_key(&f, Qt::Key_F9);
        });
        // The stored "*.exe;" arrives as one mask. The archive preset appends "*.zip" and "*.arj",
        // then F7 removes row 0, which is "*.exe", so the item ends with "*.zip;*.arj;".
        steps.then<Tform_katere_datoteke>([&](Tform_katere_datoteke& f) {
            EXPECT_EQ(f.masks(), QStringList{"*.exe"});
            EXPECT_TRUE(f.b_vse->isHidden());
            EXPECT_FALSE(f.b_odvecni_arhiv->isHidden());
            f.b_odvecni_arhiv->click();
            f.lb->setCurrentRow(0);
            press_key(&f, Qt::Key_F7);
            press_key(&f, Qt::Key_F9);
        });
        form.grid->setCurrentCell(1, 0);
        press_key(&form, Qt::Key_Return);
        EXPECT_EQ(steps.pending(), 0);
        // The row shows the copy's own values, so changing its items leaves it as it was.
        EXPECT_EQ(row(form.grid, 1), QStringList({"2", "Druga", root + "/2.zip", "1"}));

        // Copy 1 away: 2 and 3 move down.
        form.grid->setCurrentCell(0, 0);
        press_key(&form, Qt::Key_F7);
        EXPECT_EQ(form.CountCopies(), 2);
        EXPECT_EQ(row(form.grid, 0), QStringList({"1", "Druga", root + "/2.zip", "1"}));
        EXPECT_EQ(row(form.grid, 1), QStringList({"2", "Tretja", root + "/3.zip", "0"}));

        // Duplicating the copy with the temp switch on gives one with it off.
        ui_->answer_next(true);
        form.grid->setCurrentCell(0, 0);
        // Works on the copy of the current row. The answer to its question has to be queued before
        // the click, because the question is asked during it.
        form.Button1->click();
        EXPECT_EQ(row(form.grid, 2), QStringList({"3", "Druga", root + "/2.zip", "0"}));
        press_key(&form, Qt::Key_Escape);
    }
    const rec_kopije list = file_list();
    // Copy 2 had two items and got a third; with copy 1 deleted its number is 1. "Tretja" has one
    // item and becomes 2. The duplicate repeats the three items as 3, which gives 1, 1, 1, 2, 3,
    // 3, 3. They are sorted, so the test does not depend on the order in the file.
    std::vector<int> numbers;
    for (std::size_t i = 1; i < list.size(); ++i) numbers.push_back(list[i].zaporedna);
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int>{1, 1, 1, 2, 3, 3, 3}));
    // Counts the items found, since the conditions in the loop would pass silently if an item were
    // missing.
    int found = 0;
    for (std::size_t i = 1; i < list.size(); ++i) {
        const rec_postavka& p = list[i];
        if (p.zaporedna == 2) {
            EXPECT_EQ(p.ime_kopije, "Tretja");
        }
        if (p.zaporedna == 3) {
            EXPECT_EQ(p.v_zacasen_dir, 0);
        }
        if (p.zaporedna != 1) continue;
        // Checked for the added item too: it has taken over the archive and the switch of its
        // copy, though its own form was given neither.
        EXPECT_EQ(p.zip_datoteka, root + "/2.zip");
        EXPECT_EQ(p.v_zacasen_dir, 1);
        if (p.direktorij == root + "/nova") {
            ++found;
            EXPECT_EQ(p.vkljucene, "*.dbf;");
            EXPECT_EQ(p.poddirektorij, "NE");
        }
        if (p.direktorij == root + "/b") {
            ++found;
            EXPECT_EQ(p.izkljucene, "*.zip;*.arj;") << "*.exe removed, the archives added";
        }
    }
    EXPECT_EQ(found, 2);
}

TEST_F(CopyFormsTest, ChangingTheArchiveOfACopy) {
    const QString root = dir_.path();
    ASSERT_TRUE(write_backup_copies(three_copies(root), definitions_));
    Tform_kopija form(nullptr, definitions_);
    form.show();
    test::EkranScript script;
    // The dialog opens with the stored path taken apart: of root + "/2.zip" the file field shows
    // "2.zip".
    script.then([&](test::EkranDriver& d) {
        EXPECT_EQ(d.text("VNOS_1"), "Druga");
        EXPECT_EQ(d.text("VNOS_3"), "2.zip");
        EXPECT_TRUE(d.checked("VNOS_4"));
        // Without a file name the dialog stays.
        d.set_text("VNOS_3", "");
        // The refused F9 leaves the dialog open with the focus on the empty field, so the same
        // step can go on, fill it in and confirm.
        d.f9();
        EXPECT_TRUE(d.open());
        EXPECT_EQ(ui_->last_message().text.trimmed(), "Ime datoteke???");
        EXPECT_EQ(d.focused(), "VNOS_3");
        d.set_text("VNOS_1", "Kopija & co");
        d.field("VNOS_2")->setProperty("folder", "/");
        d.set_text("VNOS_3", "nova.zip");
        d.set_check("VNOS_4", false);
        d.f9();
    });
    form.grid->setCurrentCell(1, 0);
    EXPECT_EQ(form.b_zamenjaj_dir->text(), "&Popravi direktorij");  // Alt+P
    form.b_zamenjaj_dir->click();
    // One dialog was played, although F9 was pressed twice in it.
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(row(form.grid, 1), QStringList({"2", "Kopija & co", "/nova.zip", "0"}));
    press_key(&form, Qt::Key_Escape);
    const rec_kopije list = file_list();
    // The change reaches both items of copy 2, at positions 2 and 3, while copy 3 at position 4
    // stays equal to the original record.
    EXPECT_EQ(list[2].zip_datoteka, "/nova.zip");
    EXPECT_EQ(list[3].ime_kopije, "Kopija & co");
    EXPECT_EQ(list[3].v_zacasen_dir, 0);
    EXPECT_EQ(list[4], three_copies(root)[4]);
}

TEST_F(CopyFormsTest, TheFileIsWrittenOnlyOnEscAndNeverOverAnUnreadableOne) {
    const QString root = dir_.path();
    ASSERT_TRUE(write_backup_copies(three_copies(root), definitions_));
    const QByteArray original = file_bytes();
    {
        // The window's own close button writes nothing.
        Tform_kopija form(nullptr, definitions_);
        form.show();
        form.grid->setCurrentCell(0, 0);
        // A copy is deleted first, so that there is a change which closing the window could have
        // written.
        press_key(&form, Qt::Key_F7);
        form.close();
        EXPECT_EQ(file_bytes(), original);
    }
    {
        // Esc without a change writes the list again.
        QFile old(definitions_);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        // The bytes written will equal the old ones, so the file's time is the one trace of the
        // writing. It is set back to 2020 and must be later afterwards.
        ASSERT_TRUE(old.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
        old.close();
        Tform_kopija form(nullptr, definitions_);
        form.show();
        press_key(&form, Qt::Key_Escape);
        EXPECT_EQ(file_bytes(), original);
        EXPECT_GT(QFileInfo(definitions_).lastModified().date().year(), 2020);
    }
    {
        // IME_KOPIJE is not closed, so the XML cannot be parsed.
        const QByteArray broken = "<KOPIJA><ZAPOREDNA>1</ZAPOREDNA><IME_KOPIJE>Pol</KOPIJA>";
        QFile f(definitions_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(broken);
        // Closed so that the bytes have reached the disk before the form reads them.
        f.close();
        ui_->clear_messages();
        Tform_kopija form(nullptr, definitions_);
        form.show();
        ASSERT_EQ(ui_->messages().size(), 1u);
        EXPECT_TRUE(ui_->last_message().text.contains(definitions_));
        EXPECT_EQ(form.grid->rowCount(), 1);
        // The form holds an empty list after the failed read. Written out, it would replace the
        // definitions that could still be mended by hand, so Esc closes with a warning and leaves
        // the file alone.
        press_key(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(file_bytes(), broken);
        EXPECT_EQ(ui_->last_message().kind, MessageKind::Warning);
    }
    {
        // A file that cannot be written keeps the form open with the reason.
        QFile blocker(dir_.filePath("datoteka"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The folder in this path is a plain file, so nothing can be created under it.
        Tform_kopija form(nullptr, dir_.filePath("datoteka/kopija.xml"));
        form.show();
        ui_->clear_messages();
        press_key(&form, Qt::Key_Escape);
        // The form stays so that the list entered is not lost with the failed write; the window's
        // close button still lets the user out.
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(ui_->messages().size(), 1u);
        EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
        EXPECT_TRUE(ui_->last_message().text.contains("ni mogoče zapisati"));
        form.close();
    }
}

TEST_F(CopyFormsTest, MaskPresetsOfTheIncludedList) {
    // The second argument picks the list: true for the files taken in, false for those left out.
    // It decides which preset buttons are shown.
    Tform_katere_datoteke form(nullptr, true, {"*.dbf"});
    form.show();
    EXPECT_FALSE(form.b_vse->isHidden());
    for (QPushButton* b : {form.b_odvecne_dos, form.b_odvecne_izvrsilne, form.b_odvecni_arhiv}) EXPECT_TRUE(b->isHidden());
    form.b_vse->click();
    test::type_text(form.db_dodaj, "*.dbf");
    form.b_dodaj->click();
    form.b_dodaj->click();  // an empty field adds nothing
    // A mask already in the list is added again, so "*.dbf" stands twice. The field is emptied
    // after each addition, which is why the second click finds nothing.
    EXPECT_EQ(form.masks(), QStringList({"*.dbf", "*.*", "*.dbf"}));
    press_key(&form, Qt::Key_Escape);
    // Esc leaves -1 in izhod; the b_izhod button further down leaves 0.
    EXPECT_EQ(form.izhod, -1);

    Tform_katere_datoteke excluded(nullptr, false, {});
    excluded.show();
    excluded.b_odvecne_dos->click();
    excluded.b_odvecne_izvrsilne->click();
    // Each preset appends its masks behind those already there: three from the first button, two
    // from the second.
    EXPECT_EQ(excluded.masks(), QStringList({"$*.*", "*.dia", "*.msg", "*.exe", "*.ovr"}));
    excluded.b_izhod->click();
    EXPECT_EQ(excluded.izhod, 0);
}

TEST(CopyList, RemoveRenumberSortDuplicate) {
    rec_kopije list = three_copies("/r");
    EXPECT_EQ(count_copies(list), 3);
    // A list with nothing but slot 0 has no copies.
    EXPECT_EQ(count_copies(rec_kopije(1)), 0);
    // Both items of copy 2 go, which leaves three of the five records. With true the later copies
    // move down, so copy 3 becomes 2.
    remove_copy(list, 2, true);
    ASSERT_EQ(list.size(), 3u);
    sort_items(list, true);
    EXPECT_EQ(list[1].ime_kopije, "Prva");
    EXPECT_EQ(list[2].ime_kopije, "Tretja");
    EXPECT_EQ(list[2].zaporedna, 2);
    // Sorting must leave the empty record in front, since the items are counted from 1.
    EXPECT_EQ(list[0], rec_postavka{});

    list = three_copies("/r");
    // With false the other numbers stay as they are, 2 and 3, and leave a gap at 1.
    remove_copy(list, 1, false);
    EXPECT_EQ(list.size(), 4u);
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_NE(list[i].zaporedna, 1);

    list = three_copies("/r");
    duplicate_copy(list, 2);
    // The two items of copy 2 are appended at positions 5 and 6 in their old order, with the next
    // free number, 4, and the temp switch off.
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[5].zaporedna, 4);
    EXPECT_EQ(list[6].direktorij, "/r/b");
    EXPECT_EQ(list[6].v_zacasen_dir, 0);
    // Six items make four rows, one for each copy.
    EXPECT_EQ(copy_rows(list).size(), 4u);

    EXPECT_EQ(archive_path("/kopije", "arhiv.zip"), "/kopije/arhiv.zip");
    EXPECT_EQ(archive_path("/", "arhiv.zip"), "/arhiv.zip");
}

}  // namespace
}  // namespace zeter
