// What the main form's renaming, archiving and restoring commands tell on the demo folder:
// the log each one shows names what it renamed, the archives it made, and passes over a
// database the company never had with a plain line instead of a failure.
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/register/register_commands.h"
#include "backup/batch/register_batch_archive.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "forms/dialogs/file_viewer.h"
#include "forms/dialogs/form_file_view.h"
#include "paramdialog/testing/ekran_script.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Finds an entry field by its visible caption: a label "LAB_4" belongs to the field "VNOS_4". An
// empty result means that the dialog does not ask for this value.
QString dialog_field(paramdialog::TForm_ekran& dialog, const QString& caption) {
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->objectName().startsWith("LAB_") && label->text().trimmed() == caption)
            return "VNOS_" + label->objectName().mid(4);
    return {};
}

// Runs the commands of the real main form on a fresh demo folder, with the messages recorded
// instead of shown. The commands, the company state, the program globals and the working directory
// are shared by the whole process, so each test sets them up and puts them back or resets them.
class BatchOutcomeWordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Saved before the registration below overwrites the table of commands.
        previous_operations_ = main_form_operations();
        register_batch_archive();
        reset_company_state();
        DemoDataOptions full;
        full.company_data = true;
        full.register_users = true;
        data_ = dir_.path() + "/demo/";
        const DemoDataResult made = make_demo_data_folder(data_, full);
        ASSERT_TRUE(made.ok) << made.error.toStdString();
        // Reset once more, so that nothing set while the demo folder was made reaches the test;
        // the folder and names below must therefore come after it.
        reset_company_state();
        installation_folder() = data_;
        current_company().exe_dir = data_;
        current_company().RegKeyName = current_company().ime_programa = "ZETER";
        program_globals().arguments = {};
        // Stored in capitals, while the script types it in small letters: the check does not
        // depend on letter case.
        ASSERT_TRUE(write_setting("Gesla", "admin_password_1", "TAJNO-1", RegistryRoot::Default, true));
        previous_folder_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(data_));
    }
    void TearDown() override {
        // Leaves the temporary folder before the fixture's members, and the folder with them, are
        // destroyed.
        QDir::setCurrent(previous_folder_);
        main_form_operations() = previous_operations_;
        reset_company_state();
        program_globals() = {};
    }

    // The command through its dialog (the Admin password when it asks one); the text of
    // the log viewer it shows at the end.
    QString run_command(Tform_zeti_v2& form, const char* id) {
        // The script must be ready before the command is triggered, because its dialog is modal
        // and the trigger returns only after the command has ended.
        test::EkranScript script;
        script.then([](test::EkranDriver& d) {
            const QString admin = dialog_field(d.dialog(), "Geslo uporabnika Admin");
            if (!admin.isEmpty()) d.set_text(admin, "tajno-1");
            d.f9();
        });
        QString viewed;
        QTimer watch;
        QElapsedTimer clock;
        clock.start();
        // The log viewer is modal too and would hold the command forever; the timer fires inside
        // its event loop, takes the text and closes it. Until the viewer is the visible active
        // window, each tick does nothing.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* view = qobject_cast<Tform_file_view*>(QApplication::activeModalWidget());
            if (!view || !view->isVisible()) return;
            viewed = view->buf->toPlainText();
            view->close();
        });
        watch.start(10);
        QAction* action = form.command_action(QLatin1String(id));
        EXPECT_TRUE(action) << id;
        if (action) action->trigger();
        // The dialog must have come up exactly once; otherwise the recorded messages tell why the
        // command stopped earlier.
        EXPECT_EQ(script.played(), 1) << id << " " << ui_->take_message_texts().join("\n").toStdString();
        EXPECT_FALSE(viewed.isEmpty()) << id;
        return viewed;
    }
    // The last run's part of a log text.
    static QString last_run(const QString& log) { return log.mid(log.lastIndexOf("//" + QString(80, '-') + "\n//")); }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
    QString data_;
    QString previous_folder_;
    MainFormOperations previous_operations_;
};

// Archives every company, then removes one data database and restores it from its archive. The log
// must name the archive made, and a database with neither file nor archive must be passed over
// without counting as a failure.
TEST_F(BatchOutcomeWordsTest, ArchivingNamesTheArchivesAndRestoringPassesOverDatabasesNeverThere) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    form.show();
    ASSERT_TRUE(form.go_to_company(1));

    const QString archived = last_run(run_command(form, "archive_all_old_server"));
    // Exactly one archive is expected, so that its name can be looked for in the log text.
    const QStringList zips = QDir(data_ + "1").entryList({"Arh-Merko-*.zip"});
    ASSERT_EQ(zips.size(), 1) << archived.toStdString();
    EXPECT_TRUE(archived.contains(QString::fromUtf8("Arhiviranje podat. baze podjetja 1 je bilo uspešno: ") + data_ +
                                  "1/" + zips.first() + "."))
        << archived.toStdString();
    EXPECT_TRUE(archived.contains(QString::fromUtf8("Narejenih arhivov: "))) << archived.toStdString();
    EXPECT_FALSE(archived.contains("NI uspelo")) << archived.toStdString();

    // Company 2's data database is gone and has a numbered archive; its attachments never
    // existed and have none.
    ASSERT_TRUE(QFile::remove(data_ + "2/merko.fdb"));
    const QStringList two = QDir(data_ + "2").entryList({"Arh-Merko-*.zip"});
    ASSERT_EQ(two.size(), 1);
    QString numbered = two.first();
    // The restore looks for archives with the company number and the "Fb25" ending.
    // "Arh-Merko-X-Fb50.zip" would thus be copied as "Arh-Merko-002-X-Fb25.zip"; only the name
    // changes, the content is the archive just made.
    numbered.replace("Arh-Merko-", "Arh-Merko-002-").replace(QRegularExpression("-Fb\\d\\d\\.zip$"), "-Fb25.zip");
    ASSERT_TRUE(QFile::copy(data_ + "2/" + two.first(), data_ + "2/" + numbered));
    // Guards the premise of the skipped line below: with an attachments database present, the log
    // would have no reason to say that the company has none.
    ASSERT_FALSE(QFile::exists(data_ + "2/merko_priloge.fdb"));
    const QString restored = last_run(run_command(form, "restore_all_fb50"));
    EXPECT_TRUE(restored.contains(QString::fromUtf8("Restavriranje podat. baze podjetja 2 je bilo uspešno."))) << restored.toStdString();
    // The file was removed above, so its presence shows that the restore really made it, not only
    // that the log says so.
    EXPECT_TRUE(QFile::exists(data_ + "2/merko.fdb"));
    EXPECT_TRUE(restored.contains(QString::fromUtf8("Restavriranje baze prilog podjetja 2 preskočeno: podjetje te baze "
                                                    "nima (ni ne baze ne arhiva ") +
                                  data_ + "2/Arh-Priloge-002-Fb25.zip)."))
        << restored.toStdString();
    EXPECT_FALSE(restored.contains("NI uspelo")) << restored.toStdString();
    // A skipped database must still allow the closing line that no errors were reported.
    EXPECT_TRUE(restored.contains(QString::fromUtf8("Pri Restavriranju (FB-5.0) ni bilo javljenih napak.")))
        << restored.toStdString();
}

// Both ways of renaming are run twice, first with nothing to rename and then with one database put
// back under its old extension.
TEST_F(BatchOutcomeWordsTest, TheRenamesSayWhatTheyRenamedOrWhyNothing) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    form.show();
    ASSERT_TRUE(form.go_to_company(1));

    // Through a backup and a restore: the demo's databases already have their extension.
    const QString none = last_run(run_command(form, "rename_fdb_archive_restore"));
    EXPECT_TRUE(none.contains(QString::fromUtf8("Nobena baza ni bila preimenovana: ni bilo datotek s končnico GDB")))
        << none.toStdString();
    // Gives the next run one database with the old extension; the demo folder is made with the new
    // one.
    ASSERT_TRUE(QFile::rename(data_ + "2/merko.fdb", data_ + "2/merko.gdb"));
    const QString one = last_run(run_command(form, "rename_fdb_archive_restore"));
    // Only the last run's part of the log is searched, so the text of the run before cannot
    // satisfy or spoil this.
    EXPECT_TRUE(one.contains("Baza " + data_ + "2/merko.gdb je preimenovana v " + data_ + "2/merko.fdb."))
        << one.toStdString();
    EXPECT_TRUE(one.contains(QString::fromUtf8("Preimenovanih baz v končnico FDB: 1."))) << one.toStdString();
    EXPECT_TRUE(QFile::exists(data_ + "2/merko.fdb"));
    EXPECT_FALSE(QFile::exists(data_ + "2/merko.gdb"));

    // Without a backup, from the menu: the closing word lists the files or says why none.
    QAction* rename = form.command_action("rename_fdb");
    ASSERT_TRUE(rename);
    ui_->clear_messages();
    // Answers yes to the question asked before a rename from the menu; without it the run would
    // end before anything is renamed.
    ui_->answer_next(true);
    rename->trigger();
    ASSERT_FALSE(ui_->messages().empty());
    // The closing word is the last message of the command. Databases found only under their new
    // name count as success, so this is a finished run with an empty list, not an error.
    EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8("Nobena datoteka ni bila preimenovana: v mapi ") + data_))
        << ui_->last_message().text.toStdString();
    ASSERT_TRUE(QFile::rename(data_ + "1/merko.fdb", data_ + "1/merko.gdb"));
    // Drops the first run's messages, so that the last one must come from the second.
    ui_->clear_messages();
    ui_->answer_next(true);
    rename->trigger();
    ASSERT_FALSE(ui_->messages().empty());
    // Both texts go through the same unwrapping, so that line breaks put into a long message do
    // not decide the comparison; the temporary folder's path can be of any length.
    EXPECT_TRUE(test::unwrapped(ui_->last_message().text)
                    .contains(test::unwrapped(QString::fromUtf8("Preimenovane datoteke (1):\r\n") + data_ +
                                              "1/merko.gdb -> " + data_ + "1/merko.fdb")))
        << ui_->last_message().text.toStdString();
    EXPECT_TRUE(QFile::exists(data_ + "1/merko.fdb"));
}

}  // namespace
}  // namespace zeter
