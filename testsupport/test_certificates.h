#pragma once
// A certificate authority made at test time with OpenSSL, and server certificates it
// issues, written as PEM files into a folder of the test: HTTPS clients are tested with
// verification on, against an authority no machine trusts.

#include <QString>
#include <QStringList>

namespace zeter::test {

struct PemPair {
    QString certificate;  // PEM file
    QString key;          // PEM file, unencrypted
};

class TestCertificateAuthority {
public:
    // Makes the authority's key and self-signed certificate in folder (throws on failure).
    explicit TestCertificateAuthority(const QString& folder);

    const QString& ca_file() const { return ca_.certificate; }
    // A server certificate signed by the authority for the DNS names and IP addresses
    // given ("localhost", "127.0.0.1"); file names start with name.
    PemPair issue_server(const QString& name, const QStringList& hosts) const;
    // As issue_server, but its validity ended a day ago.
    PemPair issue_expired(const QString& name, const QStringList& hosts) const;
    // A self-signed server certificate for the hosts, which the authority did not issue.
    PemPair self_signed(const QString& name, const QStringList& hosts) const;

private:
    QString folder_;
    PemPair ca_;
};

}  // namespace zeter::test
