// PKCS#12 files as the certificate store loads them (the password from the installed
// provider; the first byte picks it): a file taken has its key and certificate, with a
// key type and a subject; any other ends in the store's own error, naming the file.

#include "fuzz/fuzz_support.h"

#include "core/crypto/certificate.h"
#include "core/crypto/crypto_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter;
    if (size == 0) return 0;
    static const char* const passwords[] = {"fuzz", "", "napačno"};
    const QString password = QString::fromUtf8(passwords[data[0] % 3]);
    set_certificate_password_provider([password](const QString&) { return password; });
    const QString file =
        fuzz::write_scratch_file(QStringLiteral("certifikat.p12"), fuzz::input_bytes(data + 1, size - 1));
    try {
        const std::unique_ptr<SigningCertificate> certificate = CertificateStore({file}).load(0);
        if (!certificate || !certificate->key() || !certificate->certificate())
            fuzz::fault("a certificate without its key");
        if (certificate->key_type().isEmpty()) fuzz::fault("a key without its type");
        (void)certificate->subject_name();
    } catch (const CryptoError& e) {
        if (!e.text().contains(file)) fuzz::fault("a refused file not named in its error");
    }
    return 0;
}
