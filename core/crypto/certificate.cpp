/*
 * Turns the PKCS#12 files named by a setting into objects that own their OpenSSL key, certificate
 * and chain. Opening a store only collects paths; a file is read when load is called with its
 * index, which asks the password provider and passes path and password to load_pkcs12. The
 * provider is one process-wide function, so it has to be installed before a protected file is
 * loaded. Failures to read or parse a file leave as CryptoError.
 */
#include "core/crypto/certificate.h"

#include "core/crypto/crypto_error.h"
#include "core/registration/registration_points.h"
#include "core/settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <mutex>

namespace zeter {

namespace {

// Built on the first call, so static initialisers of other source files may use it in any order.
CertificatePasswordProvider& password_provider() {
    static CertificatePasswordProvider provider;
    return provider;
}

[[maybe_unused]] const bool g_password_provider_enrolled = enrol_registration_point(
    "certificate_password_provider", [] { return static_cast<bool>(password_provider()); });

// Files exported by older programs protect the key with RC2 or 3DES, which OpenSSL 3
// keeps in its legacy provider.
void load_legacy_provider() {
    static std::once_flag once;
    // Loading a provider by hand stops OpenSSL from loading the default one by itself, so both are
    // loaded here, once per process.
    std::call_once(once, [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
    });
}

PKCS12* read_pkcs12(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw CryptoError(QStringLiteral("Certifikata %1 ni mogoče brati: %2").arg(file, f.errorString()));
    const QByteArray der = f.readAll();
    // d2i_PKCS12 moves this pointer forward as it parses, hence the separate variable. The parsed
    // object belongs to the caller, who must release it with PKCS12_free.
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
    if (!p12) {
        ERR_clear_error();
        throw CryptoError(QStringLiteral("Datoteka %1 ni certifikat PKCS#12.").arg(file));
    }
    return p12;
}

}  // namespace

SigningCertificate::~SigningCertificate() {
    // These free functions accept null, so an object that received only some of its parts is
    // destroyed correctly. sk_X509_pop_free releases the chain's certificates as well as the
    // stack.
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
    X509_free(static_cast<X509*>(cert_));
    sk_X509_pop_free(static_cast<STACK_OF(X509)*>(chain_), X509_free);
}

std::unique_ptr<SigningCertificate> SigningCertificate::load_pkcs12(const QString& file, const QString& password) {
    PKCS12* p12 = read_pkcs12(file);
    const QByteArray pw = password.toUtf8();
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    int ok = PKCS12_parse(p12, pw.constData(), &key, &cert, &chain);
    if (!ok) {
        ERR_clear_error();
        // The second attempt comes only after a failure, so a file that opens at once does not
        // pull in the legacy provider. A wrong password also passes here and fails twice.
        load_legacy_provider();
        ok = PKCS12_parse(p12, pw.constData(), &key, &cert, &chain);
    }
    if (!ok) {
        // A wrong password and a damaged file look alike; the MAC tells them apart.
        const bool bad_password = PKCS12_mac_present(p12) && !PKCS12_verify_mac(p12, pw.constData(), -1);
        PKCS12_free(p12);
        ERR_clear_error();
        throw CryptoError(bad_password ? QStringLiteral("Napačno ali manjkajoče geslo certifikata %1.").arg(file)
                                       : QStringLiteral("Certifikata %1 ni mogoče prebrati.").arg(file));
    }
    PKCS12_free(p12);
    auto c = std::unique_ptr<SigningCertificate>(new SigningCertificate);
    // Ownership moves to c before the check below, so the throw for a missing key or certificate
    // still frees whatever was parsed.
    c->key_ = key;
    c->cert_ = cert;
    c->chain_ = chain;
    if (!key || !cert) throw CryptoError(QStringLiteral("Certifikat %1 nima zasebnega ključa.").arg(file));
    return c;
}

QString SigningCertificate::subject_name() const {
    X509_NAME* name = X509_get_subject_name(static_cast<X509*>(cert_));
    char buf[512];
    // A result of 0 or less means there is no usable common name; the whole subject then goes into
    // the same buffer, cut to fit.
    if (X509_NAME_get_text_by_NID(name, NID_commonName, buf, sizeof buf) > 0) return QString::fromUtf8(buf);
    X509_NAME_oneline(name, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

QString SigningCertificate::key_type() const {
    const char* name = EVP_PKEY_get0_type_name(static_cast<EVP_PKEY*>(key_));
    return name ? QString::fromLatin1(name) : QString::number(EVP_PKEY_get_base_id(static_cast<EVP_PKEY*>(key_)));
}

CertificatePasswordProvider set_certificate_password_provider(CertificatePasswordProvider provider) {
    CertificatePasswordProvider previous = std::move(password_provider());
    password_provider() = std::move(provider);
    return previous;
}

QString certificate_password(const QString& file) {
    return password_provider() ? password_provider()(file) : QString();
}

CertificateStore CertificateStore::open() {
    const QString value = read_setting(QStringLiteral("Podpis"), QStringLiteral("Certifikati"), QString(), true,
                                       RegistryRoot::Default, true)
                              .toString()
                              .trimmed();
    QStringList files;
    if (value.isEmpty()) return CertificateStore(files);
    const QFileInfo info(value);
    if (info.isDir()) {
        for (const QFileInfo& f : QDir(value).entryInfoList({QStringLiteral("*.p12"), QStringLiteral("*.pfx")},
                                                            QDir::Files, QDir::Name | QDir::IgnoreCase))
            files << f.absoluteFilePath();
    } else {
        // A single path also ends here, and "a.p12; ;b.pfx" gives two entries. Existence is not
        // checked, so a missing file shows up only in load.
        for (const QString& part : value.split(u';', Qt::SkipEmptyParts))
            if (!part.trimmed().isEmpty()) files << part.trimmed();
    }
    return CertificateStore(files);
}

std::unique_ptr<SigningCertificate> CertificateStore::load(int index) const {
    if (index < 0 || index >= count()) throw CryptoError(QStringLiteral("Certifikata %1 ni v shrambi.").arg(index));
    const QString& file = files_.at(index);
    const QString password = password_provider() ? password_provider()(file) : QString();
    return SigningCertificate::load_pkcs12(file, password);
}

bool open_certificate_store(CertificateStore& store) {
    store = CertificateStore::open();
    return store.count() > 0;
}

}  // namespace zeter
