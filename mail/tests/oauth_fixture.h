#pragma once
// The world of the account-login tests: the mail test world plus the loopback OAuth fakes
// (broker, Google, Microsoft, Graph) as the configured endpoints, the apps' configured
// ids and enciphered secrets, a fake clock for token validity, empty token stores and a
// scripted browser that completes the login at the fake broker.

#include "mail_fixture.h"

#include "testsupport/fake_clock.h"
#include "testsupport/fake_oauth.h"

#include <QUrl>

#include <functional>

namespace zeter::test {

extern const char kBrokerPhrase[];

// A setting of the OAuth sections (shared by the suite's programs).
void write_oauth_setting(const QString& section, const QString& key, const QString& value);

// Runs a program (argument list, no shell); its exit code, -1 when it did not run.
int run_program(const QString& program, const QStringList& arguments, QString* output = nullptr);

class OAuthFixture : public MailFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // An RSA certificate and key (PEM) with a PKCS#12 file under password, made by the
    // openssl command in the test's folder; file names start with name.
    struct RsaCertificate {
        QString certificate;
        QString key;
        QString pkcs12;
    };
    RsaCertificate make_rsa_certificate(const QString& name, const QString& password, const QString& algorithm = "RSA");

    // The user confirms the broker box n more times (each GetCode).
    void confirm(int n = 1);
    // Box texts without the "V redu" confirmations.
    QStringList boxes_without_confirmations();

    std::unique_ptr<FakeOAuthServer> fake_;
    FakeClockGuard clock_;
    std::vector<QUrl> opened_;  // what the browser was asked to open
    // The code the provider sends to the broker when the browser opens; empty: the user
    // never signs in.
    QString browser_code_ = "code-1";
    bool browser_opens_ = true;
};

}  // namespace zeter::test
