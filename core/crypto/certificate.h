#pragma once
// Signing certificates: a private key with its certificate and chain, loaded from a
// PKCS#12 file. The certificate store of the user (in place of the Windows store "MY")
// is the list of PKCS#12 files the setting "Certifikati" of section "Podpis" names: a
// folder (its *.p12 and *.pfx files in name order) or files separated by ";". Their
// passwords come from the installed password provider, never from a setting.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zeter {

class SigningCertificate {
public:
    ~SigningCertificate();
    SigningCertificate(const SigningCertificate&) = delete;
    SigningCertificate& operator=(const SigningCertificate&) = delete;

    // Throws CryptoError: missing file, wrong or missing password, no key in the file.
    static std::unique_ptr<SigningCertificate> load_pkcs12(const QString& file, const QString& password);

    QString subject_name() const;  // the certificate's common name (else the whole subject)
    QString key_type() const;      // "RSA", "EC", ...

    // OpenSSL objects, owned by this object: EVP_PKEY*, X509*, STACK_OF(X509)*.
    void* key() const { return key_; }
    void* certificate() const { return cert_; }
    void* chain() const { return chain_; }

private:
    SigningCertificate() = default;
    void* key_ = nullptr;
    void* cert_ = nullptr;
    void* chain_ = nullptr;
};

using CertificatePasswordProvider = std::function<QString(const QString& file)>;
// Installs the provider that asks for a PKCS#12 password; returns the previous one. Without
// one every password is empty.
CertificatePasswordProvider set_certificate_password_provider(CertificatePasswordProvider provider);
// The installed provider's password for the file; empty without a provider.
QString certificate_password(const QString& file);

// The user's certificate store.
class CertificateStore {
public:
    // The files of the setting; empty when it names none.
    static CertificateStore open();
    explicit CertificateStore(QStringList files) : files_(std::move(files)) {}

    int count() const { return static_cast<int>(files_.size()); }
    const QStringList& files() const { return files_; }
    // The certificate at index (password from the provider); throws CryptoError.
    std::unique_ptr<SigningCertificate> load(int index) const;

private:
    QStringList files_;
};

// Opens the user's store; true when it holds at least one certificate.
bool open_certificate_store(CertificateStore& store);

}  // namespace zeter
