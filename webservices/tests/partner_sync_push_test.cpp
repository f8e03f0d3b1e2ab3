// The partner push to the partner-synchronisation service against a loopback HTTPS fake:
// the Basic header, the PartyInfo message read back with pugixml (names, order,
// namespaces, texts), the answers, and every way the push ends in a box.
#include "webservices/ledger/partner_sync_push.h"

#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "einvoice/binding/party_info_binding.h"
#include "testsupport/company_database.h"
#include "testsupport/https_server.h"
#include "testsupport/parameter_store.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/test_certificates.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <QRegularExpression>
#include <mutex>
#include <optional>

namespace zeter::ledger {
namespace {

const QString kSupport = QString::fromUtf8(
    "Dodajanje novega partnerja v šifrant ni mogoče, preverite delovanje modula za sinhronizacijo partnerjev pri "
    "Infotrans podpori.");
const std::string kSbdh = "http://www.unece.org/cefact/namespaces/StandardBusinessDocumentHeader";
const std::string kPartyInfo = "urn:gs1:ecom:party_info:xsd:3";

struct Seen {
    std::string method, path, authorization, content_type, body;
};

// The service: the credentials check and the upload, each with the status the test sets.
class FakePartnerSync {
public:
    explicit FakePartnerSync(bool self_signed = false) : ca_(dir_.path()) {
        const test::PemPair pem = self_signed ? ca_.self_signed("sync", {"localhost", "127.0.0.1"})
                                              : ca_.issue_server("sync", {"localhost", "127.0.0.1"});
        server_ = std::make_unique<test::HttpsLoopbackServer>(pem);
        server_->server().Get("/infotrans/api/data/Auth_user", [this](const httplib::Request& q, httplib::Response& r) {
            record("GET", q);
            r.status = auth_status;
            r.set_content("{\"user\":\"ok\"}", "application/json");
        });
        server_->server().Post("/infotrans/api/data/naloziXmlPartnerjaJson",
                               [this](const httplib::Request& q, httplib::Response& r) {
                                   record("POST", q);
                                   r.status = upload_status;
                                   r.set_content(upload_answer, "text/plain");
                               });
        server_->start();
    }
    ~FakePartnerSync() { server_->stop(); }
    QString base() const { return server_->url("/infotrans/"); }
    const QString& ca_file() const { return ca_.ca_file(); }
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    int auth_status = 200;
    int upload_status = 200;
    std::string upload_answer = "4711";

private:
    void record(const std::string& method, const httplib::Request& q) {
        std::lock_guard lock(mutex_);
        seen_.push_back({method, q.path, q.get_header_value("Authorization"), q.get_header_value("Content-Type"), q.body});
    }
    QTemporaryDir dir_;
    test::TestCertificateAuthority ca_;
    std::unique_ptr<test::HttpsLoopbackServer> server_;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

class PartnerSyncPush : public ::testing::Test {
protected:
    void SetUp() override {
        company_.emplace(db_, defs_);
        current_company().user = "Ana Novak";
        code_list_registry()["DRZAVA"] = Trec_sifrant{};
        db_.exec("CREATE TABLE DRZAVA (SIFRA INTEGER, KRATICA VARCHAR(3), NAZIV VARCHAR(40))");
        db_.exec("INSERT INTO DRZAVA VALUES (705, 'SI', 'Slovenija')");
        db_.exec("CREATE TABLE PARTNER (SIFRA INTEGER, NAZIV VARCHAR(60), NAZIV2 VARCHAR(60), POSTA VARCHAR(40), "
                 "DRZAVA INTEGER, NASLOV VARCHAR(60), IDENT VARCHAR(20), DAVCNA VARCHAR(20))");
        partner(17, "Kupec", " d.o.o.", "1000 Ljubljana", 705, "Cesta 1", "SI12345678", "12345678");
        parameters_->values["INFOTRANS_PARTNER"] = "1";
        parameters_->values["INFOTRANS_USER"] = "infouser";
        parameters_->values["INFOTRANS_GESLO"] = "info-SECRET";
        parameters_->values["INFOTRANS_URL"] = fake_.base();
        parameters_->values["INFOTRANS_BAZA"] = "MERKO_BAZA";
        parameters_->values["NAZIV_PODJETJA"] = "Podjetje d.o.o.";
        parameters_->values["EPOSTA_PODJETJA"] = "info@podjetje.si";
        parameters_->values["TELEFON_PODJETJA"] = "01 234 56 78";
        partner_sync_ca_file() = fake_.ca_file();
    }
    void TearDown() override {
        partner_sync_ca_file().clear();
        code_list_registry().clear();
        company_.reset();
    }
    void partner(int sifra, const QString& naziv, const QString& naziv2, const QString& posta, int drzava,
                 const QString& naslov, const QString& ident, const QString& davcna) {
        db_.exec(QString("DELETE FROM PARTNER WHERE SIFRA = %1").arg(sifra));
        db_.exec(QString("INSERT INTO PARTNER VALUES (%1, '%2', '%3', '%4', %5, '%6', '%7', '%8')")
                     .arg(sifra)
                     .arg(naziv, naziv2, posta)
                     .arg(drzava)
                     .arg(naslov, ident, davcna));
    }
    int push(int sifra, const QString& columns = "*") {
        auto q = db_.query(QString("SELECT %1 FROM PARTNER WHERE SIFRA = %2").arg(columns).arg(sifra));
        return push_partner_to_sync_service(*q);
    }
    // The message of the last upload, parsed back.
    pugi::xml_node uploaded(pugi::xml_document& doc) {
        const auto seen = fake_.seen();
        EXPECT_FALSE(seen.empty());
        const nlohmann::json body = nlohmann::json::parse(seen.back().body);
        EXPECT_EQ(body.begin().key(), "DatabaseName");
        EXPECT_EQ(body["DatabaseName"], "MERKO_BAZA");
        xml_text_ = body["SubjectXml"].get<std::string>();
        EXPECT_TRUE(doc.load_string(xml_text_.c_str(), pugi::parse_default | pugi::parse_declaration));
        return doc.document_element();
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    test::ParameterStoreGuard parameters_;
    FakePartnerSync fake_;
    std::string xml_text_;
};

// Every element below the root in document order: "path=text", with its namespace.
void walk(pugi::xml_node n, const std::string& path, std::vector<std::string>& out,
          std::vector<std::pair<std::string, std::string>>& namespaces) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string p = path.empty() ? c.name() : path + "/" + c.name();
        std::string attrs;
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute())
            attrs += std::string(" @") + a.name() + "=" + a.value();
        out.push_back(p + attrs + "=" + c.child_value());
        const std::string name = c.name();
        const auto colon = name.find(':');
        const std::string prefix = colon == std::string::npos ? "" : name.substr(0, colon);
        std::string uri;
        for (pugi::xml_node up = c; up && uri.empty(); up = up.parent()) {
            const pugi::xml_attribute decl = up.attribute(prefix.empty() ? "xmlns" : ("xmlns:" + prefix).c_str());
            if (decl) uri = decl.value();
        }
        namespaces.emplace_back(p, uri);
        walk(c, p, out, namespaces);
    }
}

TEST_F(PartnerSyncPush, TheMessageHasEveryElementInItsOrder) {
    EXPECT_EQ(push(17), 4711);
    EXPECT_TRUE(ui_->messages().empty());

    const auto seen = fake_.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/infotrans/api/data/Auth_user");
    EXPECT_EQ(seen[1].path, "/infotrans/api/data/naloziXmlPartnerjaJson");
    EXPECT_EQ(seen[1].content_type, "application/json");
    for (const Seen& s : seen) EXPECT_EQ(s.authorization, "Basic aW5mb3VzZXI6aW5mby1TRUNSRVQ=");  // infouser:info-SECRET

    pugi::xml_document doc;
    const pugi::xml_node root = uploaded(doc);
    EXPECT_EQ(xml_text_.find('\r'), std::string::npos);
    EXPECT_EQ(xml_text_.find('\n'), std::string::npos);
    EXPECT_EQ(std::string(doc.first_child().attribute("encoding").value()), "utf-8");
    EXPECT_EQ(std::string(root.name()), "party_info:partyInfoMessage");
    EXPECT_EQ(std::string(root.attribute("xmlns:party_info").value()), kPartyInfo);
    EXPECT_EQ(std::string(root.attribute("xmlns:xsi").value()), "http://www.w3.org/2001/XMLSchema-instance");
    const std::string location = root.attribute("xsi:schemaLocation").value();
    EXPECT_EQ(location.rfind(kPartyInfo + " ", 0), 0u) << location;
    EXPECT_TRUE(location.size() > 13 && location.substr(location.size() - 13) == "PartyInfo.xsd") << location;

    std::vector<std::string> elements;
    std::vector<std::pair<std::string, std::string>> namespaces;
    walk(root, "", elements, namespaces);
    // The times are the run's; both stamps come from one moment.
    ASSERT_GT(elements.size(), 17u);
    const QString instance = QString::fromStdString(elements.at(15));
    const QRegularExpression stamp_re("^sbdh:StandardBusinessDocumentHeader/sbdh:DocumentIdentification/"
                                      "sbdh:InstanceIdentifier=PartyInfo-(\\d{14})$");
    const auto m = stamp_re.match(instance);
    ASSERT_TRUE(m.hasMatch()) << instance.toStdString();
    const QDateTime now = QDateTime::fromString(m.captured(1), "yyyyMMddHHmmss");
    ASSERT_TRUE(now.isValid());
    const std::string created = elements.at(17).substr(elements.at(17).find('=') + 1);
    EXPECT_EQ(QString::fromStdString(created).left(19), now.toString("yyyy-MM-ddTHH:mm:ss"));
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                    .match(QString::fromStdString(created))
                    .hasMatch())
        << created;
    const std::string h = "sbdh:StandardBusinessDocumentHeader";
    const std::vector<std::string> want = {
        h + "=",
        h + "/sbdh:HeaderVersion=1.0",
        h + "/sbdh:Sender=",
        h + "/sbdh:Sender/sbdh:Identifier @Authority==",
        h + "/sbdh:Sender/sbdh:ContactInformation=",
        h + "/sbdh:Sender/sbdh:ContactInformation/sbdh:Contact=Podjetje d.o.o.",
        h + "/sbdh:Sender/sbdh:ContactInformation/sbdh:EmailAddress=info@podjetje.si",
        h + "/sbdh:Sender/sbdh:ContactInformation/sbdh:TelephoneNumber=01 234 56 78",
        h + "/sbdh:Receiver=",
        h + "/sbdh:Receiver/sbdh:Identifier @Authority==",
        h + "/sbdh:Receiver/sbdh:ContactInformation=",
        h + "/sbdh:Receiver/sbdh:ContactInformation/sbdh:Contact=",
        h + "/sbdh:DocumentIdentification=",
        h + "/sbdh:DocumentIdentification/sbdh:Standard=ECC:UCC",
        h + "/sbdh:DocumentIdentification/sbdh:TypeVersion=3.3",
        elements[15],  // the InstanceIdentifier, checked above
        h + "/sbdh:DocumentIdentification/sbdh:Type=",
        h + "/sbdh:DocumentIdentification/sbdh:CreationDateAndTime=" + created,
        "party=",
        "party/creationDateTime=" + created,
        "party/documentStatusCode=ORIGINAL",
        "party/documentActionCode=ADD",
        "party/partyInfoIdentification=",
        "party/partyInfoIdentification/entityIdentification=17",
        "party/partyInfo=",
        "party/partyInfo/contact=",
        "party/partyInfo/contact/personName=Ana Novak",
        "party/partyInfo/organisationDetails=",
        "party/partyInfo/organisationDetails/organisationName=Kupec d.o.o.",
        "party/partyInfo/organisationDetails/legalRegistration=",
        "party/partyInfo/organisationDetails/legalRegistration/legalRegistrationNumber=SI12345678",
        "party/partyInfo/organisationDetails/legalRegistration/legalRegistrationType=BUSINESS_REGISTRATION",
        "party/partyInfo/organisationDetails/legalRegistration/legalRegistrationAdditionalInformation=FURS",
        "party/partyInfo/address=",
        "party/partyInfo/address/city=Ljubljana",
        "party/partyInfo/address/countryCode=SI",
        "party/partyInfo/address/postalCode=1000",
        "party/partyInfo/address/streetAddressOne=Cesta 1",
        "party/partyInfo/address/geographicalCoordinates=",
        "party/partyInfo/address/geographicalCoordinates/latitude=0",
        "party/partyInfo/address/geographicalCoordinates/longitude=0",
    };
    EXPECT_EQ(elements, want);
    for (const auto& [path, uri] : namespaces)
        EXPECT_EQ(uri, path.rfind("sbdh:", 0) == 0 ? kSbdh : std::string()) << path;
}

TEST_F(PartnerSyncPush, NamesAndRegistrationsFromThePartner) {
    struct Case {
        const char* naziv2;
        const char* posta;
        int drzava;
        const char* ident;
        const char* name;
        const char* city;
        const char* postal_code;
        const char* country;
        const char* number;
        bool furs;
    };
    const Case cases[] = {
        {" d.o.o.", "1000 Ljubljana", 705, "SI12345678", "Kupec d.o.o.", "Ljubljana", "1000", "SI", "SI12345678", true},
        {"d.o.o.", "2000 Maribor", 705, "", "Kupecd.o.o.", "Maribor", "2000", "SI", "12345678", false},
        {"", "SI-4000 Kranj", 705, "SI", "Kupec", "Kranj", "SI-4000", "SI", "SI", false},
        {"", "Nova Gorica", 999, "HR123", "Kupec", "Nova Gorica", "", "???", "HR123", false},
        {"", "8000\xC2\xA0Novo mesto", 0, " SI1", "Kupec", "Novo mesto", "8000", "???", " SI1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        partner(17, "Kupec", QString::fromUtf8(c.naziv2), QString::fromUtf8(c.posta), c.drzava, "Cesta 1",
                QString::fromUtf8(c.ident), "12345678");
        ASSERT_EQ(push(17), 4711);
        pugi::xml_document doc;
        const pugi::xml_node info = uploaded(doc).child("party").child("partyInfo");
        const pugi::xml_node org = info.child("organisationDetails");
        const pugi::xml_node address = info.child("address");
        EXPECT_STREQ(org.child_value("organisationName"), c.name);
        EXPECT_STREQ(address.child_value("city"), c.city);
        EXPECT_STREQ(address.child_value("postalCode"), c.postal_code);
        EXPECT_STREQ(address.child_value("countryCode"), c.country);
        const pugi::xml_node legal = org.child("legalRegistration");
        EXPECT_STREQ(legal.child_value("legalRegistrationNumber"), c.number);
        EXPECT_EQ(bool(legal.child("legalRegistrationAdditionalInformation")), c.furs);
    }
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(PartnerSyncPush, AnswersAndFailures) {
    // The answer is the code; anything else is 0.
    fake_.upload_answer = " 123 ";
    EXPECT_EQ(push(17), 123);
    fake_.upload_answer = "abc";
    EXPECT_EQ(push(17), 0);
    EXPECT_TRUE(ui_->messages().empty());

    struct Case {
        const char* name;
        std::function<void(FakePartnerSync&)> set_up;
        QString box;  // a prefix; empty: no box
        std::size_t requests;
    };
    auto& values = parameters_->values;
    const Case cases[] = {
        {"refused credentials", [](FakePartnerSync& f) { f.auth_status = 401; },
         QString::fromUtf8("Napačno uporabniško ime ali geslo!") + kSupport, 1},
        {"upload error",
         [](FakePartnerSync& f) {
             f.upload_status = 500;
             f.upload_answer = "pokvarjeno";
         },
         QString::fromUtf8("Napaka pri pošiljanju partnerja. Koda: 500, opis napake Internal Server Error(pokvarjeno) ") +
             kSupport,
         2},
        {"closed port", [&](FakePartnerSync&) { values["INFOTRANS_URL"] = "https://127.0.0.1:9/infotrans"; },
         QString::fromUtf8("Povezava s storitvijo za sinhronizacijo partnerjev ni uspela: "), 0},
        {"plain http to another host", [&](FakePartnerSync&) { values["INFOTRANS_URL"] = "http://sync.example.com/"; },
         QString::fromUtf8("Naslov storitve za sinhronizacijo partnerjev (http://sync.example.com/) ni naslov https. ") +
             kSupport,
         0},
        {"push off", [&](FakePartnerSync&) { values["INFOTRANS_PARTNER"] = "0"; }, QString(), 0},
        {"push not set", [&](FakePartnerSync&) { values.remove("INFOTRANS_PARTNER"); }, QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePartnerSync fresh;
        values["INFOTRANS_PARTNER"] = "1";
        values["INFOTRANS_URL"] = fresh.base();
        partner_sync_ca_file() = fresh.ca_file();
        c.set_up(fresh);
        ui_->clear_messages();
        EXPECT_EQ(push(17), 0);
        EXPECT_EQ(fresh.seen().size(), c.requests);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(ui_->messages().empty());
        } else {
            ASSERT_EQ(ui_->messages().size(), 1u);
            const QString text = QString(ui_->last_message().text).remove("\r\n");  // the box wraps long lines
            EXPECT_TRUE(text.startsWith(c.box)) << text.toStdString();
            EXPECT_FALSE(ui_->last_message().text.contains("info-SECRET"));
            EXPECT_FALSE(ui_->last_message().text.contains("aW5mb3VzZXI6aW5mby1TRUNSRVQ"));
        }
    }
}

TEST_F(PartnerSyncPush, AnUntrustedCertificateSendsNoCredentials) {
    FakePartnerSync untrusted(true);
    parameters_->values["INFOTRANS_URL"] = untrusted.base();
    EXPECT_EQ(push(17), 0);
    EXPECT_TRUE(untrusted.seen().empty());
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.startsWith(
        QString::fromUtf8("Povezava s storitvijo za sinhronizacijo partnerjev ni uspela: ")));
}

TEST_F(PartnerSyncPush, ADatasetWithoutSifraIsABoxEvenWithThePushOff) {
    for (const char* on : {"1", "0"}) {
        parameters_->values["INFOTRANS_PARTNER"] = on;
        ui_->clear_messages();
        EXPECT_EQ(push(17, "NAZIV, DAVCNA"), 0);
        ASSERT_EQ(ui_->messages().size(), 1u);
        EXPECT_EQ(ui_->last_message().text.trimmed(), "Dataset ne vsebuje polja SIFRA!");
    }
    EXPECT_TRUE(fake_.seen().empty());
}

}  // namespace
}  // namespace zeter::ledger
