// Folder and file choices, with the dialogs driven from inside their modal loops.
#include "forms/dialogs/folder_dialogs.h"

#include "core/settings/settings.h"
#include "core/files/folder_access.h"
#include "core/state/company_state.h"
#include "core/ui/qt_translations.h"
#include "forms/dialogs/folder_rules.h"
#include "forms/dialogs/folder_tree.h"
#include "forms/dialogs/form_direktorij.h"
#include "form_test_support.h"
#include "forms/dialogs/program_file_dialog.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QTreeView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace zeter {
namespace {

using test::FormTest;

// Runs the action on the modal dialog as soon as its loop runs.
void when_modal(std::function<void(QDialog*)> action) {
    // A zero timer fires once an event loop runs, and that is the dialog's own loop, so when_modal
    // has to be called before the blocking call under test. It serves one dialog. The action must
    // close that dialog itself, or the blocking call does not return.
    QTimer::singleShot(0, qApp, [action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        action(dialog);
    });
}

// A data folder with ARHIV and IZVOZ below it, and a folder outside it.
class FolderTest : public FormTest {
protected:
    // QTemporaryDir replaces the XXXXXX with random characters, so each test gets a folder tree of
    // its own.
    FolderTest() : root(qEnvironmentVariable("ZETER_TEST_TMP") + "/folders-XXXXXX") {
        data = root.path() + "/PODATKI";
        outside = root.path() + "/DRUGO";
        // mkpath also creates the missing parents, so PODATKI comes into being along with ARHIV.
        for (const QString& f : {data + "/ARHIV", data + "/IZVOZ", outside})
            QDir().mkpath(f);
        QFile file(data + "/ARHIV/seznam.txt");
        file.open(QIODevice::WriteOnly);
        QFile other(outside + "/tuje.txt");
        other.open(QIODevice::WriteOnly);
        // The folder checks measure against the current company's folder, so it has to be set
        // before a test opens a dialog.
        current_company().direktorij = data;
    }
    ~FolderTest() override {
        // The readers outlive the fixture object, so they are emptied here. Otherwise a lock or
        // mode set in one test would still hold in the next.
        set_folder_block_reader({});
        set_folder_choice_mode_reader({});
    }

    // Sets both readers at once: lock(true) blocks choices outside the data folder, and
    // lock(false, 2) only picks the choice mode. The values are captured by copy because the
    // readers are called after this method has returned.
    void lock(bool on, int mode = 0) {
        set_folder_block_reader([on] { return on; });
        set_folder_choice_mode_reader([mode] { return mode; });
    }

    // Deletes the whole tree when the fixture is destroyed.
    QTemporaryDir root;
    QString data, outside;
};

// The text is read as name|mask pairs, and a name counts only when a bar follows it. So
// "Ena|*.a|Dve" gives one pair, while "Ena|*.a|Dve|" gives two, the second with an empty mask.
// Names lose the spaces on both sides; a mask keeps its leading space, as in " *.jpg; *.png".
TEST(FileFilters, Parsing) {
    struct Case {
        const char* text;
        QList<FileType> types;
    } cases[] = {
        {"Besedila|*.txt|Vse|*.*", {{"Besedila", "*.txt"}, {"Vse", "*.*"}}},
        {"*.txt", {}},
        {"", {}},
        {"  Slike | *.jpg; *.png  ", {{"Slike", " *.jpg; *.png"}}},
        {"Ena|*.a|Dve", {{"Ena", "*.a"}}},       // "Dve" has no bar after it
        {"Ena|*.a|Dve|", {{"Ena", "*.a"}, {"Dve", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QList<FileType> got = parse_file_filters(c.text);
        // The sizes must match before the loop, which uses one index for both lists.
        ASSERT_EQ(got.size(), c.types.size());
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.types[i].name);
            EXPECT_EQ(got[i].mask, c.types[i].mask);
        }
    }
}

TEST(FileFilters, AsQtNameFilters) {
    EXPECT_EQ(qt_name_filter({"Slike", "*.jpg; *.jpeg; *.gif"}), "Slike (*.jpg *.jpeg *.gif)");
    EXPECT_EQ(qt_name_filter({"Vse datoteke", "*.*"}), "Vse datoteke (*)") << "names without a dot too";
    EXPECT_EQ(qt_name_filter({"Prazno", ""}), "Prazno (*)");
    // Qt takes the patterns from the round brackets of a filter text, so brackets in the name
    // itself are turned into square ones.
    EXPECT_EQ(qt_name_filter({"Izpis (star)", "*.txt"}), "Izpis [star] (*.txt)");

    QFileDialog dialog;
    dialog.setNameFilters({});
    // The result is the number of filters added. A text without a bar adds none and gives 0, as
    // the last check here shows.
    EXPECT_EQ(add_file_filters(&dialog, "Besedila|*.txt|Vse|*.*"), 2);
    EXPECT_EQ(dialog.nameFilters(), QStringList({"Besedila (*.txt)", "Vse (*)"}));
    EXPECT_EQ(add_file_filters(&dialog, "*.txt"), 0);
}

// The choices keep to the core's rule of what is inside the data folder (its table of
// cases is the core's): a sibling whose name begins like the data folder's is outside.
TEST_F(FolderTest, ThePickerKeepsToTheCoreRule) {
    // PODATKI0 begins with the whole of PODATKI, so a plain comparison of the beginnings would
    // wrongly let it in.
    const QString sibling = data + "0";
    QDir().mkpath(sibling);
    // A link that lies in the data folder but leads out of it must be judged by its target, not by
    // where it stands.
    QFile::link(outside, data + "/povezava");
    TFileOpenDialogEvents guard(nullptr);
    for (const auto& [folder, allowed] : {std::pair{data, true}, {data + "/ARHIV", true}, {sibling, false},
                                          {data + "/povezava", false}, {data + "/../DRUGO", false}}) {
        SCOPED_TRACE(folder.toStdString());
        // Starts as the opposite of the expected answer, so a handler that leaves the flag
        // untouched fails for allowed and refused folders alike.
        bool can_change = !allowed;
        guard.DatFolderChange(nullptr, folder, can_change);
        EXPECT_EQ(can_change, allowed);
    }
    FolderTreeView tree;
    tree.set_root(data);
    EXPECT_TRUE(tree.set_path(data + "/ARHIV"));
    EXPECT_FALSE(tree.set_path(sibling));
}

TEST_F(FolderTest, SelectFolderConfirmsAnExistingFolder) {
    QString folder = data;
    when_modal([&](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "select_folder");
        // These tests reach into the dialog for Qt's own widgets and file model, which a native
        // system dialog would not offer.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->windowTitle(), "Izbira mape");
        EXPECT_EQ(QDir(dialog->directory()).absolutePath(), data) << "starts at the given folder";
        dialog->selectFile(data + "/ARHIV");
        d->accept();
    });
    EXPECT_TRUE(select_folder(nullptr, "Izbira mape", folder));
    EXPECT_EQ(folder, data + "/ARHIV");

    // The folder argument serves as both start and result. It holds ARHIV from the first choice,
    // and a rejected dialog must leave it so.
    when_modal([](QDialog* d) { d->reject(); });
    EXPECT_FALSE(select_folder(nullptr, "Izbira mape", folder));
    EXPECT_EQ(folder, data + "/ARHIV") << "a cancel changes nothing";
    EXPECT_TRUE(ui->messages().empty());
}

// The column headers of a file dialog's detail view, as shown.
QStringList detail_headers(QFileDialog* dialog) {
    // "treeView" is the object name Qt gives the detail view in its own file dialog. If it is not
    // found, the list stays empty and the comparison in the test fails instead of crashing.
    QStringList out;
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view) return out;
    for (int i = 0; i < view->header()->count(); ++i)
        out << view->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    return out;
}

TEST_F(FolderTest, QtsOwnTextsAreSlovenianWhereTheCatalogueIsInstalled) {
    // No catalogue in the folder: the dialog still opens, in Qt's English.
    EXPECT_FALSE(install_qt_translations(root.path() + "/brez"));
    QString file = data + "/ARHIV/seznam.txt";
    QStringList headers;
    when_modal([&](QDialog* d) {
        headers = detail_headers(static_cast<QFileDialog*>(d));
        d->reject();
    });
    EXPECT_FALSE(open_file_dialog(file, "Dodaj priponko", "*.txt"));
    // value(0) gives an empty string for an empty list, where an index would be out of range.
    EXPECT_EQ(headers.value(0), "Name");

    // Qt's translations folder holds the Slovenian catalogue (scripts/bootstrap installs it).
    ASSERT_TRUE(install_qt_translations());
    when_modal([&](QDialog* d) {
        headers = detail_headers(static_cast<QFileDialog*>(d));
        d->reject();
    });
    EXPECT_FALSE(open_file_dialog(file, "Dodaj priponko", "*.txt"));
    EXPECT_EQ(headers, QStringList({"Ime", "Velikost", "Vrsta", "Datum spremembe"}));
    // Asks the translator directly, including the & that marks the shortcut key.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Odpri"));
}

// The time of change in the file list in Slovenian, with the month's name, whatever the
// system's locale (an English month under C): in the program's open and save dialogs alike.
TEST_F(FolderTest, TheFileListShowsTheTimeOfChangeInSlovenian) {
    const QString file = data + "/ARHIV/seznam.txt";
    {
        // setFileTime needs an open file, and ReadWrite opens it without emptying it. The inner
        // block closes the file before a dialog reads its time.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 12, 24), QTime(23, 5)), QFileDevice::FileModificationTime));
    }
    // Opens a dialog through the given function and returns the text of the time cell for
    // seznam.txt. Capturing the local shown by reference works because open_dialog blocks until
    // the action has filled it and closed the dialog.
    const auto shown_time = [&](const std::function<void()>& open_dialog) {
        QString shown;
        when_modal([&](QDialog* d) {
            auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_TRUE(view);
            QAbstractItemModel* model = view->model();
            // The file model reads the folder in a thread of its own.
            const auto row_of_file = [&]() -> QModelIndex {
                // The root index is the folder the dialog shows. The name is looked for in column
                // 0, and the index returned is that row's column 3, the time of change; an invalid
                // index means the file is not listed yet.
                const QModelIndex parent = view->rootIndex();
                for (int r = 0; r < model->rowCount(parent); ++r)
                    if (model->index(r, 0, parent).data().toString() == "seznam.txt") return model->index(r, 3, parent);
                return {};
            };
            // qWaitFor keeps events running while it waits, so the rows can arrive, for at most
            // ten seconds. EXPECT is used and not ASSERT, so that after a timeout the action still
            // goes on to reject() and the dialog closes.
            EXPECT_TRUE(QTest::qWaitFor([&] { return row_of_file().isValid(); }, 10000));
            shown = row_of_file().data().toString();
            d->reject();
        });
        open_dialog();
        return shown;
    };
    const QString opened = shown_time([&] {
        QString start = file;
        EXPECT_FALSE(open_file_dialog(start, "Dodaj priponko", "*.txt"));
    });
    EXPECT_EQ(opened, QString::fromUtf8("24. dec. 2026 23:05"));
    const QString saved = shown_time([&] {
        // nov.txt need not exist: its path makes the dialog start in ARHIV, and the filter for all
        // files keeps seznam.txt in the list. A cancelled save gives an empty name.
        EXPECT_EQ(ask_save_file_name(nullptr, "Shrani kot", data + "/ARHIV/nov.txt", "Vse datoteke (*)"), QString());
    });
    EXPECT_EQ(saved, QString::fromUtf8("24. dec. 2026 23:05"));
}

TEST_F(FolderTest, TheKeyboardGoesBackToTheCallerWhenThePickerCloses) {
    QWidget window;
    auto* edit = new QLineEdit(&window);
    // A second field that can take the focus gives the check its meaning: the focus must return to
    // the field that had it, not just to the window.
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    test::show_active(&window);
    edit->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    // The two modes open different dialogs, the file dialog for 0 and the directory form for 2,
    // and both must give the focus back.
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        lock(false, mode);
        QString folder = data;
        bool cancelled = false;
        when_modal([](QDialog* d) { d->reject(); });
        choose_folder(folder, cancelled, "Izbira mape");
        EXPECT_TRUE(cancelled);
        // Activation and focus may change only when events are handled, so they are let through
        // before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &window);
        EXPECT_EQ(QApplication::focusWidget(), edit);
    }
}

TEST_F(FolderTest, AFolderThatVanishedIsReported) {
    QString folder = data;
    when_modal([&](QDialog* d) {
        auto* dialog = static_cast<QFileDialog*>(d);
        dialog->selectFile(data + "/IZVOZ");
        // The folder goes after it was selected but before the dialog ends. done() is called
        // because QFileDialog's accept() checks the selection itself and would not let a missing
        // folder through, so the check in select_folder would not be reached.
        QDir(data + "/IZVOZ").removeRecursively();
        d->done(QDialog::Accepted);
    });
    EXPECT_FALSE(select_folder(nullptr, "", folder));
    EXPECT_EQ(folder, data);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->messages()[0].text.startsWith("Mapa ne obstaja!"));
}

TEST_F(FolderTest, TheLockKeepsTheChoiceInTheDataFolder) {
    lock(true);
    QString folder = outside;  // outside: the dialog starts at the data folder
    when_modal([&](QDialog* d) {
        auto* dialog = static_cast<QFileDialog*>(d);
        EXPECT_EQ(QDir(dialog->directory()).absolutePath(), data);
        // Going up and out is refused: the dialog returns to where it was.
        auto go = [dialog](const QString& folder) {
            // Events are run after the change so that a refusal which comes through them has taken
            // effect before the folder is read back.
            dialog->setDirectory(folder);
            QCoreApplication::processEvents();
            return QDir(dialog->directory()).absolutePath();
        };
        EXPECT_EQ(go(root.path()), data);
        EXPECT_EQ(go("/"), data);
        EXPECT_EQ(go(data + "/ARHIV"), data + "/ARHIV");
        // The fallback is the last allowed folder, not the data folder: the move to ARHIV was
        // accepted just before, so the refused move out ends in ARHIV.
        EXPECT_EQ(go(outside), data + "/ARHIV");
        d->done(QDialog::Accepted);
    });
    EXPECT_TRUE(select_folder(nullptr, "Izbira mape", folder));
    EXPECT_TRUE(path_inside_data_folder(folder));

    // A choice outside that slips past the dialog is refused with the error box.
    folder = data;
    when_modal([&](QDialog* d) {
        auto* dialog = static_cast<QFileDialog*>(d);
        // With the file model cut off from the dialog and the dialog's signals blocked, handlers
        // on those signals cannot turn the choice back. What remains is the check select_folder
        // makes after the dialog has closed.
        QObject::disconnect(dialog->findChild<QFileSystemModel*>(), nullptr, dialog, nullptr);
        dialog->blockSignals(true);
        dialog->selectFile(outside);
        d->done(QDialog::Accepted);
    });
    const bool chosen = select_folder(nullptr, "Izbira mape", folder);
    // Either outcome is accepted, since the dialog may still report a folder inside. A choice that
    // succeeds must lie in the data folder; a refused one must leave the argument alone and show
    // the message.
    if (chosen) {
        EXPECT_TRUE(path_inside_data_folder(folder)) << folder.toStdString();
    } else {
        EXPECT_EQ(folder, data);
        ASSERT_FALSE(ui->messages().empty());
        EXPECT_TRUE(ui->messages().back().text.startsWith("Nimate dostopa do izbrane mape!"));
    }
}

TEST_F(FolderTest, TheClassicDialogWhenTheUserAsksForIt) {
    // Only the value 1 asks for the classic tree dialog; 0 and 2 both lead to the file dialog.
    for (const int setting : {0, 1, 2}) {
        SCOPED_TRACE(setting);
        write_setting(QString(), "VKLOPI_STARI_DIALOG", setting);
        QString folder = data + "/ARHIV";
        QString seen;
        when_modal([&](QDialog* d) {
            seen = d->objectName();
            // The file dialog has no FolderTreeView, so this branch runs just for the classic one.
            if (auto* tree = d->findChild<FolderTreeView*>()) {
                EXPECT_EQ(tree->path(), data + "/ARHIV") << "the folder is preselected";
                tree->set_path(data + "/IZVOZ");
            }
            d->reject();
        });
        select_folder(nullptr, "Izbira mape", folder);
        EXPECT_EQ(seen, setting == 1 ? "folder_browse" : "select_folder");
    }
    // The loop above ended with the value 2, so the classic dialog has to be switched on again
    // before a choice in it is confirmed.
    write_setting(QString(), "VKLOPI_STARI_DIALOG", 1);
    QString folder = data + "/ARHIV";
    when_modal([&](QDialog* d) {
        d->findChild<FolderTreeView*>()->set_path(data + "/IZVOZ");
        d->accept();
    });
    EXPECT_TRUE(select_folder(nullptr, "Izbira mape", folder));
    EXPECT_EQ(folder, data + "/IZVOZ");
}

TEST_F(FolderTest, ChooseFolderByMode) {
    QString folder = data;
    bool cancelled = false;
    QString title;
    when_modal([&](QDialog* d) {
        title = d->windowTitle();
        d->reject();
    });
    // A title of spaces counts as none, and the dialog gets the default title instead.
    choose_folder(folder, cancelled, "  ");
    EXPECT_EQ(title, "Iskanje in izbira mape");
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(folder, data);

    // Mode 2: the directory form.
    lock(false, 2);
    when_modal([&](QDialog* d) {
        auto* form = dynamic_cast<Tform_direktorij*>(d);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "Arhiv");
        form->shelltree->set_path(data + "/ARHIV");
        // The button on the form ends the dialog as a confirmed choice, and the path then comes
        // from the tree.
        form->konec->click();
    });
    choose_folder(folder, cancelled, "Arhiv");
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(folder, data + "/ARHIV");
}

TEST_F(FolderTest, OpenFileDialog) {
    QString file = data + "/ARHIV/seznam.txt";
    QStringList filters;
    when_modal([&](QDialog* d) {
        auto* dialog = static_cast<QFileDialog*>(d);
        // The filters are copied while the dialog is open, because it is out of reach once the
        // call has returned.
        filters = dialog->nameFilters();
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(QDir(dialog->directory()).absolutePath(), data + "/ARHIV");
        dialog->selectFile(data + "/ARHIV/seznam.txt");
        d->accept();
    });
    EXPECT_TRUE(open_file_dialog(file, "Dodaj priponko", "*.txt"));
    EXPECT_EQ(file, data + "/ARHIV/seznam.txt");
    ASSERT_EQ(filters.size(), 6) << "no \"|\": the default list";
    EXPECT_EQ(filters[0], "Vse datoteke (*)");
    EXPECT_EQ(filters[1], "Slike (*.jpg *.jpeg *.gif *.bmp *.png)");

    when_modal([&](QDialog* d) {
        filters = static_cast<QFileDialog*>(d)->nameFilters();
        d->reject();
    });
    EXPECT_FALSE(open_file_dialog(file, "", "Besedila|*.txt|Vse|*.*"));
    // Filters given in the text replace the default list and are not added to it: two remain, not
    // eight.
    EXPECT_EQ(filters, QStringList({"Besedila (*.txt)", "Vse (*)"}));
}

// Without a file the dialog starts in the data folder (the program's working folder), not
// where the last dialog was: a relative path typed into it names a file of the data folder.
TEST_F(FolderTest, OpenFileDialogReadsATypedRelativePathFromTheDataFolder) {
    // The working folder belongs to the whole process, so it is remembered here and put back as
    // soon as the dialog has closed, before the results are checked.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir().mkpath(data + "/1"));
    QFile database(data + "/1/merko_priloge.fdb");
    ASSERT_TRUE(database.open(QIODevice::WriteOnly));
    database.close();
    // A dialog elsewhere first: the file dialogs remember its folder.
    QString elsewhere = outside + "/tuje.txt";
    // Accepting a file in DRUGO makes that the remembered folder. Without this step the check of
    // the start folder could pass by chance.
    when_modal([&](QDialog* d) {
        static_cast<QFileDialog*>(d)->selectFile(outside + "/tuje.txt");
        d->accept();
    });
    ASSERT_TRUE(open_file_dialog(elsewhere, "", ""));
    ASSERT_TRUE(QDir::setCurrent(data));
    QString file, start;
    when_modal([&](QDialog* d) {
        auto* dialog = static_cast<QFileDialog*>(d);
        start = QDir(dialog->directory()).absolutePath();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        name->setText("1/merko_priloge.fdb");
        QTest::keyClick(name, Qt::Key_Return);
        // Return normally accepts the dialog. If the name was refused, the dialog is still open
        // and must be closed here, or its loop would go on; chosen is then false and the test
        // fails.
        if (dialog->isVisible()) d->reject();
    });
    const bool chosen = open_file_dialog(file, "Baza", "FDB|*.fdb");
    QDir::setCurrent(previous);
    EXPECT_EQ(start, data);
    EXPECT_TRUE(chosen);
    // By now the working folder is the previous one again, so a relative result would resolve to
    // another place. The comparison therefore holds only if the dialog returned the full path.
    EXPECT_EQ(QFileInfo(file).absoluteFilePath(), data + "/1/merko_priloge.fdb");
}

TEST_F(FolderTest, OpenFileDialogUnderTheLock) {
    lock(true);
    QString file = outside + "/tuje.txt";
    QString start;
    when_modal([&](QDialog* d) {
        auto* dialog = static_cast<QFileDialog*>(d);
        start = QDir(dialog->directory()).absolutePath();
        // Blocked signals keep handlers from reacting to the selection, so the outside file
        // reaches the check made after the dialog closes.
        dialog->blockSignals(true);
        dialog->selectFile(outside + "/tuje.txt");
        d->done(QDialog::Accepted);
    });
    const bool chosen = open_file_dialog(file, "", "");
    EXPECT_EQ(start, data) << "a file outside starts in the data folder";
    if (chosen) {
        EXPECT_TRUE(path_inside_data_folder(file));
    } else {
        // The argument began as the outside file, so a refusal leaves that same path in it; the
        // message is what shows that the choice was turned down.
        EXPECT_EQ(file, outside + "/tuje.txt");
        ASSERT_FALSE(ui->messages().empty());
        EXPECT_TRUE(ui->messages().back().text.startsWith("Nimate dostopa do izbrane mape!"));
    }
}

TEST(FolderBrowsePosition, Placement) {
    // In this area a 300 by 400 dialog is centred at (1000 - 300) / 2 = 350 and (800 - 400) / 2 =
    // 200. Modes 3 and 4 centre it even when it fits. In mode 0 each axis is corrected on its own:
    // at (10, 700) the bottom would be at 1100, past 800, so the top becomes 200 while the left
    // stays 10.
    const QRect area(0, 0, 1000, 800);
    struct Case {
        const char* name;
        int mode;
        QRect dialog;
        QPoint expected;
    } cases[] = {
        {"inside stays", 0, {10, 10, 300, 400}, {10, 10}},
        {"mode 3 centres", 3, {10, 10, 300, 400}, {350, 200}},
        {"mode 4 centres", 4, {10, 10, 300, 400}, {350, 200}},
        {"past both edges centres", 0, {900, 700, 300, 400}, {350, 200}},
        {"past the bottom: centred top", 0, {10, 700, 300, 400}, {10, 200}},
        {"past the right: centred left", 0, {900, 10, 300, 400}, {350, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folder_browse_position(c.mode, c.dialog, area), c.expected);
    }
}

}  // namespace
}  // namespace zeter
