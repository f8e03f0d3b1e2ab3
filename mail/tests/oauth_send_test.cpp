// Sending through Microsoft Graph, and OAuth2 accounts of Gmail and Office 365 sent by
// the mail service end to end: the message's exact bytes reach the fake upload and the
// fake Graph, and a renewed refresh token is stored enciphered in the store in force.
#include "oauth_fixture.h"

#include "mail/oauth/graph_api.h"
#include "mail/oauth/msid.h"
#include "mail/oauth/oauth_senders.h"
#include "mail/service/poslji_email.h"
#include "mail/settings/mail_settings.h"

#include "core/settings/settings.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FakeAnswer;

// Tests TVGraphAPI by itself, without the mail service: each test gets a token from the fake,
// hands raw bytes to SendMail and then looks at what the fake received or at Status().
class GraphApi : public test::OAuthFixture {
protected:
    // Gets an access token by a real refresh against the fake, after telling it that "rt" is
    // valid, so that the fake knows the token when it comes back with a message. The check is an
    // EXPECT because an ASSERT cannot stand in a function that returns a value; after a failed
    // refresh the test goes on with whatever AccessToken() gives.
    QString token() {
        fake_->valid_refresh_tokens = {"rt"};
        TVMSID msid;
        msid.setRefreshToken("rt");
        EXPECT_TRUE(msid.GetTokens(kGraphMailSendScope, "", false));
        return msid.AccessToken();
    }
};

TEST_F(GraphApi, SendsBase64LinesToTheSignedInUserOrANamedOne) {
    const QString at = token();
    QByteArray message;
    // 37 is odd, so i * 37 % 256 gives 200 different bytes: 0, 37, 74 ... and at i = 7, 259 % 256
    // = 3. Zero bytes, line breaks and bytes above 127 would show any handling of the message as
    // text.
    for (int i = 0; i < 200; ++i) message.append(static_cast<char>(i * 37 % 256));
    TVGraphAPI graph;
    ASSERT_TRUE(graph.SendMail(message, at, "")) << graph.Status().toStdString();
    EXPECT_EQ(graph.Status(), "");  // 202 without a body
    ASSERT_TRUE(graph.SendMail(message, at, "ana+x@firma.si"));
    const auto calls = fake_->requests("sendMail");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].path, "/graph/v1.0/me/sendMail");
    // The address is one segment of the path and goes in percent-encoded, + as %2B and @ as %40.
    EXPECT_EQ(calls[1].target, "/graph/v1.0/users/ana%2Bx%40firma.si/sendMail");
    EXPECT_EQ(calls[0].content_type, "text/plain");
    const QList<QByteArray> lines = calls[0].body.split('\n');
    ASSERT_EQ(lines.size(), 4);  // 200 bytes: 268 characters, three full lines and a rest
    // Splitting at \n leaves the \r on the line, so the comparison holds just for 76 characters
    // and one \r. A shorter line would get a second \r on the right side and differ. The fourth
    // line has the other 268 - 3 * 76 = 40 characters.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i], lines[i].left(76) + '\r') << i;
    EXPECT_FALSE(lines[3].endsWith('\r'));
    EXPECT_EQ(QByteArray::fromBase64(QByteArray(calls[0].body).replace("\r\n", "")), message);
}

TEST_F(GraphApi, RefusalsGiveTheReason) {
    const QString at = token();
    struct Case {
        FakeAnswer answer;
        QString status;
    };
    // The status is the error's message from the JSON body when there is one. An empty message, or
    // a body that is not JSON such as "down", falls back to the HTTP code and its phrase.
    const std::vector<Case> cases{
        {{403, R"({"error":{"code":"ErrorAccessDenied","message":"Access is denied."}})"}, "Access is denied."},
        {{400, R"({"error":{"message":""}})"}, "400 Bad Request"},
        {{503, "down", "text/plain"}, "503 Service Unavailable"},
    };
    // One object goes through all the cases, so each refusal has to replace the status the one
    // before it left.
    TVGraphAPI graph;
    for (const Case& c : cases) {
        fake_->script("sendMail", c.answer);
        EXPECT_FALSE(graph.SendMail(QByteArray("x"), at, ""));
        EXPECT_EQ(graph.Status(), c.status);
    }
    EXPECT_FALSE(graph.SendMail(QByteArray("x"), "not-issued", ""));
    EXPECT_EQ(graph.Status(), "Access token is empty.");
    // The object was made before this setting changed and still has to fail, so the address must
    // be read at the send and not in the constructor. The token is the good one; just the
    // connection can fail, and its wording is left open.
    test::write_oauth_setting("OAuth", "GRAPH", "https://127.0.0.1:1/v1.0/");
    EXPECT_FALSE(graph.SendMail(QByteArray("x"), at, ""));
    EXPECT_FALSE(graph.Status().isEmpty());
}

// The senders of the mail service, recording the bytes they are given.
class RecordingSender : public MailApiSender {
public:
    RecordingSender(std::unique_ptr<MailApiSender> inner, QByteArray* bytes) : inner_(std::move(inner)), bytes_(bytes) {}
    bool has_valid_token() override { return inner_->has_valid_token(); }
    bool get_tokens(const QString& hint, QString& refresh) override { return inner_->get_tokens(hint, refresh); }
    QString user_email() override { return inner_->user_email(); }
    // Notes the bytes before passing them on, so they are there even when the inner sender fails.
    // A second message overwrites the first.
    bool send_mail(const QByteArray& message, QString& status) override {
        *bytes_ = message;
        return inner_->send_mail(message, status);
    }

private:
    std::unique_ptr<MailApiSender> inner_;
    // Not owned: it points to the fixture's sent_, which has to outlive the sender.
    QByteArray* bytes_;
};

// Runs TvPosljiEmail with the real OAuth senders against the fake. The factory wraps each sender
// in a RecordingSender, so a test can compare the bytes the service built with those that arrived.
class OAuthAccounts : public test::OAuthFixture {
protected:
    void SetUp() override {
        OAuthFixture::SetUp();
        // The factory is shared by the whole process and the lambda holds this fixture, so the
        // previous one is kept and TearDown puts it back before the fixture goes.
        previous_ = set_mail_api_factory([this](MailApiKind kind) -> std::unique_ptr<MailApiSender> {
            return std::make_unique<RecordingSender>(make_oauth_mail_sender(kind), &sent_);
        });
    }
    void TearDown() override {
        set_mail_api_factory(previous_);
        OAuthFixture::TearDown();
    }
    // Login type 4 is OAuth2, and the host then decides between Gmail and Office 365. The token is
    // stored enciphered, as the service expects to find it, and an old password is stored beside
    // it so that a test can see it emptied.
    void account(const QString& host, const QString& user, const QString& refresh_token) {
        write_setting("Uporabniki", "HOST_SMTP", host);
        write_setting("Uporabniki", "PORT_SMTP", 587);
        write_setting("Uporabniki", "NASLOV_SMTP", user);
        write_setting("Uporabniki", "SSL_SMTP", 2);
        write_setting("Uporabniki", "AUTH_TYPE_SMTP", 4);
        write_setting("Uporabniki", "USER_SMTP", user);
        write_setting("Uporabniki", "OAUTH_TOKEN_SMTP", encipher_mail_secret(refresh_token));
        write_setting("Uporabniki", "PASS_SMTP_NEW", encipher_mail_secret("staro geslo"));
    }
    bool send() {
        TvPosljiEmail mail;
        mail.FZahtevajPotrditev = false;
        mail.FPrejemnik = "prejemnik@example.com";
        mail.FZadeva = QString::fromUtf8("Račun – čšž");
        mail.FOpis = QString::fromUtf8("Pozdravljeni,\r\nv prilogi je račun.");
        mail.BrezPodpisaEPoste = true;
        mail.DodajDatoteko(file("podatki.bin", binary_bytes()));
        return mail.PosljiEmail();
    }
    // Deciphers the value in the settings, so a token stored in the clear would fail here too.
    QString stored_refresh_token() {
        QString plain;
        EXPECT_TRUE(decipher_mail_secret(read_setting("Uporabniki", "OAUTH_TOKEN_SMTP", QString()).toString(), plain));
        return plain;
    }
    // No token of the fake and no refresh token in the clear in the settings file.
    void expect_no_token_in_settings(const QString& refresh_token) {
        // Looks through the raw bytes of the file, whatever key a token might have been written
        // under.
        const QByteArray ini = settings_.contents();
        for (const QString& t : fake_->access_tokens()) EXPECT_FALSE(ini.contains(t.toLatin1())) << t.toStdString();
        EXPECT_FALSE(ini.contains(refresh_token.toLatin1()));
    }

    MailApiFactory previous_;
    QByteArray sent_;
};

TEST_F(OAuthAccounts, GmailAccountLogsInInTheBrowserAndUploadsTheMessage) {
    // The fake is not told of "revoked-rt", so the refresh is refused and the login has to go
    // through the browser, which opened_ counts below.
    account("smtp.gmail.com", "racun@gmail.com", "revoked-rt");
    confirm();
    ASSERT_TRUE(send()) << box_texts().join("\n").toStdString();
    ASSERT_EQ(fake_->count("upload"), 1);
    EXPECT_FALSE(sent_.isEmpty());
    EXPECT_EQ(fake_->requests("upload")[0].body, sent_);
    EXPECT_TRUE(sent_.contains(mime_base64_lines(binary_bytes()).left(760)));
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_EQ(stored_refresh_token(), "rt-new");
    // The default "x" tells an emptied password from a missing one: a missing key would give "x"
    // and fail.
    EXPECT_EQ(read_setting("Uporabniki", "PASS_SMTP_NEW", QString("x")).toString(), "");
    expect_no_token_in_settings("rt-new");
    const QStringList boxes = boxes_without_confirmations();
    ASSERT_EQ(boxes.size(), 1);  // the browser notice only
    EXPECT_TRUE(boxes[0].startsWith(QString::fromUtf8("Zaradi potrebe po ponovni avtorizaciji")));

    // The next message of the process takes the stored access token: no login at all.
    const int logins = fake_->count("google-token");
    // send() makes a new TvPosljiEmail, so the access token has to be kept outside the mail
    // object.
    ASSERT_TRUE(send());
    EXPECT_EQ(fake_->count("google-token"), logins);
    EXPECT_EQ(fake_->count("upload"), 2);
}

TEST_F(OAuthAccounts, Office365AccountRefreshesAndSendsThroughGraph) {
    account("smtp.office365.com", "ana@firma.si", "0.rt-old");
    // With the old token accepted, a silent refresh is enough: no page is opened and no box shown.
    // The token that comes back replaces the old one in the settings.
    fake_->valid_refresh_tokens = {"0.rt-old"};
    ASSERT_TRUE(send()) << box_texts().join("\n").toStdString();
    const auto calls = fake_->requests("sendMail");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "/graph/v1.0/me/sendMail");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray(calls[0].body).replace("\r\n", "")), sent_);
    EXPECT_TRUE(sent_.contains("To: prejemnik@example.com"));
    EXPECT_EQ(stored_refresh_token(), "rt-new");
    expect_no_token_in_settings("rt-new");
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(box_texts(), QStringList());
}

TEST_F(OAuthAccounts, ARefusedLoginIsReportedAndNothingIsSent) {
    account("smtp.office365.com", "ana@firma.si", "0.rt-old");  // the fake knows no refresh token
    ui_->answer_next(false);                                     // and the user closes the broker box
    EXPECT_FALSE(send());
    EXPECT_EQ(fake_->count("sendMail"), 0);
    const QStringList boxes = boxes_without_confirmations();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().endsWith(QString::fromUtf8("Avtorizacija ni bila uspešna."))) << boxes.last().toStdString();
    // A failed login must not overwrite the stored token, so the next attempt starts from the same
    // one.
    EXPECT_EQ(stored_refresh_token(), "0.rt-old");
}

}  // namespace
}  // namespace zeter
