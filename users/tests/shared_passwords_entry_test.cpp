// The main form's entry to the shared passwords on a demo data folder's real firme.fdb:
// the scheme switches and their dialog, service mode, the first switching on, the
// administrator and group-administrator logins, the programs of the site and the shared
// user base of the companies.
#include "admin/company_connections.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/register/register_commands.h"
#include "core/crypto/password_scramble.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/query.h"
#include "core/paths/database_names.h"
#include "core/settings/settings.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/startup/service_passwords.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "paramdialog/testing/ekran_script.h"
#include "schema/companies/demo_data_folder.h"
#include "schema/companies/named_parameters.h"
#include "testsupport/firebird_server.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "testsupport/temp_tmpdir.h"
#include "forms/interfaces/mail_compose.h"
#include "forms/interfaces/report_object.h"
#include "printing/pdf/print_graphic.h"
#include "printing/register_printing.h"
#include "printing/report/output_part.h"
#include "users/policy/vp_gesla.h"
#include "users/shared/shared_passwords_entry.h"
#include "users/shared/shared_passwords_setup.h"
#include "users/shared/shared_user_base.h"
#include "users/tests/users_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Drives the main form's shared password entries on a copied demo data folder, with scripts
// playing the dialogs and a recorder taking the messages. A stored switch in the register says
// whether a scheme is on, and run-time flags in the company state follow it for the session, so
// tests set and check both. The administration windows are replaced by counters that keep the
// program codes they receive. Later fixtures build on this one: the first adds old company users
// and a recording report, the second prints through the real report engine.
class SharedEntryTest : public ::testing::Test {
protected:
    // Builds the demo folder once for the suite, and SetUp copies it for every test, so what one
    // test writes does not reach the next. The derived fixtures go through this step again for
    // their own suites, one after the other, which is why the pointer is set back to null at the
    // end.
    static void SetUpTestSuite() {
        demo_ = new QTemporaryDir;
        reset_company_state();
        ASSERT_TRUE(make_demo_data_folder(demo_->path() + "/").ok);
    }
    static void TearDownTestSuite() {
        delete demo_;
        demo_ = nullptr;
    }
    // The order matters: the data folder is copied and the state reset before the form is created,
    // because the form opens the register from that folder. The messages are cleared after the
    // form is shown, so a test counts just its own.
    void SetUp() override {
        copy_folder(demo_->path(), dir_.path());
        reset_company_state();
        program_globals() = {};
        program_globals().program_folder = program_.path() + "/";
        installation_folder() = folder();
        // Stored with a capital letter. The tests type it in lower or upper case and with blanks
        // around it, and it is accepted each time.
        ASSERT_TRUE(set_service_password(1, "Servis-1"));
        form_ = std::make_unique<Tform_zeti_v2>();
        ASSERT_TRUE(form_->run_showing());
        ui_->clear_messages();
        opened_v2_ = opened_v3_ = 0;
        // The lambdas capture this fixture, so the previous openers are kept and put back in
        // TearDown; otherwise a later call would reach a destroyed object.
        previous_v2_ = set_v2_administration_opener([this](const QStringList& codes) {
            ++opened_v2_;
            codes_ = codes;
        });
        previous_v3_ = set_v3_administration_opener([this](const QStringList& codes, TSplash* splash) {
            ++opened_v3_;
            codes_ = codes;
            EXPECT_NE(splash, nullptr);
        });
    }
    void TearDown() override {
        set_v2_administration_opener(previous_v2_);
        set_v3_administration_opener(previous_v3_);
        // A test may have installed a set-up that refers to its local variables, which are gone by
        // now.
        set_v2_first_setup(nullptr);
        form_.reset();
        reset_company_state();
        program_globals() = {};
    }
    // Copies a tree into a folder that must already exist. QFile::copy does not overwrite, so the
    // target has to be empty. A failed assertion ends the current level of the recursion and marks
    // the test as failed.
    static void copy_folder(const QString& from, const QString& to) {
        for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (QFileInfo(from + "/" + name).isDir()) {
                QDir().mkpath(to + "/" + name);
                copy_folder(from + "/" + name, to + "/" + name);
            } else {
                ASSERT_TRUE(QFile::copy(from + "/" + name, to + "/" + name));
            }
        }
    }
    QString folder() const { return dir_.path() + "/"; }
    QString conn() const { return form_->baza_firme()->name(); }
    // Writes the stored parameter in the register. The run-time flags in the company state stay as
    // they are until the code under test sets them.
    void param(const char* name, const char* value) { write_db_param(name, value, conn()); }
    QString param(const char* name) { return read_db_param(name, conn()).trimmed(); }
    // Returns the first field of the first row, so the statement must give at least one row, as a
    // count does.
    qint64 number(const QString& sql) {
        std::unique_ptr<db::Query> q;
        EXPECT_TRUE(odpri_q(sql, q, conn())) << sql.toStdString();
        return q->field(0).as_integer();
    }
    void exec(const QString& sql) { ASSERT_TRUE(execute_sql_params(sql, {}, conn())) << sql.toStdString(); }
    // One user together with one right. With both present, switching version 2 on needs no first
    // set-up.
    void add_v2_user() {
        exec("insert into UPORABNIK_PODATKI (NAZIV, GESLO) values ('ANA', 'x')");
        exec("insert into UPORABNIK_PRAVICE (FIRMA, NAZIV, IME_PROGRAMA) values (1, 'ANA', 'QO')");
    }
    QStringList messages() { return ui_->take_message_texts(); }

    static QTemporaryDir* demo_;
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
    QTemporaryDir program_;
    std::unique_ptr<Tform_zeti_v2> form_;
    int opened_v2_ = 0, opened_v3_ = 0;
    QStringList codes_;
    V2AdministrationOpener previous_v2_;
    V3AdministrationOpener previous_v3_;
};

QTemporaryDir* SharedEntryTest::demo_ = nullptr;

// The dialog's inputs in row order.
QString input(test::EkranDriver& d, int i) { return test::dialog_inputs(&d.dialog()).value(i); }

TEST_F(SharedEntryTest, SwitchResultsByStoredSwitchesVersionAndCheckBox) {
    // The result is 0 when the scheme is not on or was refused, 1 when it is on and 2 when version
    // 2 was switched on by this call. The stored and run-time values are listed apart because they
    // can differ: version 3 sets its run-time flag even where its stored switch is 0.
    struct Case {
        const char* v2;
        const char* v3;
        int version;
        bool check;  // the check box as confirmed (version 2)
        int result;
        const char* stored_v2;
        bool flag_v2, flag_v3;
        const char* warning;  // part of the first message, empty: none
    };
    const Case cases[] = {
        {"1", "0", 2, true, 1, "1", true, false, ""},
        {"0", "0", 2, true, 2, "1", true, false, ""},  // users exist: no set-up, switched on now
        {"0", "0", 2, false, 0, "0", false, false, ""},
        {"1", "0", 3, true, 1, "1", false, true, "še vedno pa so vklopljena Skupna gesla (V2)"},
        {"0", "1", 3, true, 1, "0", false, true, ""},
        {"0", "0", 3, true, 1, "0", false, true, ""},
        {"1", "1", 2, true, 0, "1", false, false, "je potrebno prej izklopiti Skupna gesla (V3)"},
        {"N", "1", 2, true, 0, "N", false, false, "Za vklop Skupna gesla (V2) je potrebno"},
    };
    add_v2_user();
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("v2 %1 v3 %2 version %3 check %4").arg(c.v2, c.v3).arg(c.version).arg(c.check).toStdString());
        param("SKUPNA_GESLA_UPORABNIKOV", c.v2);
        param("SKUPNA_GESLA_V3", c.v3);
        // Cleared before each case, so that the flags checked below come from this call and not
        // from the case before.
        current_company().skupna_gesla_uporabnikov = current_company().skupna_gesla_v3 = false;
        // Version 2 is refused before its dialog opens while version 3 is stored as on. In the two
        // cases of this kind no script step is queued and none may be played.
        const bool dialog = !(c.version == 2 && std::string(c.v3) == "1");
        test::EkranScript script;
        if (dialog)
            script.then([&](test::EkranDriver& d) {
                if (c.version == 2) d.set_check(input(d, 0), c.check);
                d.f9();
            });
        EXPECT_EQ(SwitchSharedPasswords(*form_, c.version, false), c.result);
        EXPECT_EQ(script.played(), dialog ? 1 : 0);
        EXPECT_EQ(param("SKUPNA_GESLA_UPORABNIKOV"), c.stored_v2);
        EXPECT_EQ(current_company().skupna_gesla_uporabnikov, c.flag_v2);
        EXPECT_EQ(current_company().skupna_gesla_v3, c.flag_v3);
        const QStringList m = messages();
        if (*c.warning) {
            ASSERT_FALSE(m.isEmpty());
            EXPECT_TRUE(m[0].contains(QString::fromUtf8(c.warning))) << m[0].toStdString();
        }
        // A version 2 that is on leaves version 3 stored as off, so the two are not on together
        // after this path.
        if (c.version == 2 && c.result > 0) {
            EXPECT_EQ(param("SKUPNA_GESLA_V3"), "0");
        }
    }
}

// Traces three passes through the dialog. The first stops at step 1 with a no, the second gets a
// yes and then a no, the third two times yes. A no at either step brings the dialog back, and the
// switch goes off only after the third pass.
TEST_F(SharedEntryTest, SwitchingOffAsksTwiceAndNoShowsTheDialogAgain) {
    param("SKUPNA_GESLA_UPORABNIKOV", "1");
    param("SKUPNA_GESLA_V3", "0");
    // Held by pointer so that it can be ended before the second script of this test is installed.
    auto script = std::make_unique<test::EkranScript>();
    auto clear = [](test::EkranDriver& d) {
        d.set_check(input(d, 0), false);
        d.f9();
    };
    script->then(clear).then(clear).then(clear);
    ui_->answer_next(false);  // step 1: no
    ui_->answer_next(true);   // step 1: yes, step 2: no
    ui_->answer_next(false);
    ui_->answer_next(true);
    ui_->answer_next(true);
    EXPECT_EQ(SwitchSharedPasswords(*form_, 2, false), 0);
    EXPECT_EQ(script->played(), 3);
    script.reset();
    EXPECT_EQ(param("SKUPNA_GESLA_UPORABNIKOV"), "0");
    std::vector<test::RecordedMessage> boxes;
    for (const test::RecordedMessage& m : ui_->messages())
        if (m.kind == MessageKind::Confirmation) boxes.push_back(m);
    // One question in the first pass and two in each of the others: 1 + 2 + 2 = 5.
    ASSERT_EQ(boxes.size(), 5u);
    // The default button is No in both steps, so pressing Enter without reading does not switch
    // the base off.
    for (const test::RecordedMessage& m : boxes) {
        EXPECT_EQ(m.caption, "IZKLOP skupne baze uporabnikov");
        EXPECT_FALSE(m.default_yes);
    }
    // Index 2 is the second pass's step 2, the first time that question is shown.
    EXPECT_TRUE(boxes[2].text.contains("Nastavili ste IZKLOP skupne baze uporabnikov (V2)."));
    // It ends with a word that it was done.
    EXPECT_TRUE(ui_->messages().back().text.startsWith("Skupna baza uporabnikov (V2) je izklopljena."))
        << ui_->messages().back().text.toStdString();
    // A cancelled dialog changes nothing.
    param("SKUPNA_GESLA_UPORABNIKOV", "1");
    // Escape returns 0, the same result as switched off, so the stored parameter is checked to
    // tell the two apart.
    test::EkranScript cancel;
    cancel.then([](test::EkranDriver& d) { d.esc(); });
    EXPECT_EQ(SwitchSharedPasswords(*form_, 2, false), 0);
    EXPECT_EQ(param("SKUPNA_GESLA_UPORABNIKOV"), "1");
}

TEST_F(SharedEntryTest, ServiceModeAsksTheServicePasswordAndFiveWrongOnesClose) {
    param("SKUPNA_GESLA_UPORABNIKOV", "1");
    param("SKUPNA_GESLA_V3", "0");
    {
        test::EkranScript script;
        QStringList seen;
        auto typed = [&](const char* password) {
            // The password is captured by value because the returned lambda runs after typed has
            // ended.
            return [&, password](test::EkranDriver& d) {
                d.set_text(input(d, 1), password);
                d.f9();
            };
        };
        script.then(typed("")).then(typed("napacno")).then(typed(" servis-1 "));
        // An empty and a wrong password bring the dialog back. The third entry differs from the
        // stored password in case and outer blanks and is accepted, and since version 2 was
        // already on, the result is 1.
        EXPECT_EQ(SwitchSharedPasswords(*form_, 2, true), 1);
        EXPECT_EQ(script.played(), 3);
    }
    // Five wrong entries: the dialog closes, nothing changes.
    param("SKUPNA_GESLA_UPORABNIKOV", "1");
    ui_->clear_messages();
    test::EkranScript script;
    // Each try also clears the check box, which would switch the scheme off if a wrong password
    // were let through.
    for (int i = 0; i < kMaxWrongServicePasswords; ++i)
        script.then([](test::EkranDriver& d) {
            d.set_check(input(d, 0), false);
            d.set_text(input(d, 1), "servis-2");
            d.f9();
        });
    EXPECT_EQ(SwitchSharedPasswords(*form_, 2, true), 0);
    EXPECT_EQ(script.played(), kMaxWrongServicePasswords);
    // The dialog closes by itself after the last wrong entry: every queued step was played and no
    // further dialog was shown.
    EXPECT_EQ(script.pending(), 0);
    EXPECT_EQ(param("SKUPNA_GESLA_UPORABNIKOV"), "1");
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_EQ(ui_->last_message().text.trimmed(), QString::fromUtf8("Vnešeno geslo uporabnika Admin ni pravilno!"));
    // The typed word must not appear in a message, in upper or lower case. The fragment covers the
    // right password as well as the wrong one.
    for (const test::RecordedMessage& m : ui_->messages()) EXPECT_FALSE(m.text.contains("servis", Qt::CaseInsensitive));
}

TEST_F(SharedEntryTest, FirstSwitchingOnRunsTheSetUpAndAFailedOneLeavesTheSwitchOff) {
    param("SKUPNA_GESLA_UPORABNIKOV", "0");
    param("SKUPNA_GESLA_V3", "0");
    // The set-up reads its outcome through a reference, so the same hook can be told later to
    // answer otherwise.
    int setups = 0;
    bool stores = false;
    set_v2_first_setup([&](Tform_zeti_v2&) {
        ++setups;
        EXPECT_EQ(opened_v2_, 0);  // before the administration opens
        return stores;
    });
    auto confirm = [](test::EkranDriver& d) {
        // The notice of a first switching on is there.
        bool notice = false;
        // The labels are searched by text, since the notice has no input of its own by which the
        // script could find it.
        for (QLabel* l : d.dialog().findChildren<QLabel*>())
            notice = notice || l->text().contains("OBVEZNO IZPIŠITE seznam uporabnikov");
        EXPECT_TRUE(notice);
        d.set_check(input(d, 0), true);
        d.f9();
    };
    {
        test::EkranScript script;
        script.then(confirm);
        SkupnaGeslaUporabnikovV2(*form_, false);
    }
    EXPECT_EQ(setups, 1);
    // After a failed set-up the administration stays closed, although the user confirmed the
    // dialog.
    EXPECT_EQ(opened_v2_, 0);
    EXPECT_EQ(param("SKUPNA_GESLA_UPORABNIKOV"), "0");
    EXPECT_FALSE(current_company().skupna_gesla_uporabnikov);
    EXPECT_FALSE(form_->OkUserSkupnaGesla);

    stores = true;
    // In the successful case the hook stores the switch itself, as the real set-up does. The entry
    // afterwards sets the run-time flag and opens the administration.
    set_v2_first_setup([&](Tform_zeti_v2&) {
        ++setups;
        param("SKUPNA_GESLA_UPORABNIKOV", "1");
        return stores;
    });
    // The present programs are marked by their numbers. The codes passed to the administration
    // begin with a blank entry, and then comes one code for each present program that has a
    // family.
    SitePrograms programs;
    programs.loaded = true;
    programs.present[4] = true;
    programs.present[22] = true;
    programs.present[30] = true;
    form_->set_programs(programs);
    test::EkranScript script;
    script.then(confirm);
    SkupnaGeslaUporabnikovV2(*form_, false);
    EXPECT_EQ(opened_v2_, 1);
    // Program 4 and its edition 22 share a family; 30 has none.
    EXPECT_EQ(codes_, QStringList({"", "QUNTO", "QUNTO"}));
    EXPECT_TRUE(current_company().skupna_gesla_uporabnikov);
    EXPECT_EQ(form_->shared_password_mode_label()->text(), "Skupna gesla (V2)");
}

TEST_F(SharedEntryTest, TheAdminMenuItemSaysSoWhenNoSchemeIsOn) {
    // All three parameters are off: the two schemes and the older shared user base. The menu item
    // then answers with one message and opens no dialog, so no script is needed.
    for (const char* p : {"SKUPNA_GESLA_V3", "SKUPNA_GESLA_UPORABNIKOV", "SKUPNA_BAZA_UPORABNIKOV"}) param(p, "0");
    ui_->clear_messages();
    shared_user_base_menu(*form_);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.startsWith("Skupna baza uporabnikov ni vklopljena."))
        << ui_->last_message().text.toStdString();
    EXPECT_EQ(opened_v2_ + opened_v3_, 0);
    // With version 3 on the item opens its administration, and says nothing more.
    param("SKUPNA_GESLA_V3", "1");
    ui_->clear_messages();
    {
        test::EkranScript script;
        // The item still shows the dialog before the window, and F9 confirms it.
        script.then([](test::EkranDriver& d) { d.f9(); });
        shared_user_base_menu(*form_);
    }
    EXPECT_EQ(opened_v3_, 1);
}

TEST_F(SharedEntryTest, V3OpensThroughItsOpenerAndSaysSoWhenThereIsNone) {
    param("SKUPNA_GESLA_V3", "0");
    {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) { d.f9(); });
        SkupnaGeslaUporabnikovV3(*form_, false);
    }
    EXPECT_EQ(opened_v3_, 1);
    // The run-time flag is on although the stored switch is 0: confirming the dialog opens the
    // window in which version 3 can be switched on.
    EXPECT_TRUE(current_company().skupna_gesla_v3);
    // With no opener installed the confirmed dialog ends in a message instead of a window.
    // TearDown puts the previous opener back.
    set_v3_administration_opener(nullptr);
    ui_->clear_messages();
    test::EkranScript script;
    script.then([](test::EkranDriver& d) { d.f9(); });
    SkupnaGeslaUporabnikovV3(*form_, false);
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains("ni na voljo")) << ui_->last_message().text.toStdString();
}

// The dialog before the V3 window says what it is for and whether the scheme is on.
TEST_F(SharedEntryTest, TheDialogBeforeTheV3WindowSaysWhatItOpens) {
    // The expected lines are searched for among the visible labels. Other labels may be there as
    // well, and neither they nor the order make the test fail.
    struct Case {
        const char* stored;
        bool service_mode;
        QStringList lines;
    };
    const QString heading = "Administracija uporabnikov in gesel (V3)";
    const QString opens = QString::fromUtf8("S potrditvijo (F9) se odpre administracija uporabnikov in gesel.");
    const Case cases[] = {
        {"1", false, {heading, "Skupna gesla (V3) so vklopljena.", opens}},
        {"0", false,
         {heading, "Skupna gesla (V3) so izklopljena.",
          "Vklopite jih v administraciji z gumbom \"Skupna gesla so izklopljena (Vklop)\".", opens}},
        {"1", true, {heading, "Skupna gesla (V3) so vklopljena.", opens, "Geslo uporabnika Admin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.service_mode ? " service" : ""));
        param("SKUPNA_GESLA_UPORABNIKOV", "0");
        param("SKUPNA_GESLA_V3", c.stored);
        QStringList shown;
        QString title;
        test::EkranScript script;
        script.then([&](test::EkranDriver& d) {
            title = d.dialog().windowTitle();
            // Hidden and blank labels are left out, so a line the user cannot see does not count
            // as shown.
            for (QLabel* l : d.dialog().findChildren<QLabel*>())
                if (l->isVisible() && !l->text().trimmed().isEmpty()) shown << l->text().trimmed();
            d.esc();
        });
        // Escape gives 0 even where version 3 is stored as on: the result tells whether to go on,
        // not what is stored.
        EXPECT_EQ(SwitchSharedPasswords(*form_, 3, c.service_mode), 0);
        EXPECT_EQ(script.played(), 1);
        EXPECT_EQ(title, "Skupna baza uporabnikov (V3)");
        for (const QString& line : c.lines) EXPECT_TRUE(shown.contains(line)) << line.toStdString() << " in "
                                                                               << shown.join(" | ").toStdString();
        EXPECT_EQ(opened_v3_, 0);
    }
}

TEST_F(SharedEntryTest, LoginTakesTheVersionUserWhileASchemeIsOn) {
    ASSERT_TRUE(write_setting(QString(), "VERZIJE_USER", "MERKO77", RegistryRoot::CurrentUser));
    param("SKUPNA_GESLA_UPORABNIKOV", "0");
    param("SKUPNA_GESLA_V3", "0");
    current_company().user = "X";
    // With both schemes off the login fails before any dialog, although one was asked for, and the
    // user stays X.
    EXPECT_FALSE(SharedPasswordsAdminLogin(true, conn()));
    EXPECT_EQ(current_company().user, "X");
    param("SKUPNA_GESLA_V3", "1");
    current_company().user_id = 5;
    // Without the dialog a stored scheme is enough: the user becomes the one kept under
    // VERZIJE_USER and the user number 0.
    EXPECT_TRUE(SharedPasswordsAdminLogin(false, conn()));
    EXPECT_EQ(current_company().user, "MERKO77");
    EXPECT_EQ(current_company().user_id, 0);
    // The policy item: neither run-time flag set.
    current_company().skupna_gesla_uporabnikov = current_company().skupna_gesla_v3 = false;
    pudpsNastavitveSkupnaGeslaClick(*form_);
    EXPECT_TRUE(ui_->last_message().text.contains("morajo Skupna gesla uporabnikov biti vklopljena!"));
}

TEST_F(SharedEntryTest, PolicyItemLogsInAndWritesThePolicyOfTheRegister) {
    ASSERT_TRUE(write_setting(QString(), "VERZIJE_USER", "MERKO77", RegistryRoot::CurrentUser));
    // The run-time flag is on but no stored switch: the login refuses, nothing is asked.
    param("SKUPNA_GESLA_UPORABNIKOV", "0");
    param("SKUPNA_GESLA_V3", "0");
    current_company().skupna_gesla_v3 = true;
    current_company().user = "ANA";
    form_->OkUserSkupnaGesla = false;
    {
        // An empty script: a dialog that opened here would be counted as played.
        test::EkranScript none;
        pudpsNastavitveSkupnaGeslaClick(*form_);
        EXPECT_EQ(none.played(), 0);
    }
    EXPECT_EQ(ui_->last_message().text, QString::fromUtf8("Shranjevanje podatkov podjetij ni dovoljeno!\r\n\r\n"
                                                          "Uporabnik ANA nima dovolj pravic."));
    EXPECT_FALSE(form_->OkUserSkupnaGesla);
    // The refused item wrote no policy parameter, so the value read below comes from the second
    // part of the test.
    EXPECT_TRUE(param("MQ_GESLA_MIN_DOLZINA").isEmpty());

    // With the scheme stored on the administrator logs in (here with the maker's
    // password), and the policy dialog writes the register's parameters.
    param("SKUPNA_GESLA_V3", "1");
    // Stored in clear, as a person would enter it, and typed in lower case below: the comparison
    // does not depend on case.
    ASSERT_TRUE(write_setting("Gesla", "maker_service_password", "Izdelovalec", RegistryRoot::Default, true));
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Skupna baza uporabnikov in gesel");
        d.set_text(input(d, 0), "kdorkoli");
        d.set_text(input(d, 1), "izdelovalec");
        d.f9();
    });
    // The second dialog of the same call. Field 0 is the minimum length, field 3 the greatest age
    // and field 4 the allowed number of wrong entries.
    script.then([](test::EkranDriver& e) {
        const QStringList in = test::dialog_inputs(&e.dialog());
        e.set_text(in[0], "9");
        e.set_text(in[3], "60");
        e.set_text(in[4], "5");
        e.f9();
    });
    pudpsNastavitveSkupnaGeslaClick(*form_);
    EXPECT_EQ(script.played(), 2);
    EXPECT_TRUE(form_->OkUserSkupnaGesla);
    // The user is the one from VERZIJE_USER and not the name typed into the dialog.
    EXPECT_EQ(current_company().user, "MERKO77");
    EXPECT_EQ(param("MQ_GESLA_MIN_DOLZINA"), "9");
    EXPECT_EQ(param("MQ_GESLA_MAX_STAROST"), "60");
    EXPECT_EQ(param("MQ_GESLA_MAX_ERR_VNOSOV"), "5");
    TRecParamGesla policy;
    load_password_policy(policy, conn());
    EXPECT_EQ(policy.min_dolzina, 9);

    // Logged in once, the item goes straight to the dialog even with the switch off again.
    param("SKUPNA_GESLA_V3", "0");
    // Added to the script that is still running, so played counts on from 2 and reaches 3. A
    // second login would take this step and the count would not fit.
    script.then([](test::EkranDriver& e) {
        e.set_text(test::dialog_inputs(&e.dialog())[0], "7");
        e.f9();
    });
    pudpsNastavitveSkupnaGeslaClick(*form_);
    EXPECT_EQ(script.played(), 3) << "no second login";
    EXPECT_EQ(param("MQ_GESLA_MIN_DOLZINA"), "7");
}

// A company's old user table with one user, the password scrambled with the program key.
void old_users(int company, const QList<QStringList>& rows, bool win_user = true) {
    // Opens the company's own database and not the register. The connection is closed again at the
    // end, so that the code under test can open the same database itself.
    std::unique_ptr<db::Connection> c;
    connect_company_database(company, c, false, u'M');
    ASSERT_TRUE(c && c->connected());
    // One optional column: without WIN_USER the table looks like that of a company which does not
    // have it. MENUJI is left null by the inserts below, and the set-up turns that into +0.
    ASSERT_TRUE(execute_sql_params(QString("create table UPORABNIK (AUTO_ID integer, NAZIV varchar(20), IME_PROGRAMA varchar(10), "
                       "GESLO varchar(100), MENUJI varchar(200), OPOMBE varchar(200)%1)")
                   .arg(win_user ? ", WIN_USER varchar(40)" : ""), {}, c->name()));
    // A row is name, program, password and, where given, the Windows user.
    for (const QStringList& r0 : rows) {
        // The key depends on the program number, so the same password is stored as a different
        // text for another program.
        const QString scrambled = scramble_with_program_key(r0[2], program_number(r0[1]), 20);
        SqlResult r;
        SqlParams values{{"NAZIV", r0[0]}, {"IME_PROGRAMA", r0[1]}, {"GESLO", scrambled}};
        // A row of three texts gives an empty Windows user, because value returns an empty string
        // past the end.
        if (win_user) values.push_back({"WIN_USER", r0.value(3)});
        ASSERT_TRUE(execute_sql_params(win_user ? "insert into UPORABNIK (NAZIV, IME_PROGRAMA, GESLO, WIN_USER) values "
                                                  "(:NAZIV, :IME_PROGRAMA, :GESLO, :WIN_USER)"
                                                : "insert into UPORABNIK (NAZIV, IME_PROGRAMA, GESLO) values (:NAZIV, "
                                                  ":IME_PROGRAMA, :GESLO)",
                                       values, c->name(), false, 0, &r)) << r.error.toStdString();
    }
    disconnect_company_database(c);
}

TEST_F(SharedEntryTest, GroupAdministratorLogsInWithHisPasswordInACompany) {
    old_users(1, {{"BOSS", "QO", "tajno"}});
    // The row of company 0 with the program ADMIN makes BOSS a group administrator. The row of
    // company 1 says where he is a user, and his password is checked against that company's own
    // table.
    exec("insert into UPORABNIK (FIRMA, NAZIV, IME_PROGRAMA) values (0, 'BOSS', 'ADMIN')");
    exec("insert into UPORABNIK (FIRMA, NAZIV, IME_PROGRAMA) values (1, 'BOSS', 'QO')");
    ASSERT_TRUE(write_setting("Gesla", "maker_service_password", "Izdelovalec", RegistryRoot::Default, true));
    struct Case {
        const char* name;
        const char* password;
        bool ok;
        const char* message;
        int user_id;
    };
    const Case cases[] = {
        {"boss", "TAJNO", true, "", 0},
        {"boss", "napak", false, "Napačno geslo za skupinskega Admin-Uporabnika.", 0},
        {"ANA", "tajno", false, "Uporabnik ni skupinski Admin-Uporabnik.", 0},
        {"kdorkoli", "izdelovalec", true, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.password);
        ui_->clear_messages();
        test::EkranScript script;
        // Each case passes through three dialogs. The first has a blank name and comes back, the
        // second has a name without a password and comes back, and the third adds the password.
        // The name is typed once, so the dialog has to keep it between the tries.
        script.then([](test::EkranDriver& d) {  // both fields empty, then the password
                  d.set_text(input(d, 0), "  ");
                  d.f9();
              })
            .then([&](test::EkranDriver& d) {
                d.set_text(input(d, 0), c.name);
                d.f9();
            })
            .then([&](test::EkranDriver& d) {
                d.set_text(input(d, 1), c.password);
                d.f9();
            });
        // Preset so that the login starts from a name that is none of the users in the table.
        QString user = "PRESET";
        EXPECT_EQ(group_admin_login(user, conn()), c.ok);
        EXPECT_EQ(script.played(), 3);
        if (*c.message) {
            ASSERT_FALSE(ui_->messages().empty());
            EXPECT_EQ(ui_->last_message().text.trimmed(), QString::fromUtf8(c.message));
        }
        if (c.ok) {
            EXPECT_EQ(current_company().user_id, c.user_id);
        }
        // The maker's password works with any typed name and is marked by the user number -1 and
        // an account name of its own.
        if (c.ok && c.user_id == -1) {
            EXPECT_EQ(current_company().user, "MERKO-ADMIN");
        }
        if (c.ok && c.user_id == 0) {
            EXPECT_EQ(current_company().user, "BOSS");
        }
    }
    // The maker's password is now stored as its hash.
    EXPECT_TRUE(read_setting("Gesla", "maker_service_password", QString(), false, RegistryRoot::Default, true)
                    .toString()
                    .startsWith("scrypt$"));
}

TEST_F(SharedEntryTest, TheAdministratorLoginWithTheDialogAsksForThePassword) {
    old_users(1, {{"BOSS", "QO", "tajno"}});
    exec("insert into UPORABNIK (FIRMA, NAZIV, IME_PROGRAMA) values (0, 'BOSS', 'ADMIN')");
    exec("insert into UPORABNIK (FIRMA, NAZIV, IME_PROGRAMA) values (1, 'BOSS', 'QO')");
    ASSERT_TRUE(write_setting(QString(), "VERZIJE_USER", "MERKO77", RegistryRoot::CurrentUser));
    param("SKUPNA_GESLA_UPORABNIKOV", "1");
    param("SKUPNA_GESLA_V3", "0");
    // The caption is either given by the caller or, when empty, the general one. A null password
    // means that the user presses Escape.
    struct Case {
        const char* caption;      // given to the login
        const char* shown;        // the dialog's caption
        const char* password;     // nullptr: the user cancels
        bool ok;
    };
    const Case cases[] = {
        {"", "Skupna baza uporabnikov in gesel", "tajno", true},
        {"Avtorizacija podatkovne baze", "Avtorizacija podatkovne baze", "napak", false},
        {"", "Skupna baza uporabnikov in gesel", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Both values differ from what the login sets, so the checks below show that it did set
        // them.
        current_company().user = "X";
        current_company().user_id = 5;
        QString caption;
        test::EkranScript script;
        script.then([&](test::EkranDriver& d) {
            caption = d.dialog().windowTitle();
            if (!c.password) {
                d.esc();
                return;
            }
            d.set_text(input(d, 0), "boss");
            d.set_text(input(d, 1), c.password);
            d.f9();
        });
        EXPECT_EQ(SharedPasswordsAdminLogin(true, conn(), c.caption), c.ok);
        EXPECT_EQ(script.played(), 1) << "a password is asked";
        EXPECT_EQ(caption, c.shown);
        // The maker's account is the user whatever the dialog's outcome.
        EXPECT_EQ(current_company().user, "MERKO77");
        EXPECT_EQ(current_company().user_id, 0);
    }
    // Without the dialog nothing is asked.
    test::EkranScript none;
    // The stored scheme alone decides here, so the result is true although the last dialog was
    // cancelled.
    EXPECT_TRUE(SharedPasswordsAdminLogin(false, conn()));
    EXPECT_EQ(none.played(), 0);
}

TEST_F(SharedEntryTest, SharedUserBaseWritesAccessUsersAndCopiesTheRange) {
    old_users(1, {{"ANA", "QO", "a", "W1"}, {"O'BRIEN", "TQ", "b", ""}});
    // Company 2 has no WIN_USER column, and the copy must do without it.
    old_users(2, {{"MIHA", "QO", "c"}}, false);
    // The list has a default name before any access user was stored.
    EXPECT_EQ(access_users(conn()).value(0), "MERKO");
    auto script = std::make_unique<test::EkranScript>();
    // 20-10 is refused on the upper number, an empty password on its field; 0-0 copies all.
    auto step = [&](int from, int to, const char* password, int focus) {
        // The step checks what the dialog before it left behind and then fills in its own values.
        // Everything is captured by value, because the step runs after its maker has returned.
        return [=](test::EkranDriver& d) {
            const QStringList in = test::dialog_inputs(&d.dialog());
            if (focus == 7) {
                EXPECT_EQ(d.focused(), "VNOSF2_7");
            }
            if (focus == 1) {
                EXPECT_EQ(d.focused(), in[1]);
            }
            EXPECT_EQ(d.text(in[2]), "MERKO");
            d.set_check(in[0], true);
            // The range fields are addressed by name, the other inputs by their position in the
            // dialog.
            d.set_text("VNOSF2_6", QString::number(from));
            d.set_text("VNOSF2_7", QString::number(to));
            d.set_text(in[1], password);
            // The quotes belong to the name. It must be stored with them, which shows that the
            // text is not pasted into a statement.
            d.set_text(in[3], "'SEF'");
            d.f9();
        };
    };
    // The first entry has 20 to 10, so the second dialog starts on the upper number. The second
    // has no password, so the third starts on the password field. The third is accepted and copies
    // all companies.
    script->then(step(20, 10, "servis-1", 0)).then(step(0, 0, "", 7)).then(step(0, 0, "servis-1", 1));
    SharedUserBaseOnOff(*form_);
    EXPECT_EQ(script->played(), 3);
    script.reset();
    EXPECT_EQ(param("SKUPNA_BAZA_UPORABNIKOV"), "1");
    // Two access users under company 0, the default name and the quoted one. The copied users
    // stand under their own company numbers.
    EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=0"), 2);
    EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=0 and NAZIV='''SEF'''"), 1);
    EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=1"), 2);
    EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=1 and NAZIV='O''BRIEN'"), 1);
    EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=1 and NAZIV='ANA' and WIN_USER='W1'"), 1);
    EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=2 and NAZIV='MIHA' and "
                     "coalesce(trim(WIN_USER), '')=''"),
              1);
    // Switching off rewrites the access users only.
    test::EkranScript off;
    off.then([](test::EkranDriver& d) {
        const QStringList in = test::dialog_inputs(&d.dialog());
        // Clearing the check box stores the switch as off, but the names are saved all the same:
        // the third one makes three rows of company 0, and the three copied users of companies 1
        // and 2 stay.
        d.set_check(in[0], false);
        d.set_text(in[1], "SERVIS-1");
        d.set_text(in[4], "DRUGI");
        d.f9();
    });
    SharedUserBaseOnOff(*form_);
    EXPECT_EQ(param("SKUPNA_BAZA_UPORABNIKOV"), "0");
    EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=0"), 3);
    EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA in (1, 2)"), 3);
}

// The report engine as the set-up sees it: the rows it prints and how it ends.
struct PrintedList {
    QString title;
    // These tell apart the stages of a printout: ended after the last row, finished when it was
    // sent off, discarded when it was thrown away.
    bool printer = false, ended = false, discarded = false, finished = false;
    std::vector<QStringList> rows;
};

// Takes the place of the report engine and writes what it is told into the fixture's record, which
// outlives the report. Columns are registered first and rows follow, as with the real engine.
class PrinterRowsReport : public PForm {
public:
    explicit PrinterRowsReport(PrintedList& out) : out_(out) {}
    bool Init(int, int, const QString& title, const QString&, bool) override {
        out_.title = title;
        return true;
    }
    void SetOutputPrinter(bool, int) override { out_.printer = true; }
    // Keeps the address of the value and not the value, because the caller changes the variable
    // before each row. A null goes into the other list, so index i means the same column in both
    // and one of the two pointers is set.
    bool AddIntegerColumn(int, const QString&, int, const int* v, int, db::Dataset*, const QString&, const QString&,
                          int, const QString&) override {
        ints_.push_back(v);
        texts_.push_back(nullptr);
        return true;
    }
    bool AddTextColumn(int, const QString&, int, const QString* v, int, db::Dataset*, const QString&, const QString&,
                       int, const QString&) override {
        ints_.push_back(nullptr);
        texts_.push_back(v);
        return true;
    }
    // Reads the columns through the stored addresses at the moment of the call, so the caller's
    // variables must still exist and already hold this row.
    void PrintRecord(int, int, double, double) override {
        QStringList row;
        for (std::size_t i = 0; i < ints_.size(); ++i) row << (ints_[i] ? QString::number(*ints_[i]) : *texts_[i]);
        out_.rows.push_back(row);
    }
    void EndListing() override { out_.ended = true; }
    void Discard() override { out_.discarded = true; }
    // Reports success, which lets the set-up go on to store its work. The failing printout is
    // tested with the real engine further down.
    bool Finish() override { out_.finished = true; return true; }
    void PrintLeftLine(const QString&) override {}

private:
    PrintedList& out_;
    std::vector<const int*> ints_;
    std::vector<const QString*> texts_;
};

// Adds two companies that between them hold the cases of the set-up. ANA has one password in both,
// BOSS two different ones, ana differs from ANA in case alone, and MIHA has a password that cannot
// be read. Both schemes start as off.
class SharedSetupTest : public SharedEntryTest {
protected:
    void SetUp() override {
        SharedEntryTest::SetUp();
        // The factory captures this fixture, so the previous one is kept and put back before the
        // base class cleans up.
        previous_ = set_report_object_factory([this] { return std::make_unique<PrinterRowsReport>(printed_); });
        param("SKUPNA_GESLA_UPORABNIKOV", "0");
        param("SKUPNA_GESLA_V3", "0");
        old_users(1, {{"ANA", "QO", "geslo1", "W1"}, {"BOSS", "QO", "prvo", ""}, {"ana", "TQ", "malo", ""}});
        // The last argument leaves out the WIN_USER column, so the W2 given here does not reach
        // the table.
        old_users(2, {{"ANA", "TQ", "geslo1", "W2"}, {"BOSS", "QO", "drugo", ""}, {"MIHA", "QO", "x", ""}}, false);
        // MIHA's password in company 2 is damaged; company 1 has its tax number in PARAM.
        std::unique_ptr<db::Connection> c;
        connect_company_database(2, c, false, u'M');
        // This text is not a well formed scramble, so no password can be read from it.
        ASSERT_TRUE(execute_sql_params("update UPORABNIK set GESLO='nesmisel' where NAZIV='MIHA'", {}, c->name()));
        disconnect_company_database(c);
        connect_company_database(1, c, false, u'M');
        ASSERT_TRUE(execute_sql_params("create table PARAM (OPIS varchar(40), VREDNOST varchar(100))", {}, c->name()));
        // The blanks around the number are there to be trimmed when it is copied to the register.
        ASSERT_TRUE(execute_sql_params("insert into PARAM values ('DAVCNA_STEVILKA', ' 12345678 ')", {}, c->name()));
        disconnect_company_database(c);
    }
    void TearDown() override {
        set_report_object_factory(previous_);
        SharedEntryTest::TearDown();
    }
    QString text(const QString& sql) {
        // Gives a mark of its own when there is no row, so a missing user is not mistaken for an
        // empty field.
        std::unique_ptr<db::Query> q;
        EXPECT_TRUE(odpri_q(sql, q, conn())) << sql.toStdString();
        return q->eof() ? QString("<none>") : q->field(0).as_string().trimmed();
    }
    // Every row of the tables the set-up writes, as text.
    QStringList dump() {
        QStringList out;
        // The four tables the set-up may touch. The rows are read without an order and sorted as
        // texts at the end, so two dumps are equal when their content is.
        for (const char* t : {"UPORABNIK_PODATKI", "UPORABNIK_PRAVICE", "PARAM", "ZAVIZ"}) {
            std::unique_ptr<db::Query> q;
            EXPECT_TRUE(odpri_q(QString("select * from %1").arg(t), q, conn()));
            for (q->first(); !q->eof(); q->next()) {
                QStringList row{t};
                for (int i = 0; i < q->field_count(); ++i) row << q->field(i).as_string();
                out << row.join('|');
            }
        }
        out.sort();
        return out;
    }

    PrintedList printed_;
    ReportObjectFactory previous_;
};

TEST_F(SharedSetupTest, UsersOfTwoCompaniesBecomeSharedUsersWithTheirList) {
    ASSERT_TRUE(setup_shared_passwords_v2(*form_));
    EXPECT_EQ(param("SKUPNA_GESLA_UPORABNIKOV"), "1");
    EXPECT_EQ(param("SKUPNA_GESLA_V3"), "0");
    EXPECT_EQ(printed_.title, "Nastavitev skupnih gesel uporabnikov");
    EXPECT_TRUE(printed_.printer);
    EXPECT_TRUE(printed_.ended);
    EXPECT_TRUE(printed_.finished);
    EXPECT_FALSE(printed_.discarded);
    // One row per user name (exact), sorted without regard to case.
    ASSERT_EQ(printed_.rows.size(), 4u);
    // A printed row holds the running number, the name, the Windows user, the new password and the
    // number of old records, at indexes 0 to 4.
    QStringList names;
    for (const QStringList& r : printed_.rows) names << r[1];
    // ANA and ana are equal without regard to case, so their order is left open and just the last
    // two names are fixed.
    EXPECT_EQ(names.mid(2), QStringList({"BOSS", "MIHA"}));
    EXPECT_TRUE(names.contains("ANA") && names.contains("ana"));
    QMap<QString, QStringList> by_name;
    for (const QStringList& r : printed_.rows) by_name[r[1]] = r;
    // ANA: the same password twice, no new one; W1 kept, W2 not stored.
    EXPECT_EQ(by_name["ANA"][3], "");
    EXPECT_EQ(by_name["ANA"][4], "2");
    EXPECT_EQ(by_name["ANA"][2], "W1");
    EXPECT_EQ(text("select GESLO from UPORABNIK_PODATKI where NAZIV='ANA'"), password_hash("geslo1"));
    EXPECT_EQ(text("select WIN_USER from UPORABNIK_PODATKI where NAZIV='ANA'"), "W1");
    // He keeps a password he knows and is not asked to change it.
    EXPECT_EQ(number("select OBV_SPR_GESLA from UPORABNIK_PODATKI where NAZIV='ANA'"), 0);
    // BOSS (two passwords) and MIHA (a damaged one) get new passwords, stored as their hashes.
    TRecParamGesla policy;
    load_password_policy(policy, conn());
    for (const char* who : {"BOSS", "MIHA"}) {
        const QString p = by_name[who][3];
        // The printed text must be the password itself, since it is compared with the stored hash
        // below.
        EXPECT_TRUE(QRegularExpression("^[0-9A-Z]{6,}$").match(p).hasMatch()) << p.toStdString();
        EXPECT_GE(p.size(), policy.min_dolzina);
        EXPECT_EQ(text(QString("select GESLO from UPORABNIK_PODATKI where NAZIV='%1'").arg(who)), password_hash(p));
        // A printed password has to be changed by its user.
        EXPECT_EQ(number(QString("select OBV_SPR_GESLA from UPORABNIK_PODATKI where NAZIV='%1'").arg(who)), 1);
        // The clear password belongs on the printed list and may not turn up in a message.
        for (const test::RecordedMessage& m : ui_->messages()) EXPECT_FALSE(m.text.contains(p));
    }
    EXPECT_EQ(text("select GESLO from UPORABNIK_PODATKI where NAZIV='ana'"), password_hash("malo"));
    // The rights: one row per company, user and program; no SIFRA_SQL_STAVKA column gives 0.
    EXPECT_EQ(number("select count(*) from UPORABNIK_PRAVICE"), 6);
    EXPECT_EQ(number("select count(*) from UPORABNIK_PRAVICE where FIRMA=2 and SIFRA_SQL_STAVKA=0"), 3);
    EXPECT_EQ(text("select MENUJI from UPORABNIK_PRAVICE where FIRMA=1 and NAZIV='ANA'"), "+0");
    EXPECT_EQ(text("select DAVCNA from ZAVIZ where SIFRA=1"), "12345678");
}

TEST_F(SharedSetupTest, CancelAFailureOrExistingUsersLeaveTheRegisterAsItWas) {
    const QStringList before = dump();
    // Cancelled in the progress window.
    ui_->click_cancel_on_events(true);
    EXPECT_FALSE(setup_shared_passwords_v2(*form_));
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(param("SKUPNA_GESLA_UPORABNIKOV"), "0");
    EXPECT_FALSE(printed_.finished);
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains("prekinjena")) << ui_->last_message().text.toStdString();

    // A statement that fails half-way (a trigger refuses MIHA).
    exec("create exception E_NE 'ne'");
    // MIHA is refused while other users are accepted, so the failure comes when part of the work
    // is already done and has to be undone.
    exec("create trigger T_NE for UPORABNIK_PODATKI before insert as begin if (new.NAZIV = 'MIHA') then "
         "exception E_NE; end");
    const QStringList with_trigger = dump();
    // The record of the attempt before is cleared, so that finished can be trusted to belong to
    // this one.
    printed_ = {};
    ui_->clear_messages();
    EXPECT_FALSE(setup_shared_passwords_v2(*form_));
    EXPECT_EQ(dump(), with_trigger);
    EXPECT_FALSE(printed_.finished);
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8("nič ni bilo shranjeno")));
    // The message passes on the database's own error, here the name of the exception.
    EXPECT_TRUE(ui_->last_message().text.contains("E_NE")) << ui_->last_message().text.toStdString();
    exec("drop trigger T_NE");

    // Users already there are never deleted; declining the set-up of the rights alone
    // changes nothing.
    exec("insert into UPORABNIK_PODATKI (NAZIV, GESLO) values ('OSTANE', 'x')");
    const QStringList with_user = dump();
    // The answer no goes to the offer to set up the rights alone, which appears because a user
    // exists and no rights do.
    ui_->answer_next(false);
    EXPECT_FALSE(setup_shared_passwords_v2(*form_));
    EXPECT_EQ(dump(), with_user);
    EXPECT_FALSE(printed_.finished);
}

// Users in UPORABNIK_PODATKI and no rights anywhere: switching on offers the set-up of the
// rights alone, which keeps the users and their passwords and adds the users not there.
TEST_F(SharedSetupTest, UsersWithoutRightsKeepTheirPasswordsAndGetTheirRights) {
    // This password differs from both that BOSS has in the companies, so the check below tells
    // whether it was kept or replaced.
    exec("insert into UPORABNIK_PODATKI (NAZIV, GESLO) values ('BOSS', '" + password_hash("STARO") + "')");
    exec("insert into UPORABNIK_PODATKI (NAZIV, GESLO) values ('OSTANE', 'x')");
    // The real set-up is installed as the hook, so the test runs the whole way from the menu entry
    // to the opened administration.
    set_v2_first_setup([](Tform_zeti_v2& form) { return setup_shared_passwords_v2(form); });
    ui_->answer_next(true);
    {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) {
            d.set_check(input(d, 0), true);
            d.f9();
        });
        SkupnaGeslaUporabnikovV2(*form_, false);
    }
    EXPECT_EQ(opened_v2_, 1) << ui_->take_message_texts().join("|").toStdString();
    EXPECT_EQ(param("SKUPNA_GESLA_UPORABNIKOV"), "1");
    EXPECT_TRUE(current_company().skupna_gesla_uporabnikov);
    // Looks for the question itself, recognised by the table name in its text and the answer yes.
    bool offered = false;
    for (const test::RecordedMessage& m : ui_->messages())
        offered = offered || (m.text.contains("UPORABNIK_PODATKI") && m.answer);
    EXPECT_TRUE(offered);
    // BOSS keeps his password (no new one printed) and OSTANE stays; the others are added.
    EXPECT_EQ(text("select GESLO from UPORABNIK_PODATKI where NAZIV='BOSS'"), password_hash("STARO"));
    EXPECT_EQ(text("select GESLO from UPORABNIK_PODATKI where NAZIV='OSTANE'"), "x");
    // BOSS and OSTANE were there, and ANA, ana and MIHA were added: 2 + 3 = 5.
    EXPECT_EQ(number("select count(*) from UPORABNIK_PODATKI"), 5);
    EXPECT_EQ(text("select GESLO from UPORABNIK_PODATKI where NAZIV='ANA'"), password_hash("geslo1"));
    EXPECT_EQ(number("select count(*) from UPORABNIK_PRAVICE"), 6);
    EXPECT_EQ(number("select count(*) from UPORABNIK_PRAVICE where NAZIV='BOSS'"), 2);
    // The list has the four names found in the companies. OSTANE is a user of the register alone
    // and is not printed.
    ASSERT_EQ(printed_.rows.size(), 4u);
    for (const QStringList& r : printed_.rows) {
        if (r[1] == "BOSS") {
            EXPECT_EQ(r[3], "");
        }
        if (r[1] == "MIHA") {
            // MIHA's old password cannot be read, so here too he gets a new one, and what was
            // printed must match what was stored.
            EXPECT_EQ(text("select GESLO from UPORABNIK_PODATKI where NAZIV='MIHA'"), password_hash(r[3]));
        }
    }
    EXPECT_TRUE(printed_.finished);
    // Now on, the next opening goes straight to the administration.
    test::EkranScript again;
    again.then([](test::EkranDriver& d) { d.f9(); });
    SkupnaGeslaUporabnikovV2(*form_, false);
    EXPECT_EQ(opened_v2_, 2);
}

// A company database that exists but does not open: damaged, or held by a server that
// another station works through.
TEST_F(SharedSetupTest, ACompanyWhoseDatabaseDoesNotOpenIsNamedAndNothingIsStored) {
    // The database file of company 2 in the copied data folder. The test locks it, damages it and
    // then removes it, in that order.
    const QString file = folder() + "2/" + database_file_name("merko.fdb", -1, 2);
    ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    const QString company = text("select NAZIV from ZAVIZ where SIFRA=2");
    const QStringList before = dump();
    // Checks one refused attempt: the four tables are as before, the switch is off, nothing was
    // printed, and the message names the company by number and name so that the user knows which
    // database to look at.
    auto expect_refused = [&](const char* what) {
        SCOPED_TRACE(what);
        printed_ = {};
        ui_->clear_messages();
        EXPECT_FALSE(setup_shared_passwords_v2(*form_));
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(param("SKUPNA_GESLA_UPORABNIKOV"), "0");
        EXPECT_FALSE(printed_.finished);
        ASSERT_FALSE(ui_->messages().empty());
        const QString m = ui_->last_message().text;
        EXPECT_TRUE(m.contains(QString::fromUtf8("nič ni bilo shranjeno"))) << m.toStdString();
        EXPECT_TRUE(m.contains("(2) " + company)) << m.toStdString();
    };

    // Held open by a server: the embedded engine cannot attach.
    {
        test::LoopbackFirebirdServer server;
        server.start();
        // The file moves into the server's folder and a link takes its place, so the program still
        // finds a database under the usual path while the server holds the real one.
        const QString held = QString::fromStdString(server.data_folder().string()) + "/podjetje2.fdb";
        ASSERT_TRUE(QFile::copy(file, held));
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QFile::link(held, file));
        db::Connection other("DRUGA_POSTAJA");
        define_connection('I', TUporabnik::Sysdba, QString::fromStdString(server.address(held.toStdString())), other,
                          "SYSDBA", QString::fromStdString(server.sysdba_password()));
        // The other station stays connected during the check, because the lock lasts as long as
        // the server has the database open.
        other.open();
        expect_refused("locked");
        // The connection is closed and the server stopped before the file is taken back. The link
        // has to go first, since QFile::copy does not overwrite and writing through it would reach
        // the server's file.
        other.close();
        server.stop();
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QFile::copy(held, file));
    }

    // Damaged: random bytes in place of the database.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray garbage(64 * 1024, '\0');
    // A fixed pattern, so each run sees the same bytes: the first is 13, the second (7919 + 13) %
    // 251 = 151.
    for (qsizetype i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919 + 13) % 251);
    f.write(garbage);
    f.close();
    expect_refused("damaged");

    // Missing: the company has no database yet and is skipped; company 1 is set up.
    ASSERT_TRUE(QFile::remove(file));
    ui_->clear_messages();
    ASSERT_TRUE(setup_shared_passwords_v2(*form_)) << ui_->take_message_texts().join("|").toStdString();
    EXPECT_EQ(param("SKUPNA_GESLA_UPORABNIKOV"), "1");
    EXPECT_EQ(number("select count(*) from UPORABNIK_PRAVICE where FIRMA=2"), 0);
    // The three rows of company 1; the earlier refusals left none behind.
    EXPECT_EQ(number("select count(*) from UPORABNIK_PRAVICE where FIRMA=1"), 3);
}

TEST_F(SharedEntryTest, SharedUserBaseNamesACompanyWhoseDatabaseDoesNotOpen) {
    old_users(1, {{"ANA", "QO", "a", "W1"}});
    old_users(2, {{"MIHA", "QO", "c"}}, false);
    // A row from an earlier copy, which must survive when company 2 cannot be read.
    exec("insert into UPORABNIK (FIRMA, NAZIV, IME_PROGRAMA) values (2, 'STARI', 'QO')");
    const QString file = folder() + "2/" + database_file_name("merko.fdb", -1, 2);
    ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(32 * 1024, '\x5a'));
    f.close();
    // The result -1 stands for a failed copy, apart from a count of copied users, which may be 0.
    EXPECT_EQ(copy_one_company_users(2, conn()), -1);
    ui_->clear_messages();
    // The whole range is worked through: the return value is false because of company 2, yet
    // company 1 has been copied. A caller must not take false to mean that nothing changed.
    EXPECT_FALSE(copy_company_users(*form_, 1, 2));
    ASSERT_FALSE(ui_->messages().empty());
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(odpri_q("select NAZIV from ZAVIZ where SIFRA=2", q, conn()));
    EXPECT_TRUE(ui_->last_message().text.contains("(2) " + q->field(0).as_string().trimmed()))
        << ui_->last_message().text.toStdString();
    // Company 1 is copied; company 2 keeps the rows it had.
    EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=1 and NAZIV='ANA'"), 1);
    EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=2 and NAZIV='STARI'"), 1);
    EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=2"), 1);
}

// A user whose program name does not fit the register fails the copy after the delete and
// the first insert; the company keeps the rows it had, with the register's table
// definitions (one transaction rolled back) and without them (the copy is refused).
TEST_F(SharedEntryTest, ACompanyWhoseUserDoesNotFitKeepsItsRegisterRows) {
    {
        std::unique_ptr<db::Connection> c;
        connect_company_database(1, c, false, u'M');
        ASSERT_TRUE(c && c->connected());
        ASSERT_TRUE(
            execute_sql_params("create table UPORABNIK (NAZIV varchar(20), IME_PROGRAMA varchar(30), "
                               "WIN_USER varchar(40))",
                               {}, c->name()));
        // ANA fits and is stored first, so the failure at BOJAN comes after a successful insert.
        ASSERT_TRUE(execute_sql_params("insert into UPORABNIK values ('ANA', 'QO', 'W1')", {}, c->name()));
        ASSERT_TRUE(
            execute_sql_params("insert into UPORABNIK values ('BOJAN', 'PREDOLGO_IME_PROGRAMA', '')", {}, c->name()));
        disconnect_company_database(c);
    }
    exec("insert into UPORABNIK (FIRMA, NAZIV, IME_PROGRAMA) values (1, 'STARI', 'QO')");
    // The definitions are shared by the whole program, so the pointer is kept here and put back
    // right after the call, before the checks read the register.
    TDatoteke* defs = table_definitions();
    ASSERT_NE(defs, nullptr);
    for (const bool with_definitions : {true, false}) {
        SCOPED_TRACE(with_definitions ? "with the definitions" : "without them");
        set_table_definitions(with_definitions ? defs : nullptr);
        EXPECT_EQ(copy_one_company_users(1, conn()), -1);
        set_table_definitions(defs);
        // STARI alone: neither was he deleted nor did ANA stay behind.
        EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=1"), 1);
        EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=1 and NAZIV='STARI'"), 1);
    }
}

// The switch and the access users are one unit: without the register's table definitions
// no transaction opens, and every row would be stored alone with success reported; a row
// that does not fit fails the unit with them. Either way the register stays as it was.
TEST_F(SharedEntryTest, SharedUserBaseSettingsAreStoredWholeOrNotAtAll) {
    param("SKUPNA_BAZA_UPORABNIKOV", "0");
    exec("insert into UPORABNIK (FIRMA, NAZIV, IME_PROGRAMA) values (0, 'STARI', 'ADMIN')");
    TDatoteke* defs = table_definitions();
    ASSERT_NE(defs, nullptr);
    // In the first case the users are fine and the definitions are absent. In the second it is the
    // other way round, with a valid name first and one of 300 characters after it.
    const struct {
        const char* name;
        bool definitions;
        QStringList users;
    } cases[] = {
        {"without the definitions", false, {"ANA", "BOJAN"}},
        {"a user that does not fit", true, {"ANA", QString(300, u'X')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_table_definitions(c.definitions ? defs : nullptr);
        EXPECT_FALSE(write_shared_user_base(true, c.users, conn()));
        set_table_definitions(defs);
        EXPECT_EQ(param("SKUPNA_BAZA_UPORABNIKOV"), "0");
        // The old access user is still there and ANA, the valid one, was not added.
        EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=0"), 1);
        EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=0 and NAZIV='STARI'"), 1);
    }
    // With them the unit is stored.
    EXPECT_TRUE(write_shared_user_base(true, {"ANA", "BOJAN"}, conn()));
    EXPECT_EQ(param("SKUPNA_BAZA_UPORABNIKOV"), "1");
    // The same names that were refused without the definitions, so it was their absence that made
    // the difference.
    EXPECT_EQ(number("select count(*) from UPORABNIK where FIRMA=0 and NAZIV in ('ANA', 'BOJAN')"), 2);
}

// The set-up's list through the real report engine onto a printer whose output is a file
// (the stand-in for the printer on the desk), read back by poppler.
class SharedSetupPrintedTest : public SharedSetupTest {
protected:
    // Runs the base step first, which builds the demo folder, and then installs the real report
    // engine once for this suite.
    static void SetUpTestSuite() {
        SharedSetupTest::SetUpTestSuite();
        register_printing();
    }
    // The base fixture has put its recording report in place. This one swaps the real engine back
    // in and keeps the recording factory, so that each level can restore what it found.
    void SetUp() override {
        SharedSetupTest::SetUp();
        ASSERT_TRUE(printer_dir_.isValid());
        // The engine register_printing installed, which the base fixture kept aside.
        own_factory_ = set_report_object_factory(previous_);
        // Notes the mode of every printout. The mode 0 goes to a PDF printer made here, so that
        // the output can be read back, and other modes pass through unchanged.
        previous_back_end_ = set_graphic_back_end([this](OTiskal& o, QChar mode) {
            modes_ << mode;
            if (mode == u'0') {
                QPrinter printer(QPrinter::HighResolution);
                printer.setOutputFormat(QPrinter::PdfFormat);
                // A printer that cannot start the job: its output lies in a folder that is not there.
                printer.setOutputFileName(unprintable_ ? printer_dir_.filePath("ni/tiskalnik.pdf") : printed_file());
                return print_graphic(o, mode, &printer);
            }
            return print_graphic(o, mode);
        });
        // Records the attachments instead of opening a mail window, so the test can see whether a
        // list was offered for sending.
        previous_mail_ = set_send_email_form([this](const SendEmailRequest& r) {
            mailed_ << r.attachments;
            return QString();
        });
        // Slot 1, where the set-up starts, is a graphic printer that makes a PDF copy of
        // every printout into a folder of its own.
        QDir().mkpath(copies());
        for (const auto& [key, value] : std::vector<std::pair<QString, QVariant>>{
                 {"NAZIV", "Laser"}, {"VRATA", 6}, {"DATOTEKA", copies() + "/"}, {"GRAFIKA_IN_PDF", 1}})
            write_setting("TISKALNIK1", key, value);
        // Taken as the last step, after the folders exist, so a later difference is a file left by
        // the printout.
        before_ = pdf_files();
    }
    // Undoes SetUp in reverse order: the recording factory goes back first, and the base class
    // then replaces it with the one it had found.
    void TearDown() override {
        set_send_email_form(std::move(previous_mail_));
        set_graphic_back_end(std::move(previous_back_end_));
        set_report_object_factory(std::move(own_factory_));
        SharedSetupTest::TearDown();
    }
    QString printed_file() const { return printer_dir_.filePath("tiskalnik.pdf"); }
    QString copies() const { return printer_dir_.filePath("kopije"); }
    // Every PDF file in the folders a printout could leave one in: the data and program
    // folders, the slot's copy folder and the test's own temporary folder.
    QStringList pdf_files() const {
        QStringList found;
        for (const QString& root : {folder(), program_.path(), tmpdir_.path(), copies()})
            for (QDirIterator it(root, {"*.pdf", "*.PDF"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                found << QFileInfo(it.next()).absoluteFilePath();
        // One search folder may lie inside another, in which case the same file is found twice.
        found.removeDuplicates();
        found.sort();
        return found;
    }
    // The printed page's lines, blanks simplified.
    static QStringList printed_lines(const QString& pdf) {
        // The text is read with an outside tool. If it is not installed the test fails with a
        // message saying so and goes on with no lines.
        const QString tool = QStandardPaths::findExecutable("pdftotext");
        if (tool.isEmpty()) {
            ADD_FAILURE() << "pdftotext (poppler-utils) is not installed";
            return {};
        }
        QProcess p;
        // The dash sends the text to standard output, and the layout option keeps the columns of a
        // row on one line.
        p.start(tool, {"-layout", pdf, "-"});
        if (!p.waitForFinished(120000)) return {};
        QStringList lines;
        for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
            if (!l.simplified().isEmpty()) lines << l.simplified();
        return lines;
    }

    test::TempTmpdir tmpdir_;  // the temporary files of this test alone
    QTemporaryDir printer_dir_;
    QStringList modes_, mailed_, before_;
    bool unprintable_ = false;
    ReportObjectFactory own_factory_;
    GraphicBackEnd previous_back_end_;
    SendEmailForm previous_mail_;
};

TEST_F(SharedSetupPrintedTest, TheListGoesToThePrinterOnlyWithThePasswordsThatLogIn) {
    ASSERT_TRUE(setup_shared_passwords_v2(*form_)) << ui_->take_message_texts().join("|").toStdString();
    EXPECT_EQ(param("SKUPNA_GESLA_UPORABNIKOV"), "1");
    EXPECT_EQ(modes_, QStringList({"0"}));  // the printer, and no PDF copy
    ASSERT_TRUE(QFileInfo(printed_file()).size() > 0);
    QStringList lines = printed_lines(printed_file());
    // Checked before the first line is used, since an index past the end of the list is not
    // allowed.
    ASSERT_GE(lines.size(), 6) << lines.join("\n").toStdString();
    EXPECT_TRUE(QRegularExpression("^Datum: \\d\\d\\.\\d\\d\\.\\d{4} Stran: 1$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    // ANA had one password in both companies, "ana" is another user; BOSS (two passwords)
    // and MIHA (a damaged one) get new ones, printed here and nowhere else.
    const QRegularExpression boss("^3 BOSS ([0-9A-Z]{6,}) 2$"), miha("^4 MIHA ([0-9A-Z]{6,}) 1$");
    // The date, the title, the column heading and four users: 3 + 4 = 7. The lines at indexes 5
    // and 6 may be read after this.
    ASSERT_EQ(lines.size(), 7) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.mid(1, 4), QStringList({"Nastavitev skupnih gesel uporabnikov",
                                            "Zap. Uporabnik Win-User Spremenjeno geslo Zapisov", "1 ANA W1 2",
                                            "2 ana 1"}));
    const QRegularExpressionMatch b = boss.match(lines[5]), m = miha.match(lines[6]);
    ASSERT_TRUE(b.hasMatch()) << lines[5].toStdString();
    ASSERT_TRUE(m.hasMatch()) << lines[6].toStdString();
    EXPECT_NE(b.captured(1), m.captured(1));
    // Ties paper and database together: the password read from the printed page, once hashed, is
    // what the table holds.
    EXPECT_EQ(text("select GESLO from UPORABNIK_PODATKI where NAZIV='BOSS'"), password_hash(b.captured(1)));
    EXPECT_EQ(text("select GESLO from UPORABNIK_PODATKI where NAZIV='MIHA'"), password_hash(m.captured(1)));
    // No copy of the clear passwords anywhere else, and none offered by mail.
    QStringList left = pdf_files();
    // The printer's own output may lie under one of the searched folders, so it is taken out
    // before the comparison.
    left.removeAll(QFileInfo(printed_file()).absoluteFilePath());
    EXPECT_EQ(left, before_);
    EXPECT_TRUE(mailed_.isEmpty());
}

// The list is the new passwords' only copy: a printout that failed stores nothing.
TEST_F(SharedSetupPrintedTest, AListThatDidNotPrintStoresNoPassword) {
    const QStringList before = dump();
    unprintable_ = true;
    EXPECT_FALSE(setup_shared_passwords_v2(*form_));
    // The printer was tried once, and the failure did not send the list to another output.
    EXPECT_EQ(modes_, QStringList({"0"}));
    EXPECT_EQ(param("SKUPNA_GESLA_UPORABNIKOV"), "0");
    // The users are written before the list is printed but become permanent after it, so a failed
    // printout can still undo them.
    EXPECT_EQ(dump(), before);
    const QString told = messages().join("|");
    EXPECT_TRUE(told.contains(QString::fromUtf8("Izpisa ni mogoče začeti na izbranem tiskalniku."))) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromUtf8("nič ni bilo shranjeno"))) << told.toStdString();
    EXPECT_EQ(pdf_files(), before_);
}

// The counterpart of the failed printout: when a statement fails, the list is not started, so no
// paper exists with passwords that were not stored.
TEST_F(SharedSetupPrintedTest, AFailedSetUpPrintsNothing) {
    exec("create exception E_NE 'ne'");
    exec("create trigger T_NE for UPORABNIK_PODATKI before insert as begin if (new.NAZIV = 'MIHA') then "
         "exception E_NE; end");
    EXPECT_FALSE(setup_shared_passwords_v2(*form_));
    EXPECT_EQ(param("SKUPNA_GESLA_UPORABNIKOV"), "0");
    EXPECT_TRUE(modes_.isEmpty());
    EXPECT_FALSE(QFile::exists(printed_file()));
    EXPECT_EQ(pdf_files(), before_);
}

TEST(SharedSetupPasswords, RandomPasswordsUseAllSymbolsEvenlyAndPassThePolicy) {
    std::map<QChar, int> seen;
    // 36 symbols, 4000 expected of each, drawn as one long password of 144000 characters.
    const int draws = 36 * 4000;
    const QString all = random_password(draws);
    ASSERT_EQ(all.size(), draws);
    for (QChar c : all) ++seen[c];
    EXPECT_EQ(seen.size(), 36u);
    for (const auto& [c, n] : seen) {
        EXPECT_TRUE(c.isDigit() || (c >= 'A' && c <= 'Z'));
        // 4000 expected (sd 62); a plain modulo of a byte would give the first four 4500.
        EXPECT_GT(n, 3700) << QString(c).toStdString();
        EXPECT_LT(n, 4300) << QString(c).toStdString();
    }
    TRecParamGesla policy;
    policy.min_dolzina = 9;
    policy.kompleksnost = 2;
    // Repeated because a random password might meet the complexity rule by luck once, but hardly
    // 20 times.
    for (int i = 0; i < 20; ++i) {
        const QString p = new_user_password("ANA", policy);
        EXPECT_EQ(p.size(), 9);
        EXPECT_TRUE(check_new_password("ANA", p, policy).isEmpty()) << p.toStdString();
    }
    // A policy without a minimum length still gives six characters.
    EXPECT_EQ(new_user_password("ANA", TRecParamGesla{}).size(), 6);
    // The same text that stands for MIHA's damaged password in the set-up tests.
    EXPECT_FALSE(is_well_formed_scramble("nesmisel"));
    EXPECT_TRUE(is_well_formed_scramble(scramble_with_program_key("abc", program_number("QO"), 20)));
}

TEST(SharedSetupPasswords, MergingKeepsTheFirstWindowsUserAndMarksDifferentPasswords) {
    std::vector<TRecUporabniki> users;
    // The three ANA rows become one user. The second brings another Windows user, kept as
    // WinUser2, and the third another password, kept as Geslo2. The name in small letters is a
    // user of its own.
    merge_user(users, "ANA", "W1", "a");
    merge_user(users, "ANA", "W2", "a");
    merge_user(users, "ANA", "", "b");
    merge_user(users, "ana", "", "a");
    merge_user(users, "X", "", "", false);
    // The blank user at index 0, then ANA, ana and X in the order they were added.
    ASSERT_EQ(users.size(), 4u);
    EXPECT_EQ(users[1].Stevilo, 3);
    EXPECT_EQ(users[1].WinUser, "W1");
    EXPECT_EQ(users[1].WinUser2, "W2");
    EXPECT_TRUE(users[1].DifWinUser);
    EXPECT_TRUE(users[1].DifGeslo);
    EXPECT_EQ(users[1].Geslo2, "b");
    // One row and one readable password, so there is nothing to differ from.
    EXPECT_FALSE(users[2].DifGeslo);
    EXPECT_TRUE(users[3].DifGeslo);  // an unreadable password is never taken over
}

}  // namespace
}  // namespace zeter
