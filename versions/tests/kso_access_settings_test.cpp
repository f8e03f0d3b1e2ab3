// The company-register service's access dialog through its registration point: what it
// refuses, what it keeps for the run and in a program's parameters (the password only
// scrambled), the default access, and the partner search that opens it.
#include "versions/kso_access_settings.h"
#include "versions/register_versions.h"

#include "core/crypto/scramble_text.h"
#include "core/partners/information_service.h"
#include "core/partners/partner_search.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <gtest/gtest.h>

namespace zeter::versions {
namespace {

// Drives the access dialog with scripted steps and checks what reaches the current company's state
// or the parameter store. The login, program name, user id and service hooks are process-wide, so
// the fixture saves them, registers the hooks under test and puts the old values back. A test
// first sets the program name: under ZETER the login is looked for in current_company().KSO, under
// QOX in the guarded store. Steps are queued in an EkranScript before the call that shows the
// dialog, and played() then tells how many of them ran.
class KsoAccessSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_login = current_company().KSO;
        saved_program = current_company().ime_programa;
        saved_user_id = current_company().user_id;
        // One call both saves the old hooks and clears them. It has to come before
        // register_versions(), or TearDown would put back the hooks registered here.
        previous_hooks = set_information_service({});
        register_versions();
        // An empty login gives the dialog nothing to offer and makes the partner search ask for
        // one.
        current_company().KSO = {};
        current_company().user_id = 3;
    }
    void TearDown() override {
        set_information_service(std::move(previous_hooks));
        current_company().KSO = saved_login;
        current_company().ime_programa = saved_program;
        current_company().user_id = saved_user_id;
    }

    zeter::test::TempSettings settings;
    zeter::test::RecordingUiGuard ui;
    KsoLogin saved_login;
    QString saved_program;
    int saved_user_id = 0;
    InformationServiceHooks previous_hooks;
};

TEST_F(KsoAccessSettingsTest, TheDialogRefusesAnIncompleteLoginAndKeepsItForTheRun) {
    current_company().ime_programa = QStringLiteral("ZETER");
    ASSERT_TRUE(information_service().edit_kso_access_settings);
    EXPECT_FALSE(information_service().create_client) << "no company-data client in this program";
    {
        // The script lives in its own block, so it is gone before the next one is set up.
        zeter::test::EkranScript script;
        script.then([](zeter::test::EkranDriver& d) {
            d.set_text("VNOS_1", "podjetje1");
            d.esc();
        });
        information_service().edit_kso_access_settings();
        EXPECT_EQ(script.played(), 1);
    }
    EXPECT_TRUE(current_company().KSO.Uporabnik.isEmpty()) << "Cancel keeps nothing";
    {
        zeter::test::EkranScript script;
        // All three steps belong to one showing: a refused F9 leaves the dialog open with its
        // fields as they were. The first F9 fails for the user, the second for the password, and
        // the third passes without the user being typed again.
        script
            .then([](zeter::test::EkranDriver& d) {
                EXPECT_EQ(d.dialog().windowTitle(), "Nastavitve za dostop do KSO");
                d.f9();
            })
            .then([](zeter::test::EkranDriver& d) {
                // The blanks around the name are there to be trimmed; the login kept below is
                // "podjetje1".
                d.set_text("VNOS_1", "  podjetje1 ");
                d.f9();
            })
            .then([](zeter::test::EkranDriver& d) {
                d.set_text("VNOS_2", "Tajno-7");
                d.set_check("VNOS_3", true);
                d.f9();
            });
        information_service().edit_kso_access_settings();
        EXPECT_EQ(script.played(), 3);
    }
    // Taking the texts also empties the record, which the isEmpty check at the end of the test
    // relies on.
    const QStringList boxes = ui->take_message_texts();
    EXPECT_TRUE(boxes.contains("Vnesi uporabnika ali izberi privzeti dostop!")) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes.contains("Vnesi geslo uporabnika!")) << boxes.join('|').toStdString();
    EXPECT_EQ(current_company().KSO.Uporabnik, "podjetje1");
    EXPECT_EQ(current_company().KSO.Geslo, "Tajno-7");
    EXPECT_TRUE(current_company().KSO.Blokada_TRR);

    // The next showing offers the login kept; the default access takes the maker's account.
    ASSERT_TRUE(write_setting("Gesla", "builtin_service_password", "PRIVZETOGESLO", RegistryRoot::Default, true));
    {
        zeter::test::EkranScript script;
        script.then([](zeter::test::EkranDriver& d) {
            EXPECT_EQ(d.text("VNOS_1"), "podjetje1");
            EXPECT_EQ(d.text("VNOS_2"), "Tajno-7");
            EXPECT_TRUE(d.checked("VNOS_3"));
            EXPECT_FALSE(d.checked("VNOS_4"));
            // Empty fields were refused in the earlier showing, but with VNOS_4 set the first F9
            // is accepted and no message appears.
            d.set_text("VNOS_1", "");
            d.set_text("VNOS_2", "");
            d.set_check("VNOS_3", false);
            d.set_check("VNOS_4", true);
            d.f9();
        });
        information_service().edit_kso_access_settings();
        EXPECT_EQ(script.played(), 1);
    }
    EXPECT_EQ(current_company().KSO.Uporabnik, "IGJYQ257");
    EXPECT_EQ(current_company().KSO.Geslo, "PRIVZETOGESLO");
    EXPECT_FALSE(current_company().KSO.Blokada_TRR);
    EXPECT_TRUE(ui->take_message_texts().isEmpty());
}

TEST_F(KsoAccessSettingsTest, AProgramWithAParameterStoreKeepsTheLoginThereWithThePasswordScrambled) {
    current_company().ime_programa = QStringLiteral("QOX");
    zeter::test::ParameterStoreGuard store;
    {
        zeter::test::EkranScript script;
        script.then([](zeter::test::EkranDriver& d) {
            d.set_text("VNOS_1", "podjetje2");
            d.set_text("VNOS_2", "Geslo-2");
            d.f9();
        });
        ASSERT_TRUE(edit_kso_access_settings());
    }
    EXPECT_EQ(store->written.value("KSO_UPORABNIK").toString(), "podjetje2");
    // Two checks are needed: the stored text must not show the password, and unscrambling must
    // give exactly the same password back.
    const QString stored = store->written.value("KSO_GESLO").toString();
    EXPECT_FALSE(stored.contains("Geslo-2")) << stored.toStdString();
    EXPECT_EQ(unscramble_text(stored, true), "Geslo-2");
    EXPECT_FALSE(store->written.value("KSO_BLOKADA_TRR").toBool());
    EXPECT_FALSE(store->written.value("KSO_PRIVZETI_DOSTOP").toBool());

    // A new run reads them back from the parameters, not from the run's login.
    current_company().KSO = {};
    const KsoAccessSettings back = read_kso_access_settings();
    EXPECT_EQ(back.user, "podjetje2");
    EXPECT_EQ(back.password, "Geslo-2");
}

TEST_F(KsoAccessSettingsTest, ThePartnerSearchAsksForTheLoginWhenNoneIsKept) {
    current_company().ime_programa = QStringLiteral("ZETER");
    // One script with a single step spans both searches, so a count still at 1 after the second
    // shows that no further step was played.
    zeter::test::EkranScript script;
    script.then([](zeter::test::EkranDriver& d) {
        d.set_text("VNOS_1", "podjetje3");
        d.set_text("VNOS_2", "Geslo-3");
        d.f9();
    });
    BufPartner partner;
    partner.Davcna = "12345678";
    // Silent: the search has no client here, which it would otherwise report.
    EXPECT_FALSE(fetch_partner_data(partner, false, true, false, false, false, false, true));
    // The search returns false even after an accepted login, so only the step count and the stored
    // user show that the dialog was opened and confirmed.
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(current_company().KSO.Uporabnik, "podjetje3");

    // With a login kept, it asks no more.
    EXPECT_FALSE(fetch_partner_data(partner, false, true, false, false, false, false, true));
    EXPECT_EQ(script.played(), 1);
}

}  // namespace
}  // namespace zeter::versions
