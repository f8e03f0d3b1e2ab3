// The service operations on a demo data folder: the version checks left on in company
// databases and their reset, the binding of a database to its register row, and the
// service password of the table view.
#include "admin/register/tests/register_fixture.h"

#include "admin/delete/company_delete.h"
#include "admin/main_form.h"
#include "admin/moves/database_authorization.h"
#include "admin/moves/service_table_view.h"
#include "admin/moves/version_check_reset.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "paramdialog/testing/ekran_script.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace zeter {
namespace {

// Gives company 1 a PARAM table with the version checks of three programs and shows a main form on
// top of it. The tests read the outcome back from the databases, not only from the returned
// results.
class ServiceOperationsTest : public test::RegisterFixture {
protected:
    void SetUp() override {
        RegisterFixture::SetUp();
        if (HasFatalFailure()) return;
        run_sql("create table PARAM (IME_PROGRAMA varchar(10), OPIS varchar(40), TIP varchar(2), VREDNOST varchar(150))", 1);
        // FAKTURE has its check on and a version, PLACE has its check on and no version row, GK
        // has a version but its check off. A scan should therefore find two of the three.
        for (const char* row : {"'FAKTURE', 'PREVERJAM_VERZIJO', 'C', '1'", "'FAKTURE', 'VERZIJA_PROGRAMA', 'C', '5.12'",
                                "'PLACE', 'PREVERJAM_VERZIJO', 'C', '1'", "'GK', 'PREVERJAM_VERZIJO', 'C', '0'",
                                "'GK', 'VERZIJA_PROGRAMA', 'C', '3.1'"})
            run_sql(QStringLiteral("insert into PARAM values (%1)").arg(QLatin1String(row)), 1);
        form_ = std::make_unique<Tform_zeti_v2>();
        ASSERT_TRUE(form_->run_showing());
    }
    void TearDown() override {
        // The login goes first because a test may have set one that refers to its own local
        // variables, which are gone by now. The form is destroyed before the fixture takes down
        // what it was built on.
        set_shared_password_login({});
        form_.reset();
        RegisterFixture::TearDown();
    }
    QString check_of(const char* program) {
        return query_value(QStringLiteral("select VREDNOST from PARAM where OPIS='PREVERJAM_VERZIJO' and IME_PROGRAMA='%1'")
                               .arg(QLatin1String(program)),
                           1)
            .toString()
            .trimmed();
    }
    // Held by pointer so that a test can build a second form after changing the register, and so
    // that TearDown decides when it goes.
    std::unique_ptr<Tform_zeti_v2> form_;
};

TEST_F(ServiceOperationsTest, TwoProgramsInUpgradeAreListedAndOnlyTheChosenOneIsReset) {
    // Company 3 is registered but its database does not open: it is named, not skipped silently.
    run_sql("insert into ZAVIZ (SIFRA, NAZIV) values (3, 'Tri d.o.o.')");
    QDir().mkpath(folder() + "3");
    QFile broken(folder() + "3/merko.fdb");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("to ni baza");
    broken.close();
    // Built again so that the form starts with company 3 already in the register. The new form is
    // complete before the assignment destroys the old one, so for a moment both exist.
    form_ = std::make_unique<Tform_zeti_v2>();
    ASSERT_TRUE(form_->run_showing());

    auto companies = form_->query_companies(1, 5000, false);
    VersionCheckScan scan = scan_version_checks(*companies);
    // Both entries come from company 1. GK is left out because its check is 0, and company 2 has
    // no PARAM table, which puts it neither here nor among the databases not opened.
    ASSERT_EQ(scan.entries.size(), 2u);
    EXPECT_EQ(scan.entries[0].program, "FAKTURE");
    EXPECT_EQ(scan.entries[0].version, "5.12");
    EXPECT_EQ(scan.entries[1].program, "PLACE");
    EXPECT_EQ(scan.entries[1].version, "");  // no VERZIJA_PROGRAMA row
    // The company number is padded to two digits, so 1 becomes 01.
    EXPECT_EQ(version_reset_caption(scan.entries[0]), "Resetiraj: 01 / FAKTURE / 5.12 / Demo d.o.o.");
    ASSERT_EQ(scan.not_opened.size(), 1);
    EXPECT_TRUE(scan.not_opened[0].startsWith("(3) Tri d.o.o.: ")) << scan.not_opened[0].toStdString();

    // Through the command: the second box only.
    test::EkranScript script;
    // The script has to be in place before the command runs, because the command waits in its
    // modal dialog. The dialog numbers its three texts first, so FAKTURE is VNOS_4 and PLACE is
    // VNOS_5.
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Resetiranje preverjanja verzije programa");
        d.set_check("VNOS_5", true);
        d.f9();
    });
    ui_->clear_messages();
    databases_in_upgrade_command(*form_);
    // Shows that the dialog really came up and was answered; otherwise the unchanged FAKTURE below
    // would prove little.
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(check_of("FAKTURE"), "1");
    EXPECT_EQ(check_of("PLACE"), "0");
    EXPECT_EQ(check_of("GK"), "0");
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains("Spremenjenih zapisov: 1.")) << ui_->last_message().text.toStdString();
    // The command may have left its list window open, since that window is shown without waiting
    // for it to close.
    QApplication::closeAllWindows();
}

// Goes through the outcomes in order: no identifier, no name, no database, refused, written,
// already authorized and not opened. The steps build on each other, as the identifier inserted for
// company 1 and the GUID written later decide what the next call answers.
TEST_F(ServiceOperationsTest, AuthorizationCopiesTheIdentifierOnlyForTheAdministrator) {
    const QString firme = form_->baza_firme()->name();
    bool ok_user = false;
    // No PARAM table in company 2's database.
    AuthorizationResult r = authorize_company_database(2, "Vzorec s.p.", firme, &ok_user);
    EXPECT_EQ(r.step, AuthorizationStep::NoIdentifier);
    EXPECT_TRUE(r.text.startsWith("V podatkovni bazi v parametrih še ni zapisanih podatkov!\r\n\r\nPodjetje: (2) Vzorec s.p."
                                  "\r\nPodatkovna baza: " + folder() + "2/merko.fdb\r\n"))
        << r.text.toStdString();
    EXPECT_TRUE(r.text.contains("avtorizacijo ponovite")) << r.text.toStdString();
    // A name of blanks alone counts as no name.
    EXPECT_EQ(authorize_company_database(2, "  ", firme, &ok_user).step, AuthorizationStep::NoName);
    EXPECT_EQ(authorize_company_database(9, "Devet", firme, &ok_user).text, "Podatkovna baza za podjetje (9) Devet ne obstaja!");

    run_sql("insert into PARAM values ('SKUPNI', 'BAZA_UNIQ_GUID', 'C', ' {ab-12} ')", 1);
    // Without the administrator's login the reason is that, not the user's rights.
    const SharedPasswordLogin before = set_shared_password_login({});
    r = authorize_company_database(1, "Demo d.o.o.", firme, &ok_user);
    EXPECT_EQ(r.step, AuthorizationStep::Refused);
    EXPECT_TRUE(r.text.contains("Prijava skrbnika skupnih gesel ni na voljo.")) << r.text.toStdString();
    EXPECT_FALSE(r.text.contains("nima dovolj pravic")) << r.text.toStdString();
    EXPECT_FALSE(ok_user);
    int logins = 0;
    bool let_in = false;
    // The login refers to let_in and logins, so the test turns refusal into consent by changing
    // the variable and can count how often it was asked.
    set_shared_password_login([&](const QString& action) {
        EXPECT_EQ(action, "Avtorizacija podatkovne baze");
        ++logins;
        return let_in;
    });
    r = authorize_company_database(1, "Demo d.o.o.", firme, &ok_user);
    EXPECT_EQ(r.step, AuthorizationStep::Refused);
    EXPECT_TRUE(r.text.startsWith("Avtorizacija podatkovne baze ni dovoljena!\r\n\r\nUporabnik ")) << r.text.toStdString();
    // A refused attempt must leave the register row as it was.
    EXPECT_TRUE(query_value("select GUID from ZAVIZ where SIFRA=1").toString().trimmed().isEmpty());

    let_in = true;
    r = authorize_company_database(1, "Demo d.o.o.", firme, &ok_user);
    EXPECT_EQ(r.step, AuthorizationStep::Written);
    EXPECT_TRUE(r.text.contains("Spremenjenih zapisov v ZAVIZ: 1.")) << r.text.toStdString();
    EXPECT_TRUE(ok_user);
    EXPECT_EQ(query_value("select GUID from ZAVIZ where SIFRA=1").toString().trimmed(), "{ab-12}");
    // The same call again finds the identifier already in the register and ends before the login.
    // That is why the count below stays at 2, one refused and one accepted.
    r = authorize_company_database(1, "Demo d.o.o.", firme, &ok_user);
    EXPECT_TRUE(r.text.startsWith("Podatkovna baza je že avtorizirana in avtorizacija ni potrebna!\r\n\r\nPodjetje: (1) "))
        << r.text.toStdString();
    EXPECT_EQ(logins, 2);

    // A database that exists but does not open is told as such.
    QFile broken(folder() + "2/merko.fdb");
    // The file keeps its name but loses its content, so the check that the database exists passes
    // and the opening fails.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("pokvarjena");
    broken.close();
    r = authorize_company_database(2, "Vzorec s.p.", firme, &ok_user);
    EXPECT_EQ(r.step, AuthorizationStep::NotOpened);
}

// The comparison ignores letter case and blanks around the input, but a mere beginning of the
// password is not enough.
TEST_F(ServiceOperationsTest, ServicePasswordIsCaseInsensitiveAndNeverEmpty) {
    EXPECT_FALSE(is_service_password(""));  // nothing configured: nobody gets in
    ASSERT_TRUE(write_setting("Gesla", "admin_password_1", "Servis7", RegistryRoot::Default, true));
    EXPECT_TRUE(is_service_password(" servis7 "));
    EXPECT_TRUE(is_service_password("SERVIS7"));
    EXPECT_FALSE(is_service_password("servis"));
    // Asked again now that a password is configured, since the first check covers only the state
    // with none.
    EXPECT_FALSE(is_service_password(""));
}

}  // namespace
}  // namespace zeter
