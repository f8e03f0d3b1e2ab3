// The name view after "Restavriranje podatkovne baze Firme" on the demo folder: the main
// form archives and restores its companies database through its own commands, then its
// button "Prikaz naziva; DŠ; Matična; Tip-Var-Arh" reads every company's name, numbers and
// archive kinds from the company's database again, as it did before the restore.
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/register/register_commands.h"
#include "backup/batch/register_batch_archive.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/sql/executor.h"
#include "core/state/company_state.h"
#include "paramdialog/testing/ekran_script.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/program_start/company_folder_start.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The input of a parameter dialog's row by its caption.
QString field_of(paramdialog::TForm_ekran& dialog, const QString& caption) {
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->objectName().startsWith("LAB_") && label->text().trimmed() == caption)
            return "VNOS_" + label->objectName().mid(4);
    ADD_FAILURE() << "no field " << caption.toStdString();
    return {};
}

class RestoreNameViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_operations_ = main_form_operations();
        register_batch_archive();
        reset_company_state();
        DemoDataOptions full;
        // As zeter-demo-data makes it.
        full.company_data = true;
        full.register_users = true;
        data_ = dir_.path() + "/demo/";
        const DemoDataResult made = make_demo_data_folder(data_, full);
        ASSERT_TRUE(made.ok) << made.error.toStdString();
        test::start_in_company_folder(data_, {"ZETER"});
        ASSERT_TRUE(write_setting("Gesla", "admin_password_1", "TAJNO-1", RegistryRoot::Default, true));
        previous_folder_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(data_));
    }
    void TearDown() override {
        QDir::setCurrent(previous_folder_);
        main_form_operations() = previous_operations_;
        reset_company_state();
        program_globals() = {};
    }

    // The views' columns as the grid shows them, one line per company.
    static std::string shown(Tform_zeti_v2& form) {
        QAbstractItemModel* model = form.grid()->model();
        memdata::MemDataset& t = form.mtFirme();
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (const char* f : {"SIFRA", "OPIS", "DAVCNA", "MATICNA", "TIP_ARHIV", "TIP_ARH_PRILOGE", "PRETEKLA_LETA"}) {
                const int c = t.field_index(QLatin1String(f));
                EXPECT_FALSE(form.grid()->isColumnHidden(c)) << f;
                cells << model->index(r, c).data().toString().trimmed();
            }
            rows << cells.join(" | ");
        }
        return rows.join("\n").toStdString();
    }

    // One of the register database's commands through its dialog: the file and the password.
    static void run_register_database_command(Tform_zeti_v2& form, const char* id, const QString& caption,
                                              const QString& zip) {
        test::EkranScript script;
        script.then([&](test::EkranDriver& d) {
            d.set_text(field_of(d.dialog(), caption), zip);
            d.set_text(field_of(d.dialog(), "Geslo uporabnika Admin"), "tajno-1");
            d.f9();
        });
        QAction* action = form.command_action(QLatin1String(id));
        ASSERT_TRUE(action) << id;
        action->trigger();
        EXPECT_EQ(script.played(), 1) << id;
    }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
    QString data_;
    QString previous_folder_;
    MainFormOperations previous_operations_;
};

TEST_F(RestoreNameViewTest, TheNameViewReadsTheCompaniesAgainAfterTheRegisterIsRestored) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    form.show();
    ASSERT_TRUE(form.go_to_company(1));
    QAction* name_view = form.command_action("name_view");
    ASSERT_TRUE(name_view);
    name_view->trigger();
    QAction* past_years_view = form.command_action("past_years_view");
    ASSERT_TRUE(past_years_view);
    past_years_view->trigger();
    const std::string before = shown(form);
    ASSERT_EQ(form.grid()->model()->rowCount(), 2);
    // Company 1 has a past year; the companies have their names in their parameters.
    const auto cell = [&](int row, const char* field) {
        return form.grid()->model()->index(row, form.mtFirme().field_index(QLatin1String(field))).data().toString();
    };
    EXPECT_FALSE(cell(0, "PRETEKLA_LETA").isEmpty()) << before;
    EXPECT_FALSE(cell(0, "OPIS").isEmpty()) << before;

    const QString zip = dir_.path() + "/Arh-Firme.zip";
    run_register_database_command(form, "archive_companies_database", "Datoteka za arhiviranje", zip);
    ASSERT_TRUE(QFile::exists(zip)) << ui_->take_message_texts().join("\n").toStdString();
    // A name changed after the archive: the restore puts the archived one back.
    execute_sql("UPDATE ZAVIZ SET NAZIV = 'Po arhivu' WHERE SIFRA = 2", true, form.baza_firme()->name());
    run_register_database_command(form, "restore_companies_database", "Datoteka za restavriranje", zip);
    EXPECT_EQ(form.mtFirme().record_count(), 2);
    EXPECT_NE(form.grid()->model()->index(1, form.mtFirme().field_index("NAZIV")).data().toString(), "Po arhivu");
    // The views stay shown, with what the companies' databases hold.
    EXPECT_EQ(shown(form), before);

    ui_->clear_messages();
    name_view->trigger();
    EXPECT_EQ(shown(form), before);
    EXPECT_TRUE(ui_->messages().empty()) << ui_->take_message_texts().join("\n").toStdString();
}

// The register databases' dialogs open with the keyboard in the password, as every admin
// dialog does: what the user types first is the password, the ZIP path stays as proposed.
TEST_F(RestoreNameViewTest, TheRegisterDatabasesDialogsStartInThePassword) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    form.show();
    ASSERT_TRUE(form.go_to_company(1));
    const struct {
        const char* id;
        const char* file_caption;
    } commands[] = {{"archive_companies_database", "Datoteka za arhiviranje"},
                    {"restore_companies_database", "Datoteka za restavriranje"},
                    {"archive_shared_database", "Datoteka za arhiviranje"},
                    {"restore_shared_database", "Datoteka za restavriranje"}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.id);
        QString focused, password_field, path_before, path_after, password_typed;
        test::EkranScript script;
        script.then([&](test::EkranDriver& d) {
            password_field = field_of(d.dialog(), "Geslo uporabnika Admin");
            const QString path_field = field_of(d.dialog(), c.file_caption);
            focused = d.focused();
            path_before = d.text(path_field);
            QTest::keyClicks(QApplication::focusWidget(), "tajno");
            path_after = d.text(path_field);
            password_typed = d.text(password_field);
            d.esc();
        });
        QAction* action = form.command_action(QLatin1String(c.id));
        ASSERT_TRUE(action);
        action->trigger();
        EXPECT_EQ(script.played(), 1);
        EXPECT_EQ(focused, password_field);
        EXPECT_EQ(password_typed, "tajno");
        EXPECT_FALSE(path_before.isEmpty());
        EXPECT_EQ(path_after, path_before);
    }
}

}  // namespace
}  // namespace zeter
