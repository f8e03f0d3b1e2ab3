/*
 * Computes MD5 and SHA-256 through one small wrapper that owns an OpenSSL context and turns each
 * failing call into a CryptoError. A digest is built by construction, any number of updates and
 * one call of final. Texts go in as a single block, files in blocks of 64 KiB, so a large file is
 * not held in memory.
 */
#include "core/crypto/digests.h"

#include "core/crypto/crypto_error.h"
#include "core/text/win1250.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace zeter {

namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

class Digest {
public:
    explicit Digest(const EVP_MD* md) : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), md, nullptr) != 1) throw CryptoError(openssl_error_text());
    }
    void update(const char* data, qsizetype n) {
        if (n > 0 && EVP_DigestUpdate(ctx_.get(), data, static_cast<size_t>(n)) != 1)
            throw CryptoError(openssl_error_text());
    }
    // Ends the object's use: the context takes no more data afterwards. The length comes from
    // OpenSSL, 16 bytes for MD5 and 32 for SHA-256.
    QByteArray final() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (EVP_DigestFinal_ex(ctx_.get(), out, &len) != 1) throw CryptoError(openssl_error_text());
        return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(len));
    }

private:
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx_;
};

}  // namespace

QByteArray md5_digest(const QByteArray& text) {
    QByteArray seven_bit;
    seven_bit.reserve(text.size());
    // In Windows-1250 "Č" is the byte 0xC8 and drops out, so "Čas" and "as" have the same digest.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 128) seven_bit.append(c);
    Digest d(EVP_md5());
    d.update(seven_bit.constData(), seven_bit.size());
    return d.final();
}

QString md5_hex(const QString& text) { return QString::fromLatin1(md5_digest(to_win1250(text)).toHex().toUpper()); }

QString file_md5_hex(const QString& file_name) {
    QFile f(file_name);
    if (!f.exists()) return {};
    if (!f.open(QIODevice::ReadOnly))
        throw CryptoError(QStringLiteral("Datoteke %1 ni mogoče brati: %2").arg(file_name, f.errorString()));
    Digest d(EVP_md5());
    char buf[65536];
    for (;;) {
        const qint64 n = f.read(buf, sizeof buf);
        // Tested before the end of file, so that a read error cannot pass as the digest of a
        // partial file.
        if (n < 0) throw CryptoError(QStringLiteral("Datoteke %1 ni mogoče brati: %2").arg(file_name, f.errorString()));
        if (n == 0) break;
        d.update(buf, n);
    }
    return QString::fromLatin1(d.final().toHex().toUpper());
}

QByteArray sha256_digest(const QByteArray& bytes) {
    Digest d(EVP_sha256());
    d.update(bytes.constData(), bytes.size());
    return d.final();
}

}  // namespace zeter
