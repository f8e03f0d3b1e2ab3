// The settings written back after a move of the databases, and the shared-password
// label, on a demo data folder with its real companies database.
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/settings_write.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "schema/companies/demo_data_folder.h"
#include "schema/companies/named_parameters.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Runs the writing back of merko.ini and the shared-password label through a real Tform_zeti_v2
// form over a demo data folder. A write test puts an exact settings file in place, opens the form
// with run_showing(), fills a SettingsWrite and compares the bytes that write_ini_settings()
// leaves. The label test instead writes parameters into the form's companies database and asks the
// form to show them again. Company state and program globals are shared by the process, so the
// fixture clears them before and after a test.
class SettingsWriteTest : public ::testing::Test {
protected:
    // The company state is reset a second time once the demo folder is made, so nothing that step
    // may have set reaches the test. installation_folder() is set last, after both resets.
    void SetUp() override {
        reset_company_state();
        program_globals() = {};
        ASSERT_TRUE(make_demo_data_folder(folder()).ok);
        reset_company_state();
        installation_folder() = folder();
    }
    void TearDown() override {
        reset_company_state();
        program_globals() = {};
    }
    QString folder() const { return dir_.path() + "/"; }
    // Written without text mode, so \r\n and bytes outside ASCII reach the disk as given. A failed
    // open ends only this helper, not the test that called it.
    void put_ini(const QByteArray& bytes) {
        QFile f(folder() + "merko.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A file that cannot be opened gives an empty array, so a missing merko.ini reads the same as
    // an empty one.
    QByteArray ini_bytes() const {
        QFile f(folder() + "merko.ini");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
};

TEST_F(SettingsWriteTest, DriverDbextAndMapAreWrittenAndEveryOtherLineKept) {
    // The byte \x8A is not valid UTF-8 on its own, so a write that decoded and encoded the file
    // again as UTF-8 would change the comment line.
    put_ini("; Nastavitve \x8A\r\n[PARAMS]\r\nDriverName=interbase\r\nMAP=\r\nDBEXT=fdb\r\n"
            "[PODJETJA]\r\n1=Staro ime\r\n[DRUGO]\r\nx=1\r\n");
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    ASSERT_TRUE(form.ok_tabela_firme) << (ui_->messages().empty() ? std::string() : ui_->last_message().text.toStdString());
    SettingsWrite w;
    // The spaces and the case are deliberate: " firebird " must arrive as FIREBIRD, while the map
    // is only trimmed and keeps its lower case.
    w.driver_name = " firebird ";
    w.map = " novi:/podatki ";
    ASSERT_TRUE(write_ini_settings(form, w, nullptr));
    // The old list goes (the companies database keeps it); this server is no Firebird 5.0.
    EXPECT_EQ(ini_bytes(), QByteArray("; Nastavitve \x8A\r\n[PARAMS]\r\nDriverName=FIREBIRD\r\nMAP=novi:/podatki\r\n"
                                      "DBEXT=fdb\r\n[DRUGO]\r\nx=1\r\n"));
    // An empty MAP takes the key away.
    w.map.clear();
    // This write starts from the file the first one left, so it also shows that writing again does
    // not repeat or disturb the other lines.
    ASSERT_TRUE(write_ini_settings(form, w, nullptr));
    EXPECT_EQ(ini_bytes(), QByteArray("; Nastavitve \x8A\r\n[PARAMS]\r\nDriverName=FIREBIRD\r\nDBEXT=fdb\r\n[DRUGO]\r\nx=1\r\n"));
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(SettingsWriteTest, WithoutADriverOnlyTheListIsWrittenWhereTheRunKeepsIt) {
    put_ini("[PARAMS]\r\nMAP=\r\n");
    // INI among the arguments makes this run keep its company list in the settings file. The
    // driver name stays empty, so the [PARAMS] lines must come through untouched.
    program_globals().arguments = {"INI"};
    {
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        // The record is added only to the form's table in memory; save_to_database below is what
        // should carry it into the companies database.
        form.mtFirme().append_record({9, "Novo d.o.o."});
        SettingsWrite w;
        w.save_to_database = true;
        ASSERT_TRUE(write_ini_settings(form, w, nullptr));
    }
    const QByteArray ini = ini_bytes();
    EXPECT_TRUE(ini.startsWith("[PARAMS]\r\nMAP=\r\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("[PODJETJA]\r\n1=")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("9=Novo d.o.o.\r\n")) << ini.toStdString();
    // ZAVIZ got the new company, and its folder was made.
    program_globals().arguments = {};
    // A new form on the same folder, opened without the INI argument, so company 9 has to come
    // from what was saved and not from the first form's table.
    Tform_zeti_v2 again;
    ASSERT_TRUE(again.run_showing());
    EXPECT_TRUE(again.go_to_company(9));
    EXPECT_TRUE(QFile::exists(folder() + "9"));
}

TEST_F(SettingsWriteTest, ASettingsFileThatCannotBeWrittenIsTold) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    // A folder in the file's place: no write can replace it.
    QFile::remove(folder() + "merko.ini");
    ASSERT_TRUE(QDir().mkpath(folder() + "merko.ini"));
    SettingsWrite w;
    w.driver_name = "FIREBIRD";
    EXPECT_FALSE(write_ini_settings(form, w, nullptr));
    ASSERT_FALSE(ui_->messages().empty());
    // Told with the file's own reason, not a guess at a file in use.
    EXPECT_TRUE(ui_->last_message().text.contains("Ne morem zapisati parametrov v \"" + folder() + "merko.ini\"!\r\n"))
        << ui_->last_message().text.toStdString();
    // The reason speaks of reading: a folder under the file's name already fails when the present
    // contents are fetched.
    EXPECT_TRUE(ui_->last_message().text.contains("ni mogoče prebrati")) << ui_->last_message().text.toStdString();
}

TEST_F(SettingsWriteTest, SharedPasswordLabelPrefersV3) {
    struct Case {
        const char* v3;
        const char* v2;
        const char* label;
    };
    // A parameter counts when it holds "1", "D" or "X" here; "", "N", "0" and " 1" with its
    // leading space do not. When both count, as in the first row, only V3 is shown.
    const Case cases[] = {
        {"1", "1", "Skupna gesla (V3)"}, {"", "D", "Skupna gesla (V2)"}, {"N", "0", ""},
        {"0", " 1", ""},                 {"X", "", "Skupna gesla (V3)"},
    };
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    const QString conn = form.baza_firme()->name();
    // One form serves the whole table, so a row must also undo the one before it: the third row
    // has to hide the label that the second row showed.
    for (const Case& c : cases) {
        write_db_param("SKUPNA_GESLA_V3", c.v3, conn);
        write_db_param("SKUPNA_GESLA_UPORABNIKOV", c.v2, conn);
        form.show_shared_password_mode();
        EXPECT_EQ(form.shared_password_mode_label()->text(), QString::fromUtf8(c.label)) << c.v3 << "/" << c.v2;
        EXPECT_EQ(form.shared_password_mode_label()->isVisibleTo(&form), *c.label != 0) << c.v3 << "/" << c.v2;
        // Both flags are expected from the label's ending, so at most one of them may be set, and
        // an empty label means neither.
        EXPECT_EQ(current_company().skupna_gesla_v3, QString(c.label).endsWith("(V3)")) << c.v3 << "/" << c.v2;
        EXPECT_EQ(current_company().skupna_gesla_uporabnikov, QString(c.label).endsWith("(V2)")) << c.v3 << "/" << c.v2;
    }
}

}  // namespace
}  // namespace zeter
