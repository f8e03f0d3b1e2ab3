// Microsoft login against the loopback identity platform: the service login with a
// certificate assertion the fake checks, or a client secret; the token store with scopes
// in any order and the key "default"; refresh and browser logins with their id_token
// rules; and items shared by store and objects.
#include "oauth_fixture.h"

#include "mail/oauth/msid.h"
#include "mail/oauth/oauth_error.h"
#include "mail/settings/mail_settings.h"

#include "core/crypto/certificate.h"
#include "core/crypto/crypto_error.h"
#include "core/settings/settings.h"
#include "core/system/clock.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FakeAnswer;

// The scope that most logins here ask for, as a QString so that it can be joined to other scopes
// and compared with the form fields the fake records.
const QString kScope = QString::fromLatin1(kGraphMailSendScope);

class Msid : public test::OAuthFixture {
protected:
    // Configures MerkoMail, the app that logs in as a service. With a cert the secret is the
    // password of that PKCS#12 file; with an empty cert it is the client secret itself. The empty
    // cert must be written too, because an unset CERT falls back on a default file name.
    void service_app(const QString& cert, const QString& secret) {
        test::write_oauth_setting("OAuth\\MerkoMail", "CLIENT_ID", fake_->microsoft_client_id);
        test::write_oauth_setting("OAuth\\MerkoMail", "CLIENT_SECRET", encipher(secret));
        test::write_oauth_setting("OAuth\\MerkoMail", "CERT", cert);
        test::write_oauth_setting("OAuth\\MerkoMail", "TENANT", fake_->tenant);
    }
    static QString encipher(const QString& s) { return encipher_mail_secret(s); }
    template <class F>
    static QString error_of(F f) {
        // Only an OAuthError is turned into text. An exception of another type leaves the helper
        // and fails the test.
        try {
            f();
        } catch (const OAuthError& e) {
            return e.text();
        }
        // A text of its own for the normal return, so that an error thrown with an empty text can
        // still be told from no error.
        return "no error";
    }
};

TEST_F(Msid, ServiceLoginWithACertificateAssertion) {
    const auto cert = make_rsa_certificate("app", "p12+&=%");
    fake_->set_assertion_certificate(cert.certificate);
    service_app(cert.pkcs12, "p12+&=%");
    TVMSID msid("MerkoMail");
    // The blanks around the scope must not reach the server: the form below holds exactly kScope.
    ASSERT_TRUE(msid.GetTokens("  " + kScope + " ", "", false)) << msid.Status().toStdString();
    EXPECT_EQ(fake_->assertion_errors(), QStringList());
    const auto call = fake_->requests("ms-token").back();
    EXPECT_EQ(call.path, "/ms/tenant-x/oauth2/v2.0/token");
    EXPECT_EQ(call.form.at("scope"), kScope);
    EXPECT_EQ(call.form.at("grant_type"), "client_credentials");
    // The configured secret only opened the key file here, so it must not travel in the request.
    EXPECT_EQ(call.form.count("client_secret"), 0u);
    // An empty hint: the item is kept under "default".
    ASSERT_EQ(microsoft_token_store().count("default"), 1u);
    EXPECT_EQ(msid.GetUserEMail(), "default");
    // Validity is an absolute time in milliseconds. The fixture's fake clock does not run on
    // between the login and this line, so the remainder can be compared exactly.
    EXPECT_EQ(msid.AccessTokenValidity() - clock().now_ms(), 3595 * 1000);
    EXPECT_TRUE(msid.HasScopes(kScope));
    EXPECT_EQ(box_texts(), QStringList());

    // With a hint the item is kept under the address; the provider's password wins.
    set_certificate_password_provider([](const QString&) { return QStringLiteral("p12+&=%"); });
    // With the configured secret emptied, only the provider's password can open the file, so a
    // successful login proves that it was asked.
    test::write_oauth_setting("OAuth\\MerkoMail", "CLIENT_SECRET", "");
    TVMSID named("MerkoMail");
    ASSERT_TRUE(named.GetTokens(kScope, "Posta@Firma.si", false));
    // The hint was given with capitals; the store's key is its lower-case form.
    EXPECT_EQ(microsoft_token_store().count("posta@firma.si"), 1u);
    // The provider is set for the whole process, not for this object, so it is taken back before
    // other tests open files with passwords of their own.
    set_certificate_password_provider({});
}

TEST_F(Msid, ServiceLoginFailures) {
    const auto rsa = make_rsa_certificate("app", "right");
    // This file opens with the right password, which leaves the kind of key as the only reason for
    // a refusal.
    const auto ec = make_rsa_certificate("ec", "right", "EC");
    fake_->set_assertion_certificate(rsa.certificate);
    // The error column is only a switch: empty expects a plain false, and any other text, here
    // "*", expects an OAuthError with some text. A file that is not found gives false; one that is
    // found but cannot be used throws.
    struct Case {
        const char* name;
        QString cert;
        QString secret;
        QString error;  // "" : false without an exception
        bool request;
    };
    const std::vector<Case> cases{
        {"missing certificate file", files_.filePath("missing.pfx"), "right", "", false},
        {"bare name not in the program folder", "MerkoSelfSignedAzureOfficeIMAP_POP-Private.pfx", "right", "", false},
        {"wrong password", rsa.pkcs12, "wrong", "*", false},
        {"EC key", ec.pkcs12, "right", "*", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_app(c.cert, c.secret);
        // The fake keeps counting across the rounds, so each round compares with its own starting
        // count. No case in the table may send a request.
        const int before = fake_->count("ms-token");
        TVMSID msid("MerkoMail");
        // Starts as true, so that the false expected below can only come from GetTokens.
        bool result = true;
        const QString error = error_of([&] { result = msid.GetTokens(kScope, "", false); });
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, "no error");
            EXPECT_FALSE(result);
        } else {
            EXPECT_NE(error, "no error");
            EXPECT_FALSE(error.isEmpty());
        }
        EXPECT_EQ(fake_->count("ms-token") - before, c.request ? 1 : 0);
        EXPECT_EQ(msid.AccessToken(), "");
    }
    // Refused by the identity platform: false, no box.
    service_app(rsa.pkcs12, "right");
    // Here the certificate is good and the request is sent; the refusal comes from the scripted
    // answer, and its HTTP status line ends up in Status().
    fake_->script("ms-token", {401, R"({"error":"invalid_client"})"});
    TVMSID msid("MerkoMail");
    EXPECT_FALSE(msid.GetTokens(kScope, "", false));
    EXPECT_EQ(msid.Status(), "401 Unauthorized");
    EXPECT_EQ(box_texts(), QStringList());
}

TEST_F(Msid, ServiceLoginWithAClientSecret) {
    service_app("", fake_->microsoft_client_secret);
    TVMSID msid("MerkoMail");
    ASSERT_TRUE(msid.GetTokens(kScope, "", false));
    // The secret holds characters with a meaning in a form body. Sent unescaped, the plus would be
    // read as a blank and the ampersand would end the field, leaving "m s".
    EXPECT_EQ(fake_->requests("ms-token").back().form.at("client_secret"), "m+s&e=c%ret");
}

TEST_F(Msid, StoredItemsServeTheScopesTheyHave) {
    const qint64 now = clock().now_ms();
    // Valid for 5000 ms of the fake clock, which the end of the test uses up exactly. The blanks
    // around the scopes are deliberate: they must not count as an empty word that the item has.
    auto item = std::make_shared<TMSIDTokenStoreItem>("stored", now + 5000, " Mail.Send User.Read ");
    item->UserInfo = std::make_unique<TJWT>();
    item->UserInfo->set_email("ana@firma.si");
    // When from_store is false the item is passed over and a browser login begins. That login is
    // made to fail, so the result, the token and the number of opened pages all tell which way was
    // taken.
    struct Case {
        const char* name;
        QString scopes;
        QString hint;
        bool from_store;
    };
    const std::vector<Case> cases{
        {"one scope", "Mail.Send", "ana@firma.si", true},
        {"two in the other order", "User.Read Mail.Send", " ANA@firma.si", true},
        {"two blanks ask for an empty word too", "User.Read  Mail.Send", "ana@firma.si", false},
        {"a scope it lacks", "Mail.Send Mail.Read", "ana@firma.si", false},
        {"case matters", "mail.send", "ana@firma.si", false},
        {"empty hint", "Mail.Send", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back each round, so that no case depends on what the one before left in the store.
        microsoft_token_store()["ana@firma.si"] = item;
        TVMSID msid;
        // Queued only when a box will come; an unused answer would be taken by a later round,
        // which the check of pending_answers rules out.
        if (!c.from_store) ui_->answer_next(false);  // the login that follows ends at the broker's box
        const bool ok = msid.GetTokens(c.scopes, c.hint, false);
        EXPECT_EQ(ok, c.from_store);
        EXPECT_EQ(msid.AccessToken() == "stored", c.from_store);
        EXPECT_EQ(opened_.size(), c.from_store ? 0u : 1u);
        opened_.clear();
        EXPECT_EQ(ui_->pending_answers(), 0);
    }
    // An empty request asks for nothing and is met, unlike the empty word between two blanks in
    // the table.
    EXPECT_TRUE(item->HasScopes(""));
    EXPECT_TRUE(item->HasScopes("User.Read"));

    // An object without an item has no scopes, not even for a blank request; the same question is
    // answered with true once GetTokens has taken the stored item.
    TVMSID none;
    EXPECT_FALSE(none.HasScopes(" "));
    EXPECT_EQ(none.AccessToken(), "");
    EXPECT_EQ(none.AccessTokenValidity(), 0);
    microsoft_token_store()["ana@firma.si"] = item;
    ASSERT_TRUE(none.GetTokens("Mail.Send", "ana@firma.si", false));
    EXPECT_TRUE(none.HasScopes(" "));
    clock_->advance(5000);  // valid until now: not used any more
    TVMSID later;
    // The login that replaces the expired item is closed at the broker's box, so false shows that
    // the item was not served. An item is used only while its validity lies after the current
    // time: 5000 - 5000 leaves 0 ms.
    ui_->answer_next(false);
    EXPECT_FALSE(later.GetTokens("Mail.Send", "ana@firma.si", false));
}

TEST_F(Msid, RefreshReadsTheUserFromTheIdToken) {
    fake_->valid_refresh_tokens = {"0.rt+&=%"};
    fake_->issued_refresh_token = "0.rt-renewed";
    // Leaves the token's lifetime unset, for which the validity below is 60 seconds from now.
    fake_->expires_in = std::nullopt;
    TVMSID msid;
    msid.setRefreshToken("0.rt+&=%");
    // The hint differs from the address in the id_token on purpose: the user and the store's key
    // must come from the token.
    ASSERT_TRUE(msid.GetTokens(kScope, "ana@firma.si", false));
    EXPECT_EQ(msid.GetUserEMail(), "Racun@Gmail.com");
    EXPECT_EQ(msid.GetUserGivenName(), "Ana Novak");
    // The refresh token in the answer replaces the one that was sent, so the next refresh uses the
    // renewed one.
    EXPECT_EQ(msid.RefreshToken(), "0.rt-renewed");
    EXPECT_EQ(msid.AccessTokenValidity() - clock().now_ms(), 60 * 1000);
    EXPECT_EQ(microsoft_token_store().count("racun@gmail.com"), 1u);
    const auto call = fake_->requests("ms-token").back();
    EXPECT_EQ(call.form.at("refresh_token"), "0.rt+&=%");
    EXPECT_EQ(call.form.at("client_secret"), "m+s&e=c%ret");
    EXPECT_EQ(call.form.count("scope"), 0u);
    EXPECT_TRUE(opened_.empty());
}

TEST_F(Msid, ARefreshAnsweredWithoutATokenGoesToTheBrowser) {
    fake_->valid_refresh_tokens = {"rt"};
    fake_->refresh_without_token = true;
    TVMSID msid;
    msid.setRefreshToken("rt");
    // The answer to the broker's box is queued before the call, since GetTokens shows the box and
    // waits for it before it returns.
    confirm();
    ASSERT_TRUE(msid.GetTokens(kScope, "ana@firma.si", false));
    EXPECT_FALSE(msid.AccessToken().isEmpty());
    ASSERT_EQ(opened_.size(), 1u);
    const QUrlQuery q(opened_[0]);
    // The browser login goes to "common" although a tenant is configured for this app; the service
    // login uses the tenant's own path.
    EXPECT_EQ(opened_[0].toString(QUrl::RemoveQuery), fake_->microsoft_login() + "common/oauth2/v2.0/authorize");
    EXPECT_EQ(q.queryItemValue("scope", QUrl::FullyDecoded), "openid profile offline_access email " + kScope);
    EXPECT_EQ(q.queryItemValue("redirect_uri", QUrl::FullyDecoded), fake_->broker_base() + "/MAuth/Code");
    EXPECT_EQ(q.queryItemValue("response_mode"), "query");
    EXPECT_EQ(q.queryItemValue("prompt"), "select_account");
    EXPECT_EQ(q.queryItemValue("login_hint", QUrl::FullyDecoded), "ana@firma.si");
    // The broker must have been given the same state that the login page carries, because GetCode
    // later asks for the code by that state.
    EXPECT_EQ(fake_->broker_states(), QStringList({q.queryItemValue("state")}));
    EXPECT_EQ(msid.RefreshToken(), "rt-new");
}

TEST_F(Msid, BrowserLoginAnswersThatCannotBeUsed) {
    struct Case {
        const char* name;
        // Run inside the loop and not while the table is built; otherwise the scripted answers of
        // all cases would be queued together.
        std::function<void()> arrange;
        QString error;
    };
    const QByteArray no_id = R"({"access_token":"at-x","expires_in":3600})";
    // The last two tokens fail at different steps: "abc" has no dot and so no payload, while
    // "a+b.c+d.e" has its three parts but uses a plus, which base64url does not allow.
    const std::vector<Case> cases{
        {"no id_token", [&] { fake_->script("ms-token", {200, no_id}); }, "Ne morem pridobiti OpenId podatke uporabnika."},
        {"id_token without email", [&] { fake_->id_token_without_email = true; },
         "Ne morem pridobiti e-poštnega naslova uporabnika"},
        {"id_token of another app",
         [&] {
             // The raw string ends inside the opened id_token value, and the last piece closes the
             // quote and the object. The token can be read, but its aud names another app, so it
             // counts as no user data at all.
             fake_->script("ms-token", {200, R"({"access_token":"at-x","id_token":")" +
                                                 test::fake_id_token(R"({"aud":"other","email":"a@b.si"})") + "\"}"});
         },
         "Ne morem pridobiti OpenId podatke uporabnika."},
        {"malformed id_token", [&] { fake_->script("ms-token", {200, R"({"access_token":"at-x","id_token":"abc"})"}); },
         "payload not found reading JWT"},
        {"id_token with bad base64url",
         [&] { fake_->script("ms-token", {200, R"({"access_token":"at-x","id_token":"a+b.c+d.e"})"}); },
         "Invalid base64url text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike a scripted answer, this flag stays set until it is changed, so it would spoil the
        // cases after the one that sets it.
        fake_->id_token_without_email = false;
        c.arrange();
        // Starting from an empty store, the check at the end proves that a refused login keeps
        // nothing, although its answer held an access token.
        microsoft_token_store().clear();
        TVMSID msid;
        confirm();
        EXPECT_EQ(error_of([&] { msid.GetTokens(kScope, "ana@firma.si", false); }), c.error);
        EXPECT_EQ(msid.AccessToken(), "");
        EXPECT_TRUE(microsoft_token_store().empty());
    }
}

TEST_F(Msid, TwoWrongCodesAskTwice) {
    fake_->script("ms-token", {400, R"({"error":"invalid_grant"})"});
    fake_->script("ms-token", {400, R"({"error":"invalid_grant"})"});
    TVMSID msid;
    // One confirmation for each code fetched: two are refused by the scripted answers, and the
    // third is exchanged by the fake itself.
    confirm(3);
    ASSERT_TRUE(msid.GetTokens(kScope, "", false));
    EXPECT_EQ(boxes_without_confirmations().filter(QString::fromUtf8("Napačna koda! Poskusite ponovno.")).size(), 2);
    EXPECT_EQ(fake_->count("GetCode"), 3);
}

TEST_F(Msid, AnItemTheStoreDropsStaysValidForItsObject) {
    fake_->valid_refresh_tokens = {"rt"};
    TVMSID first;
    first.setRefreshToken("rt");
    ASSERT_TRUE(first.GetTokens(kScope, "", false));
    const QString token = first.AccessToken();
    // The address is trimmed and lower-cased before the lookup, so this spelling finds the item
    // kept under the id_token's address.
    TVMSID::ClearToken("RACUN@gmail.com ");
    EXPECT_TRUE(microsoft_token_store().empty());
    EXPECT_EQ(first.AccessToken(), token);
    EXPECT_EQ(first.GetUserEMail(), "Racun@Gmail.com");
    // A newer login for the same address replaces the store's item, not the object's.
    TVMSID second;
    second.setRefreshToken("rt");
    ASSERT_TRUE(second.GetTokens(kScope, "", false));
    EXPECT_NE(second.AccessToken(), token);
    EXPECT_EQ(first.AccessToken(), token);
    // Compares pointers: the store and the second object share one item, not two equal ones.
    EXPECT_EQ(microsoft_token_store()["racun@gmail.com"], second.CurrentItem());
}

}  // namespace
}  // namespace zeter
