// The main form and every window of its commands on a screen of 1024x768, also on a data
// folder whose path is 300 characters long and on a register of 200 companies: each
// window fits the work area, keeps its controls inside and whole, and its path buttons
// are shortened rather than widened. A program of its own: the platform's screen is set
// up before the test main makes the application.
#include "admin/main_form.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "testsupport/temp_database.h"
#include "testsupport/window_check.h"
#include "window_sweep.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTableView>

#include <gtest/gtest.h>

#include <iostream>

namespace {
// Before the test main makes the application: the offscreen platform with one screen of 1024x768.
const bool small_screen = [] {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + ZETER_SMALL_SCREEN);
    return true;
}();
}  // namespace

namespace zeter {
namespace {

class SmallScreenTest : public test::DemoFolderTest {
protected:
    void SetUp() override {
        test::DemoFolderTest::SetUp();
        ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1024, 768));
    }

    static QStringList main_form_faults(Tform_zeti_v2& form) {
        return test::window_faults(&form) + test::window_off_screen(&form);
    }

    // Every command's windows, checked, each inside the work area.
    test::SweepResult sweep_every_command(const char* what) {
        Tform_zeti_v2 form;
        EXPECT_TRUE(test::show_main_form(form));
        if (!form.isVisible()) return {};
        EXPECT_TRUE(main_form_faults(form).isEmpty()) << main_form_faults(form).join("\n").toStdString();
        test::SweepOptions options;
        options.work_area = true;
        options.also = [](QWidget* window) { return test::texts_cut(window); };
        const test::SweepResult sweep = test::open_every_command(form, ui_.ui(), options);
        std::cout << "[" << what << "] " << sweep.commands << " commands, " << sweep.windows << " windows\n";
        EXPECT_GE(sweep.commands, 40);
        EXPECT_GE(sweep.windows, 20);
        const QStringList all = sweep.all_faults();
        EXPECT_TRUE(all.isEmpty()) << all.size() << " faults:\n" << all.join("\n").toStdString();
        return sweep;
    }
};

TEST_F(SmallScreenTest, EveryCommandsWindowsFitTheWorkArea) {
    make_demo(dir_.path() + "/demo/");
    sweep_every_command("1024x768");
}

TEST_F(SmallScreenTest, ADataFolderOf300CharactersIsShortenedInItsButtonsNotWidened) {
    // Folders of 50 characters, down to a path of more than 300.
    QString folder = dir_.path() + u'/';
    for (int i = 0; folder.size() < 300; ++i) folder += QStringLiteral("mapa_%1_").arg(i) + QString(40, u'x') + u'/';
    ASSERT_GE(folder.size(), 300);
    ASSERT_TRUE(QDir().mkpath(folder));
    make_demo(folder);
    if (HasFatalFailure()) return;
    const test::SweepResult sweep = sweep_every_command("300 characters");
    // The folder buttons showed paths of the data folder, each shortened (the check above
    // found its caption whole in its button and the window inside the screen).
    int shortened = 0;
    for (const auto& [caption, path] : sweep.path_buttons) {
        if (!path.startsWith(folder.left(folder.size() - 1))) continue;
        EXPECT_NE(caption, path);
        EXPECT_LT(caption.size(), path.size()) << caption.toStdString();
        ++shortened;
    }
    EXPECT_GE(shortened, 1);
}

TEST_F(SmallScreenTest, ARegisterOf200CompaniesOpensTheMainFormAndEveryCompanyList) {
    make_demo(dir_.path() + "/demo/");
    if (HasFatalFailure()) return;
    {
        // Companies 3 to 200, with names of the register's full width; only the demo's two
        // have databases.
        auto firme = test::open_database_file("DEMO_FIRME_200", data_folder() + "firme.fdb");
        db::Query q;
        q.set_connection(firme.get());
        for (int i = 3; i <= 200; ++i) {
            q.set_sql(QString::fromUtf8("insert into ZAVIZ (SIFRA, NAZIV, NEAKTIVNA, SINH, DAVCNA) values (%1, "
                                        "'Podjetje številka %1 z zelo dolgim nazivom, ki zapolni ves stolpec d.o.o.', "
                                        "0, 0, 'SI%2')")
                          .arg(i)
                          .arg(10000000 + i));
            q.exec_sql();
        }
    }
    Tform_zeti_v2 form;
    ASSERT_TRUE(test::show_main_form(form));
    EXPECT_TRUE(main_form_faults(form).isEmpty()) << main_form_faults(form).join("\n").toStdString();
    QAbstractItemModel* companies = form.grid()->model();
    ASSERT_TRUE(companies);
    while (companies->canFetchMore({})) companies->fetchMore({});
    EXPECT_EQ(companies->rowCount(), 200);

    test::SweepOptions options;
    options.work_area = true;
    const test::SweepResult sweep = test::open_every_command(form, ui_.ui(), options);
    std::cout << "[200 companies] " << sweep.commands << " commands, " << sweep.windows << " windows\n";
    EXPECT_GE(sweep.windows, 20);
    const QStringList all = sweep.all_faults();
    EXPECT_TRUE(all.isEmpty()) << all.size() << " faults:\n" << all.join("\n").toStdString();
}

}  // namespace
}  // namespace zeter
