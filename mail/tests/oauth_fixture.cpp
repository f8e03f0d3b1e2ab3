/*
 * Builds the surroundings for the login tests and takes them down again. SetUp starts a loopback
 * server, writes its addresses and app credentials into the settings the code under test reads,
 * and replaces the desktop's opener. When a login opens its page, that opener records the address
 * and completes the login at the fake broker, so the code is waiting before the test's queued
 * confirmation lets GetCode ask for it. The token stores outlive a single test and are therefore
 * emptied on both sides of it.
 */
#include "oauth_fixture.h"

#include "mail/oauth/gmail_api.h"
#include "mail/oauth/msid.h"
#include "mail/settings/mail_settings.h"

#include "core/settings/settings.h"
#include "core/system/open_with_program.h"

#include <QProcess>

namespace zeter::test {

// The fake gets this phrase in plain form and the settings get it enciphered; both must match, or
// the fake could not decipher the states. Its special characters also test the way through the
// settings.
const char kBrokerPhrase[] = "Br0ker+Ph&se=";

void write_oauth_setting(const QString& section, const QString& key, const QString& value) {
    write_setting(section, key, value, RegistryRoot::Default, true);
}

int run_program(const QString& program, const QStringList& arguments, QString* output) {
    QProcess p;
    // Error output is merged in, so that a failed check can print the program's complaint.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A program that asks for input meets the end of the file at once instead of waiting for
    // someone to type.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, arguments);
    if (!p.waitForStarted(60000)) return -1;
    p.waitForFinished(120000);
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void OAuthFixture::SetUp() {
    // The base comes first: the fake below needs its certificate.
    MailFixture::SetUp();
    gmail_token_store().clear();
    microsoft_token_store().clear();
    fake_ = std::make_unique<FakeOAuthServer>(certificate_, QString::fromLatin1(kBrokerPhrase));
    write_oauth_setting("OAuth", "POSREDNIK", fake_->broker_base());
    write_oauth_setting("OAuth", "POSREDNIK_GESLO", encipher_mail_secret(QString::fromLatin1(kBrokerPhrase)));
    write_oauth_setting("OAuth", "GOOGLE_OAUTH", fake_->google_oauth());
    write_oauth_setting("OAuth", "GOOGLE_AVTORIZACIJA", fake_->google_authorize());
    write_oauth_setting("OAuth", "GOOGLE_API", fake_->google_api());
    write_oauth_setting("OAuth", "GMAIL_UPLOAD", fake_->gmail_upload());
    write_oauth_setting("OAuth", "MICROSOFT_PRIJAVA", fake_->microsoft_login());
    write_oauth_setting("OAuth", "GRAPH", fake_->graph());
    write_oauth_setting("OAuth\\merko-win", "CLIENT_ID", fake_->google_client_id);
    write_oauth_setting("OAuth\\merko-win", "CLIENT_SECRET", encipher_mail_secret(fake_->google_client_secret));
    write_oauth_setting("OAuth\\MerkoApps", "CLIENT_ID", fake_->microsoft_client_id);
    write_oauth_setting("OAuth\\MerkoApps", "CLIENT_SECRET", encipher_mail_secret(fake_->microsoft_client_secret));
    write_oauth_setting("OAuth\\MerkoApps", "TENANT", fake_->tenant);
    // Runs inside the login call itself. A false return plays a desktop that cannot open a
    // browser; an empty browser_code_ plays a user who opens the page and never signs in.
    set_desktop_opener([this](const QUrl& url) {
        opened_.push_back(url);
        if (!browser_opens_) return false;
        if (!browser_code_.isEmpty()) {
            // Fully encoded, so that the parameters nested in the address keep their escapes and
            // are split correctly.
            const QString error = fake_->complete_browser_login(url.toString(QUrl::FullyEncoded), browser_code_);
            EXPECT_EQ(error, "") << url.toString().toStdString();
        }
        return true;
    });
}

void OAuthFixture::TearDown() {
    // The opener holds this object and uses fake_, so it goes before either of them does.
    set_desktop_opener({});
    fake_.reset();
    gmail_token_store().clear();
    microsoft_token_store().clear();
    MailFixture::TearDown();
}

OAuthFixture::RsaCertificate OAuthFixture::make_rsa_certificate(const QString& name, const QString& password,
                                                                const QString& algorithm) {
    RsaCertificate c{files_.filePath(name + ".pem"), files_.filePath(name + ".key"), files_.filePath(name + ".pfx")};
    QString out;
    const QStringList key_args = algorithm == u"EC"
                                     ? QStringList{"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"}
                                     : QStringList{"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"};
    EXPECT_EQ(run_program("openssl", key_args + QStringList{"-out", c.key}, &out), 0) << out.toStdString();
    EXPECT_EQ(run_program("openssl", {"req", "-new", "-x509", "-key", c.key, "-out", c.certificate, "-days", "30",
                                      "-subj", "/CN=Zeter test app"},
                          &out),
              0)
        << out.toStdString();
    // The password is one element of an argument list with no shell between, so signs such as the
    // ampersand or percent arrive unchanged.
    EXPECT_EQ(run_program("openssl", {"pkcs12", "-export", "-inkey", c.key, "-in", c.certificate, "-out", c.pkcs12,
                                      "-passout", "pass:" + password},
                          &out),
              0)
        << out.toStdString();
    return c;
}

void OAuthFixture::confirm(int n) {
    for (int i = 0; i < n; ++i) ui_->answer_next(true);
}

QStringList OAuthFixture::boxes_without_confirmations() {
    QStringList out;
    for (const QString& t : box_texts())
        if (!t.startsWith(QString::fromUtf8("Po končanem postopku avtorizacije"))) out << t;
    return out;
}

}  // namespace zeter::test
