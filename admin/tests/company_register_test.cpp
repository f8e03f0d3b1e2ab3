// The MAP setting, the PARAMS settings and the company list of the main form, on real
// merko.ini files and an embedded companies database.
#include "admin/company_register.h"
#include "admin/main_form.h"
#include "admin/map_setting.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "schema/companies/demo_data_folder.h"
#include "schema/companies/register_tables.h"
#include "testsupport/program_start/company_folder_start.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {

using memdata::MemDataset;
using memdata::CopyOptions;
namespace {

// Needs no server. Each test has a temporary folder that plays the program's data folder, and
// writes the merko.ini it needs into it; a test that writes none starts without the file.
class RegisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test is a new run of the program, whichever tests ran before it in this process.
        forget_register_upgrade();
        test::start_in_company_folder(dir_.path() + "/");
    }
    // The company state and the program's arguments are global in the process. Without this a
    // GOTOID left by one test would choose the company in the next.
    void TearDown() override {
        reset_company_state();
        program_globals() = {};
    }
    // Written without text mode, so the line ends and the bytes outside ASCII reach the file
    // exactly as given. A second call replaces the whole file.
    void put_ini(const QByteArray& bytes) {
        QFile f(dir_.path() + "/merko.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A missing file gives the same empty result as an empty one.
    QByteArray ini_bytes() const {
        QFile f(dir_.path() + "/merko.ini");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
};

TEST_F(RegisterTest, MapForms) {
    // For a row with ok false the last two fields are not compared; the loop goes on to the next
    // row after checking the message.
    struct Case {
        const char* map;
        const char* ip;
        bool ok;
        bool linux_server;
        const char* applied;
    };
    const Case cases[] = {
        {"server:c:\\podatki\\merko", "", true, false, "server:c:\\podatki\\merko"},
        {"server/3052:c:\\podatki\\merko", "", true, false, "server/3052:c:\\podatki\\merko"},
        {"\\\\server\\c:\\podatki\\merko", "", true, false, "\\\\server\\c:\\podatki\\merko"},
        {"server@vol1:sys\\podatki\\merko", "", true, false, "server@vol1:sys\\podatki\\merko"},
        {"server:/home/merko", "", true, true, "server:/home/merko"},
        {"server:\\home\\merko", "", true, true, "server:/home/merko"},
        {"  ", "", true, false, ""},
        {"server:c:\\podatki\\merko\\", "", false, false, ""},
        {"server:/home/merko/", "", false, true, ""},
        {"server", "", false, false, ""},
        {"server:home/merko", "", false, true, ""},
        {"\\\\server\\podatki", "", false, false, ""},
        // IP replaces MAP for the whole run.
        {"server:c:\\x\\", " 10.0.0.1:/srv/merko ", true, true, "10.0.0.1:/srv/merko"},
        {"", "10.0.0.1:c:\\merko\\", false, false, ""},
    };
    for (const Case& c : cases) {
        // apply_map_setting writes its result into the current company, so each row starts from a
        // clean state and the program folder has to be set again.
        reset_company_state();
        current_company().exe_dir = installation_folder();
        QString map = QString::fromUtf8(c.map);
        // The map is passed in and comes back in its final form: server:\home\merko turns into
        // server:/home/merko, blanks turn into an empty text, and a given IP takes the place of
        // the map even when the map itself is wrong.
        const MapCheck check = apply_map_setting(map, QString::fromUtf8(c.ip), {}, true);
        EXPECT_EQ(check.ok, c.ok) << c.map;
        if (!c.ok) {
            EXPECT_TRUE(check.message.contains("MAP mora biti (primeri pravilne MAP nastavitve):")) << c.map;
            continue;
        }
        EXPECT_EQ(current_company().linux, c.linux_server) << c.map;
        EXPECT_EQ(map, QString::fromUtf8(c.applied)) << c.map;
        EXPECT_EQ(current_company().ip_povezava, *c.ip != 0) << c.map;
    }
    // A MAP path inside the program folder, with the data not on a local disk.
    reset_company_state();
    // The program folder ends with a backslash and the map does not, yet they have to be
    // recognised as the same folder.
    current_company().exe_dir = "c:\\prog\\";
    QString inside = "server:c:\\prog";
    const MapCheck check = apply_map_setting(inside, {}, {}, false);
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.message.startsWith("Napaka v MAP nastavitvi. Map-Direktorij (c:\\prog)\r\nne sme biti vsebovan v "
                                         "Exe-Direktoriju (c:\\prog\\).\r\n\r\nNapaka v MAP nastavitvi (server:c:\\prog)."))
        << check.message.toStdString();
}

TEST_F(RegisterTest, SettingsWithTheirDefaultsWrittenBack) {
    // The byte 8A is not valid UTF-8 by itself, so a file that was decoded and encoded again would
    // lose it. Section and key names in another case than the program's are still found, and the
    // missing DriverName and DBEXT go to the end of their own section, before [PODJETJA].
    put_ini("; Nastavitve \x8A\r\n[Params]\r\ndbpath=/srv/baze\r\nMAP=srv:/home/merko\r\n[PODJETJA]\r\n1=Prvo\r\n");
    const RegisterSettings s = read_ini_settings(dir_.path() + "/merko.ini");
    EXPECT_EQ(s.map, "srv:/home/merko");
    EXPECT_EQ(s.driver, "FIREBIRD");
    const TPodatkiPodjetja& cc = current_company();
    EXPECT_EQ(cc.driver_name, "FIREBIRD");
    EXPECT_EQ(cc.dbExt, "fdb");
    // The path gets its closing slash in memory, while the line in the file stays without it.
    EXPECT_EQ(cc.DBPath, "/srv/baze/");
    EXPECT_EQ(cc.ServerPath, "/srv/baze/");
    // The defaults are written into the file; every other line stays as it was.
    EXPECT_EQ(ini_bytes(),
              QByteArray("; Nastavitve \x8A\r\n[Params]\r\ndbpath=/srv/baze\r\nMAP=srv:/home/merko\r\nDriverName=FIREBIRD\r\n"
                         "DBEXT=fdb\r\n[PODJETJA]\r\n1=Prvo\r\n"));
}

TEST_F(RegisterTest, CompanyListFromTheSettingsFile) {
    // Two of these lines make companies: 3, and 1 with the blanks around its name cut off. The
    // line with a semicolon is skipped without an error, x and 5001 are reported, and company 2
    // belongs to another section.
    put_ini("[PARAMS]\r\n[podjetja]\r\n3=Tretje d.o.o.\r\n; 4=komentar\r\n1 = Prvo \r\nx=Napaka\r\n5001=Preveč\r\n\r\n[DRUGO]\r\n2=Ne\r\n");
    MemDataset t;
    define_company_table(t);
    QStringList errors;
    EXPECT_EQ(load_companies_from_ini(dir_.path() + "/merko.ini", t, &errors), 2);
    EXPECT_EQ(errors, QStringList({QString::fromUtf8("MERKO.INI - Napačna št. podjetja \"x\"!"),
                                   QString::fromUtf8("MERKO.INI - Napačna št. podjetja \"5001\"!")}));
    t.first();
    EXPECT_EQ(t.field("SIFRA").as_integer(), 1);  // in number order
    EXPECT_EQ(t.field("NAZIV").value().toString(), "Prvo");
    t.next();
    EXPECT_EQ(t.field("NAZIV").value().toString(), "Tretje d.o.o.");
}

TEST_F(RegisterTest, MainFormShowsTheCompaniesOfTheRegisterAndGoesToTheAskedOne) {
    ASSERT_TRUE(make_demo_data_folder(dir_.path() + "/").ok);
    // Clears what the making of the demo folder left in the global state, so the form starts as in
    // a new run; the installation folder then has to be set again.
    reset_company_state();
    installation_folder() = dir_.path() + "/";
    program_globals().arguments = {"GOTOID=2"};
    {
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        EXPECT_TRUE(form.ok_tabela_firme);
        EXPECT_EQ(form.mtFirme().record_count(), 2);
        EXPECT_EQ(form.selected_company(), 2);
        EXPECT_EQ(form.mtFirme().field("NAZIV").value().toString(), QString::fromUtf8("Vzorec s.p."));
        EXPECT_TRUE(form.go_to_company(1));
        // An unknown number gives false and leaves the selection where it was, at company 1.
        EXPECT_FALSE(form.go_to_company(99));
        EXPECT_EQ(form.selected_company(), 1);
        EXPECT_TRUE(ui_->messages().empty());
    }
    // An argument that is no number, or the number of an unknown company, does not stop the start;
    // the first company is selected.
    for (const QStringList& args : std::vector<QStringList>{{"GOTOID=dva"}, {"GOTOID=99"}}) {
        program_globals().arguments = args;
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        EXPECT_EQ(form.selected_company(), 1) << args[0].toStdString();
    }
}

TEST_F(RegisterTest, MainFormCreatesTheRegisterAndReadsTheSettingsFileWhenAsked) {
    put_ini("[PARAMS]\r\n[PODJETJA]\r\n1=Prvo\r\n2=Drugo\r\n7=Sedmo\r\n");
    {
        // A new data folder: the companies database is made with its tables, still empty.
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        EXPECT_TRUE(QFile::exists(dir_.path() + "/firme.fdb"));
        EXPECT_TRUE(form.baza_firme() && form.baza_firme()->connected());
        EXPECT_TRUE(form.ok_tabela_firme);
        // The three companies in merko.ini are not taken over without being asked for, so the list
        // is empty.
        EXPECT_EQ(form.mtFirme().record_count(), 0);
    }
    // "INI INI": the list of the settings file.
    program_globals().arguments = {"INI", "ini", "GOTOID=7"};
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    EXPECT_EQ(form.mtFirme().record_count(), 3);
    EXPECT_EQ(form.selected_company(), 7);
}

TEST_F(RegisterTest, MainFormRefusesAFolderWithoutSettingsOrAWrongMap) {
    {
        Tform_zeti_v2 form;
        EXPECT_FALSE(form.run_showing());
        EXPECT_EQ(form.exit_code(), 1);
        EXPECT_TRUE(ui_->last_message().text.contains("ni datoteke merko.ini"));
    }
    // The backslash at the end of the path is what makes this MAP wrong.
    put_ini("[PARAMS]\r\nMAP=server:c:\\podatki\\\r\n");
    Tform_zeti_v2 form;
    EXPECT_FALSE(form.run_showing());
    EXPECT_EQ(form.exit_code(), 1);
    EXPECT_EQ(ui_->last_message().caption, "Napaka v MAP nastavitvi");
    // The start was refused before the companies database was made, so a wrong setting leaves no
    // new file in the folder.
    EXPECT_FALSE(QFile::exists(dir_.path() + "/firme.fdb"));
}

}  // namespace
}  // namespace zeter
