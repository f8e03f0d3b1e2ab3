#pragma once
// AES of stored secrets (mail and OAuth settings) in CBC or ECB mode with PKCS#7 block
// padding, and the passphrase variant: SHA-256 of the passphrase, PBKDF2-HMAC-SHA1 to a
// key and IV, AES-256-CBC.

#include <QByteArray>
#include <QString>

namespace zeter {

enum class TAESBitnes { aes128, aes192, aes256 };
enum class TAESMode { cbc, ecb };

// Throws CryptoError with the texts the users know ("Za 192 bitno enkripcijo morate
// podati ključ!", "IV je prazen!", ...) and for OpenSSL's own failures (bad padding).
class TAESEncryption {
public:
    // With use_iv the cipher runs in CBC with the IV (the default IV of the width when
    // none is given), otherwise in ECB. The first 16, 24 or 32 bytes of the key are the
    // raw key; without a key the default key of the width (the settings of the
    // installation) is used.
    TAESEncryption(TAESBitnes width, const QByteArray& iv, bool use_iv, const QByteArray& key);
    // key_and_iv holds exactly the raw key, or the raw key followed by a 16-byte IV.
    TAESEncryption(TAESBitnes width, TAESMode mode, const QByteArray& key_and_iv);
    ~TAESEncryption();
    TAESEncryption(const TAESEncryption&) = delete;
    TAESEncryption& operator=(const TAESEncryption&) = delete;

    void set_iv(const QByteArray& iv);  // the first 16 bytes

    QByteArray Encrypt(const QByteArray& plain) const;
    QByteArray Decrypt(const QByteArray& cipher) const;

private:
    QByteArray run(const QByteArray& in, bool encrypt) const;

    TAESBitnes width_;
    TAESMode mode_;
    QByteArray key_;
    QByteArray iv_;
};

// Bytes of key length for the width: 16, 24, 32.
int aes_key_length(TAESBitnes width);

// The 48 bytes of key (32) and IV (16) that a passphrase and salt derive.
QByteArray passphrase_key_and_iv(const QString& passphrase, const QByteArray& salt, int iterations);

// An empty text gives empty cipher bytes and leaves the salt alone; otherwise a fresh
// random 8-byte salt. An empty passphrase stands for the default passphrase (the 256-bit
// default key of the installation).
void encrypt_with_passphrase(const QString& text, const QString& passphrase, QByteArray& salt, QByteArray& cipher,
                             int iterations);
// The reverse of encrypt_with_passphrase.
QString decrypt_with_passphrase(const QByteArray& cipher, const QString& passphrase, const QByteArray& salt,
                                int iterations);

}  // namespace zeter
