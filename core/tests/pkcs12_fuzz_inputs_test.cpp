// The PKCS#12 files the fuzz runs keep (fuzz/corpus/pkcs12_files; first byte: the
// password, 0 "fuzz", 1 none, 2 a wrong one), loaded as the certificate store loads them:
// a file taken has its key and certificate, any other ends in an error naming it.
#include "core/crypto/certificate.h"
#include "core/crypto/crypto_error.h"
#include "testsupport/fuzz_inputs.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(Pkcs12FuzzInputs, EveryKeptFileLoadsWithItsKeyOrIsRefusedByName) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-p12-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    static const char* const passwords[] = {"fuzz", "", "napačno"};
    int loaded = 0, refused = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("pkcs12_files")) {
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        const QString password = QString::fromUtf8(passwords[static_cast<unsigned char>(in.bytes[0]) % 3]);
        const CertificatePasswordProvider previous =
            set_certificate_password_provider([password](const QString&) { return password; });
        const QString file = dir.filePath("certifikat.p12");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(in.bytes.mid(1));
        f.close();
        try {
            const std::unique_ptr<SigningCertificate> c = CertificateStore({file}).load(0);
            ASSERT_TRUE(c && c->key() && c->certificate());
            EXPECT_EQ(c->key_type(), "EC");
            EXPECT_EQ(c->subject_name(), "Podpis Test");
            ++loaded;
        } catch (const CryptoError& e) {
            EXPECT_TRUE(e.text().contains(file)) << e.text().toStdString();
            ++refused;
        }
        set_certificate_password_provider(previous);
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);  // the wrong password and the file without its key
}

}  // namespace
}  // namespace zeter
