// The cloud client against a loopback fake of the REST interface: the login body and
// token, every operation's method, path, query and body, the success range, the failure
// rules, and answers an attacker or a broken server would give.
#include "webservices/cloud/cloud_client.h"

#include "core/crypto/scramble_text.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "webservices/tests/fake_cloud.h"

#include <QDate>
#include <QTimeZone>

#include <httplib.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace zeter::cloud {
namespace {

using nlohmann::json;


// Base of the client tests. GoogleTest builds a new fixture object for each test, so answers set
// on one fake server do not reach the next test.
class CloudClient : public ::testing::Test {
protected:
    // The flag is reached through a function that returns a reference, so it outlives the fixture.
    // It is reset on both sides of a test, because one test below sets it to true and a leftover
    // value would change what BrisiPartnerja does.
    void SetUp() override { cloud_partner_table_missing() = false; }
    void TearDown() override { cloud_partner_table_missing() = false; }

    // Gives a client that accepts the fake's certificate and is logged in unless told otherwise.
    // The recorded requests are cleared at the end, so a test counts only its own calls. Answers
    // set earlier survive the clearing, and several tests set theirs before they call this.
    std::unique_ptr<TeMerkoAPIClient> client(bool log_in = true) {
        auto c = std::make_unique<TeMerkoAPIClient>(fake_.base());
        c->ca_file = fake_.ca_file();
        if (log_in) {
            EXPECT_TRUE(c->Prijava("uporabnik", kLoginPassword, "12345678", 0, true, 0));
        }
        fake_.clear();
        return c;
    }

    test::TempSettings settings_;
    test::ParameterStoreGuard parameters_;
    test::RecordingUiGuard ui_;
    FakeCloud fake_;
};

// Sorting the parameters into a map makes the comparison independent of the order in which the
// client writes them.
std::map<std::string, std::string> query_of(const RecordedRequest& r) { return {r.query.begin(), r.query.end()}; }

// The JSON type of every key of an object, nested objects as "object".
std::map<std::string, std::string> key_types(const json& j) {
    // type_name() says "number" for whole and fractional numbers alike, so the result describes
    // the shape of an object and not its values. Nested objects and arrays are named but not
    // entered.
    std::map<std::string, std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = it->type_name();
    return out;
}

TEST_F(CloudClient, LoginSendsEveryFieldAndCarriesOneBearerHeader) {
    // No database number is passed to the login below (its last argument is 0), so the 42 has to
    // come from this parameter and appear as IdBaze in the body.
    parameters_->values["E_MERKO_API_ST_BAZE"] = 42;
    ASSERT_TRUE(write_setting("eMerko", "kljuc_odjemalca", "12345678_", RegistryRoot::Default, true));
    TeMerkoAPIClient c(fake_.base());
    c.ca_file = fake_.ca_file();
    fake_.answer("GET", "SkupniSifranti/partner/polja", 200, "[]");
    ASSERT_TRUE(c.Prijava("uporabnik", kLoginPassword, "12345678", 2024, true, 0));

    const std::vector<RecordedRequest> sent = fake_.requests();
    // The count is asserted before sent[0] is read, because ASSERT leaves the test on failure. It
    // also shows that a login is one single request with no follow-up call.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "Avtentikacija");
    EXPECT_EQ(sent[0].content_type, "application/json");
    EXPECT_TRUE(sent[0].authorization.empty());
    EXPECT_EQ(sent[0].body.find('\n'), std::string::npos) << "compact JSON";
    const json body = sent[0].json();
    // The whole map is compared, so a missing key, an extra key or a changed type fails, and so
    // does a change of case as in "Key" against "key".
    EXPECT_EQ(key_types(body), (std::map<std::string, std::string>{{"username", "string"},
                                                                    {"password", "string"},
                                                                    {"taxNumber", "string"},
                                                                    {"year", "number"},
                                                                    {"Key", "string"},
                                                                    {"params", "object"}}));
    EXPECT_EQ(body["username"], "uporabnik");
    EXPECT_EQ(body["password"], kLoginPassword);
    EXPECT_EQ(body["taxNumber"], "12345678");
    EXPECT_EQ(body["year"], 2024);
    EXPECT_EQ(body["Key"], "");
    EXPECT_EQ(body["params"]["IdBaze"], 42);
    // The key is the stored setting followed by today's date: 9 + 8 = 17 characters before
    // scrambling and 24 after it. The expected value is built by the same scramble_text call, so
    // what is checked here is the input and that the result is sent as it is.
    const std::string key = body["params"]["MerkoDelphi"];
    EXPECT_EQ(key.size(), 24u);
    EXPECT_EQ(QString::fromStdString(key),
              scramble_text("12345678_" + QDate::currentDate().toString("yyyyMMdd"), true));

    // A second login replaces the header: one Authorization, the new token.
    fake_.answer("POST", "Avtentikacija", 200, R"({"apiKey":"tok-2"})");
    // This time the fifth argument is false, and MerkoDelphi is then sent as an empty string
    // although the setting is still stored.
    ASSERT_TRUE(c.Prijava("uporabnik", kLoginPassword, "12345678", 0, false, 0));
    EXPECT_EQ(fake_.requests().back().json()["params"]["MerkoDelphi"], "");
    EXPECT_TRUE(fake_.requests().back().authorization.empty()) << "a login never carries the old token";
    // The login itself carries no token, so one ordinary call is needed to see which one the
    // client now holds.
    c.DobiPartnerAktivnaPolja();
    const RecordedRequest call = fake_.requests().back();
    ASSERT_EQ(call.authorization.size(), 1u);
    EXPECT_EQ(call.authorization[0], "Bearer tok-2");
}

TEST_F(CloudClient, DatabaseNumberComesFromTheParametersWhenNotGiven) {
    struct Case {
        QString file_code;
        QVariant ledger, api;
        int requested, expected;
    };
    const Case cases[] = {
        {"QO", 7, 0, 0, 0},          // only the API number outside the general ledger
        {"QO", 7, 9, 0, 9},
        {"TQ", 7, 9, 0, 7},
        {"TQ", "abc", 9, 0, 9},      // a non-numeric ledger number counts as 0
        {"TQ", 7, 9, 5, 5},          // a requested number wins
        {"QO", QVariant(), -3, 0, -3},
    };
    // A requested number other than 0 is taken as it is. Otherwise "TQ" tries the ledger number
    // first and falls back to the API number when the first is 0: with 7 and 9 it gives 7, with
    // "abc" and 9 it gives 9. "QO" ignores the ledger number, so 7 and 0 give 0.
    for (const Case& c : cases) {
        current_company().DatotekeImeProg = c.file_code;
        parameters_->values["E_MERKO_ST_BAZE"] = c.ledger;
        parameters_->values["E_MERKO_API_ST_BAZE"] = c.api;
        EXPECT_EQ(cloud_database_number(c.requested), c.expected) << c.file_code.toStdString() << " " << c.requested;
    }
    // A negative number leaves IdBaze at 0.
    TeMerkoAPIClient c(fake_.base());
    c.ca_file = fake_.ca_file();
    // This login depends on what the loop left behind: its last case set the file code to "QO" and
    // the API number to -3. The number found for a request of 0 is therefore -3, and the body must
    // still carry 0.
    ASSERT_TRUE(c.Prijava("u", kLoginPassword, "1", 0, false, 0));
    EXPECT_EQ(fake_.requests().back().json()["params"]["IdBaze"], 0);
    // The company state is shared by the whole process, so the file code is taken back before
    // other tests run.
    current_company().DatotekeImeProg.clear();
}

TEST_F(CloudClient, UnusableLoginAnswersAreErrorsWithoutSecrets) {
    // The answers are, in order: no apiKey, not JSON, an array in place of an object, a token that
    // is a number, a refused status, and JSON null. The refused status is expected as the same
    // error type as the unreadable bodies.
    const std::pair<int, std::string> answers[] = {
        {200, R"({"token":"x"})"}, {200, "<html>ni JSON</html>"}, {200, R"(["apiKey"])"},
        {200, R"({"apiKey":17})"}, {401, ""},                      {200, "null"},
    };
    for (const auto& [status, body] : answers) {
        fake_.answer("POST", "Avtentikacija", status, body);
        TeMerkoAPIClient c(fake_.base());
        c.ca_file = fake_.ca_file();
        // Only CloudRecordError is caught, so an error of another type leaves the test body and
        // GoogleTest reports it as a failure.
        try {
            c.Prijava("u", kLoginPassword, "1", 0, true, 0);
            ADD_FAILURE() << "no error for " << body;
        } catch (const CloudRecordError& e) {
            EXPECT_FALSE(e.message().contains(kLoginPassword));
        }
        EXPECT_FALSE(c.logged_in());
    }
    // An empty token: false, no header, and the calls that check send nothing.
    fake_.answer("POST", "Avtentikacija", 200, R"({"apiKey":""})");
    TeMerkoAPIClient c(fake_.base());
    c.ca_file = fake_.ca_file();
    // An empty token is a well-formed answer, so the login returns false here and does not throw.
    // The client then counts as not logged in, and the next call stops before it reaches the
    // network.
    EXPECT_FALSE(c.Prijava("u", kLoginPassword, "1", 0, true, 0));
    fake_.clear();
    EXPECT_THROW(c.DobiPartnerAktivnaPolja(), CloudCallError);
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(CloudClient, RefusedCertificatesClosedPortsAndPlainRedirectsAreTransportErrors) {
    // This second server presents a certificate that the fixture's CA file does not cover. The
    // connection has to fail before the login body is sent, which is why the server must have
    // recorded nothing.
    FakeCloud self_signed(true);
    TeMerkoAPIClient untrusted(self_signed.base());
    untrusted.ca_file = fake_.ca_file();
    EXPECT_THROW(untrusted.Prijava("u", kLoginPassword, "1", 0, true, 0), CloudTransportError);
    EXPECT_TRUE(self_signed.requests().empty());

    // The address is read while the server is still running. After stop() the same port has no
    // listener, which gives a connection that is refused.
    const QString closed = self_signed.base();
    self_signed.server().stop();
    TeMerkoAPIClient nobody(closed);
    nobody.ca_file = fake_.ca_file();
    try {
        nobody.Prijava("u", kLoginPassword, "1", 0, true, 0);
        ADD_FAILURE() << "a closed port logged in";
    } catch (const CloudTransportError& e) {
        EXPECT_TRUE(e.message().startsWith(server_call_prefix()));
        EXPECT_FALSE(e.message().contains(kLoginPassword));
    }

    // A redirect to http is refused: the token goes nowhere in the clear.
    fake_.answer("GET", "SkupniSifranti/partner/polja", 302, "",
                 QStringLiteral("http://localhost:%1/api/x").arg(fake_.server().port()).toStdString());
    // The 302 set above is still in force after this login, since client() clears only the
    // recorded requests. It points at http on the same host and port, so the scheme is what makes
    // the client refuse it.
    auto c = client();
    EXPECT_THROW(c->DobiPartnerAktivnaPolja(), CloudTransportError);

    // A redirect to another host gets the request without the token.
    fake_.answer("GET", "SkupniSifranti/partner", 307, "",
                 fake_.server().url("/api/drugje", QStringLiteral("127.0.0.1")).toStdString());
    fake_.answer("GET", "drugje", 200, "[]");
    fake_.clear();
    EXPECT_TRUE(c->DobiPartnerja(0, "", "", false, false, "").empty());
    const std::vector<RecordedRequest> sent = fake_.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].authorization.size(), 1u);
    EXPECT_EQ(sent[1].path, "drugje");
    EXPECT_TRUE(sent[1].authorization.empty());
}

// One line of the table below: a call and the exact request it must produce. The query and body
// maps are compared whole, so a parameter or key that is not listed fails the case.
struct OperationCase {
    const char* name;
    std::function<void(TeMerkoAPIClient&)> call;
    std::string method, path;
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> body;  // key: JSON type; empty: no body
};

TEST_F(CloudClient, EveryOperationSendsItsMethodPathQueryAndBody) {
    // These answers let the calls read a usable result: adding a partner needs a number in sifra,
    // and the two list calls need a JSON array. An unreadable answer would throw and hide what the
    // case is about.
    fake_.answer("POST", "SkupniSifranti/partner", 200, R"({"sifra":5})");
    fake_.answer("GET", "SkupniSifranti/partner", 200, "[]");
    fake_.answer("GET", "SkupniSifranti/partner/polja", 200, "[]");
    // The call sends a default-constructed record, so this map also says that empty texts, zeros
    // and empty lists are written out and not dropped from the body.
    const std::map<std::string, std::string> vnos{
        {"tipStevilcenja", "number"}, {"sifra", "number"},  {"naziv", "string"},    {"naziv2", "string"},
        {"naslov", "string"},         {"posta", "string"},  {"drzava", "number"},   {"maticna", "string"},
        {"tip", "number"},            {"davcna", "string"}, {"davcniZavezanec", "number"}, {"ident", "string"},
        {"telefon", "string"},        {"telefaks", "string"}, {"gsm", "string"},    {"email", "string"},
        {"sektor", "string"},         {"dodatnaPolja", "array"}, {"trr", "array"}};
    const std::map<std::string, std::string> zr{{"partner", "number"},    {"stevilkaTrr", "string"},
                                                {"sedezPrejemnika", "string"}, {"bic", "string"},
                                                {"sifraDrzave", "number"}, {"imeBanke", "string"},
                                                {"jeTujRacun", "number"}};
    // The four code-change calls share this shape and the same path. Only the value of tabela
    // tells them apart on the server.
    const std::map<std::string, std::string> change{
        {"tabela", "string"}, {"poljeSifra", "string"}, {"sifraFrom", "number"}, {"sifraTo", "number"}};
    TEMAPIVezaRequest links;
    // Three links show how the two programs differ: the EWYR call sends only the first one, as
    // query parameters, while the EQO call posts the whole list. The members of a link are, in
    // order, Stevilka, Leto, Tip, Stevilka2 and VrstaKnjige, as the first link's 11, 2024, 3, 4, 5
    // show further down.
    links.Request = {{11, 2024, 3, 4, 5}, {21, 2023, 1, 1, 1}, {31, 2022, 1, 1, 1}};
    // The first two cases show that empty search values are left out of the query and that the two
    // flags are sent as "1". "ewyr_" and "eqo" show that the program code is accepted in lower
    // case and with a trailing underscore. For EQO, PrilogeDokument_2 adds a Stevilka2 of 101 that
    // is not among its arguments.
    const OperationCase cases[] = {
        {"DobiPartnerja empty", [](auto& c) { c.DobiPartnerja(0, "", "", false, false, ""); }, "GET",
         "SkupniSifranti/partner", {}, {}},
        {"DobiPartnerja all", [](auto& c) { c.DobiPartnerja(5, "SI 1&2", "99", true, true, "TELEFON"); }, "GET",
         "SkupniSifranti/partner",
         {{"Sifra", "5"}, {"Ident", "SI 1&2"}, {"Davcna", "99"}, {"VrniTrr", "1"}, {"VrniProdajalne", "1"},
          {"DodatnaPolja", "TELEFON"}},
         {}},
        {"DodajPartnerja", [](auto& c) { int s = 0; c.DodajPartnerja(TEMAPIPartnerVnos{}, s); }, "POST",
         "SkupniSifranti/partner", {}, vnos},
        {"PopraviPartnerjaBase", [](auto& c) { c.PopraviPartnerjaBase(7, {QString("TELEFON"), QString("041")}); },
         "PUT", "SkupniSifranti/partner/base", {}, {{"sifra", "number"}, {"dodatnaPolja", "array"}}},
        {"BrisiPartnerja", [](auto& c) { c.BrisiPartnerja(12); }, "DELETE", "SkupniSifranti/partner/12", {}, {}},
        {"DodajPartnerjaTRR", [](auto& c) { c.DodajPartnerjaTRR(TEMAPIPartnerZRVnos{}); }, "POST",
         "SkupniSifranti/partner/trr", {}, zr},
        {"DobiPartnerAktivnaPolja", [](auto& c) { c.DobiPartnerAktivnaPolja(); }, "GET", "SkupniSifranti/partner/polja",
         {}, {}},
        {"SprememebaSifrePartnerja", [](auto& c) { c.SprememebaSifrePartnerja(1, 2); }, "POST",
         "MerkoAdmin/spremeniSifro", {}, change},
        {"SprememebaSifreSM", [](auto& c) { c.SprememebaSifreSM(1, 2); }, "POST", "MerkoAdmin/spremeniSifro", {}, change},
        {"SprememebaSifreSM2", [](auto& c) { c.SprememebaSifreSM2(1, 2); }, "POST", "MerkoAdmin/spremeniSifro", {},
         change},
        {"SprememebaSifreSM3", [](auto& c) { c.SprememebaSifreSM3(1, 2); }, "POST", "MerkoAdmin/spremeniSifro", {},
         change},
        {"PrilogeDokument_2 EWYR", [](auto& c) { c.PrilogeDokument_2(11, 2024, 3, 5, "ewyr_"); }, "GET",
         "EWYRPriloge/dokumentVsebina",
         {{"Stevilka", "11"}, {"Leto", "2024"}, {"Tip", "3"}, {"VrstaKnjige", "5"}},
         {}},
        {"PrilogeDokument_2 EQO", [](auto& c) { c.PrilogeDokument_2(11, 2024, 3, 5, "EQO"); }, "GET",
         "EQOPriloge/dokumentVsebina",
         {{"Stevilka", "11"}, {"Leto", "2024"}, {"Tip", "3"}, {"VrstaKnjige", "5"}, {"Stevilka2", "101"}},
         {}},
        {"PrilogeDokument_prevzemnica", [](auto& c) { c.PrilogeDokument_prevzemnica("D-7/1", 2024); }, "GET",
         "EWYRPriloge/dokumentVsebinaPrevzemnica", {{"Stevilka", "D-7/1"}, {"Leto", "2024"}}, {}},
        {"PrilogeDokument_2A EWYR", [&links](auto& c) { c.PrilogeDokument_2A(links, "EWYR"); }, "GET",
         "EWYRPriloge/dokumentVsebina",
         {{"Stevilka", "11"}, {"Leto", "2024"}, {"Tip", "3"}, {"Stevilka2", "4"}, {"VrstaKnjige", "5"}},
         {}},
        {"PrilogeDokument_2A EQO", [&links](auto& c) { c.PrilogeDokument_2A(links, "eqo"); }, "POST",
         "EQOPriloge/dokumentVsebina2", {}, {{"Request", "array"}}},
    };
    auto c = client();
    for (const OperationCase& op : cases) {
        // Cleared for each case, so that exactly one request must follow and sent[0] belongs to
        // the operation named in the case.
        fake_.clear();
        EXPECT_NO_THROW(op.call(*c)) << op.name;
        const std::vector<RecordedRequest> sent = fake_.requests();
        ASSERT_EQ(sent.size(), 1u) << op.name;
        const RecordedRequest& r = sent[0];
        EXPECT_EQ(r.method, op.method) << op.name;
        EXPECT_EQ(r.path, op.path) << op.name;
        EXPECT_EQ(query_of(r), op.query) << op.name;
        ASSERT_EQ(r.authorization.size(), 1u) << op.name;
        EXPECT_EQ(r.authorization[0], "Bearer tok-1") << op.name;
        if (op.body.empty()) {
            EXPECT_TRUE(r.body.empty()) << op.name;
        } else {
            EXPECT_EQ(r.content_type, "application/json") << op.name;
            EXPECT_EQ(key_types(r.json()), op.body) << op.name;
        }
    }

    // The contents of the bodies that carry values.
    fake_.clear();
    // Names and values alternate in the list, and each pair becomes one object with naziv and
    // vrednost. The values keep their type: the text stays a string and true stays a boolean.
    c->PopraviPartnerjaBase(7, {QString("TELEFON"), QString("041 222"), QString("AKTIVEN"), true});
    EXPECT_EQ(fake_.requests().back().json(),
              json::parse(R"({"sifra":7,"dodatnaPolja":[{"naziv":"TELEFON","vrednost":"041 222"},)"
                          R"({"naziv":"AKTIVEN","vrednost":true}]})"));
    c->SprememebaSifreSM2(3, 4);
    EXPECT_EQ(fake_.requests().back().json(),
              json::parse(R"({"tabela":"SM2","poljeSifra":"SIFRA","sifraFrom":3,"sifraTo":4})"));
    c->PrilogeDokument_2A(links, "EQO");
    const json request = fake_.requests().back().json()["Request"];
    ASSERT_EQ(request.size(), 3u);
    EXPECT_EQ(request[0], json::parse(R"({"Stevilka":11,"Leto":2024,"Tip":3,"Stevilka2":4,"VrstaKnjige":5})"));
}

TEST_F(CloudClient, OnlyStatusesFrom200To299Succeed) {
    // The pairs sit on both edges of the range: 199 and 300 fail, 200 and 299 pass. 204 is
    // answered without a body, so success must not depend on one.
    const std::pair<int, bool> statuses[] = {{199, false}, {200, true}, {204, true}, {299, true}, {300, false}, {404, false}};
    auto c = client();
    c->timeout_seconds = 30;
    for (const auto& [status, ok] : statuses) {
        fake_.answer("POST", "MerkoAdmin/spremeniSifro", status, status == 204 ? "" : "odgovor");
        if (ok) {
            EXPECT_TRUE(c->SprememebaSifreSM(1, 2)) << status;
        } else {
            // CloudError is the general type that the more specific errors can be caught as. The
            // loop does not fix which kind each status gives; the 404 below does.
            EXPECT_THROW(c->SprememebaSifreSM(1, 2), CloudError) << status;
        }
    }
    fake_.answer("POST", "MerkoAdmin/spremeniSifro", 404, "ni partnerja");
    try {
        c->SprememebaSifreSM3(1, 2);
        ADD_FAILURE();
    } catch (const CloudCallError& e) {
        // The text is put together from the prefix, the status with its reason in brackets, and
        // the body of the answer. The number is also available on its own through status().
        EXPECT_EQ(e.message(), server_call_prefix() + "(404 Not Found) ni partnerja");
        EXPECT_EQ(e.status(), 404);
    }
}

TEST_F(CloudClient, AddingAPartnerReportsTheCodeOrTheRefusal) {
    auto c = client();
    // Success is not limited to 200: a 201 passes too, and keys the client does not need, such as
    // neznano, do not disturb the reading of the code.
    fake_.answer("POST", "SkupniSifranti/partner", 201, R"({"sifra":812,"naziv":"X","neznano":[1,2]})");
    int code = 0;
    EXPECT_TRUE(c->DodajPartnerja(TEMAPIPartnerVnos{}, code));
    EXPECT_EQ(code, 812);

    fake_.answer("POST", "SkupniSifranti/partner", 409, R"({"napaka":"obstaja"})");
    code = 5;
    EXPECT_THROW(c->DodajPartnerja(TEMAPIPartnerVnos{}, code), CloudCallError);
    // On a refusal the code is overwritten with the negative status before the error is thrown, so
    // 409 becomes -409. This differs from the unreadable answers and the transport failure below,
    // which leave the 5 as it was.
    EXPECT_EQ(code, -409);

    // An answer whose code is missing, null or text is an error, not a code of 0.
    for (const char* body : {R"({})", R"({"sifra":null})", R"({"sifra":"812"})", "ni json"}) {
        fake_.answer("POST", "SkupniSifranti/partner", 200, body);
        code = 5;
        EXPECT_THROW(c->DodajPartnerja(TEMAPIPartnerVnos{}, code), CloudRecordError) << body;
        EXPECT_EQ(code, 5) << body;
    }

    // A transport failure: an information box, false, the code left alone.
    fake_.server().stop();
    code = 5;
    EXPECT_FALSE(c->DodajPartnerja(TEMAPIPartnerVnos{}, code));
    EXPECT_EQ(code, 5);
    ASSERT_EQ(ui_->messages().size(), 1u);
    // The "(0 )" stands where other errors show the status and its reason: no answer arrived, so
    // the status is 0 and the reason is empty.
    EXPECT_TRUE(ui_->last_message().text.startsWith(
        QString::fromUtf8("Napaka pri klicu strežnika: klic \"SkupniSifranti/partner (Post)\" (0 ) ")));
    EXPECT_FALSE(c->BrisiPartnerja(4));
    EXPECT_TRUE(ui_->last_message().text.contains("\"SkupniSifranti/partner/4 (Delete)\""));
    try {
        c->DobiPartnerAktivnaPolja();
        ADD_FAILURE();
    } catch (const CloudTransportError& e) {
        EXPECT_TRUE(e.message().contains("\"SkupniSifranti/partner/polja (Get)\""));
    }
}

TEST_F(CloudClient, CallsBeforeLoginAndBadArgumentsSendNothing) {
    auto c = client(false);
    // One call for each operation family, with arguments that would otherwise pass as far as
    // possible. All of them must end in the same text, so the login check comes before any request
    // is built or sent.
    const std::function<void()> calls[] = {
        [&] { c->DobiPartnerja(1, "", "", false, false, ""); },
        [&] { int s = 0; c->DodajPartnerja(TEMAPIPartnerVnos{}, s); },
        [&] { c->PopraviPartnerjaBase(1, {QString("A"), 1}); },
        [&] { c->BrisiPartnerja(1); },
        [&] { c->DodajPartnerjaTRR(TEMAPIPartnerZRVnos{}); },
        [&] { c->DobiPartnerAktivnaPolja(); },
        [&] { c->SprememebaSifrePartnerja(1, 2); },
        [&] { c->PrilogeDokument_2(1, 2, 3, 4, "EQO"); },
        [&] { c->PrilogeDokument_prevzemnica("1", 2); },
        [&] { c->PrilogeDokument_2A(TEMAPIVezaRequest{}, "EWYR"); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "a call without login went through";
        } catch (const CloudCallError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8("Napaka pri klicu strežnika: TeMerkoAPIClient ni prijavljen."));
        }
    }
    EXPECT_TRUE(fake_.requests().empty());

    // Without a partner table on the platform a delete succeeds without a call.
    cloud_partner_table_missing() = true;
    // This client was never logged in, so the delete can only succeed if the flag is looked at
    // before the login check. TearDown sets the flag back.
    EXPECT_TRUE(c->BrisiPartnerja(1));

    // The login made here is cleared from the record inside client(), so the last check of the
    // test can still expect an empty list.
    auto logged = client();
    // The list must consist of name and value pairs. One element is an odd count; in {1,
    // "TELEFON"} the name is a number; in the third list the second name, at index 2, is a number.
    // An empty list has an even count and no wrong name, so it needs a check and a text of its
    // own.
    const std::pair<QVariantList, const char*> bad[] = {
        {{QString("TELEFON")}, "Parameter polja mora imeti parno številko elementov"},
        {{1, QString("TELEFON")}, "Parni elementi v parametru polja morajo biti tipa string"},
        {{QString("A"), 1, 2, 3}, "Parni elementi v parametru polja morajo biti tipa string"},
        {{}, "Nobeno polje ni določeno za popravljanje."},
    };
    for (const auto& [fields, text] : bad) {
        try {
            logged->PopraviPartnerjaBase(3, fields);
            ADD_FAILURE() << text;
        } catch (const CloudError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(text));
        }
    }
    // The fields are valid here, so it is the partner code 0 that is refused.
    EXPECT_THROW(logged->PopraviPartnerjaBase(0, {QString("A"), 1}), CloudError);
    // A program without attachment resources.
    EXPECT_THROW(logged->PrilogeDokument_2(1, 2, 3, 4, "QO"), CloudError);
    EXPECT_THROW(logged->PrilogeDokument_2A(TEMAPIVezaRequest{}, ""), CloudError);
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(CloudClient, OversizedAnswersFailAndLongBodiesAreCutInTexts) {
    auto c = client();
    c->max_answer_bytes = 1000;
    // Leading blanks are allowed in JSON, so this body would read as an empty list. Only its size,
    // 5002 bytes against a limit of 1000, can make the call fail.
    fake_.answer("GET", "SkupniSifranti/partner/polja", 200, std::string(5000, ' ') + "[]");
    EXPECT_THROW(c->DobiPartnerAktivnaPolja(), CloudTransportError);

    // The limit is raised to 1,048,576 bytes so that the body of 100,000 characters is received
    // whole. What is tested now is the error text, which must stay under 5000 characters and still
    // begin with the status and the start of the body.
    c->max_answer_bytes = 1 << 20;
    fake_.answer("GET", "SkupniSifranti/partner/polja", 500, std::string(100000, 'x'));
    try {
        c->DobiPartnerAktivnaPolja();
        ADD_FAILURE();
    } catch (const CloudCallError& e) {
        EXPECT_LT(e.message().size(), 5000);
        EXPECT_TRUE(e.message().startsWith(server_call_prefix() + "(500 Internal Server Error) xxx"));
    }
}

TEST_F(CloudClient, RecordsReadWhatTheyKnowAndRefuseWrongTypes) {
    auto c = client();
    // One record with the tolerated oddities: null for a text gives an empty string, 705.0 passes
    // as a whole number, a null vrednost gives an invalid QVariant, and the unknown key novoPolje
    // is skipped together with the object in it.
    fake_.answer("GET", "SkupniSifranti/partner", 200, R"([{"sifra":5,"naziv":"Kupec d.o.o.","naziv2":null,
        "drzava":705.0,"loG_DATUM":"2024-03-05T13:04:05.120Z","trr":[{"stevilkaTrr":"SI56","jeTujRacun":1}],
        "dodatnaPolja":[{"naziv":"opomba","vrednost":null},{"naziv":"n","vrednost":2.5}],"novoPolje":{"a":1}}])");
    const std::vector<TEMAPIPartner> partners = c->DobiPartnerja(5, "", "", true, false, "");
    ASSERT_EQ(partners.size(), 1u);
    const TEMAPIPartner& p = partners[0];
    EXPECT_EQ(p.sifra, 5);
    EXPECT_EQ(p.naziv, "Kupec d.o.o.");
    EXPECT_TRUE(p.naziv2.isEmpty());
    EXPECT_EQ(p.drzava, 705);
    // The expected value has no zone: the "Z" in the answer is not converted to local time, and
    // 13:04:05.120 stays 13:04:05.120.
    EXPECT_EQ(p.loG_DATUM, QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5, 120)));
    ASSERT_EQ(p.trr.size(), 1u);
    EXPECT_EQ(p.trr[0].stevilkaTrr, "SI56");
    EXPECT_EQ(p.trr[0].jeTujRacun, 1);
    ASSERT_EQ(p.dodatnaPolja.size(), 2u);
    EXPECT_FALSE(p.dodatnaPolja[0].vrednost.isValid());
    EXPECT_EQ(p.dodatnaPolja[1].vrednost.toDouble(), 2.5);

    // Each body breaks one expectation: text for a number, a fraction for a whole number, an
    // object for a list, a number for a text, and a date that is none. 99999999999 is valid JSON
    // but exceeds 2,147,483,647, the largest 32-bit integer. The last three are not a list of
    // objects.
    const char* wrong[] = {
        R"([{"sifra":"5"}])",          R"([{"drzava":1.5}])",         R"([{"trr":{"stevilkaTrr":"x"}}])",
        R"([{"naziv":12}])",           R"([{"loG_DATUM":"včeraj"}])", R"([{"sifra":99999999999}])",
        R"({"sifra":5})",              R"([5])",                       R"(ni json)",
    };
    for (const char* body : wrong) {
        fake_.answer("GET", "SkupniSifranti/partner", 200, body);
        EXPECT_THROW(c->DobiPartnerja(5, "", "", false, false, ""), CloudRecordError) << body;
    }
}

// 100,000 levels of arrays (about 200 KB).
std::string deep_nesting() { return std::string(100000, '[') + std::string(100000, ']'); }

// Gives true only for a CloudRecordError that carries the depth text. A call that succeeds, or a
// record error with another text, gives false; other exception types pass through to GoogleTest.
bool refused_for_depth(const std::function<void()>& call) {
    try {
        call();
    } catch (const CloudRecordError& e) {
        return e.message().contains(QStringLiteral("gnezdenje JSON je globlje od"));
    }
    return false;
}

// Deep nesting anywhere in an answer is refused with a clear text before anything walks
// it; shallow structure in an extra field's value is still read as its JSON text.
TEST_F(CloudClient, DeeplyNestedAnswersAreRefusedNotFollowed) {
    auto c = client();
    const std::string deep = deep_nesting();
    // The nesting is placed where different readers would meet it: at the top, inside the list, in
    // a value that is otherwise kept as JSON text, in a text field, in a list field, in a record
    // inside a record, and in a date. One reader without the limit would be enough to fail.
    const std::string partner_bodies[] = {
        deep,
        "[" + deep + "]",
        R"([{"dodatnaPolja":[{"naziv":"x","vrednost":)" + deep + "}]}]",
        R"([{"naziv":)" + deep + "}]",
        R"([{"trr":)" + deep + "}]",
        R"([{"prodajalne":[{"dodatnaPolja":[{"naziv":"y","vrednost":{"a":)" + deep + "}}]}]}]",
        R"([{"loG_DATUM":)" + deep + "}]",
    };
    for (const std::string& body : partner_bodies) {
        fake_.answer("GET", "SkupniSifranti/partner", 200, body);
        EXPECT_TRUE(refused_for_depth([&] { c->DobiPartnerja(1, "", "", false, false, ""); })) << body.substr(0, 60);
    }
    fake_.answer("GET", "SkupniSifranti/partner/polja", 200, "[{\"tabela\":" + deep + "}]");
    EXPECT_TRUE(refused_for_depth([&] { c->DobiPartnerAktivnaPolja(); }));
    fake_.answer("GET", "EWYRPriloge/dokumentVsebina", 200, R"({"dokumenti":[{"dokumentVsebina":)" + deep + "}]}");
    EXPECT_TRUE(refused_for_depth([&] { c->PrilogeDokument_2(1, 2024, 1, 0, "EWYR"); }));
    fake_.answer("POST", "SkupniSifranti/partner", 200, R"({"sifra":5,"naziv":)" + deep + "}");
    int code = 0;
    EXPECT_THROW(c->DodajPartnerja(TEMAPIPartnerVnos{}, code), CloudRecordError);

    // A login answered so is a failed login, not a crash.
    fake_.answer("POST", "Avtentikacija", 200, R"({"apiKey":)" + deep + "}");
    // A new client is used because the one above already holds a token, and logged_in() has to
    // show that this login gave none.
    TeMerkoAPIClient fresh(fake_.base());
    fresh.ca_file = fake_.ca_file();
    EXPECT_THROW(fresh.Prijava("u", kLoginPassword, "1", 0, false, 0), CloudRecordError);
    EXPECT_FALSE(fresh.logged_in());

    fake_.answer("GET", "SkupniSifranti/partner", 200,
                 R"([{"sifra":1,"dodatnaPolja":[{"naziv":"x","vrednost":{"a":[1,{"b":null}]}}]}])");
    const std::vector<TEMAPIPartner> partners = c->DobiPartnerja(1, "", "", false, false, "");
    ASSERT_EQ(partners.size(), 1u);
    // Structure of a few levels in vrednost is not refused. It is returned as compact JSON text,
    // without blanks and with the null kept.
    EXPECT_EQ(partners[0].dodatnaPolja.at(0).vrednost.toString(), R"({"a":[1,{"b":null}]})");
}

// Ten million empty records (30 MB) would take gigabytes as records: the answer is refused
// by their count while it is read; two million records of one number each (22 MB) by their
// memory; a large list of real records still reads whole.
TEST_F(CloudClient, ListsOfRecordsAreBoundedByCountAndMemory) {
    auto c = client();
    // Serves the body as a partner list and returns the text of the refusal, or "read" if the list
    // was accepted. Comparing texts shows which limit stopped the reading and not just that one
    // did.
    auto refusal = [&](const std::string& body) {
        fake_.answer("GET", "SkupniSifranti/partner", 200, body);
        try {
            c->DobiPartnerja(1, "", "", false, false, "");
        } catch (const CloudRecordError& e) {
            return e.message();
        }
        return QStringLiteral("read");
    };
    std::string empty_records = "[";
    // The list takes 1 + 2 + 9,999,999 * 3 + 1 = 30,000,001 characters, so one reservation avoids
    // repeated growth and copying.
    empty_records.reserve(30'000'002);
    for (int i = 0; i < 10'000'000; ++i) empty_records += i ? ",{}" : "{}";
    empty_records += "]";
    EXPECT_EQ(refusal(empty_records), QStringLiteral("Napaka v odgovoru strežnika: seznam ima več kot 1000 praznih zapisov."));
    std::string numbered = "[";
    // A record whose sifra is 0 is not counted as empty, because the key is present. The list
    // therefore gets past the limit of 1000 empty records and is stopped by the memory estimate,
    // as the different text shows.
    for (int i = 0; i < 2'000'000; ++i) numbered += i ? R"(,{"sifra":0})" : R"({"sifra":0})";
    numbered += "]";
    EXPECT_TRUE(refusal(numbered).startsWith(QStringLiteral("Napaka v odgovoru strežnika: odgovor bi v pomnilniku zasedel "
                                                            "več kot")));
    std::string().swap(numbered);
    // Swapping with a temporary gives the memory back at once, while clear() may keep the capacity
    // for the rest of the test.
    std::string().swap(empty_records);

    std::string many = "[";
    for (int i = 1; i <= 20000; ++i) {
        if (i > 1) many += ',';
        TEMAPIPartner p;
        p.sifra = i;
        p.naziv = QStringLiteral("Partner %1 d.o.o.").arg(i);
        p.naslov = QStringLiteral("Cesta %1").arg(i);
        p.posta = QStringLiteral("1000 Ljubljana");
        p.davcna = QString::number(10000000 + i);
        // to_json writes every field of the partner, the empty ones too, so these entries are as
        // large as real answers of the same form. All 20,000 must fit within the limits that
        // refused the lists above.
        many += to_json(p).toStdString();
    }
    many += "]";
    fake_.answer("GET", "SkupniSifranti/partner", 200, many);
    const std::vector<TEMAPIPartner> partners = c->DobiPartnerja(0, "", "", false, false, "");
    ASSERT_EQ(partners.size(), 20000u);
    EXPECT_EQ(partners.back().naziv, "Partner 20000 d.o.o.");

    // Many small objects inside one record are bounded too.
    std::string inner = R"({"dokumenti":[)";
    for (int i = 0; i < 3'000'000; ++i) inner += i ? ",{}" : "{}";
    inner += "]}";
    fake_.answer("GET", "EWYRPriloge/dokumentVsebina", 200, inner);
    // The empty objects sit in the dokumenti list of a single record, so a limit on the outer list
    // alone would not stop them. Only the type of the error is checked here, not which limit was
    // reached.
    EXPECT_THROW(c->PrilogeDokument_2(1, 2024, 1, 0, "EWYR"), CloudRecordError);
}

TEST(CloudRecords, EveryFieldIsWrittenAndDateTimesStayAsStored) {
    TEMAPIPartner p;
    // The value has an offset of one hour, and its UTC time would be 22:59:58. The text must keep
    // 23:59:58.007 and only add the "Z", so writing does no conversion.
    p.loG_DATUM = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58, 7), QTimeZone(3600));
    const json j = json::parse(to_json(p).toStdString());
    EXPECT_EQ(j.size(), 23u);
    EXPECT_EQ(j["loG_DATUM"], "2024-12-31T23:59:58.007Z");
    EXPECT_EQ(j["naziv"], "");
    EXPECT_EQ(j["trr"], json::array());
    // An invalid date is written as this fixed text, not as null or as an empty string.
    EXPECT_EQ(cloud_date_time_text(QDateTime()), "1899-12-30T00:00:00.000Z");

    TEMAPIPrilogeArray_2 a;
    a.dokumenti.resize(1);
    a.dokumenti[0].razporejen = true;
    a.dokumenti[0].dokumentVsebina.resize(1);
    a.dokumenti[0].dokumentVsebina[0].vsebinaAsBase64 = "QUJD";
    TEMAPIPrilogeArray_2 back;
    // The record goes out as text and is read back, with one list inside another, so the writer
    // and the reader must agree on the key names at both levels.
    from_json(to_json(a), back);
    ASSERT_EQ(back.dokumenti.size(), 1u);
    EXPECT_TRUE(back.dokumenti[0].razporejen);
    EXPECT_EQ(back.dokumenti[0].dokumentVsebina.at(0).vsebinaAsBase64, "QUJD");

    // Accepted forms include a date alone, a time without seconds, a blank in place of the "T",
    // and more than three decimals of a second.
    for (const char* text : {"2024-03-05", "2024-03-05T13:04", "2024-03-05T13:04:05+02:00", "2024-03-05 13:04:05.1234567"})
        EXPECT_TRUE(parse_cloud_date_time(text).has_value()) << text;
    // The parts of a date are checked for range as well as form: month 13, hour 25, an offset of
    // 24 hours and an offset with 60 minutes are all refused.
    for (const char* text : {"05.03.2024", "2024-13-01T00:00:00", "2024-03-05T25:00:00", "x", "2024-03-05T13:04:05+24:00",
                             "2024-03-05T13:04:05+02:60"})
        EXPECT_FALSE(parse_cloud_date_time(text).has_value()) << text;

    // "Z" and no zone read as they stand; an explicit offset is applied (brought to UTC).
    const struct {
        const char* text;
        QDateTime value;
    } zones[] = {
        {"2024-03-05T13:04:05.120Z", QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5, 120))},
        {"2024-03-05T13:04:05", QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5))},
        {"2024-03-05T13:04:05+05:00", QDateTime(QDate(2024, 3, 5), QTime(8, 4, 5))},
        {"2024-03-05T13:04:05-0130", QDateTime(QDate(2024, 3, 5), QTime(14, 34, 5))},
        {"2024-03-05T02:00:00+03", QDateTime(QDate(2024, 3, 4), QTime(23, 0))},
        {"2024-12-31T23:30:00-01:00", QDateTime(QDate(2025, 1, 1), QTime(0, 30))},
    };
    // An offset is subtracted to reach UTC: 13:04:05+05:00 becomes 08:04:05, and 13:04:05-0130
    // becomes 14:34:05. The day can change with it: 02:00+03 falls on 23:00 of the day before, and
    // 23:30-01:00 on 31 December becomes 00:30 on 1 January 2025.
    for (const auto& z : zones) {
        const std::optional<QDateTime> v = parse_cloud_date_time(z.text);
        ASSERT_TRUE(v.has_value()) << z.text;
        // Date and time are compared separately because comparing two QDateTime values compares
        // instants, and the result would then depend on the zone attached to each.
        EXPECT_EQ(v->date(), z.value.date()) << z.text;
        EXPECT_EQ(v->time(), z.value.time()) << z.text;
    }
}

}  // namespace
}  // namespace zeter::cloud
