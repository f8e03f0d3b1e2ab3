// The version-service client against a loopback HTTPS service: the messages on the wire,
// the answers it reads or refuses, the server choice and the retry on another server.
#include "versions/kso_client.h"
#include "versions/kso_messages.h"
#include "versions/tests/version_fixtures.h"

#include "admin/program_globals.h"
#include "core/crypto/scramble_text.h"
#include "core/settings/settings.h"
#include "testsupport/recording_ui.h"

#include <QTcpServer>

#include <httplib.h>

#include <gtest/gtest.h>

namespace zeter::versions {
namespace {

// Logs in through TKSO::ZeterConnect to a fake service that holds one canned answer per action,
// then checks the request bodies, the program list and the verdict. A login sends checkUser and,
// once that is accepted, getVersions. The working server, the failed servers, the CA file and the
// random source are process-wide, so they are reset around the tests that use them. The fixture's
// urlserver argument leads straight to the fake; tests that clear it let the settings KSOX2 to
// KSOX4 and a random draw decide. The later tests call the server choice, name and date functions
// directly.
class KsoClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_kso_servers();
        set_kso_ca_file(service.ca_file());
        saved_arguments = program_globals().arguments;
        // This argument outranks the drawn server, so a login reaches the fake whatever the
        // settings or the draw would give.
        program_globals().arguments = {QStringLiteral("x"), QStringLiteral("urlserver=") + service.base()};
    }
    void TearDown() override {
        program_globals().arguments = saved_arguments;
        set_kso_ca_file({});
        // A test may install a lambda that refers to its own local variables; it must be dropped
        // here, before a later draw could call it.
        set_kso_random_source({});
        reset_kso_servers();
    }

    // Gathers the out-parameters of one login. An obvestilo of 0 comes with success, with an error
    // and with an empty offer alike, so it has to be read together with result and list.
    struct Login {
        ConnectResult result;
        std::unique_ptr<memdata::MemDataset> list;
        QString rez, status;
        QColor color, back;
        int obvestilo = 0;
    };
    Login connect(const QString& user = QStringLiteral("MERKO0042"), const QString& password = QStringLiteral("Geslo1")) {
        Login l;
        // The client is new for each login, so a later login in the same test can inherit only
        // process-wide state.
        TKSO client;
        SoapClientOptions options;
        l.result = client.ZeterConnect(user, password, options, l.list, l.rez, l.status, l.color, l.back, l.obvestilo);
        return l;
    }

    zeter::test::TempSettings settings;
    zeter::test::RecordingUiGuard ui;
    test::FakeVersionService service;
    QStringList saved_arguments;
};

TEST_F(KsoClientTest, AcceptedLoginLoadsTheListAndSendsOnlyTheSetElements) {
    service.set_answer("checkUser", test::check_user_answer(5, QStringLiteral("Dobrodošli")));
    const QString link = service.url("/files/prog.zip");
    // Five entries go in and two come out, 1 and 4. Entry 5 has a link, but its nil VerzijaDate
    // counts as no date, so it is dropped like entry 2; its unknown element does not make the
    // answer fail. Entry 4 stays although it has only a beta link.
    service.set_answer("getVersions",
                       test::get_versions_answer(
                           1, {test::program_xml("1", "Program", "prog.zip", link, 10),
                               // no VerzijaDate: not listed
                               "<ax:ID>2</ax:ID><ax:Name_File>x.zip</ax:Name_File><ax:DownloadLink>" + link +
                                   "</ax:DownloadLink>",
                               // no link at all: not listed
                               "<ax:ID>3</ax:ID><ax:VerzijaDate>2026-01-01T00:00:00Z</ax:VerzijaDate>",
                               test::program_xml("4", "Beta only", "beta.zip", {}, 10, link + "?v=2 3"),
                               "<ax:ID>5</ax:ID><ax:Unknown>kept out</ax:Unknown><ax:VerzijaDate xsi:nil=\"true\" "
                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/><ax:DownloadLink>" + link +
                                   "</ax:DownloadLink>"}));
    const Login l = connect("merko0042", "Geslo1");
    ASSERT_FALSE(l.result.failed()) << l.result.error.toStdString();
    EXPECT_EQ(l.obvestilo, 0);
    EXPECT_EQ(l.rez, "Dobrodošli");
    ASSERT_TRUE(l.list);
    ASSERT_EQ(l.list->record_count(), 2);
    l.list->first();
    EXPECT_EQ(l.list->field(l.list->field_index("Name_File")).value().toString(), "prog.zip");
    const QString stored_link = l.list->field(l.list->field_index("DownLoadLink")).value().toString();
    // A link without a query gets the installation id after "?".
    EXPECT_EQ(stored_link, link + "?serial=" + installation_id());
    l.list->next();
    // This link already has a query, so the id is joined with "&", and the blank in "2 3" is sent
    // as %20.
    EXPECT_EQ(l.list->field(l.list->field_index("DownLoadLinkBeta")).value().toString(),
              link + "?v=2%203&serial=" + installation_id());
    EXPECT_EQ(l.list->field(l.list->field_index("VerzijaDate")).value().toDateTime(),
              QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    EXPECT_TRUE(l.list->field(l.list->field_index("Izbrano")).is_null());

    ASSERT_EQ(service.actions(), (std::vector<QString>{"checkUser", "getVersions"}));
    const QByteArray body = service.bodies().front();
    // The login typed as merko0042 goes out as 42: the prefix is matched in any case and the
    // leading zeros fall away.
    EXPECT_TRUE(body.contains("<ns:User>42</ns:User>")) << body.toStdString();
    // The password is put in upper case before it is scrambled, Geslo1 becoming GESLO1, and a "#"
    // is set in front of the result.
    EXPECT_TRUE(body.contains(("<ns:Geslo>#" + scramble_text("GESLO1", true) + "</ns:Geslo>").toUtf8()));
    EXPECT_TRUE(body.contains(("<ns:SN>" + installation_id() + "</ns:SN>").toUtf8()));
    // The request element carries nothing it was not given.
    checkUser only_user;
    only_user.User = "1";
    const QByteArray one = soap_request("checkUser", only_user, {"urn:s", "urn:s/xsd"});
    EXPECT_TRUE(one.contains("<ns:checkUser><ns:User>1</ns:User></ns:checkUser>")) << one.toStdString();
}

TEST_F(KsoClientTest, VerdictsOfTheService) {
    struct Case {
        QByteArray check;
        QByteArray versions;
        int obvestilo;
        bool list;
        bool error;
        const char* what;
    };
    const QString link = service.url("/files/prog.zip");
    // A checkUser result of 5 lets the login go on, 0 is a refusal (obvestilo 3) and -1 an
    // internal error (obvestilo 2); neither verdict counts as a failed call. Faults and unreadable
    // answers do, and leave obvestilo at 0. A getVersions result of 0, or of 1 without programs,
    // gives neither an error nor a list.
    const std::vector<Case> cases = {
        {test::check_user_answer(-1, "Baza ne dela"), {}, 2, false, false, "internal error"},
        {test::check_user_answer(0, "Ne"), {}, 3, false, false, "refused"},
        {test::check_user_answer(5), test::get_versions_answer(0, {test::program_xml("1", "P", "p.zip", link, 1)}), 0,
         false, false, "getVersions 0"},
        {test::check_user_answer(5), test::get_versions_answer(1, {}), 0, false, false, "no program"},
        {test::check_user_answer(5), test::soap_fault("versions down"), 0, false, true, "fault of getVersions"},
        {test::soap_fault("no such user"), {}, 0, false, true, "fault of checkUser"},
        {"<soapenv:Envelope", {}, 0, false, true, "malformed"},
        {"", {}, 0, false, true, "empty"},
        {"<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + test::check_user_answer(5), {}, 0, false, true,
         "doctype"},
        {test::check_user_answer(5), test::get_versions_answer(1, {"<ax:VerzijaDate>yesterday</ax:VerzijaDate>"}), 0,
         false, true, "bad dateTime"},
    };
    for (const Case& c : cases) {
        // Without this a case would inherit the working and failed servers of the case before it.
        reset_kso_servers();
        service.set_answer("checkUser", c.check);
        service.set_answer("getVersions", c.versions);
        const Login l = connect();
        EXPECT_EQ(l.result.failed(), c.error) << c.what << ": " << l.result.error.toStdString();
        EXPECT_EQ(l.obvestilo, c.obvestilo) << c.what;
        EXPECT_EQ(bool(l.list), c.list) << c.what;
        if (c.obvestilo == 2) {
            EXPECT_EQ(l.status, "Interna napaka");
            EXPECT_EQ(l.rez, "Baza ne dela");
            EXPECT_EQ(l.back, QColor(Qt::red));
        }
    }
}

TEST_F(KsoClientTest, AnswerLargerThanTheLimitIsRefused) {
    // 50 << 20 puts 52,428,800 blanks in front of an answer that would otherwise accept the user.
    service.set_answer("checkUser", QByteArray(50 << 20, ' ') + test::check_user_answer(5));
    const Login l = connect();
    EXPECT_TRUE(l.result.failed());
    EXPECT_EQ(l.obvestilo, 0);
}

TEST_F(KsoClientTest, PlainHttpEndpointsAreRefused) {
    SoapClientOptions options;
    QString error;
    const QByteArray wsdl =
        "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
        "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "targetNamespace=\"urn:s\"><wsdl:types><xs:schema targetNamespace=\"urn:s/xsd\"/></wsdl:types>"
        "<wsdl:service name=\"KSOService\"><wsdl:port name=\"KSOServiceHttpSoap11Endpoint\">"
        "<soap:address location=\"ADDRESS\"/></wsdl:port></wsdl:service></wsdl:definitions>";
    // Plain http passes only for the loopback address here, and an https address that carries a
    // user and password is refused as well.
    for (const auto& [address, allowed] : std::vector<std::pair<QByteArray, bool>>{
             {"https://kso.example/soap", true},
             {"http://kso.example/soap", false},
             {"ftp://kso.example/soap", false},
             {"http://127.0.0.1:8080/soap", true},
             {"https://user:pw@kso.example/soap", false}}) {
        // The replacement works on a copy, so the template still holds ADDRESS for the next row.
        QByteArray text = wsdl;
        text.replace("ADDRESS", address);
        const auto port = bind_port_type(text, options, error);
        EXPECT_EQ(port.has_value(), allowed) << address.toStdString() << " " << error.toStdString();
        if (port) {
            EXPECT_EQ(port->endpoint(), QString::fromUtf8(address));
            // The data namespace comes from the schema's targetNamespace, not from that of the
            // definitions, which is urn:s.
            EXPECT_EQ(port->namespaces().data_objects, "urn:s/xsd");
        }
    }
    // The rule covers the address the WSDL is fetched from, not just the endpoint named inside it.
    EXPECT_FALSE(GetKSOServicePortType("http://kso.example/KsoServerV2.php?WSDL", options, error));
}

TEST_F(KsoClientTest, TimedOutFirstServerIsMarkedAndTheRetryWorks) {
    // The first server accepts connections and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString dead = QStringLiteral("https://localhost:%1").arg(silent.serverPort());
    write_setting(QString(), "KSOX2", dead, RegistryRoot::CurrentUser);
    write_setting(QString(), "KSOX3", service.base(), RegistryRoot::CurrentUser);
    write_setting(QString(), "KSOX4", service.base() + "/four", RegistryRoot::CurrentUser);
    program_globals().arguments = {QStringLiteral("x")};
    // Draw 10 falls below 30 and picks KSOX2, the silent server; draw 50 lies between 30 and 69
    // and picks KSOX3, the fake.
    std::vector<int> draws = {10, 50};
    set_kso_random_source([&] {
        const int d = draws.front();
        // The last draw is never removed, so further calls keep returning 50 and front() always
        // has an element.
        if (draws.size() > 1) draws.erase(draws.begin());
        return d;
    });
    service.set_answer("checkUser", test::check_user_answer(0));
    const Login l = connect();
    ASSERT_FALSE(l.result.failed()) << l.result.error.toStdString();
    // The fake answers 0, so a plain refusal without an error proves that the retry got through to
    // it.
    EXPECT_EQ(l.obvestilo, 3);
    EXPECT_EQ(kso_failed_servers(), (std::set<QString>{dead}));
    EXPECT_EQ(kso_working_server(), service.base());
}

TEST_F(KsoClientTest, SecondFailedLoginIsAnError) {
    write_setting(QString(), "KSOX2", "https://localhost:1", RegistryRoot::CurrentUser);
    write_setting(QString(), "KSOX3", "https://localhost:2", RegistryRoot::CurrentUser);
    write_setting(QString(), "KSOX4", "https://localhost:3", RegistryRoot::CurrentUser);
    program_globals().arguments = {};
    const Login l = connect();
    EXPECT_TRUE(l.result.failed());
    // The servers are drawn at random here, so only the number marked is certain: the first
    // failure marks its server, the second ends the login with an error and marks no other.
    EXPECT_EQ(kso_failed_servers().size(), 1u);
}

TEST(KsoServerChoice, DrawsPickServersAndSkipFailedOnes) {
    zeter::test::TempSettings settings;
    write_setting(QString(), "KSOX2", "https://two", RegistryRoot::CurrentUser);
    write_setting(QString(), "KSOX3", "https://three:10443", RegistryRoot::CurrentUser);
    write_setting(QString(), "KSOX4", "https://four", RegistryRoot::CurrentUser);
    struct Case {
        std::vector<int> draws;
        std::set<QString> failed;
        QString chosen;
        int draws_used;
    };
    // Draws 0 to 29 give the first server, 30 to 69 the second and 70 to 99 the third, tested at
    // both ends of each range. A draw that hits a failed server is thrown away: with the first two
    // failed, 0, 30, 0 and 50 are all wasted and only the fifth draw, 99, is taken.
    const std::vector<Case> cases = {
        {{0}, {}, "https://two", 1},
        {{29}, {}, "https://two", 1},
        {{30}, {}, "https://three:10443", 1},
        {{69}, {}, "https://three:10443", 1},
        {{70}, {}, "https://four", 1},
        {{99}, {}, "https://four", 1},
        {{0, 30, 0, 50, 99}, {"https://two", "https://three:10443"}, "https://four", 5},
        // all failed: the fourth after noting all three
        {{0, 50, 80}, {"https://two", "https://three:10443", "https://four"}, "https://four", 3},
        // an exact compare: another spelling is not the failed server
        {{0}, {"HTTPS://TWO"}, "https://two", 1},
    };
    for (const Case& c : cases) {
        reset_kso_servers();
        kso_failed_servers() = c.failed;
        std::size_t used = 0;
        // Past the end of the list the last draw repeats while used goes on counting, so too many
        // draws show up in the count instead of reading out of range.
        set_kso_random_source([&] { return c.draws[std::min(used++, c.draws.size() - 1)]; });
        EXPECT_EQ(choose_random_server(), c.chosen);
        EXPECT_EQ(kso_working_server(), c.chosen);
        EXPECT_EQ(int(used), c.draws_used);
    }
    // With every server failed and endless repeats the loop still ends.
    reset_kso_servers();
    // KSOX4 is not marked, so the loop cannot end by having met every server as failed. Each draw
    // of 0 hits the failed first server until the round limit hands over the last one.
    kso_failed_servers() = {"https://two", "https://three:10443"};
    int count = 0;
    set_kso_random_source([&] { ++count; return 0; });
    EXPECT_EQ(choose_random_server(), "https://four") << "only failed draws for 1000 rounds";
    EXPECT_EQ(count, 1000);
    set_kso_random_source({});
    reset_kso_servers();
}

TEST(KsoServerChoice, UrlServerArgumentWinsAndUserNames) {
    zeter::test::TempSettings settings;
    const QStringList saved = program_globals().arguments;
    program_globals().arguments = {"a", "x-UrlServer=https://mine:8443", "URLSERVER=https://second"};
    kso_working_server() = "https://chosen";
    // The key is found inside the argument in any letter case and cut out, so the "x-" before it
    // stays in the address. The first matching argument wins over the second and over the working
    // server.
    EXPECT_EQ(VrniDelujociServerUrl({}, TKSOKlic::tkZETER), "x-https://mine:8443/KsoServerV2.php?WSDL");
    program_globals().arguments = saved;
    EXPECT_EQ(VrniDelujociServerUrl({}, TKSOKlic::tkZETER), "https://chosen/KsoServerV2.php?WSDL");
    reset_kso_servers();

    // A MERKO name becomes its number, so MERKO0042 gives 42, and 0 if no number follows. IGJYQ257
    // maps to 1, and other names pass unchanged.
    for (const auto& [in, out] : std::vector<std::pair<QString, QString>>{{"IGJYQ257", "1"},
                                                                          {"igjyq257", "1"},
                                                                          {"MERKO0042", "42"},
                                                                          {"merko1", "1"},
                                                                          {"MERKOABCD", "0"},
                                                                          {"Janez", "Janez"}})
        EXPECT_EQ(normalize_service_user(in), out) << in.toStdString();
    const QString id = installation_id();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(installation_id(), id);
}

TEST(KsoMessages, DateTimesOfTheAnswers) {
    // A time without a zone is taken as local time and is not shifted.
    EXPECT_EQ(parse_xml_datetime("2026-12-01T10:00:00"), QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    EXPECT_EQ(parse_xml_datetime("2026-12-01T10:00:00.5Z"),
              QDateTime(QDate(2026, 12, 1), QTime(10, 0, 0, 500), Qt::UTC).toLocalTime());
    // 10:00 at +02:00 is 08:00 UTC; comparing in local time keeps the check valid in whatever zone
    // the test runs.
    EXPECT_EQ(parse_xml_datetime("2026-12-01T10:00:00+02:00"),
              QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC).toLocalTime());
    for (const char* bad : {"", "2026-13-01T00:00:00", "2026-12-01", "2026-12-01T25:00:00", "x2026-12-01T10:00:00"})
        EXPECT_FALSE(parse_xml_datetime(bad)) << bad;
}

}  // namespace
}  // namespace zeter::versions
