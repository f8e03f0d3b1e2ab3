// The main form's start besides its company list: the logins of the shared passwords
// and the shared user base, a version change left pending by a previous run, the
// seller's logo and the form's font, on a demo data folder with its companies database.
#include "admin/batch_operations.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/start_logins.h"
#include "core/branding/seller_data.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "schema/companies/demo_data_folder.h"
#include "schema/companies/named_parameters.h"
#include "testsupport/file_bytes.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::write_bytes;

// Encodes a 4 by 4 image of one colour in memory. The buffer must be open for writing before the
// save. The logo test compares the loaded bytes whole, so two colours are enough to tell two files
// apart.
QByteArray png(QColor colour) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class MainFormStartTest : public ::testing::Test {
protected:
    // Builds the demo folder once for the suite. It serves as a template that SetUp copies, so a
    // test that writes parameters or settings does not change what the next one starts from.
    static void SetUpTestSuite() {
        demo_ = new QTemporaryDir;
        reset_company_state();
        ASSERT_TRUE(make_demo_data_folder(demo_->path() + "/").ok);
    }
    static void TearDownTestSuite() {
        delete demo_;
        demo_ = nullptr;
    }
    // Copies the files at the top of the demo folder, not its subfolders. QFile::copy refuses to
    // overwrite, which is no problem here because gtest builds a new fixture, and with it a new
    // dir_, for each test.
    void SetUp() override {
        // Each test on its own copy of the demo folder.
        for (const QString& name : QDir(demo_->path()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(demo_->path() + "/" + name, folder() + name));
        // The state below belongs to the process, not to the fixture, so it has to be put back by
        // hand. The installation folder is set after the reset, the order kept wherever this file
        // resets.
        reset_company_state();
        program_globals() = {};
        program_globals().program_folder = program_.path() + "/";
        installation_folder() = folder();
        start_logins() = {};
        batch_operations().version_change = nullptr;
    }
    // The hooks set by the tests capture locals of the test body by reference. Those locals are
    // gone by now, so the hooks are emptied before anything else could call them.
    void TearDown() override {
        start_logins() = {};
        batch_operations().version_change = nullptr;
        reset_company_state();
        program_globals() = {};
    }
    QString folder() const { return dir_.path() + "/"; }
    // Register parameters written before the form opens the database.
    void set_params(const std::vector<std::pair<const char*, const char*>>& params) {
        // Writes the pairs over a connection of its own and closes it before the form opens the
        // database. The reset afterwards drops what this left in the company state, so the form
        // has to learn the switches from the database. The folder must then be set once more.
        installation_folder() = folder();
        current_company().exe_dir = folder();
        std::unique_ptr<db::Connection> c = open_firme_connection(false, "_TEST");
        for (const auto& [name, value] : params) write_db_param(name, value, c->name());
        c->close();
        reset_company_state();
        installation_folder() = folder();
    }

    static QTemporaryDir* demo_;
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
    QTemporaryDir program_;
};

QTemporaryDir* MainFormStartTest::demo_ = nullptr;

TEST_F(MainFormStartTest, SharedPasswordsAskTheAdministratorOnceAndEndWithoutRights) {
    set_params({{"SKUPNA_GESLA_V3", "1"}, {"SKUPNA_GESLA_UPORABNIKOV", "1"}});
    {
        // Nothing can check the rights yet: none are given.
        Tform_zeti_v2 form;
        // With no hook set, the start is refused and not let through: exit code 1, a message that
        // the login is not available, and last the message about missing rights.
        EXPECT_FALSE(form.run_showing());
        EXPECT_EQ(form.exit_code(), 1);
        ASSERT_GE(ui_->messages().size(), 2u);
        EXPECT_TRUE(ui_->messages()[ui_->messages().size() - 2].text.contains("ni na voljo"));
        EXPECT_EQ(ui_->last_message().text.trimmed(), "Nimate pravic za instalacijo novih podjetij.");
    }
    int asked = 0;
    bool allowed = false;
    // Stands in for the login dialog. The counter and the answer are captured by reference, so the
    // test can change the answer later without setting the hook again.
    start_logins().shared_passwords_admin = [&] {
        ++asked;
        return allowed;
    };
    {
        Tform_zeti_v2 form;
        EXPECT_FALSE(form.run_showing());
        // Two switches are on, yet one start asks one question.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ui_->last_message().text.trimmed(), "Nimate pravic za instalacijo novih podjetij.");
    }
    allowed = true;
    Tform_zeti_v2 form;
    // The setting has no section of its own, so it is written while a form lives, when the
    // program's own key is known. It must be there before run_showing, which takes the user from
    // it.
    ASSERT_TRUE(write_setting(QString(), "VERZIJE_USER", "MERKO123", RegistryRoot::CurrentUser));
    ASSERT_TRUE(form.run_showing());
    // The count is 2 because the hook was called once by the refused start and once by this one.
    // The first form ran before the hook was set.
    EXPECT_EQ(asked, 2);
    // Both parameters were stored as 1, but the V3 scheme wins and the other flag ends up off.
    // That is why one login is enough.
    EXPECT_TRUE(current_company().skupna_gesla_v3);
    EXPECT_FALSE(current_company().skupna_gesla_uporabnikov);
    EXPECT_EQ(current_company().user, "MERKO123");
    // Counting to exactly 1 also catches a caption that gets the user appended a second time.
    EXPECT_EQ(form.windowTitle().count(";  Uporabnik: MERKO123"), 1) << form.windowTitle().toStdString();
}

TEST_F(MainFormStartTest, TheSharedUserBaseAsksTheGroupAdministratorForTheGivenUser) {
    set_params({{"SKUPNA_BAZA_UPORABNIKOV", "D"}});
    QStringList asked;
    bool allowed = false;
    // The user goes in and out through the same reference: the hook sees the name the start was
    // given and may put another in its place. On refusal it is left alone.
    start_logins().group_admin = [&](QString& user) {
        asked << user;
        if (allowed) user = "SKUPINSKI";
        return allowed;
    };
    {
        Tform_zeti_v2 form;
        EXPECT_FALSE(form.run_showing());
        EXPECT_EQ(ui_->last_message().text.trimmed(), "Nimate pravic za instalacijo novih podjetij.");
    }
    // SKUSER= gave the user.
    reset_company_state();
    // This reset also drops the flag read from the database, so the switch and the user are set
    // directly, as if they had been given at the start.
    installation_folder() = folder();
    current_company().skupna_baza_uporabnikov = true;
    current_company().user = "ANA";
    allowed = true;
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    // The first start had no user and passed an empty name, the second passed ANA. The caption
    // then shows the name the hook gave back, not the one passed in.
    EXPECT_EQ(asked, QStringList({"", "ANA"}));
    EXPECT_EQ(form.windowTitle().count(";  Uporabnik: SKUPINSKI"), 1) << form.windowTitle().toStdString();
}

// With a scheme on and nobody signed in yet, the caption names no user; once one signs
// in, it does.
TEST_F(MainFormStartTest, TheCaptionNamesOnlyAUserWhoSignedIn) {
    // No run_showing here: the caption is checked straight after construction, so the user must be
    // in the company state before the form is built.
    current_company().skupna_gesla_uporabnikov = true;
    current_company().user.clear();
    {
        Tform_zeti_v2 form;
        EXPECT_FALSE(form.windowTitle().contains("Uporabnik:")) << form.windowTitle().toStdString();
    }
    current_company().user = "ANA";
    Tform_zeti_v2 form;
    EXPECT_EQ(form.windowTitle().count(";  Uporabnik: ANA"), 1) << form.windowTitle().toStdString();
}

TEST_F(MainFormStartTest, WithoutSwitchesNoLoginIsAsked) {
    // Three ways of being off: 0, N and a blank. A blank value counts as off, not as a switch that
    // is present.
    set_params({{"SKUPNA_GESLA_V3", "0"}, {"SKUPNA_GESLA_UPORABNIKOV", "N"}, {"SKUPNA_BAZA_UPORABNIKOV", " "}});
    int asked = 0;
    // Both hooks would allow the start, so a login asked by mistake would not stop the form. The
    // count is what gives it away.
    start_logins().shared_passwords_admin = [&] { return ++asked > 0; };
    start_logins().group_admin = [&](QString&) { return ++asked > 0; };
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(form.windowTitle().contains("Uporabnik:"));
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(MainFormStartTest, APendingVersionChangeRunsOnceAndItsFileGoes) {
    // The pending change is looked for in the program folder, which here is a different temporary
    // folder from the installation's.
    const QString pending = program_.path() + "/tempzagon.tmz";
    struct Case {
        QByteArray content;
        bool runs;
        const char* program;
    };
    // The name is trimmed and upper-cased, so the first content becomes MERKOFAK.EXE. A blank file
    // names no program, and a name with a path to another folder is not run.
    const Case cases[] = {
        {" merkofak.exe \r\n", true, "MERKOFAK.EXE"},
        {"   \r\n", false, ""},
        {"../drugje/program.exe", false, ""},
    };
    QStringList changed;
    batch_operations().version_change = [&](const QString& program, const QString& parameters) {
        changed << program + "|" + parameters;
        return true;
    };
    // The third argument is the one handed on to the version change, with its inner space and
    // letter case kept.
    program_globals().arguments = {"MenjajVerzijo", "x", "Tretji Argument"};
    for (const Case& c : cases) {
        changed.clear();
        write_bytes(pending, c.content);
        Tform_zeti_v2 form;
        // When the change runs, the form does not start and the exit code is 0. When the content
        // is rejected, the start goes on as usual. The file is removed in both cases, so the next
        // start does not meet it again.
        EXPECT_EQ(form.run_showing(), !c.runs) << c.content.toStdString();
        EXPECT_FALSE(QFile::exists(pending)) << c.content.toStdString();
        EXPECT_EQ(changed, c.runs ? QStringList{QString(c.program) + "|Tretji Argument"} : QStringList())
            << c.content.toStdString();
        if (c.runs) {
            EXPECT_EQ(form.exit_code(), 0);
        }
    }
    // Without the version service the change says so and the program ends.
    batch_operations().version_change = nullptr;
    write_bytes(pending, "merkofak.exe");
    Tform_zeti_v2 form;
    EXPECT_FALSE(form.run_showing());
    EXPECT_EQ(form.exit_code(), 1);
    EXPECT_TRUE(ui_->last_message().text.contains("ni na voljo")) << ui_->last_message().text.toStdString();
}

TEST_F(MainFormStartTest, TheResellersLogoComesFromTheProgramFolderOnly) {
    const QByteArray own = png(Qt::red);
    const QByteArray elsewhere = png(Qt::blue);
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/drugje"));
    write_bytes(folder() + "logo.png", own);
    write_bytes(dir_.path() + "/drugje/logo.png", elsewhere);
    write_bytes(folder() + "tekst.png", "to ni slika");
    struct Case {
        const char* seller;
        QString logo;
        QByteArray expected;
    };
    // Just the file name of the setting counts: the second case points to the blue logo in the
    // subfolder and still gets the red one from the installation folder. The seller matches in
    // either letter case. A file that is no image, a missing file or another seller gives empty
    // bytes.
    const Case cases[] = {
        {"Kalvesta", "logo.png", own},
        {"kalvesta", dir_.path() + "/drugje/logo.png", own},
        {"Kalvesta", "tekst.png", {}},
        {"Kalvesta", "ni.png", {}},
        {"Drugi", "logo.png", {}},
    };
    QFile ini(folder() + "merko.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The original settings are kept, so each case appends its section to the same text and
    // sections of earlier cases do not pile up.
    const QByteArray settings = ini.readAll();
    ini.close();
    for (const Case& c : cases) {
        write_bytes(folder() + "merko.ini",
                    settings + "\r\n[PRODAJALEC]\r\nNaziv=" + c.seller + "\r\nLogo=" + c.logo.toUtf8() + "\r\n");
        reset_company_state();
        installation_folder() = folder();
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        EXPECT_EQ(seller_data().Sifra, QByteArray(c.seller).toUpper() == "KALVESTA" ? 1 : 0) << c.seller;
        EXPECT_EQ(current_company().MsSplLogo, c.expected) << c.seller << " " << c.logo.toStdString();
    }
}

TEST_F(MainFormStartTest, TheFormTakesTheStoredFont) {
    {
        // The font is in place once the form is built, without run_showing. QFont::family gives
        // the requested name, so the check does not depend on the fonts installed.
        Tform_zeti_v2 form;
        EXPECT_EQ(form.font().family(), "Arial");
        // The program's own key is known while the form lives.
        ASSERT_TRUE(write_setting(QString(), "Font Name", "DejaVu Sans", RegistryRoot::CurrentUser));
    }
    Tform_zeti_v2 form;
    EXPECT_EQ(form.font().family(), "DejaVu Sans");
}

// The form follows the work area of its monitor: once at the showing the start-up area
// takes the monitor's when their left edges differ, and on every move the monitor's area
// is read again. The name column takes the grid's width but the number column's and 24.
TEST_F(MainFormStartTest, TheFormFollowsItsMonitorAndTheNameColumnFillsTheGrid) {
    WorkAreas& areas = work_areas();
    // The work areas are shared by the process. This copy is put back at the end of the test.
    const WorkAreas before = areas;
    const QRect screen_area = QGuiApplication::primaryScreen()->availableGeometry();
    areas.monitor_work_area = screen_area;
    // The left edge is moved 3000 pixels away so that it surely differs from the monitor's. The
    // showing must then replace the whole rectangle, size included.
    areas.startup_work_area = QRect(screen_area.left() + 3000, 0, 640, 480);
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    EXPECT_EQ(areas.startup_work_area, screen_area);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const int sifra = form.mtFirme().field_index("SIFRA");
    const int naziv = form.mtFirme().field_index("NAZIV");
    QTableView* grid = form.grid();
    EXPECT_GT(grid->viewport()->width(), 300);
    // With a viewport of 600 and a number column of 80, the name column would be 600 - 80 - 24 =
    // 496. The window must be exposed first, because the grid gets its real width from the layout.
    EXPECT_EQ(grid->columnWidth(naziv), grid->viewport()->width() - grid->columnWidth(sifra) - 24);

    // A move reads the monitor's area again; the start-up area keeps a rectangle of the same left edge.
    struct Case {
        QRect startup;
        QRect expected;
    };
    const QRect same_left(screen_area.left(), 77, 10, 10);
    // A difference of one pixel in the left edge is enough to replace the start-up area. With
    // equal left edges it stays, although its top and size differ from the monitor's.
    const Case cases[] = {{same_left, same_left}, {QRect(screen_area.left() + 1, 77, 10, 10), screen_area}};
    int step = 0;
    for (const Case& c : cases) {
        // A made-up area is put in first, so finding the screen's area afterwards proves that the
        // move read it again.
        areas.monitor_work_area = QRect(1, 2, 3, 4);
        areas.startup_work_area = c.startup;
        // The offset grows, 5 and then 10 pixels, so each step really changes the position. The
        // move is delivered through the event loop, hence the wait below.
        form.move(form.pos() + QPoint(0, ++step * 5));
        (void)QTest::qWaitFor([&] { return areas.monitor_work_area == screen_area; }, 30000);
        EXPECT_EQ(areas.monitor_work_area, screen_area);
        EXPECT_EQ(areas.startup_work_area, c.expected);
    }
    areas = before;
}

}  // namespace
}  // namespace zeter
