#pragma once
// A mail test's world: its own settings file, a recorder for the boxes, the company
// state of a signed-in user of another program than this one, program and shared
// parameters, a test authority whose certificates the mail trusts, and attachment
// files in a folder of its own.

#include "core/state/company_state.h"

#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/smtp_sink.h"
#include "testsupport/temp_settings.h"
#include "testsupport/test_certificates.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zeter::test {

// The installation's default AES key and IV in the current settings file (the mail
// secrets are enciphered under it).
void install_test_aes_key();

class MailFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The stored settings of the user's all-databases location.
    void configure(int port, int encryption, bool authentication = false, int kind = 0,
                   const QString& user = {}, const QString& password = {});
    // A server with the test authority's certificate for localhost.
    std::unique_ptr<LoopbackSmtpServer> server(SmtpServerOptions options);
    // A file of the folder with these bytes.
    QString file(const QString& name, const QByteArray& data) const;
    QString folder() const { return files_.path(); }
    QStringList box_texts();

    static QByteArray pdf_bytes();
    static QByteArray binary_bytes();

public:  // the case tables' lambdas fill them
    TempSettings settings_;
    RecordingUiGuard ui_;
    ParameterStoreGuard program_;
    SharedParameterStoreGuard shared_;
    QTemporaryDir files_;
    std::unique_ptr<TestCertificateAuthority> ca_;
    PemPair certificate_;
};

}  // namespace zeter::test
