// The invoicing program's partner push against the loopback fake platform, with the
// parameters of "QO" injected and partners read from a real embedded database.
#include "webservices/cloud/cloud_hooks.h"
#include "webservices/cloud/partner_push.h"

#include "core/db/query.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "testsupport/company_database.h"
#include "testsupport/fake_clock.h"
#include "testsupport/parameter_store.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "webservices/tests/fake_cloud.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace zeter::cloud {
namespace {

using nlohmann::json;

// The order by SIFRA is part of the tests: they expect partners to be asked for as 1, 2, 3 and
// count how far a run got. The columns matter too, as an active field is sent only if the dataset
// has it.
const char kAll[] = "SELECT SIFRA, NAZIV, NAZIV2, NASLOV, POSTA, DAVCNA, IDENT, TELEFON, DAT_VNOSA, OPOMBA, E_POSTA "
                    "FROM PARTNER ORDER BY SIFRA";

// Pushes rows of a small PARTNER table to the loopback platform and checks which became a POST,
// which a PUT, and what the progress window and the error text say. By default the platform knows
// partners 2 and 3 but not 1, so one run covers both adding and updating; known() replaces that
// handler when a test needs other answers. The login comes from the API_MERKO_ parameters, not the
// E_MERKO_ ones that the code-list hooks use.
class CloudPartnerPush : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.ime_programa = "QO";
        company_.emplace(db_, defs_);
        db_.exec("CREATE TABLE LOGDAT (IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, "
                 "KDAJ TIMESTAMP, OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), SIFRA VARCHAR(20), OPIS VARCHAR(80), "
                 "POSTAJA VARCHAR(20), OPIS2 BLOB SUB_TYPE 1)");
        db_.exec("CREATE TABLE PARTNER (SIFRA INTEGER, NAZIV VARCHAR(60), NAZIV2 VARCHAR(60), NASLOV VARCHAR(60), "
                 "POSTA VARCHAR(40), DAVCNA VARCHAR(20), IDENT VARCHAR(20), TELEFON VARCHAR(30), DAT_VNOSA TIMESTAMP, "
                 "OPOMBA VARCHAR(40), E_POSTA VARCHAR(60))");
        // The three rows lose values step by step: the first is full, the second has no time
        // stamp, and the third has no telephone either. This shows how each kind of NULL is sent.
        db_.exec("INSERT INTO PARTNER VALUES (1, 'Ena d.o.o.', ' Maribor', 'Cesta 1', '2000 Maribor', '11111111', "
                 "'SI11111111', '02 111', '2024-03-05 13:04:05', 'zvest', 'ena@ena.si')");
        db_.exec("INSERT INTO PARTNER VALUES (2, 'Dva d.d.', NULL, 'Pot 2', '1000 Ljubljana', '22222222', NULL, "
                 "'01 222', NULL, NULL, NULL)");
        db_.exec("INSERT INTO PARTNER VALUES (3, 'Tri s.p.', NULL, 'Trg 3', '3000 Celje', '33333333', NULL, NULL, "
                 "NULL, NULL, NULL)");
        parameters_->values["API_MERKO_URL"] = fake_.base();
        parameters_->values["API_MERKO_USER"] = "fakt@podjetje.si";
        parameters_->values["API_MERKO_PW"] = "geslo-QO";
        parameters_->values["DAVCNA_STEVILKA"] = "SI12345678";
        cloud_hooks_ca_file() = fake_.ca_file();
        // Active: TELEFON for every program, DAT_VNOSA for this one; OPOMBA belongs to
        // another program, "e_posta" differs in case.
        fake_.answer("GET", "SkupniSifranti/partner/polja", 200,
                     R"([{"ImePrograma":"","tabela":"X","polje":"TELEFON"},)"
                     R"({"ImePrograma":"QO","tabela":"PARTNER","polje":"DAT_VNOSA"},)"
                     R"({"ImePrograma":"TQ","tabela":"PARTNER","polje":"OPOMBA"},)"
                     R"({"ImePrograma":"","tabela":"PARTNER","polje":"e_posta"}])");
        known({2, 3});
    }
    void TearDown() override {
        cloud_hooks_ca_file().clear();
        company_.reset();
    }
    // Partners the platform has; a POST of `refused` is answered 400, of `lost` by a
    // redirect to plain http (a transport failure).
    void known(std::set<int> codes, int refused = 0, int lost = 0) {
        // The arguments are captured by value because the handler runs long after this function
        // has returned. Requests it does not handle get nullopt and fall back to the queued
        // answers, such as the field list from SetUp.
        fake_.respond([codes, refused, lost](const RecordedRequest& r) -> std::optional<FakeAnswer> {
            if (r.method == "GET" && r.path == "SkupniSifranti/partner") {
                const auto it = r.query.find("Sifra");
                const int code = it == r.query.end() ? 0 : std::stoi(it->second);
                if (codes.count(code)) return FakeAnswer{200, R"([{"sifra":)" + std::to_string(code) + "}]"};
                return FakeAnswer{200, "[]"};
            }
            if (r.method == "POST" && r.path == "SkupniSifranti/partner") {
                const int code = json::parse(r.body)["sifra"].get<int>();
                if (code == refused) return FakeAnswer{400, "zavrnjeno"};
                if (code == lost) return FakeAnswer{302, "", "http://127.0.0.1:9/drugam"};
                return FakeAnswer{200, R"({"sifra":)" + std::to_string(code) + "}"};
            }
            return std::nullopt;
        });
    }
    // Keeps the requests of one method whose path begins with the partner path, without the field
    // list. Deeper partner paths count too, so a size check on POST would also notice a bank
    // account being sent.
    std::vector<RecordedRequest> calls(const std::string& method) const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& r : fake_.calls())
            if (r.method == method && r.path.rfind("SkupniSifranti/partner", 0) == 0 && r.path != "SkupniSifranti/partner/polja")
                out.push_back(r);
        return out;
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    test::ParameterStoreGuard parameters_;
    FakeCloud fake_;
};

// A user name of blanks counts as no user. The push then reports success and leaves the caller's
// error text as it was, hence the "prej" put in beforehand.
TEST_F(CloudPartnerPush, WithoutAUserNothingHappens) {
    parameters_->values["API_MERKO_USER"] = "  ";
    auto q = db_.query(kAll);
    QString error = "prej";
    EXPECT_TRUE(cloud_push_partners(*q, false, error));
    EXPECT_EQ(error, "prej");
    EXPECT_TRUE(fake_.requests().empty());
    EXPECT_TRUE(ui_->splashes().empty());
}

// Each row is looked up by its code first; an empty answer leads to a POST with all the data and a
// found partner to a PUT with the active extra fields.
TEST_F(CloudPartnerPush, MissingPartnersAreAddedKnownOnesUpdatedWithActiveFields) {
    auto q = db_.query(kAll);
    QString error;
    EXPECT_TRUE(cloud_push_partners(*q, false, error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());

    const RecordedRequest login = fake_.requests().front();
    EXPECT_EQ(login.json()["username"], "fakt@podjetje.si");
    EXPECT_EQ(login.json()["password"], "geslo-QO");
    EXPECT_EQ(login.json()["taxNumber"], "SI12345678");
    EXPECT_EQ(login.json()["year"], 0);

    std::vector<std::string> asked;
    for (const RecordedRequest& r : calls("GET")) asked.push_back(r.query.find("Sifra")->second);
    EXPECT_EQ(asked, (std::vector<std::string>{"1", "2", "3"}));

    const auto added = calls("POST");
    ASSERT_EQ(added.size(), 1u);
    const json p = added[0].json();
    EXPECT_EQ(p["sifra"], 1);
    EXPECT_EQ(p["naziv"], "Ena d.o.o.");
    // The leading blank of NAZIV2 must survive, so texts are sent untrimmed.
    EXPECT_EQ(p["naziv2"], " Maribor");
    EXPECT_EQ(p["posta"], "2000 Maribor");
    EXPECT_EQ(p["ident"], "SI11111111");
    EXPECT_EQ(p["tipStevilcenja"], 0);
    // Field names go out in lower case. TELEFON is sent although its entry names table X, so an
    // entry with an empty program is not held to the table.
    EXPECT_EQ(p["dodatnaPolja"], json::parse(R"([{"naziv":"telefon","vrednost":"02 111"},)"
                                             R"({"naziv":"dat_vnosa","vrednost":"2024-03-05T13:04:05.000"}])"));

    const auto updated = calls("PUT");
    ASSERT_EQ(updated.size(), 2u);
    EXPECT_EQ(updated[0].json()["sifra"], 2);
    // Partner 2 has no DAT_VNOSA, so only the telephone remains.
    EXPECT_EQ(updated[0].json()["dodatnaPolja"], json::parse(R"([{"naziv":"telefon","vrednost":"01 222"}])"));
    EXPECT_EQ(updated[1].json()["sifra"], 3);  // a NULL text goes as it is; a NULL time stamp is left out
    EXPECT_EQ(updated[1].json()["dodatnaPolja"], json::parse(R"([{"naziv":"telefon","vrednost":null}])"));

    ASSERT_EQ(ui_->splashes().size(), 1u);
    EXPECT_EQ(ui_->last_splash().text, QString::fromUtf8("Povezava na eMerko..."));
    // The first text was set before any partner was reached, so mid(1) drops it and leaves one
    // text for each row.
    EXPECT_EQ(ui_->last_splash().texts2.mid(1), QStringList({"Obdelujem partnerja Ena d.o.o.", "Obdelujem partnerja Dva d.d.",
                                                      "Obdelujem partnerja Tri s.p."}));
    EXPECT_FALSE(ui_->last_splash().open);
    EXPECT_TRUE(ui_->messages().empty());
}

// The dataset lacks TELEFON and DAT_VNOSA, and its OPOMBA is active only for TQ. With no extra
// field to send, the known partner needs no PUT.
TEST_F(CloudPartnerPush, AKnownPartnerWithoutActiveFieldsIsNotUpdated) {
    auto q = db_.query("SELECT SIFRA, NAZIV, DAVCNA, OPOMBA FROM PARTNER WHERE SIFRA = 2");
    QString error;
    EXPECT_TRUE(cloud_push_partners(*q, false, error));
    EXPECT_TRUE(calls("PUT").empty());
    EXPECT_TRUE(calls("POST").empty());
}

TEST_F(CloudPartnerPush, OnlyTheCurrentRowWithoutACancelButton) {
    auto q = db_.query(kAll);
    // The query opens on its first row, so one next() puts it on partner 2; the true below limits
    // the push to that row, with no walk through the others.
    q->next();
    QString error;
    EXPECT_TRUE(cloud_push_partners(*q, true, error));
    ASSERT_EQ(calls("GET").size(), 1u);
    EXPECT_EQ(calls("GET")[0].query.find("Sifra")->second, "2");
    EXPECT_EQ(calls("PUT").size(), 1u);
    EXPECT_EQ(ui_->last_splash().cancel_buttons, 0);
}

TEST_F(CloudPartnerPush, CancelStopsBeforeTheNextPartner) {
    // The skip count below relies on a fixed number of event rounds; repaints driven by elapsed
    // time would move the click to another partner.
    test::FakeClockGuard clock;  // progress repaints come only from the texts
    known({});
    struct Case {
        int skip;
        bool result;
        std::size_t added;
    };
    // With one event round skipped, partner 1 is added before the cancel takes hold and the result
    // is still true. With none skipped, the run ends before any partner is added and gives false.
    for (const Case c : {Case{1, true, 1}, Case{0, false, 0}}) {
        fake_.clear();
        ui_->click_cancel_on_events(true, c.skip);
        auto q = db_.query(kAll);
        QString error;
        EXPECT_EQ(cloud_push_partners(*q, false, error), c.result) << c.skip;
        EXPECT_EQ(calls("POST").size(), c.added) << c.skip;
        EXPECT_EQ(ui_->last_splash().cancel_caption, "&Prekinitev");
    }
}

// A refusal and a lost connection are treated differently: the first ends the run at once, the
// second lets the other partners go on but still makes the result false.
TEST_F(CloudPartnerPush, FailuresGiveFalseWithTheFirstError) {
    // A refusal ends the run.
    known({}, 2);
    // Partner 1 is added and partner 2 gets the 400, which makes two POSTs.
    auto q = db_.query(kAll);
    QString error;
    EXPECT_FALSE(cloud_push_partners(*q, false, error));
    EXPECT_TRUE(error.startsWith("CloudCallError - ")) << error.toStdString();
    EXPECT_EQ(calls("POST").size(), 2u);  // the third is never tried

    // A lost first partner is not hidden by the later successes.
    fake_.clear();
    known({}, 0, 1);
    // The last run moved the dataset on, so a fresh query is needed to start from partner 1 again.
    // The error text is deliberately reused: it must be replaced, not kept from the refusal.
    q = db_.query(kAll);
    EXPECT_FALSE(cloud_push_partners(*q, false, error));
    EXPECT_EQ(error, QString::fromUtf8("Partner 1 ni bil dodan na eMerko."));
    // All three were tried, and the error still names partner 1 after 2 and 3 went through.
    EXPECT_EQ(calls("POST").size(), 3u);

    // A login without a token.
    fake_.clear();
    fake_.answer("POST", "Avtentikacija", 200, R"({"apiKey":""})");
    q = db_.query(kAll);
    EXPECT_FALSE(cloud_push_partners(*q, false, error));
    EXPECT_EQ(error, QString::fromUtf8("Povezava na eMerko ni uspela!"));
    // Without a token no partner request may follow, and the progress window has to be closed on
    // this early way out too.
    EXPECT_TRUE(fake_.calls().empty());
    EXPECT_FALSE(ui_->last_splash().open);
}

}  // namespace
}  // namespace zeter::cloud
