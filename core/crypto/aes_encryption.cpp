/*
 * Encrypts and decrypts byte arrays with AES through OpenSSL, in CBC or ECB mode, and builds
 * passphrase encryption of text on top. The constructors settle key, mode and possibly the IV;
 * both directions then go through run, which sets up a new cipher context per call, so one object
 * can serve many messages. The passphrase functions derive key and IV together from passphrase,
 * salt and iteration count, so decrypting needs the same three values as encrypting. Failures are
 * thrown as CryptoError.
 */
#include "core/crypto/aes_encryption.h"

#include "core/crypto/aes_defaults.h"
#include "core/crypto/crypto_error.h"
#include "core/crypto/digests.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace zeter {

namespace {

// Lets unique_ptr release the context on the throwing paths of run as well.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

int bits_of(TAESBitnes w) { return aes_key_length(w) * 8; }

const EVP_CIPHER* cipher_of(TAESBitnes w, TAESMode mode) {
    const bool cbc = mode == TAESMode::cbc;
    switch (w) {
    case TAESBitnes::aes128: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case TAESBitnes::aes192: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case TAESBitnes::aes256: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    }
    return nullptr;
}

}  // namespace

int aes_key_length(TAESBitnes width) {
    switch (width) {
    case TAESBitnes::aes128: return 16;
    case TAESBitnes::aes192: return 24;
    case TAESBitnes::aes256: return 32;
    }
    return 0;
}

// The mode follows use_iv: false selects ECB and ignores the iv argument. An empty key means the
// installation's default, which exists for 128 and 256 bits only.
TAESEncryption::TAESEncryption(TAESBitnes width, const QByteArray& iv, bool use_iv, const QByteArray& key)
    : width_(width), mode_(use_iv ? TAESMode::cbc : TAESMode::ecb) {
    const int key_length = aes_key_length(width);
    if (key.isEmpty()) {
        if (width == TAESBitnes::aes192) throw CryptoError(QStringLiteral("Za 192 bitno enkripcijo morate podati ključ!"));
        key_ = aes_default_key(width);
        if (key_.isEmpty())
            throw CryptoError(QStringLiteral("Za %1 bitno enkripcijo morate podati ključ!").arg(bits_of(width)));
    } else {
        key_ = key;
    }
    if (key_.size() < key_length)
        throw CryptoError(QStringLiteral("Ključ za %1 bitno enkripcijo mora imeti %2 bajtov!").arg(bits_of(width)).arg(key_length));
    // Shorter keys were refused above, longer ones are cut: of 40 bytes given for 256 bits, the
    // first 32 are used.
    key_.truncate(key_length);
    if (use_iv) {
        QByteArray v = iv;
        // An empty IV falls back to the stored one; for 192 bits there is none, so the caller must
        // pass it.
        if (v.isEmpty() && width != TAESBitnes::aes192) v = aes_default_iv(width);
        if (v.isEmpty()) throw CryptoError(QStringLiteral("IV je prazen!"));
        set_iv(v);
    }
}

TAESEncryption::TAESEncryption(TAESBitnes width, TAESMode mode, const QByteArray& key_and_iv)
    : width_(width), mode_(mode) {
    if (key_and_iv.isEmpty()) throw CryptoError(QStringLiteral("Napaka v TAESEncryption.Create: KeyAndIV je prazen!"));
    const int key_length = aes_key_length(width);
    // The length alone tells the two forms apart: for 256 bits, 32 bytes are a key and 48 a key
    // followed by its IV. Any other length is refused.
    if (key_and_iv.size() == key_length) {
        key_ = key_and_iv;
    } else if (key_and_iv.size() == key_length + 16) {
        key_ = key_and_iv.left(key_length);
        iv_ = key_and_iv.mid(key_length);
    } else {
        throw CryptoError(QStringLiteral("Napaka v TAESEncryption.Create: KeyAndIV ima napačno dolžino (%1)!")
                              .arg(key_and_iv.size()));
    }
}

TAESEncryption::~TAESEncryption() {
    // Key material does not outlive the object.
    key_.fill('\0');
    iv_.fill('\0');
}

void TAESEncryption::set_iv(const QByteArray& iv) {
    if (iv.size() < 16) throw CryptoError(QStringLiteral("IV mora imeti 16 bajtov!"));
    iv_ = iv.left(16);
}

QByteArray TAESEncryption::Encrypt(const QByteArray& plain) const { return run(plain, true); }
QByteArray TAESEncryption::Decrypt(const QByteArray& cipher) const { return run(cipher, false); }

QByteArray TAESEncryption::run(const QByteArray& in, bool encrypt) const {
    // The constructor taking key and IV in one array accepts a bare key in CBC mode too; set_iv
    // must then be called before the first run.
    if (mode_ == TAESMode::cbc && iv_.size() != 16) throw CryptoError(QStringLiteral("IV je prazen!"));
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    const auto* key = reinterpret_cast<const unsigned char*>(key_.constData());
    const auto* iv = mode_ == TAESMode::cbc ? reinterpret_cast<const unsigned char*>(iv_.constData()) : nullptr;
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher_of(width_, mode_), nullptr, key, iv, encrypt ? 1 : 0) != 1)
        throw CryptoError(openssl_error_text());
    // OpenSSL's default padding adds 1 to 16 bytes, so a block more than the input is always
    // enough: 20 bytes encrypt to 32 within the 36 reserved, and 16 bytes also to 32.
    QByteArray out(in.size() + 16, Qt::Uninitialized);
    int n1 = 0, n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // Update writes the full blocks and Final the padded last one behind them, hence o + n1. When
    // decrypting, Final fails if the padding does not check out, as it mostly does with a wrong
    // key.
    if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(in.constData()),
                         static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) {
        const QString reason = openssl_error_text();
        throw CryptoError(encrypt ? QStringLiteral("Napaka pri kriptiranju: %1").arg(reason)
                                  : QStringLiteral("Napaka pri dekriptiranju: %1").arg(reason));
    }
    out.truncate(n1 + n2);
    return out;
}

QByteArray passphrase_key_and_iv(const QString& passphrase, const QByteArray& salt, int iterations) {
    if (iterations < 1) throw CryptoError(QStringLiteral("Število ponovitev mora biti vsaj 1!"));
    // An empty passphrase stands for the installation's default 256-bit key, so such a text can be
    // read again only where that same key is configured.
    QByteArray pass = passphrase.isEmpty() ? aes_default_key(TAESBitnes::aes256) : passphrase.toUtf8();
    if (pass.isEmpty()) throw CryptoError(QStringLiteral("Za 256 bitno enkripcijo morate podati ključ!"));
    const QByteArray digest = sha256_digest(pass);
    pass.fill('\0');
    QByteArray out(48, Qt::Uninitialized);
    // The SHA-256 digest of the passphrase, not the passphrase itself, is the PBKDF2 password. The
    // 48 bytes asked for are 32 of key followed by 16 of IV, which the callers split with left(32)
    // and mid(32). Changing the digest, the HMAC or the layout would make existing ciphers
    // unreadable.
    if (PKCS5_PBKDF2_HMAC(digest.constData(), static_cast<int>(digest.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha1(), 48, reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw CryptoError(openssl_error_text());
    return out;
}

void encrypt_with_passphrase(const QString& text, const QString& passphrase, QByteArray& salt, QByteArray& cipher,
                             int iterations) {
    cipher.clear();
    // Empty text gives an empty cipher and leaves salt as the caller passed it;
    // decrypt_with_passphrase answers an empty cipher with empty text.
    if (text.isEmpty()) return;
    // A new random salt per call gives the same text and passphrase a different key, IV and cipher
    // each time, so the caller has to keep the salt with the cipher.
    QByteArray fresh(8, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), 8) != 1) throw CryptoError(openssl_error_text());
    const QByteArray key_iv = passphrase_key_and_iv(passphrase, fresh, iterations);
    // 32 bytes are a bare key to this constructor, so the IV has to follow through set_iv before
    // Encrypt.
    TAESEncryption aes(TAESBitnes::aes256, TAESMode::cbc, key_iv.left(32));
    aes.set_iv(key_iv.mid(32));
    cipher = aes.Encrypt(text.toUtf8());
    salt = fresh;
}

QString decrypt_with_passphrase(const QByteArray& cipher, const QString& passphrase, const QByteArray& salt,
                                int iterations) {
    if (cipher.isEmpty()) return {};
    const QByteArray key_iv = passphrase_key_and_iv(passphrase, salt, iterations);
    TAESEncryption aes(TAESBitnes::aes256, TAESMode::cbc, key_iv.left(32));
    aes.set_iv(key_iv.mid(32));
    return QString::fromUtf8(aes.Decrypt(cipher));
}

}  // namespace zeter
