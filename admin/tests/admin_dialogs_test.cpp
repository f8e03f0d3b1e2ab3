// The administrator's dialogs of the main form, driven offscreen as the user does: the
// working folder of the programs, the databases' online and shutdown state and the
// Firebird installation of the tools, on a demo data folder with real databases.
#include "admin/database_state.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/register/register_commands.h"
#include "core/db/connection.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "paramdialog/testing/ekran_script.h"
#include "schema/companies/demo_data_folder.h"
#include "schema/companies/named_parameters.h"
#include "testsupport/file_bytes.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The control of the dialog's row captioned so (its label's or its own text).
QString field_of(paramdialog::TForm_ekran& dialog, const QString& caption) {
    // A row's label and its control share a name behind different prefixes: a label LAB_X belongs
    // to the control VNOS_X, so mid(4) cuts "LAB_" off. The first label with the caption wins.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->objectName().startsWith("LAB_") || label->text().trimmed() != caption) continue;
        return "VNOS_" + label->objectName().mid(4);
    }
    // Check boxes and group boxes carry the caption themselves, so their own object name is
    // returned unchanged.
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        if (box->text().trimmed() == caption) return box->objectName();
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
        if (group->title().trimmed() == caption) return group->objectName();
    // This marks the test as failed without stopping it; the caller goes on with an empty name.
    ADD_FAILURE() << "no field " << caption.toStdString();
    return {};
}

QStringList dialog_lines(paramdialog::TForm_ekran& dialog) {
    QStringList lines;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->objectName().startsWith("LAB_")) lines << label->text();
    return lines;
}

using test::write_bytes;

// Gives each test its own demo data folder and settings, with the main form shown and company 1
// selected. Tests play the dialogs by building an EkranScript first and calling run() after it,
// because the dialog is answered while the command is still running.
class AdminDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        program_globals() = {};
        ASSERT_TRUE(make_demo_data_folder(folder()).ok);
        // Reset once more, so that nothing the making of the demo folder left in the company state
        // reaches the form. The installation folder is set only after it.
        reset_company_state();
        installation_folder() = folder();
        // Stored in capitals, while the tests type "tajno-1", " tajno-1 " and "Tajno-1": the
        // dialogs must accept the password whatever its case and the blanks around it.
        ASSERT_TRUE(write_setting("Gesla", "admin_password_1", "TAJNO-1", RegistryRoot::Default, true));
        form_ = std::make_unique<Tform_zeti_v2>();
        ASSERT_TRUE(form_->run_showing());
        ASSERT_TRUE(form_->go_to_company(1));
        // Messages from the start of the form are dropped, so a test can compare the whole list
        // with what its own commands say.
        ui_->clear_messages();
    }
    void TearDown() override {
        // The form goes first, while the company state and the program globals it worked with are
        // still as it knew them.
        form_.reset();
        reset_company_state();
        program_globals() = {};
    }
    QString folder() const { return dir_.path() + "/"; }
    // Runs a command of the register by its id on the fixture's form. An unknown id fails the
    // test, but the ASSERT leaves only this helper and the test body goes on.
    void run(const char* id) {
        const RegisterCommand* c = find_register_command(id);
        ASSERT_TRUE(c);
        EXPECT_TRUE(run_register_command(*c, *form_)) << id;
    }
    // Reads the folder back from the database and not from the dialog, so the tests see what was
    // really stored. Empty means that none is set.
    QString working_folder() { return read_db_param("DELOVNI_DIREKTORIJ", form_->baza_firme()->name()).trimmed(); }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
    // Declared last and so destroyed first, before the temporary folder with its databases is
    // removed, even if TearDown did not get to it.
    std::unique_ptr<Tform_zeti_v2> form_;
};

TEST_F(AdminDialogsTest, WorkingFolderIsSetWithTheAdministratorsPasswordAndTheFilesMove) {
    // Company 1 gets a subfolder and a plain file beside its databases; the move may take the file
    // alone.
    ASSERT_TRUE(QDir().mkpath(folder() + "1/podmapa"));
    write_bytes(folder() + "1/izpis.txt", "izpis");
    const QString work = dir_.path() + "/delo";
    ASSERT_TRUE(QDir().mkpath(work));  // a folder that is not there is refused
    {
        test::EkranScript script;
        script.then([&](test::EkranDriver& d) {
            // The folder starts as the program's folder, which is refused.
            EXPECT_EQ(d.text(field_of(d.dialog(), "Merko delovna mapa")), current_company().exe_dir);
            // The password is right in this round, so the refusal can come only from the folder.
            d.set_text(field_of(d.dialog(), "Geslo uporabnika Admin"), "tajno-1");
            d.f9();
        });
        script.then([&](test::EkranDriver& d) {
            d.set_text(field_of(d.dialog(), "Merko delovna mapa"), work);
            d.set_check(field_of(d.dialog(), "Premik datotek v nove delovne podmape"), true);
            d.set_text(field_of(d.dialog(), "Geslo uporabnika Admin"), "napačno");
            d.f9();
        });
        script.then([&](test::EkranDriver& d) {
            // Only the password is typed again: the folder and the ticked box of the round before
            // must have outlived the refusal, or the checks below fail.
            d.set_text(field_of(d.dialog(), "Geslo uporabnika Admin"), " tajno-1 ");
            d.f9();
        });
        run("working_folder");
        EXPECT_EQ(script.played(), 3);
    }
    QStringList errors;
    for (const test::RecordedMessage& m : ui_->messages()) errors << m.text.trimmed();
    // The list is compared whole and in order, so a message from the third, accepted round would
    // fail the test as well.
    EXPECT_EQ(errors, QStringList({"Izbrana mapa je enaka direktoriju programa (exe-dir)!",
                                   "Vnešeno geslo uporabnika Admin ni pravilno!"}));
    // The folder was typed without a slash at its end and is stored with one.
    EXPECT_EQ(working_folder(), work + "/");
    // Range 0 to 0: every company. Databases and subfolders stay.
    EXPECT_TRUE(QFile::exists(work + "/1/izpis.txt"));
    EXPECT_FALSE(QFile::exists(folder() + "1/izpis.txt"));
    EXPECT_TRUE(QFileInfo(folder() + "1/podmapa").isDir());
    // Both sides are checked for databases: they are still in the old folder, and no copy of them
    // is in the new one.
    EXPECT_FALSE(QDir(folder() + "1").entryList({"*.fdb"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(work + "/1").entryList({"*.fdb"}, QDir::Files).isEmpty());

    // F7 clears the folder, still only with the password, and moves nothing.
    write_bytes(folder() + "1/drugi.txt", "x");
    {
        test::EkranScript clearing;
        clearing.then([&](test::EkranDriver& d) {
            EXPECT_TRUE(dialog_lines(d.dialog()).contains("Delovna mapa Merko programov: " + work + "/"));
            // The box for moving files is ticked on purpose: drugi.txt has to stay where it is all
            // the same.
            d.set_check(field_of(d.dialog(), "Premik datotek v nove delovne podmape"), true);
            d.press(Qt::Key_F7);
        });
        clearing.then([&](test::EkranDriver& d) {
            d.set_text(field_of(d.dialog(), "Geslo uporabnika Admin"), "TAJNO-1");
            d.press(Qt::Key_F7);
        });
        ui_->clear_messages();
        run("working_folder");
        EXPECT_EQ(clearing.played(), 2);
    }
    // The one message belongs to the first F7, pressed with no password; the second one clears the
    // folder without a word.
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->messages()[0].text.trimmed(), "Vnesite geslo uporabnika Admin!");
    EXPECT_EQ(working_folder(), "");
    EXPECT_TRUE(QFile::exists(folder() + "1/drugi.txt"));

    // Esc changes nothing.
    test::EkranScript cancel;
    // The folder is empty since the F7 above, so anything this round stored would show up as a
    // folder here.
    cancel.then([](test::EkranDriver& d) { d.esc(); });
    run("working_folder");
    EXPECT_EQ(working_folder(), "");
}

TEST_F(AdminDialogsTest, DatabasesOfTheSelectedCompanyAreShutDownAndBroughtOnline) {
    // Looks up the last message at each call, so the one lambda serves every report of the test.
    auto shown = [&] { return ui_->last_message().text; };
    // Information needs no password and asks nothing.
    {
        test::EkranScript info;
        // F9 is pressed with the choice as the dialog opens, which gives the information report.
        info.then([](test::EkranDriver& d) {
            EXPECT_FALSE(dialog_lines(d.dialog()).filter("Podjetje: (1) ").isEmpty());
            d.f9();
        });
        run("database_online_shutdown");
    }
    EXPECT_TRUE(shown().startsWith("Baze podjetja: (1) ")) << shown().toStdString();
    EXPECT_TRUE(shown().contains("Stanje podatkovnih baz: \r\n- Baza-Podatki: OnLine\r\n- Baza-Priloge: "))
        << shown().toStdString();

    // The path of company 1's data database, for asking the database itself about its state
    // instead of trusting the report.
    const QString data = company_database_paths(form_->baza_firme()->definition().param("DATABASE"), 1, -1, false).data;
    // One change of state: the choice to set under "Kaj naredim", the password as typed, the
    // answer to the final question, a part of the report and the state the database must then
    // have.
    struct Step {
        int action;
        const char* password;
        bool answer;
        const char* report;
        int state;
    };
    // A wrong password keeps the dialog; a No to the question shows it again.
    const Step steps[] = {
        {2, "Tajno-1", true, "Ustavitev podatkovnih baz (Baza-ShutDown)\r\n- Baza-Podatki: ShutDown\r\n",
         kDatabaseShutDown},
        {1, "tajno-1", true, "Ruvur podatkovnih baz (Baza-OnLine)\r\n- Baza-Podatki: OnLine\r\n", kDatabaseOnline},
    };
    // The order of the steps matters: the first shuts the databases down and the second brings
    // them back, so the Esc check at the end finds them online.
    for (const Step& s : steps) {
        ui_->clear_messages();
        test::EkranScript script;
        script.then([&](test::EkranDriver& d) {
            d.set_choice(field_of(d.dialog(), "Kaj naredim"), s.action);
            d.set_text(field_of(d.dialog(), "Geslo uporabnika Admin"), "napačno");
            d.f9();
        });
        script.then([&](test::EkranDriver& d) {
            d.set_text(field_of(d.dialog(), "Geslo uporabnika Admin"), s.password);
            // The answer is queued before F9, because the question is asked while that key is
            // being handled.
            ui_->answer_next(false);
            d.f9();
        });
        script.then([&](test::EkranDriver& d) {
            // Nothing is typed here: the choice and the right password are still in the dialog
            // after the No.
            ui_->answer_next(s.answer);
            d.f9();
        });
        run("database_online_shutdown");
        EXPECT_EQ(script.played(), 3);
        // The list was cleared at the top of the step, so its first entry is the answer to this
        // step's wrong password.
        EXPECT_EQ(ui_->messages()[0].text.trimmed(), "Vnešeno geslo uporabnika Admin ni pravilno!");
        EXPECT_TRUE(shown().contains(s.report)) << shown().toStdString();
        EXPECT_EQ(database_online_state(data), s.state);
    }
    // Esc does nothing.
    test::EkranScript cancel;
    cancel.then([](test::EkranDriver& d) {
        // Shutting down is chosen before Esc, so a dialog that acted on the choice would leave the
        // database in the wrong state.
        d.set_choice(field_of(d.dialog(), "Kaj naredim"), 2);
        d.esc();
    });
    run("database_online_shutdown");
    EXPECT_EQ(database_online_state(data), kDatabaseOnline);
}

TEST_F(AdminDialogsTest, TheChosenFirebirdInstallationIsKeptAsTheToolsFolder) {
    // A missing installation fails the test, while one that this user may not look into only skips
    // it below.
    ASSERT_TRUE(QFileInfo(QStringLiteral("/var/lib/firebird/3.0")).isDir() && QFile::exists("/usr/bin/gbak"))
        << "Debian's Firebird 3.0 is not installed (scripts/bootstrap)";
    // Its security database is seen only by root and the firebird group.
    if (!QFile::exists("/var/lib/firebird/3.0/system/security3.fdb"))
        GTEST_SKIP() << "this user cannot see /var/lib/firebird/3.0/system";
    {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) {
            const QStringList lines = dialog_lines(d.dialog());
            EXPECT_TRUE(lines.contains("Verzija podatkovnega strežnika: FIREBIRD-3.0")) << lines.join("|").toStdString();
            EXPECT_TRUE(lines.contains(" - Firebird V-3.0 (/usr/bin/)")) << lines.join("|").toStdString();
            // Choice 0 is the first installation offered.
            d.set_choice(field_of(d.dialog(), "Izberi FB verzijo:"), 0);
            d.f9();
        });
        run("firebird_path");
        EXPECT_EQ(script.played(), 1);
    }
    EXPECT_EQ(read_setting("Firebird", "MapaOrodij", QString(), true, RegistryRoot::Default, true).toString(),
              "/usr/bin/");
    // The command says what it did, and the second time that nothing had to change.
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->last_message().text, "Pot orodij Firebirda je zapisana v nastavitev \"MapaOrodij\":\r\n/usr/bin/");
    test::EkranScript again;
    // F9 alone: the installation is left as the dialog proposes it, and that has to be the one
    // already stored.
    again.then([](test::EkranDriver& d) { d.f9(); });
    run("firebird_path");
    // The list is not cleared between the two runs, so the second message makes it two.
    ASSERT_EQ(ui_->messages().size(), 2u);
    EXPECT_TRUE(ui_->last_message().text.startsWith(QString::fromUtf8("Nastavitev \"MapaOrodij\" že ima")))
        << ui_->last_message().text.toStdString();
}

}  // namespace
}  // namespace zeter
