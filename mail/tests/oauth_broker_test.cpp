// The OAuth broker client against the loopback broker: the enciphered state id with a
// fresh salt, every answer and failure text of AddId and GetCode, the user's close of the
// confirmation, and the apps' configured credentials.
#include "oauth_fixture.h"

#include "mail/oauth/oauth_broker.h"
#include "mail/settings/mail_settings.h"

#include "core/settings/settings.h"

#include <httplib.h>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FakeAnswer;

class OAuthBroker : public test::OAuthFixture {};

TEST_F(OAuthBroker, AddressesOfTheKinds) {
    // The setting ends in a slash here, while the fixture's own broker address works without one;
    // the result has a single slash either way.
    test::write_oauth_setting("OAuth", "POSREDNIK", "https://posrednik.example/");
    EXPECT_EQ(oauth_broker_url(0), "https://posrednik.example/GAuth/");
    EXPECT_EQ(oauth_broker_url(1), "https://posrednik.example/MAuth/");
    // Kinds other than 0 and 1 give an empty address instead of falling back on one of the two.
    EXPECT_EQ(oauth_broker_url(2), "");
    EXPECT_EQ(oauth_broker_url(-1), "");
}

TEST_F(OAuthBroker, TheStateTravelsEncipheredWithAFreshSaltEachCall) {
    const QString state = "0123456789ABCDEF0123456789ABCDEF";
    EXPECT_TRUE(oauth_broker_add_id(0, state));
    EXPECT_TRUE(oauth_broker_add_id(1, state));
    // The fake deciphers what it receives, so both calls must yield the plain state although their
    // salts and ids differ below.
    EXPECT_EQ(fake_->broker_states(), QStringList({state, state}));
    const auto calls = fake_->requests("AddId");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].path, "/broker/GAuth/AddId");
    EXPECT_EQ(calls[1].path, "/broker/MAuth/AddId");
    EXPECT_NE(calls[0].query.at("salt"), calls[1].query.at("salt"));
    EXPECT_NE(calls[0].query.at("id"), calls[1].query.at("id"));
    EXPECT_EQ(calls[0].query.at("origin"), "desktop");
    // The salt travels as Base64 and is 8 bytes long once decoded.
    EXPECT_EQ(QByteArray::fromBase64(calls[0].query.at("salt").toLatin1()).size(), 8);
    EXPECT_FALSE(calls[0].query.at("id").contains(state));
    EXPECT_EQ(box_texts(), QStringList());

    // GetCode carries no origin; the code comes back for the same state.
    EXPECT_EQ(fake_->complete_browser_login(
                  "https://x/?state=" + state + "&redirect_uri=" + QUrl::toPercentEncoding(fake_->broker_base() + "/GAuth/Code"),
                  "c+&=%"),
              "");
    // The code is already at the broker at this point; the queued confirmation stands for the
    // user's click that lets GetCode be sent.
    confirm();
    QString code;
    EXPECT_TRUE(oauth_broker_get_code(0, state, code));
    // The plus, ampersand, equals and percent signs must come through the broker's answer
    // unchanged, since the code is later sent on in a form.
    EXPECT_EQ(code, "c+&=%");
    EXPECT_EQ(fake_->requests("GetCode").at(0).query.count("origin"), 0u);
}

TEST_F(OAuthBroker, ClosingTheConfirmationMakesNoRequest) {
    ui_->answer_next(false);  // the window's close button
    // An old value shows that the output is emptied even when no request is made, so a caller
    // cannot take a stale code for a new one.
    QString code = "old";
    EXPECT_FALSE(oauth_broker_get_code(0, "S", code));
    EXPECT_EQ(code, "");
    EXPECT_EQ(fake_->count("GetCode"), 0);
    const auto& m = ui_->messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text.trimmed(), QString::fromUtf8("Po končanem postopku avtorizacije v brskalniku kliknite gumb \"V redu\"."));
}

TEST_F(OAuthBroker, EveryAnswerThatIsNoCodeIsReported) {
    const QString head = QString::fromUtf8("Napaka pri klicu OAuth API GetCode: ");
    struct Case {
        const char* name;
        FakeAnswer answer;
        QString text;
    };
    // An empty text means that only the beginning of the message is checked, because the reason
    // for a refused redirect is not fixed here. Only a numeric status 1 with data gives a code:
    // the text "1" is reported as an unknown answer.
    const std::vector<Case> cases{
        {"status 1 without data", {200, R"({"status":1})"}, head + "Ni kode"},
        {"no status", {200, R"({"data":"x"})"}, head + "Nepoznan odgovor"},
        {"status a text", {200, R"({"status":"1","data":"x"})"}, head + "Nepoznan odgovor"},
        {"HTML", {200, "<html><body>Hi</body></html>", "text/html"}, head + "Nepoznan odgovor"},
        {"status 0 with message", {200, R"({"status":0,"message":"Koda je potekla"})"}, head + "Koda je potekla"},
        {"status 2 without message", {200, R"({"status":2})"}, head + "Neznana napaka"},
        {"500", {500, "boom", "text/plain"}, head + "(500) Internal Server Error"},
        {"redirect to http", {302, {}, "", "http://example.com/GetCode"}, ""},
        {"redirect loop", {302, {}, "", "/broker/GAuth/GetCode"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_->script("GetCode", c.answer);
        // Each request uses up one scripted answer, so a single one would not keep the loop going.
        if (QString(c.name) == "redirect loop")
            for (int i = 0; i < 3; ++i) fake_->script("GetCode", c.answer);  // four answers: three redirects followed
        confirm();
        QString code;
        EXPECT_FALSE(oauth_broker_get_code(0, "S", code));
        EXPECT_EQ(code, "");
        // The boxes are handed over once, so each round sees only its own: exactly one besides the
        // confirmation.
        const QStringList boxes = boxes_without_confirmations();
        ASSERT_EQ(boxes.size(), 1);
        if (!c.text.isEmpty())
            EXPECT_EQ(boxes[0], c.text);
        else
            EXPECT_TRUE(boxes[0].startsWith(head)) << boxes[0].toStdString();
    }
    // Oversized: a body far beyond any code is cut off and reported.
    fake_->script("GetCode", {200, QByteArray(3 << 20, 'x')});
    confirm();
    QString code;
    EXPECT_FALSE(oauth_broker_get_code(0, "S", code));
    const QStringList boxes = boxes_without_confirmations();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(head + QString::fromUtf8("Odgovor je večji od"))) << boxes[0].toStdString();
}

TEST_F(OAuthBroker, AddIdFailuresAndUnusableConfiguration) {
    const QString head = "Napaka pri klicu OAuth API AddId: ";
    fake_->script("AddId", {404, "no", "text/plain"});
    EXPECT_FALSE(oauth_broker_add_id(0, "S"));
    EXPECT_EQ(box_texts(), QStringList({head + "(404) Not Found"}));

    // A broker whose certificate the test authority did not sign.
    const test::PemPair stranger = ca_->self_signed("stranger", {"localhost", "127.0.0.1"});
    test::HttpsLoopbackServer other(stranger);
    other.start();
    test::write_oauth_setting("OAuth", "POSREDNIK", other.url("/broker"));
    EXPECT_FALSE(oauth_broker_add_id(0, "S"));
    QStringList boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1);
    // The wording of the reason is left open, but more than five characters must follow the
    // heading, so that the box does not come without a reason.
    EXPECT_TRUE(boxes[0].startsWith(head) && boxes[0].size() > head.size() + 5) << boxes[0].toStdString();
    other.stop();

    // A refused connection.
    test::write_oauth_setting("OAuth", "POSREDNIK", QStringLiteral("https://127.0.0.1:%1/broker").arg(other.port()));
    EXPECT_FALSE(oauth_broker_add_id(1, "S"));
    boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(head)) << boxes[0].toStdString();

    // No pass phrase configured: nothing is sent.
    test::write_oauth_setting("OAuth", "POSREDNIK", fake_->broker_base());
    test::write_oauth_setting("OAuth", "POSREDNIK_GESLO", "");
    const int before = fake_->count("AddId");
    EXPECT_FALSE(oauth_broker_add_id(0, "S"));
    EXPECT_EQ(box_texts(), QStringList({head + "Geslo posrednika OAuth ni nastavljeno."}));
    EXPECT_EQ(fake_->count("AddId"), before);
}

TEST_F(OAuthBroker, AppCredentialsComeFromTheConfiguration) {
    TOAuthAppCredentials c;
    // The object is used again through the whole test and starts with old values: each call must
    // overwrite the fields, also with empty text when the app is unknown.
    c.ClientID = "stale";
    c.ClientSecret = "stale";
    google_app_credentials(c);
    EXPECT_EQ(c.ClientID, "google-app");
    EXPECT_EQ(c.ClientSecret, "g+s&e=c%ret");
    google_app_credentials(c, "MerkoApps");  // not a Google app
    EXPECT_EQ(c.ClientID, "");
    EXPECT_EQ(c.ClientSecret, "");

    QString tenant = "stale";
    microsoft_app_credentials(c, tenant);
    EXPECT_EQ(c.ClientID, fake_->microsoft_client_id);
    EXPECT_EQ(c.ClientSecret, "m+s&e=c%ret");
    EXPECT_EQ(c.LoginType, TOAuthLoginType::oaltCode);
    EXPECT_EQ(c.Cert, "");
    EXPECT_EQ(tenant, "tenant-x");

    // Only the id is set for this app. The login type and the certificate's file name come from
    // the program, while the secret and tenant of the call before must be gone.
    test::write_oauth_setting("OAuth\\MerkoMail", "CLIENT_ID", "svc");
    microsoft_app_credentials(c, tenant, "MerkoMail");
    EXPECT_EQ(c.ClientID, "svc");
    EXPECT_EQ(c.LoginType, TOAuthLoginType::oaltService);
    EXPECT_EQ(c.Cert, "MerkoSelfSignedAzureOfficeIMAP_POP-Private.pfx");
    EXPECT_EQ(c.ClientSecret, "");
    EXPECT_EQ(tenant, "");

    microsoft_app_credentials(c, tenant, "merkoapps");  // names are case-sensitive
    EXPECT_EQ(c.ClientID, "");
    EXPECT_EQ(tenant, "");

    // An undecipherable secret must neither throw nor be passed on as it stands.
    test::write_oauth_setting("OAuth\\merko-win", "CLIENT_SECRET", "not a cipher text");  // read as no secret
    google_app_credentials(c);
    EXPECT_EQ(c.ClientSecret, "");
}

}  // namespace
}  // namespace zeter
