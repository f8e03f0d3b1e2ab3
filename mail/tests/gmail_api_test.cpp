// Google login and Gmail sending against the loopback fakes: the token store's
// shortcuts, the refresh with values that need encoding, validity on the program's clock,
// the browser login through the broker (wrong codes, a closed box, a refresh answered
// without a token), the userinfo 401 chain, and the upload of the message's exact bytes.
#include "oauth_fixture.h"

#include "mail/oauth/gmail_api.h"
#include "mail/oauth/oauth_error.h"

#include "core/settings/settings.h"
#include "core/system/clock.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FakeAnswer;

// Exercises TVGmailAPI against a fake of Google and of the login broker, which counts and keeps
// the requests it receives. GetTokens has three ways to a token, tried from cheap to dear: the
// shared token store, a refresh with the refresh token, and a login in the browser. The tests tell
// them apart by the number of token requests and of opened addresses. Since the store is shared by
// all TVGmailAPI objects, a test must clear it or fill it on purpose before it expects a
// particular way. Time comes from the program's clock, which the fixture can advance.
class GmailApi : public test::OAuthFixture {
protected:
    // Decodes the value fully, so the tests can compare with plain text although the address
    // carries it encoded.
    static QString query_item(const QUrl& url, const char* name) {
        return QUrlQuery(url).queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    }
};

TEST_F(GmailApi, StoreShortcutsNeedAHintAValidTokenAndNoForce) {
    // Taken once for the whole table. The row that is valid exactly until now relies on the clock
    // standing still between this line and GetTokens.
    const qint64 now = clock().now_ms();
    struct Case {
        const char* name;
        QString hint;
        qint64 valid_until;
        bool force;
        bool from_store;
    };
    // The hint is trimmed and compared without regard to case, and the token must be valid for
    // longer than now: now + 1000 is served from the store, now itself is not. A blank hint finds
    // nothing, although the store has just one entry.
    const std::vector<Case> cases{
        {"same address", "racun@gmail.com", now + 1000, false, true},
        {"other case and blanks", "  RACUN@gmail.COM ", now + 1000, false, true},
        {"empty hint", "", now + 1000, false, false},
        {"blank hint", "   ", now + 1000, false, false},
        {"valid until now", "racun@gmail.com", now, false, false},
        {"expired", "racun@gmail.com", now - 1, false, false},
        {"forced", "racun@gmail.com", now + 1000, true, false},
        {"other address", "drugi@gmail.com", now + 1000, false, false},
    };
    // Rows that miss the store must still succeed, so the fake accepts this refresh token. Its
    // characters would arrive changed if they were not encoded in the form.
    fake_->valid_refresh_tokens = {"rt+&=%"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gmail_token_store().clear();
        gmail_token_store()["racun@gmail.com"] = {"stored-token", c.valid_until};
        // The fake counts over the whole test, so each row compares with the count just before it.
        const int before = fake_->count("google-token");
        TVGmailAPI api;
        api.setRefreshToken("rt+&=%");
        ASSERT_TRUE(api.GetTokens(c.hint, c.force));
        EXPECT_EQ(api.AccessToken() == "stored-token", c.from_store);
        // Both ways return true; the request count proves that a stored token costs no call and
        // that a miss costs exactly one.
        EXPECT_EQ(fake_->count("google-token") - before, c.from_store ? 0 : 1);
        if (c.from_store) {
            EXPECT_EQ(api.AccessTokenValidity(), c.valid_until);
        }
    }
    EXPECT_EQ(box_texts(), QStringList());
}

TEST_F(GmailApi, RefreshEncodesEveryValueAndSetsTheValidity) {
    fake_->valid_refresh_tokens = {"1//rt+a&b=c%d"};
    struct Case {
        std::optional<QByteArray> expires_in;
        qint64 seconds;
    };
    // Five seconds are taken off the lifetime, also when it comes as a text: 3600 gives 3595 and
    // "120" gives 115. A missing, unreadable or negative value gives 60, and so does 5, which
    // would leave nothing after the deduction.
    const std::vector<Case> cases{{QByteArray("3600"), 3595}, {std::nullopt, 60}, {QByteArray("\"abc\""), 60},
                                  {QByteArray("-20"), 60},    {QByteArray("5"), 60}, {QByteArray("\"120\""), 115}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expires_in.value_or("missing").toStdString());
        fake_->expires_in = c.expires_in;
        // Without this the token of the previous row, still valid, would be taken from the store
        // and the new lifetime would not be read.
        gmail_token_store().clear();
        TVGmailAPI api;
        api.setRefreshToken("1//rt+a&b=c%d");
        ASSERT_TRUE(api.GetTokens("racun@gmail.com", false));
        EXPECT_EQ(api.AccessTokenValidity() - clock().now_ms(), c.seconds * 1000);
        EXPECT_TRUE(fake_->access_tokens().contains(api.AccessToken()));
        // The new token is stored under the account's address from userinfo.
        ASSERT_EQ(gmail_token_store().count("racun@gmail.com"), 1u);
        EXPECT_EQ(gmail_token_store()["racun@gmail.com"].Token, api.AccessToken());
        // The user data keep the spelling from userinfo, while the key in the store is in lower
        // case.
        EXPECT_EQ(api.GetUserEMail(), "Racun@Gmail.com");
        EXPECT_EQ(api.GetUserName(), "Ana Novak");
    }
    const auto calls = fake_->requests("google-token");
    // The values are compared after the fake has decoded the form, so an unencoded & or = would
    // have cut them short.
    EXPECT_EQ(calls.back().form.at("client_secret"), "g+s&e=c%ret");
    EXPECT_EQ(calls.back().form.at("refresh_token"), "1//rt+a&b=c%d");
    EXPECT_EQ(calls.back().form.at("grant_type"), "refresh_token");
    EXPECT_TRUE(opened_.empty());
    // Time passes on the program's clock: the token expires and the next use logs in again.
    TVGmailAPI api;
    api.setRefreshToken("1//rt+a&b=c%d");
    fake_->expires_in = QByteArray("3600");
    ASSERT_TRUE(api.GetTokens("racun@gmail.com", false));
    EXPECT_TRUE(api.HasValidToken());
    // The lifetime of 3600 seconds was shortened to 3595, so one second past that the token must
    // count as expired, though the server would still accept it.
    clock_->advance(3596 * 1000);
    EXPECT_FALSE(api.HasValidToken());
}

TEST_F(GmailApi, BrowserLoginThroughTheBroker) {
    TVGmailAPI api;
    api.setLoginHint("racun@gmail.com");
    // The answers must be waiting before GetTokens is called, since the boxes appear while that
    // call runs.
    confirm();
    ASSERT_TRUE(api.GetTokens("racun@gmail.com", false));
    EXPECT_EQ(api.RefreshToken(), "rt-new");
    ASSERT_EQ(opened_.size(), 1u);
    const QUrl& url = opened_[0];
    EXPECT_EQ(url.toString(QUrl::RemoveQuery), fake_->google_authorize());
    EXPECT_EQ(query_item(url, "client_id"), "google-app");
    // Google sends the code to the broker and not to the program, which then fetches it from there
    // by the state.
    EXPECT_EQ(query_item(url, "redirect_uri"), fake_->broker_base() + "/GAuth/Code");
    EXPECT_EQ(query_item(url, "scope"),
              "https://www.googleapis.com/auth/gmail.send https://www.googleapis.com/auth/userinfo.email "
              "https://www.googleapis.com/auth/userinfo.profile");
    EXPECT_EQ(query_item(url, "access_type"), "offline");
    EXPECT_EQ(query_item(url, "login_hint"), "racun@gmail.com");
    EXPECT_EQ(query_item(url, "prompt"), "consent");
    EXPECT_EQ(query_item(url, "response_type"), "code");
    const QString state = query_item(url, "state");
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(state).hasMatch()) << state.toStdString();
    // The state in the opened address and the one the broker is asked for must be the same,
    // otherwise the program could not find the code of its own login.
    EXPECT_EQ(fake_->broker_states(), QStringList({state}));
    // Secrets stay out of the address.
    EXPECT_FALSE(url.toString().contains("c%ret")) << url.toString().toStdString();
    const QStringList boxes = box_texts();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].startsWith(QString::fromUtf8("Zaradi potrebe po ponovni avtorizaciji"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("e–pošte preko Merko programov.")));
    const auto exchange = fake_->requests("google-token").back();
    EXPECT_EQ(exchange.form.at("code"), "code-1");
    EXPECT_EQ(exchange.form.at("grant_type"), "authorization_code");

    // Without a refresh token in the answer the object has none afterwards.
    fake_->issued_refresh_token.clear();
    browser_code_ = "code-2";
    TVGmailAPI second;
    second.setRefreshToken("revoked");
    confirm();
    // The hint is empty, so the token stored by the first login is not used and the browser opens
    // again. The answer then carries no refresh token, and the old one must not survive.
    ASSERT_TRUE(second.GetTokens("", false));
    EXPECT_EQ(second.RefreshToken(), "");
    EXPECT_FALSE(opened_.back().toString().contains("login_hint"));
}

TEST_F(GmailApi, TwoWrongCodesAskTwiceAndAClosedBoxEndsTheLogin) {
    // Scripted answers are used up in order, one per request: two refused codes, after which the
    // fake answers normally.
    fake_->script("google-token", {400, R"({"error":"invalid_grant"})"});
    fake_->script("google-token", {400, R"({"error":"invalid_grant"})"});
    TVGmailAPI api;
    confirm(3);
    ASSERT_TRUE(api.GetTokens("racun@gmail.com", false));
    // Each wrong code leads to a new question to the broker: two refusals and the success make
    // three.
    EXPECT_EQ(fake_->count("GetCode"), 3);
    EXPECT_EQ(boxes_without_confirmations().filter(QString::fromUtf8("Napačna koda! Poskusite ponovno.")).size(), 2);

    // The user closes the box after one wrong code: no token, no loop.
    fake_->script("google-token", {400, R"({"error":"invalid_grant"})"});
    browser_code_ = "code-2";
    // The first login left a valid token for the same address, which would otherwise end this call
    // before any box appeared.
    gmail_token_store().clear();
    TVGmailAPI closed;
    confirm(1);
    // One confirmation and then a closed box. The check below that no answer is left shows that
    // both were used.
    ui_->answer_next(false);
    EXPECT_FALSE(closed.GetTokens("racun@gmail.com", false));
    EXPECT_EQ(closed.AccessToken(), "");
    EXPECT_EQ(ui_->pending_answers(), 0);

    // The browser cannot be opened.
    browser_opens_ = false;
    gmail_token_store().clear();
    TVGmailAPI no_browser;
    EXPECT_FALSE(no_browser.GetTokens("racun@gmail.com", false));
}

TEST_F(GmailApi, ARefreshAnsweredWithoutATokenGoesToTheBrowserOnce) {
    fake_->valid_refresh_tokens = {"rt"};
    fake_->refresh_without_token = true;
    TVGmailAPI api;
    api.setRefreshToken("rt");
    confirm();
    ASSERT_TRUE(api.GetTokens("racun@gmail.com", false));
    EXPECT_EQ(opened_.size(), 1u);
    // The first request is the refresh that brings no token, the second the exchange of the
    // browser's code. A third would mean that the refresh had been tried again.
    EXPECT_EQ(fake_->count("google-token"), 2);
    EXPECT_FALSE(api.AccessToken().isEmpty());
}

TEST_F(GmailApi, UserinfoThatKeepsRefusingEndsAfterOneForcedLogin) {
    fake_->valid_refresh_tokens = {"rt"};
    // Far more refusals than the limit checked below, so the chain has to end by its own rule and
    // not because the fake begins to accept.
    for (int i = 0; i < 20; ++i) fake_->script("userinfo", {401, R"({"error":{"code":401}})"});
    TVGmailAPI api;
    api.setRefreshToken("rt");
    api.setLoginHint("racun@gmail.com");
    // The login counts as successful once there is an access token; the refused user data only
    // leave the address and the id empty.
    EXPECT_TRUE(api.GetTokens("racun@gmail.com", false));
    EXPECT_EQ(api.GetUserEMail(), "");
    EXPECT_EQ(api.GetUserID(), "");
    EXPECT_EQ(fake_->count("google-token"), 2);  // the first login and one forced login
    EXPECT_LE(fake_->count("userinfo"), 5);
    // Entries are stored under the address from userinfo. As that was never learnt, nothing may be
    // stored, not even under the hint.
    EXPECT_TRUE(gmail_token_store().empty());
    // The forced login is satisfied by the refresh token, so the user is not sent to the browser.
    EXPECT_TRUE(opened_.empty());
}

TEST_F(GmailApi, SendMailUploadsTheExactBytesAfterOneUserinfo) {
    {
        // A token the fake issued goes into the store.
        TVGmailAPI seed;
        fake_->valid_refresh_tokens = {"rt"};
        seed.setRefreshToken("rt");
        // Forced, so that the token surely comes from the fake, which must recognise it later at
        // userinfo and at the upload.
        ASSERT_TRUE(seed.GetTokens("racun@gmail.com", true));
    }
    const int userinfo_before = fake_->count("userinfo");
    QByteArray message("From: racun@gmail.com\r\nSubject: =?UTF-8?B?xI0=?=\r\n\r\n");
    static constexpr char kTail[] = "\xe8\x9a\xff\x00 Latin-2 and NUL\r\n";
    // The length is given because the bytes contain a NUL, at which a plain append would stop. The
    // minus one leaves out the terminator that the compiler adds.
    message.append(kTail, sizeof kTail - 1);
    TVGmailAPI api;
    api.setLoginHint("racun@gmail.com");
    ASSERT_TRUE(api.GetTokens("racun@gmail.com", false));  // from the store: no user data yet
    EXPECT_EQ(fake_->count("userinfo"), userinfo_before);
    EXPECT_TRUE(api.SendMail(message)) << api.Status().toStdString();
    // A token from the store brings no user data, so SendMail has to fetch them itself, and only
    // once.
    EXPECT_EQ(fake_->count("userinfo"), userinfo_before + 1);
    const auto uploads = fake_->requests("upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].path, "/google/upload/gmail/v1/users/10987/messages/send");
    EXPECT_EQ(uploads[0].body, message);
    EXPECT_EQ(uploads[0].content_type, "message/rfc822");
    EXPECT_EQ(api.Status(), "");
}

TEST_F(GmailApi, SendMailFailures) {
    fake_->valid_refresh_tokens = {"rt"};
    TVGmailAPI api;
    api.setRefreshToken("rt");
    api.setLoginHint("racun@gmail.com");
    ASSERT_TRUE(api.GetTokens("racun@gmail.com", false));
    struct Case {
        FakeAnswer answer;
        QString status;
    };
    // The status is the message from the JSON error where there is one; an empty message or an
    // answer that is not JSON falls back to the HTTP code and its phrase. Even 201 counts as a
    // failure.
    const std::vector<Case> cases{
        {{403, R"({"error":{"errors":[{"message":"Daily limit"}],"code":403}})"}, "Daily limit"},
        {{403, R"({"error":{"errors":[{"message":""}]}})"}, "403 Forbidden"},
        {{500, "<html>oops</html>", "text/html"}, "500 Internal Server Error"},
        {{201, R"({"id":"x"})"}, "201 Created"},
    };
    for (const Case& c : cases) {
        fake_->script("upload", c.answer);
        EXPECT_FALSE(api.SendMail(QByteArray("x")));
        EXPECT_EQ(api.Status(), c.status);
    }
    // No token can be had: a box, and nothing is uploaded.
    const int uploads = fake_->count("upload");
    // This object has neither a hint nor a refresh token, so the token stored for the other one
    // does not help it. The declined box then ends the login.
    TVGmailAPI none;
    ui_->answer_next(false);
    EXPECT_FALSE(none.SendMail(QByteArray("x")));
    EXPECT_EQ(boxes_without_confirmations().last(), "Napaka pri prijavi v Gmail,");
    EXPECT_EQ(fake_->count("upload"), uploads);
}

TEST_F(GmailApi, ClearTokenRemovesTheEntryOfTheAddress) {
    gmail_token_store()["racun@gmail.com"] = {"t", clock().now_ms() + 1000};
    // An address without an entry must leave the others alone. The next call removes the entry,
    // since the address is trimmed and put in lower case first, as in GetTokens.
    TVGmailAPI::ClearToken("nobody@gmail.com");
    EXPECT_EQ(gmail_token_store().size(), 1u);
    TVGmailAPI::ClearToken(" Racun@GMAIL.com ");
    EXPECT_TRUE(gmail_token_store().empty());
}

}  // namespace
}  // namespace zeter
