/*
 * Builds X.509 certificates with OpenSSL and writes each one with its private key as a pair of PEM
 * files. The constructor makes the self-signed authority and keeps just the two file paths, so
 * issue_server and issue_expired read the authority back from disk before signing; those files
 * must stay in place while certificates are issued. All certificates pass through make_certificate
 * and write_pair. Steps that are checked report through fail, which throws std::runtime_error.
 */
#include "testsupport/test_certificates.h"

#include <QHostAddress>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace zeter::test {

namespace {

// One deleter serves both handle types by overload, so a throw from fail between creation and
// writing still frees the OpenSSL objects.
struct Deleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter>;
using Cert = std::unique_ptr<X509, Deleter>;

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string("test certificate: ") + what); }

Key new_key() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) fail("key");
    return Key(key);
}

// The key must already be set in cert: the value "hash" of the subject key identifier is computed
// from it.
void add_extension(X509* cert, X509* issuer, int nid, const QString& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.toUtf8().constData());
    if (!ext) fail("extension");
    // X509_add_ext appends a copy (-1 means at the end), so the original is freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer gives a self-signed certificate: its own subject becomes the issuer and key signs
// it. The validity bounds are seconds relative to now, by default from an hour ago to seven days
// ahead.
Cert make_certificate(EVP_PKEY* key, const QString& common_name, X509* issuer, EVP_PKEY* issuer_key, bool ca,
                      const QStringList& hosts, long serial, long not_before = -3600,
                      long not_after = 7L * 24 * 3600) {
    Cert cert(X509_new());
    if (!cert) fail("certificate");
    X509* c = cert.get();
    // The field counts from zero: 2 means version 3, which extensions need.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    X509_gmtime_adj(X509_getm_notBefore(c), not_before);
    X509_gmtime_adj(X509_getm_notAfter(c), not_after);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Zeter test"), -1, -1,
                               0);
    const QByteArray cn = common_name.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1,
                               -1, 0);
    X509* signer = issuer ? issuer : c;
    // Copies the name as it is now, so a self-signed certificate needs its subject complete before
    // this.
    X509_set_issuer_name(c, X509_get_subject_name(signer));
    if (ca) {
        add_extension(c, signer, NID_basic_constraints, QStringLiteral("critical,CA:TRUE"));
        add_extension(c, signer, NID_key_usage, QStringLiteral("critical,keyCertSign,cRLSign"));
    } else {
        add_extension(c, signer, NID_basic_constraints, QStringLiteral("critical,CA:FALSE"));
        add_extension(c, signer, NID_key_usage, QStringLiteral("critical,digitalSignature"));
        add_extension(c, signer, NID_ext_key_usage, QStringLiteral("serverAuth"));
        QStringList names;
        for (const QString& h : hosts) names << (QHostAddress(h).isNull() ? "DNS:" : "IP:") + h;
        if (!names.isEmpty()) add_extension(c, signer, NID_subject_alt_name, names.join(u','));
    }
    add_extension(c, signer, NID_subject_key_identifier, QStringLiteral("hash"));
    // Signing comes last because the signature covers the fields and extensions set above.
    if (!X509_sign(c, issuer_key ? issuer_key : key, EVP_sha256())) fail("signature");
    return cert;
}

// Exactly one of cert and key is given; the other is null and selects what is written.
void write_pem(const QString& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f) fail("file");
    const bool ok = cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose stands first so that the file is closed even after a failed write, and so that an
    // error while flushing counts too.
    if (std::fclose(f) != 0 || !ok) fail("PEM");
}

PemPair write_pair(const QString& folder, const QString& name, X509* cert, EVP_PKEY* key) {
    PemPair p{folder + '/' + name + "_cert.pem", folder + '/' + name + "_key.pem"};
    write_pem(p.certificate, cert, nullptr);
    write_pem(p.key, nullptr, key);
    return p;
}

Key read_key(const QString& path) {
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "rb");
    if (!f) fail("key file");
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!key) fail("key read");
    return Key(key);
}

Cert read_cert(const QString& path) {
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "rb");
    if (!f) fail("certificate file");
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!cert) fail("certificate read");
    return Cert(cert);
}

long next_serial() {
    static long serial = 1000;
    return ++serial;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const QString& folder) : folder_(folder) {
    Key key = new_key();
    Cert cert = make_certificate(key.get(), QStringLiteral("Zeter test CA"), nullptr, nullptr, true, {}, 1);
    ca_ = write_pair(folder_, QStringLiteral("ca"), cert.get(), key.get());
}

PemPair TestCertificateAuthority::issue_server(const QString& name, const QStringList& hosts) const {
    Key ca_key = read_key(ca_.key);
    Cert ca_cert = read_cert(ca_.certificate);
    Key key = new_key();
    // Without hosts the common name falls back to name.
    Cert cert = make_certificate(key.get(), hosts.value(0, name), ca_cert.get(), ca_key.get(), false, hosts,
                                 next_serial());
    return write_pair(folder_, name, cert.get(), key.get());
}

PemPair TestCertificateAuthority::issue_expired(const QString& name, const QStringList& hosts) const {
    Key ca_key = read_key(ca_.key);
    Cert ca_cert = read_cert(ca_.certificate);
    Key key = new_key();
    // Valid from 30 days ago until 24 hours ago.
    Cert cert = make_certificate(key.get(), hosts.value(0, name), ca_cert.get(), ca_key.get(), false, hosts,
                                 next_serial(), -30L * 24 * 3600, -24L * 3600);
    return write_pair(folder_, name, cert.get(), key.get());
}

PemPair TestCertificateAuthority::self_signed(const QString& name, const QStringList& hosts) const {
    Key key = new_key();
    Cert cert = make_certificate(key.get(), hosts.value(0, name), nullptr, nullptr, false, hosts, next_serial());
    return write_pair(folder_, name, cert.get(), key.get());
}

}  // namespace zeter::test
