/*
 * Drives the folder-choosing dialog through its widgets and checks what the caller sees
 * afterwards: the shown folder, the path text, the dialog result and the Err flag. A fixture
 * builds a small folder tree on disk and makes one branch of it the company's data folder. The
 * tests then confirm, cancel, type paths by hand and switch on the folder lock, which is
 * process-wide state that the fixture takes back at the end.
 */
#include "forms/dialogs/form_direktorij.h"

#include "core/files/folder_access.h"
#include "core/state/company_state.h"
#include "forms/dialogs/folder_rules.h"
#include "forms/dialogs/folder_tree.h"
#include "form_test_support.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class DirektorijTest : public test::FormTest {
protected:
    // QTemporaryDir replaces the XXXXXX with unique characters and removes the tree when the
    // fixture goes. DRUGO is a sibling of PODATKI, so it exists but lies outside the data folder,
    // which the lock test depends on.
    DirektorijTest() : root(qEnvironmentVariable("ZETER_TEST_TMP") + "/dir-XXXXXX") {
        data = root.path() + "/PODATKI";
        QDir().mkpath(data + "/ARHIV");
        QDir().mkpath(data + "/Izvoz čšž");
        QDir().mkpath(root.path() + "/DRUGO");
        current_company().direktorij = data;
    }
    // An empty reader lifts the lock, so a test that called lock() does not leave it on for the
    // next one.
    ~DirektorijTest() override { set_folder_block_reader({}); }
    void lock() { set_folder_block_reader([] { return true; }); }
    QTemporaryDir root;
    QString data;
};

TEST_F(DirektorijTest, StartsAtTheGivenFolderAndConfirms) {
    Tform_direktorij form;
    form.setWindowTitle("Mapa za arhive");
    form.nastavi(data + "/ARHIV");
    test::show_active(&form);
    EXPECT_EQ(form.shelltree->path(), data + "/ARHIV");
    EXPECT_EQ(form.imenik->text(), data + "/ARHIV");
    EXPECT_EQ(QApplication::focusWidget(), form.shelltree);
    EXPECT_FALSE(form.sb_root->isVisible()) << "no network to show on this system";
    // Err starts out true and only confirming clears it, so a caller reads true for a dialog that
    // was never finished.
    EXPECT_TRUE(form.Err);
    form.shelltree->set_path(data + "/Izvoz čšž");
    EXPECT_EQ(form.imenik->text(), data + "/Izvoz čšž") << "the path follows the tree";
    test::save_screenshot(&form, "form_direktorij");
    form.konec->click();
    EXPECT_FALSE(form.Err);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(DirektorijTest, CancelAndEscapeLeaveErrSet) {
    {
        Tform_direktorij form;
        form.show();
        form.prekini->click();
        EXPECT_TRUE(form.Err);
        EXPECT_FALSE(form.isVisible());
    }
    // The second half uses a fresh form, since the first one was already closed by its button.
    Tform_direktorij form;
    test::show_active(&form);
    form.imenik->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Err);
}

TEST_F(DirektorijTest, AStartFolderThatDoesNotExistLeavesTheTreeAtItsRoot) {
    Tform_direktorij form;
    form.nastavi(data + "/NI_GA");
    form.show();
    EXPECT_EQ(form.shelltree->path(), "/");
    EXPECT_TRUE(ui->messages().empty());
}

TEST_F(DirektorijTest, ATypedPathThatCannotBeShownIsTurnedBack) {
    Tform_direktorij form;
    form.nastavi(data + "/ARHIV");
    test::show_active(&form);
    form.imenik->setFocus();
    form.imenik->setText(data + "/NI_GA");
    // Moving the focus away is what triggers the check; setText alone leaves the typed text in
    // place.
    form.konec->setFocus();  // leaving the path
    EXPECT_EQ(form.imenik->text(), data + "/ARHIV");
    EXPECT_EQ(QApplication::focusWidget(), form.imenik) << "the path keeps the focus";

    form.imenik->setText(root.path() + "/DRUGO");
    form.shelltree->setFocus();
    EXPECT_EQ(form.shelltree->path(), root.path() + "/DRUGO") << "an existing folder moves the tree";
}

TEST_F(DirektorijTest, TheLockStartsAtTheDataFolderAndKeepsThere) {
    lock();
    Tform_direktorij form;
    form.nastavi(root.path() + "/DRUGO");  // outside the data folder
    test::show_active(&form);
    EXPECT_EQ(form.shelltree->root(), data);
    EXPECT_EQ(form.shelltree->path(), data);
    EXPECT_FALSE(form.sb_root->isVisible());
    form.imenik->setFocus();
    form.imenik->setText("/");
    form.konec->setFocus();
    EXPECT_EQ(form.imenik->text(), data) << "a folder outside cannot be typed in";
}

}  // namespace
}  // namespace zeter
