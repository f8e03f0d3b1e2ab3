// The command table of the main form on a demo data folder: the menus, the keys and
// the commands that are not available yet, and leaving with its question.
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/register/register_commands.h"
#include "core/memdata/mem_dataset.h"
#include "forms/binding/dataset_table_model.h"
#include "core/state/company_state.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class MainFormCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        const DemoDataResult demo = make_demo_data_folder(dir_.path() + "/");
        ASSERT_TRUE(demo.ok) << demo.error.toStdString();
        reset_company_state();
        installation_folder() = dir_.path() + "/";
        program_globals().arguments = {};
    }
    void TearDown() override {
        main_form_operations() = {};
        reset_company_state();
        program_globals() = {};
    }
    static QStringList captions(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    // The form shown and active, so that its shortcuts reach it.
    static void show_active(QWidget& form) {
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
};

TEST_F(MainFormCommandsTest, TheMenusHoldTheirItemsInOrder) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    const QStringList data = captions(form.data_menu());
    ASSERT_EQ(data.size(), 28);
    EXPECT_EQ(data.first(), "Kopija podatkov");
    EXPECT_EQ(data.at(10), QString::fromUtf8("Premik podjetja na &Novo številko"));
    EXPECT_EQ(data.at(14), "Arhiviranje podatkovne baze Firme");
    EXPECT_EQ(data.at(17), "Restavriranje podatkovne baze Skupna");
    EXPECT_EQ(data.at(22), "Velikost &Datotek");
    EXPECT_EQ(data.last(), "Baza Online/Shutdown (Admin)");
    EXPECT_FALSE(data.contains("-"));
    const QStringList misc = captions(form.misc_menu());
    EXPECT_EQ(misc, QStringList({"Nove verzije programov", "-", "Dodajanje uporabnika MERKO",
                                 "Dodajanje uporabnika PUBLIC", "-", "Zapis FIREBIRD poti v Register", "-",
                                 "Spreminjanje SYSDBA uporabnika", "-", "Arhiviranje vseh podjetij (star FB)",
                                 "Restavriranje vseh podjetij (nov FB)", "Arhiv-Restore vseh podjetij (nov FB)",
                                 "Restavriranje vseh podjetij (FB-5.0)", "-", "Arhiv-Restore vseh (Embedded / FB-4)",
                                 "-", "Avtorizacija podatkovne baze", "-", "Vklop/Izklop servisnih obdelav"}));
    // Every button of the bottom panel, F9 and Esc among them.
    for (const char* id : {"new_company", "edit_company", "delete_company", "toggle_inactive", "name_view",
                           "past_years_view", "print_companies", "data_menu", "misc_menu", "version_change_internet",
                           "shared_passwords_v2", "shared_passwords_v3", "service_mode", "save", "leave"})
        EXPECT_NE(form.command_button(id), nullptr) << id;
    EXPECT_EQ(form.command_button("help"), nullptr);
}

TEST_F(MainFormCommandsTest, KeysRunTheirCommandsAndAnEmptyPointSaysItIsNotAvailable) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    show_active(form);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* shown;  // in the box text
    };
    const Case cases[] = {
        {Qt::Key_F3, Qt::NoModifier, "\"F3 Nova verzija (internet)\""},
    };
    for (const Case& c : cases) {
        ui_->clear_messages();
        QTest::keyClick(form.grid(), c.key, c.modifiers);
        ASSERT_EQ(ui_->messages().size(), 1u) << c.shown;
        EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8(c.shown))) << ui_->last_message().text.toStdString();
        EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8("\" ni na voljo.")))
            << ui_->last_message().text.toStdString();
    }
    // A library that fills the point takes the command over; the box stays away.
    int runs = 0;
    main_form_operations().backup_copies = [&](Tform_zeti_v2& f) { runs += &f == &form; };
    ui_->clear_messages();
    form.command_action("backup_copies")->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(ui_->messages().empty());
    // F6 pops the data menu up over the bottom panel without blocking.
    QTest::keyClick(form.grid(), Qt::Key_F6);
    EXPECT_TRUE(form.data_menu()->isVisible());
    form.data_menu()->hide();
}

// The buttons without a key of their own are reached with Tab from the list, and Enter or
// Space on one runs its command (not the list's Enter command); the keyed ones stay out of
// the Tab order, their key reaches them.
TEST_F(MainFormCommandsTest, TabReachesTheButtonsWithoutAKeyAndEnterPressesThem) {
    int v2_runs = 0, v3_runs = 0;
    main_form_operations().shared_passwords_v2 = [&](Tform_zeti_v2&) { ++v2_runs; };
    main_form_operations().shared_passwords_v3 = [&](Tform_zeti_v2&) { ++v3_runs; };
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    show_active(form);
    form.grid()->setFocus();
    QStringList reached;
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QWidget* focus = QApplication::focusWidget(); focus && focus->objectName().startsWith("btn_"))
            reached << focus->objectName().mid(4);
    }
    for (const char* id : {"toggle_inactive", "name_view", "past_years_view", "shared_passwords_v2",
                           "shared_passwords_v3", "service_mode"})
        EXPECT_TRUE(reached.contains(id)) << id << ": " << reached.join(' ').toStdString();
    for (const char* id : {"new_company", "edit_company", "save", "leave"}) EXPECT_FALSE(reached.contains(id)) << id;
    ui_->clear_messages();
    form.command_button("shared_passwords_v2")->setFocus();
    QTest::keyClick(form.command_button("shared_passwords_v2"), Qt::Key_Return);
    EXPECT_EQ(v2_runs, 1);
    form.command_button("shared_passwords_v3")->setFocus();
    QTest::keyClick(form.command_button("shared_passwords_v3"), Qt::Key_Space);
    EXPECT_EQ(v3_runs, 1);
    // Enter did not edit the company as well.
    EXPECT_TRUE(ui_->messages().empty()) << ui_->last_message().text.toStdString();
    EXPECT_FALSE(QApplication::activeModalWidget());
}

// Every key of the command table reaches its own command: a key that two shortcuts of the
// window share (a button's mnemonic and an action's key) fires neither.
TEST_F(MainFormCommandsTest, EveryKeyOfTheTableRunsItsCommand) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    show_active(form);
    // Alt+R pops the misc menu up.
    QTest::keyClick(form.grid(), Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(form.misc_menu()->isVisible());
    form.misc_menu()->hide();
    int keys = 0;
    for (const RegisterCommand& c : register_commands()) {
        QAction* action = form.command_action(QLatin1String(c.id));
        if (!action) continue;
        // The command itself stays away (some open modal dialogs); only its trigger counts.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        int fired = 0;
        QObject::connect(action, &QAction::triggered, &form, [&fired] { ++fired; });
        for (const QString& k : QString::fromLatin1(c.keys).split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
            fired = 0;
            QTest::keySequence(form.grid(), QKeySequence(k, QKeySequence::PortableText));
            EXPECT_EQ(fired, 1) << c.id << " " << k.toStdString();
            ++keys;
        }
    }
    EXPECT_GE(keys, 15);
}

TEST_F(MainFormCommandsTest, LeavingAsksAndUnsavedEditsAreNotDroppedSilently) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    show_active(form);
    ui_->answer_next(false);
    QTest::keyClick(form.grid(), Qt::Key_Escape);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Confirmation);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Ali prekinem instalacijo podjetij?");
    EXPECT_TRUE(form.isVisible());
    // The window's own close with edits in the list asks the same question.
    form.set_modified(true);
    ui_->answer_next(false);
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(ui_->messages().size(), 2u);
    ui_->answer_next(true);
    QTest::keyClick(form.grid(), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.exit_code(), 0);
}

TEST_F(MainFormCommandsTest, EveryButtonShowsItsWholeCaptionAtTheSmallestSize) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    for (int n = 3; n <= 30; ++n)
        ASSERT_TRUE(form.mtFirme().append_record({n, QStringLiteral("Podjetje številka %1 d.o.o.").arg(n)}));
    form.model()->reload();
    form.grid()->resizeColumnsToContents();
    form.go_to_company(4);
    form.resize(form.minimumSize());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (QPushButton* b : form.buttons_panel()->findChildren<QPushButton*>()) {
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text().remove(u'&')) + 8) << b->text().toStdString();
        EXPECT_TRUE(form.rect().contains(QRect(b->mapTo(&form, QPoint(0, 0)), b->size()))) << b->text().toStdString();
    }
    // "Neaktivno" says what it marks and how the list shows it.
    auto* inactive = form.buttons_panel()->findChild<QPushButton*>("btn_toggle_inactive");
    ASSERT_TRUE(inactive);
    EXPECT_TRUE(inactive->toolTip().contains("na sivi podlagi")) << inactive->toolTip().toStdString();
    const QString shots = qEnvironmentVariable("ZETER_SCREENSHOTS");
    if (!shots.isEmpty()) {
        form.resize(1000, 680);
        form.grab().save(shots + "/main_form.png");
    }
}

}  // namespace
}  // namespace zeter
