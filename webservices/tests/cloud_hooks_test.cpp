// The code-list hooks of the cloud platform with injected parameters, on a real embedded
// company database (PARTNER, TQ_LOG_DELO, LOGDAT) against the loopback fake platform.
#include "webservices/cloud/cloud_client.h"
#include "webservices/cloud/cloud_hooks.h"
#include "webservices/register_webservices.h"

#include "core/db/query.h"
#include "core/state/company_state.h"
#include "schema/code_change_hooks.h"
#include "testsupport/company_database.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "webservices/tests/fake_cloud.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>

namespace zeter::cloud {
namespace {

using nlohmann::json;


// Drives the cloud hooks end to end: a test queues answers on the loopback platform, calls a hook,
// then checks the return value, the recorded requests, the message boxes and the LOGDAT rows. The
// hooks depend on process-wide state (the current company, the parameters, the certificate path
// and the partner-table flag), so SetUp fills it before the first call, and a change to it carries
// over to later calls in the same test. The fake's requests() includes the login and calls()
// leaves it out, so an empty requests() means that not even a login was tried.
class CloudHooks : public ::testing::Test {
protected:
    // The program name is set before the company guard is built from db_ and defs_, and the guard
    // must exist before anything uses current_company().
    void SetUp() override {
        defs_.ime_programa = "QO";
        company_.emplace(db_, defs_);
        db_.exec("CREATE TABLE LOGDAT (IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, "
                 "KDAJ TIMESTAMP, OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), SIFRA VARCHAR(20), OPIS VARCHAR(80), "
                 "POSTAJA VARCHAR(20), OPIS2 BLOB SUB_TYPE 1)");
        db_.exec("CREATE TABLE PARTNER (SIFRA INTEGER, NAZIV VARCHAR(60), NASLOV VARCHAR(60), POSTA VARCHAR(40), "
                 "DAVCNA VARCHAR(20), TELEFON VARCHAR(30), E_POSTA VARCHAR(60), ZIRO_RACUN VARCHAR(30), "
                 "DAT_VNOSA TIMESTAMP, DAT_SPREMEMBE TIMESTAMP, OPOMBA VARCHAR(40))");
        // SIFRA 0 marks a partner that has no code yet, and DAT_SPREMEMBE is NULL so that the add
        // test can show an empty time stamp being left out.
        db_.exec("INSERT INTO PARTNER VALUES (0, 'Kupec d.o.o.', 'Cesta 1', '1000 Ljubljana', '12345678', "
                 "'01 222', 'info@kupec.si', 'SI56 0201', '2024-03-05 13:04:05', NULL, 'zvest')");
        current_company().user = "ANA";
        current_company().user_id = 7;
        parameters_->values["E_MERKO_URL"] = fake_.base();
        parameters_->values["E_MERKO_UPORABNIK"] = "ana@podjetje.si";
        parameters_->values["E_MERKO_GESLO"] = kLoginPassword;
        parameters_->values["DAVCNA_STEVILKA"] = "SI12345678";
        cloud_hooks_ca_file() = fake_.ca_file();
        cloud_partner_table_missing() = false;
    }
    // The certificate path and the table flag are globals that outlive the fixture object, so they
    // are put back here or the next test would start with them.
    void TearDown() override {
        cloud_hooks_ca_file().clear();
        cloud_partner_table_missing() = false;
        company_.reset();
    }

    // Returns the dataset already standing on its row, because the add hook works on the current
    // row. Passing fewer columns lets a test show what the hook does when a field is absent. The
    // query reads from db_, so it must be gone before the fixture is.
    std::unique_ptr<db::Query> partner(const QString& columns = "*") {
        auto q = db_.query("SELECT " + columns + " FROM PARTNER");
        q->first();
        return q;
    }
    qint64 count(const QString& sql) { return db_.query(sql)->field(0).as_integer(); }

    test::TempDatabase db_;
    TDatoteke defs_;
    // Optional because the guard can only be built in SetUp, once defs_ is filled. It is declared
    // after db_ and defs_, so it is also destroyed before them.
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    test::ParameterStoreGuard parameters_;
    FakeCloud fake_;
};

// A delete answered 404 counts as done, just like 204, since the partner is absent from the
// platform either way. Other error statuses give false and exactly one box.
TEST_F(CloudHooks, DeletingAPartnerTheCloudDoesNotKnowSucceeds) {
    fake_.answer("DELETE", "SkupniSifranti/partner/31", 404, "ni ga");
    EXPECT_TRUE(cloud_delete_partner(31));
    fake_.answer("DELETE", "SkupniSifranti/partner/32", 204, "");
    EXPECT_TRUE(cloud_delete_partner(32));
    EXPECT_TRUE(ui_->messages().empty());

    // Only the status tells that the platform does not know the partner, not the body.
    const struct {
        int status;
        // The bodies are chosen to trip a text search for 404: "84047" holds those digits in its
        // middle, and two others spell the number out, yet with status 500, 403 or 400 each must
        // fail.
        const char* body;
    } failures[] = {{500, "pokvarjeno"}, {500, "request id 84047"}, {403, "404"}, {400, "Not Found 404"}};
    for (const auto& f : failures) {
        // Boxes are cleared for each case, so the size check below counts this case's box alone.
        ui_->clear_messages();
        fake_.answer("DELETE", "SkupniSifranti/partner/33", f.status, f.body);
        EXPECT_FALSE(cloud_delete_partner(33)) << f.body;
        ASSERT_EQ(ui_->messages().size(), 1u) << f.body;
        EXPECT_TRUE(ui_->last_message().text.startsWith(QString::fromUtf8("Prišlo je do napake pri  : CloudCallError - ")));
    }

    // The login went with the parameters and left a log row without secrets.
    const RecordedRequest login = fake_.requests().front();
    EXPECT_EQ(login.json()["username"], "ana@podjetje.si");
    EXPECT_EQ(login.json()["password"], kLoginPassword);
    EXPECT_EQ(login.json()["taxNumber"], "SI12345678");
    // Each delete logs in anew: partners 31 and 32 once each and partner 33 four times make six
    // rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT WHERE PODOPRAVILO = '007' AND OPIS = 'Prijava na eMerko SI12345678'"), 6);
    // CONTAINING matches a substring regardless of case, and arg() fills both %1 markers, so the
    // short text and the blob are both searched for the password.
    EXPECT_EQ(count(QString("SELECT COUNT(*) FROM LOGDAT WHERE OPIS CONTAINING '%1' OR OPIS2 CONTAINING '%1' "
                            "OR OPIS CONTAINING 'tok-1' OR OPIS2 CONTAINING 'tok-1'")
                        .arg(kLoginPassword)),
              0);

    // Without a partner table on the platform nothing is sent.
    fake_.clear();
    cloud_partner_table_missing() = true;
    // The flag is tested before the login, so the delete reports success with no request at all.
    EXPECT_TRUE(cloud_delete_partner(34));
    EXPECT_TRUE(fake_.requests().empty());
}

// The delete command's registered point calls the platform only with an address and
// while the cloud is on for the run.
TEST_F(CloudHooks, TheDeleteCommandsPointNeedsTheAddressAndTheCloudOn) {
    // Registration fills the global hook points; without it the point is empty and calling it
    // would throw, hence the ASSERT before the first use.
    register_webservices();
    const auto& point = code_change_hooks().cloud_delete_partner;
    ASSERT_TRUE(point);
    fake_.answer("DELETE", "SkupniSifranti/partner/41", 500, "ne");
    // With address and cloud in place the point passes the hook's failure on, which proves that
    // the true results below come from skipping the call.
    EXPECT_FALSE(point(41));
    EXPECT_EQ(fake_.calls().size(), 1u);

    fake_.clear();
    // One condition is broken at a time and then restored: first the address, next the switch-off
    // flag, last the code itself with 0. Each gives true without a login.
    parameters_->values["E_MERKO_URL"] = "";
    EXPECT_TRUE(point(41));
    parameters_->values["E_MERKO_URL"] = fake_.base();
    current_company().eMerko_zacasni_izklop = true;
    EXPECT_TRUE(point(41));
    current_company().eMerko_zacasni_izklop = false;
    EXPECT_TRUE(point(0)) << "no code the platform keeps";
    EXPECT_TRUE(fake_.requests().empty());
}

// A platform that stalls: the hook's progress window offers its cancel while the call
// waits, and the cancel ends the call at once instead of after the time-out.
TEST_F(CloudHooks, ACancelEndsAStalledCall) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // The handler holds back only the login and returns nullopt for other paths, which leaves them
    // to the fake's usual answers. The future is shared because a handler kept in a std::function
    // must be copyable.
    fake_.respond([released](const RecordedRequest& r) -> std::optional<FakeAnswer> {
        if (r.path == "Avtentikacija") released.wait();
        return std::nullopt;
    });
    // The click has to be armed beforehand, as the hook call below does not return until the
    // cancel has ended it.
    ui_->click_cancel_on_events(true);
    const bool deleted = cloud_delete_partner(31);
    // The handler is released before the first check, so a failing ASSERT cannot leave the test
    // with a request still waiting.
    release.set_value();
    EXPECT_FALSE(deleted);
    ASSERT_FALSE(ui_->splashes().empty());
    EXPECT_EQ(ui_->last_splash().text, "Povezava na eMerko...");
    EXPECT_EQ(ui_->last_splash().cancel_buttons, 1);
    EXPECT_FALSE(ui_->last_splash().open);
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains("Prenos je bil prekinjen.")) << ui_->last_message().text.toStdString();
    // A cancel during the login has the same effect as a failed login: the cloud goes off for the
    // run. The flag is reset because it belongs to the shared company state.
    EXPECT_TRUE(current_company().eMerko_zacasni_izklop);
    current_company().eMerko_zacasni_izklop = false;
}

// Covers three ways of not getting in: a 200 answer with an empty apiKey, an HTTP error and a
// refused connection. The flag is cleared by hand between them, since a failed login leaves it
// set.
TEST_F(CloudHooks, AFailedLoginShowsItsBoxOnceAndSwitchesTheCloudOff) {
    register_webservices();
    ASSERT_TRUE(code_change_hooks().cloud_change_code);
    fake_.answer("POST", "Avtentikacija", 200, R"({"apiKey":""})");
    // Status 200 is not enough for a login: an empty apiKey counts as a failure, switches the
    // cloud off and shows the box.
    EXPECT_FALSE(code_change_hooks().cloud_change_code("PARTNER", 1, 2));
    EXPECT_TRUE(current_company().eMerko_zacasni_izklop);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->last_message().text.trimmed(),
              QString::fromUtf8("Povezava na eMerko ni uspela!\r\nDo naslednjega vstopa v bazo je preverjanje na "
                                "eMerko izklopljeno."));
    // Switched off: the next change goes on without the cloud and without a box.
    fake_.clear();
    // The point now returns true without a request, and the box count stays at the one from the
    // first failure.
    EXPECT_TRUE(code_change_hooks().cloud_change_code("SM", 1, 2));
    EXPECT_TRUE(fake_.requests().empty());
    EXPECT_EQ(ui_->messages().size(), 1u);

    // A login that raises names the error under the two lines; the password is not shown.
    current_company().eMerko_zacasni_izklop = false;
    fake_.answer("POST", "Avtentikacija", 502, "<html>prehod</html>");
    EXPECT_FALSE(cloud_change_sm3_code(1, 2));
    EXPECT_TRUE(current_company().eMerko_zacasni_izklop);
    EXPECT_TRUE(ui_->last_message().text.contains("izklopljeno.\r\nCloudRecordError - <html>prehod</html>"));
    EXPECT_FALSE(ui_->last_message().text.contains(kLoginPassword));
    // One such row after two failed logins: a login that merely returns no key does not add
    // another.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT WHERE OPIS = 'Prijava na eMerko except SI12345678'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGDAT WHERE OPIS STARTING 'Napaka pri prijavi: (502 Bad Gateway)'"), 1);

    // A closed port is caught at the hook too.
    current_company().eMerko_zacasni_izklop = false;
    // Nothing is expected to listen on port 1, so the connection itself fails. The hook must turn
    // that exception into false and a box and not let it reach the caller.
    parameters_->values["E_MERKO_URL"] = "https://127.0.0.1:1/api";
    EXPECT_FALSE(cloud_delete_partner(1));
    EXPECT_TRUE(ui_->last_message().text.contains("CloudTransportError - "));
}

// Each hook must send one request naming its table in upper case, even where the caller writes
// "partner" in lower case.
TEST_F(CloudHooks, CodeChangesGoToTheirTables) {
    const std::pair<QString, std::function<bool()>> changes[] = {
        {"PARTNER", [] { return cloud_change_code("partner", 10, 11); }},
        {"SM", [] { return cloud_change_sm_code(10, 11); }},
        {"SM2", [] { return cloud_change_code("SM2", 10, 11); }},
        {"SM3", [] { return cloud_change_sm3_code(10, 11); }},
    };
    for (const auto& [table, change] : changes) {
        fake_.clear();
        EXPECT_TRUE(change()) << table.toStdString();
        const std::vector<RecordedRequest> calls = fake_.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].json()["tabela"], table.toStdString());
        EXPECT_EQ(calls[0].json()["sifraFrom"], 10);
    }
    fake_.clear();
    // A table name outside the supported ones is refused with false before the login, so no
    // request is recorded.
    EXPECT_FALSE(cloud_change_code("SKLADISCE", 1, 2));
    EXPECT_TRUE(fake_.requests().empty());

    fake_.answer("POST", "MerkoAdmin/spremeniSifro", 409, "zasedena");
    EXPECT_FALSE(cloud_change_partner_code(1, 2));
    EXPECT_EQ(ui_->last_message().text.trimmed(),
              QString::fromUtf8("Prišlo je do napake pri  : CloudCallError - Napaka pri klicu strežnika: (409 "
                                "Conflict) zasedena"));
}

// The conditions are met one by one and then broken one by one, so each step blames a single
// cause. The answer comes from the parameters and the local database alone, without a request.
TEST_F(CloudHooks, CodeChangesAreEnabledByTheAddressTheLedgerSwitchAndTheWorkLog) {
    EXPECT_FALSE(cloud_code_changes_enabled()) << "no TQ_LOG_DELO";
    db_.exec("CREATE TABLE TQ_LOG_DELO (AUTO_ID INTEGER, DELO VARCHAR(10))");
    EXPECT_FALSE(cloud_code_changes_enabled()) << "no 1E row";
    db_.exec("INSERT INTO TQ_LOG_DELO VALUES (1, '1D')");
    EXPECT_FALSE(cloud_code_changes_enabled());
    db_.exec("INSERT INTO TQ_LOG_DELO VALUES (2, '1E')");
    // The ledger switch has not been set yet, so a missing parameter counts as on; below, 2 turns
    // the changes off and 1 turns them on again.
    EXPECT_TRUE(cloud_code_changes_enabled());
    parameters_->values["E_MERKO_KOMP_V_EWYR"] = 2;
    EXPECT_FALSE(cloud_code_changes_enabled());
    parameters_->values["E_MERKO_KOMP_V_EWYR"] = 1;
    EXPECT_TRUE(cloud_code_changes_enabled());
    parameters_->values["E_MERKO_URL"] = "";
    EXPECT_FALSE(cloud_code_changes_enabled());
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(CloudHooks, ANewPartnerGoesUpWithItsActiveExtraFieldsAndBankAccount) {
    // Of the seven entries two end up as extra fields. TELEFON is listed for ARTIKEL and E_POSTA
    // for TQ, so neither counts here, and the lower-case "opomba" must not send OPOMBA a second
    // time.
    fake_.answer("GET", "SkupniSifranti/partner/polja", 200, R"([
        {"ImePrograma":"QO","tabela":"PARTNER","polje":"DAT_VNOSA"},
        {"ImePrograma":"QO","tabela":"PARTNER","polje":"DAT_SPREMEMBE"},
        {"ImePrograma":"FAKT","tabela":"PARTNER","polje":"OPOMBA"},
        {"ImePrograma":"QO","tabela":"ARTIKEL","polje":"TELEFON"},
        {"ImePrograma":"QO","tabela":"PARTNER","polje":"NAZIV"},
        {"ImePrograma":"TQ","tabela":"PARTNER","polje":"E_POSTA"},
        {"ImePrograma":"FAKT","tabela":"PARTNER","polje":"opomba"}])");
    // The running program's fields and the invoicing program's ("QO") count.
    defs_.ime_programa = "FAKT";
    fake_.answer("POST", "SkupniSifranti/partner", 200, R"({"sifra":77})");
    auto q = partner();
    // The result is the code from the platform's answer, 77, not the 0 in the row.
    EXPECT_EQ(cloud_add_partner_from_dataset(true, *q), 77);

    const std::vector<RecordedRequest> calls = fake_.calls();
    ASSERT_EQ(calls.size(), 3u) << "SIFRA 0 asks no partner; fields, add, bank account";
    EXPECT_EQ(calls[0].path, "SkupniSifranti/partner/polja");
    const json added = calls[1].json();
    // Numbering type 1 goes with code 0 and leaves the number to the platform; type 0 goes with a
    // code that is to be kept, as the next test shows.
    EXPECT_EQ(added["tipStevilcenja"], 1);
    EXPECT_EQ(added["sifra"], 0);
    EXPECT_EQ(added["naziv"], "Kupec d.o.o.");
    EXPECT_EQ(added["email"], "info@kupec.si");
    EXPECT_EQ(added["telefon"], "01 222");
    EXPECT_EQ(added["naziv2"], "") << "a field the dataset lacks stays empty";
    EXPECT_EQ(added["tip"], 0);
    EXPECT_EQ(added["trr"], json::parse(R"([{"stevilkaTrr":"SI56 0201","sedezPrejemnika":"","bic":"",)"
                                        R"("sifraDrzave":0,"imeBanke":"","jeTujRacun":0}])"));
    // Active for PARTNER in FAKT or QO only; the empty time stamp is not sent; NAZIV is a base field.
    std::map<std::string, json> extra;
    // The map would hide a field sent twice under one name, which is why the array's size is
    // checked as well.
    for (const json& e : added["dodatnaPolja"]) extra[e["naziv"]] = e["vrednost"];
    EXPECT_EQ(extra, (std::map<std::string, json>{{"dat_vnosa", "2024-03-05T13:04:05.000"}, {"opomba", "zvest"}}));
    EXPECT_EQ(added["dodatnaPolja"].size(), 2u) << "a field name matches in its own case only once";
    EXPECT_EQ(calls[2].path, "SkupniSifranti/partner/trr");
    // The bank account is attached to the new code 77, so it can only be sent after the add has
    // answered.
    EXPECT_EQ(calls[2].json()["partner"], 77);
    EXPECT_EQ(calls[2].json()["stevilkaTrr"], "SI56 0201");
    EXPECT_TRUE(ui_->messages().empty());
}

// Walks through the add hook's results: a positive code, the negated HTTP status of a refused add,
// 0 when not enabled and -1 after a failed login.
TEST_F(CloudHooks, AKnownCodeIsRenumberedAndFailuresEndInTheirBoxes) {
    // A code other than 0 makes the hook ask the platform first whether that code is taken.
    db_.exec("UPDATE PARTNER SET SIFRA = 5");
    fake_.answer("GET", "SkupniSifranti/partner", 200, R"([{"sifra":5,"naziv":"Drug"}])");
    fake_.answer("POST", "SkupniSifranti/partner", 200, R"({"sifra":90})");
    fake_.answer("POST", "SkupniSifranti/partner/trr", 500, "ne");
    auto q = partner("SIFRA, NAZIV");
    EXPECT_EQ(cloud_add_partner_from_dataset(true, *q), 90) << "a refused bank account is ignored";
    std::vector<RecordedRequest> calls = fake_.calls();
    // Four calls: the lookup, the field list, the add and the refused bank account. Since 5 is
    // taken, the add goes out with code 0 and numbering type 1, and 90 comes back.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].query, (std::multimap<std::string, std::string>{{"Sifra", "5"}}));
    EXPECT_EQ(calls[2].json()["tipStevilcenja"], 1);
    EXPECT_EQ(calls[2].json()["sifra"], 0);
    EXPECT_TRUE(ui_->messages().empty());

    // Unknown to the platform: the code is kept.
    fake_.clear();
    fake_.answer("GET", "SkupniSifranti/partner", 200, "[]");
    fake_.answer("POST", "SkupniSifranti/partner", 409, "obstaja");
    EXPECT_EQ(cloud_add_partner_from_dataset(true, *q), -409);
    calls = fake_.calls();
    // A refused add stops the sequence, so the bank account that made the fourth call above is not
    // sent.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].json()["tipStevilcenja"], 0);
    EXPECT_EQ(calls[2].json()["sifra"], 5);
    EXPECT_TRUE(ui_->last_message().text.startsWith(QString::fromUtf8("Dodajanje partnerja na eMerko se ni izvedlo!\r\n")));

    // No NAZIV: the box, and the code of the row.
    ui_->clear_messages();
    // Without NAZIV the add cannot be built, and the caller gets the row's own code 5 back
    // together with the box.
    auto no_name = partner("SIFRA, TELEFON");
    EXPECT_EQ(cloud_add_partner_from_dataset(true, *no_name), 5);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.startsWith(QString::fromUtf8("Dodajanje partnerja na eMerko se ni izvedlo!")));

    // Not enabled: nothing at all; a failed login: the warning and -1.
    fake_.clear();
    EXPECT_EQ(cloud_add_partner_from_dataset(false, *q), 0);
    EXPECT_TRUE(fake_.requests().empty());
    fake_.answer("POST", "Avtentikacija", 200, R"({"apiKey":null})");
    EXPECT_EQ(cloud_add_partner_from_dataset(true, *q), -1);
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Warning);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Povezava na eMerko ni uspela!");
    EXPECT_TRUE(fake_.calls().empty());
    // Unlike the code-change hooks, a failed login here leaves the cloud switched on for the run.
    EXPECT_FALSE(current_company().eMerko_zacasni_izklop);
}

// A positive argument is used as it is. For 0 the E_MERKO_API_ST_BAZE parameter steps in, so the
// same call gives an empty caption before it is set and 12 afterwards.
TEST_F(CloudHooks, TheDatabaseCaptionNamesOnlyAPositiveNumber) {
    EXPECT_EQ(cloud_database_caption(0), "");
    EXPECT_EQ(cloud_database_caption(-2), "");
    EXPECT_EQ(cloud_database_caption(4), QString::fromUtf8(" Št. baze: 4"));
    parameters_->values["E_MERKO_API_ST_BAZE"] = "12";
    EXPECT_EQ(cloud_database_caption(0), QString::fromUtf8(" Št. baze: 12"));
}

}  // namespace
}  // namespace zeter::cloud
