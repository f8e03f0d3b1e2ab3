// Scramblers, digests and ciphers against vectors made independently of this code
// (tests/vectors/gen_crypto_vectors.py: hashlib, zlib and the openssl command line).
#include "core/crypto/aes_defaults.h"
#include "core/crypto/aes_encryption.h"
#include "core/crypto/crypto_error.h"
#include "core/crypto/dataset_crc.h"
#include "core/crypto/digests.h"
#include "core/crypto/password_scramble.h"
#include "core/crypto/text_scrambler.h"
#include "core/db/dataset.h"
#include "core/settings/settings.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

TEST(TextScrambler, MatchesIndependentVectors) {
    struct Case {
        QByteArray plain;
        std::uint16_t key;
        const char* packed;
    };
    // Key 0 leaves the single byte 0x41 as it is: BB is also what the bare packing gives for it in
    // the packing test below. There are no padding letters, so 8 bytes (64 bits) take 11 letters
    // and 14 bytes (112 bits) take 19.
    const Case cases[] = {
        {QByteArray("\x47\x65\x73\x6c\x6f\x31\x32\x33"), 12345, "3ZNSDKZX94J"},
        {QByteArray("\x41"), 0, "BB"},
        {QByteArray("\x70\x72\x6f\x78\x79\x2d\x70\x61\x73\x73\x20\xe8\x9a\x9e"), 65535, "PuqM6EerLGw2awnyp5B"},
        {QByteArray(), 777, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encrypt_text(c.plain, c.key), QByteArray(c.packed)) << c.packed;
        EXPECT_EQ(decrypt_text(c.packed, c.key), c.plain) << c.packed;
    }
}

TEST(TextScrambler, AnotherKeyDoesNotRestoreTheText) {
    // Byte values 0 to 255, so that the zero byte and the bytes above 127 go through the round
    // trip too.
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
    const QByteArray packed = encrypt_text(all, 4242);
    EXPECT_EQ(decrypt_text(packed, 4242), all);
    // A wrong key is not reported: decrypt_text returns other bytes instead of throwing, so the
    // caller gets no sign that the key was wrong.
    EXPECT_NE(decrypt_text(packed, 4243), all);
}

TEST(TextScrambler, OwnBase64PackingPutsTheFirstByteLowest) {
    // Six bits a letter, taken from the low end of the first byte; ordinary Base64 starts at the
    // high end and would give QQ== for 0x41. Bytes 01 02 read as 0x0201 = 513: 513 & 63 = 1 is B,
    // 513 >> 6 = 8 is I, and the 0 that remains is A. The lengths are spelled out because without
    // them QByteArray stops at the first zero byte.
    const std::pair<QByteArray, const char*> cases[] = {
        {QByteArray("\x41", 1), "BB"},
        {QByteArray("\x00\x00\x00", 3), "AAAA"},
        {QByteArray("\x01\x02", 2), "BIA"},
        {QByteArray("\xff\xfe\xfd\xfc", 4), "/7f/8D"},
    };
    for (const auto& [bytes, letters] : cases) {
        EXPECT_EQ(pack_base64_lsb(bytes), QByteArray(letters));
        EXPECT_EQ(unpack_base64_lsb(letters), bytes);
    }
}

TEST(Digests, Md5DropsBytesAbove127AndIsUpperCaseHex) {
    // The three leading letters are dropped but the space stays, so " abc" is what gets hashed.
    // Texts that differ just in such letters share a digest.
    EXPECT_EQ(md5_hex(QStringLiteral("Čšž abc")), QStringLiteral("12CFAF7FD98F33BE8038B3D56C18F061"));
    EXPECT_EQ(md5_hex(QStringLiteral(" abc")), md5_hex(QStringLiteral("Čšž abc")));
    EXPECT_EQ(md5_hex(QStringLiteral("abc")), md5_hex(QStringLiteral("abcč")));
    EXPECT_EQ(md5_digest(QByteArray()).toHex().toUpper(), QByteArray("D41D8CD98F00B204E9800998ECF8427E"));
}

TEST(Digests, FileMd5OfContentsAndEmptyForAMissingFile) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/md5-XXXXXX");
    const QString path = dir.filePath("a.bin");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\x80\x81 abc", 6));  // whole bytes: nothing is dropped in files
    // QFile buffers its writes, so the file has to be closed before file_md5_hex reads it by its
    // path.
    f.close();
    EXPECT_EQ(file_md5_hex(path), QStringLiteral("54EE874EC5CBF53D48AB6430CCAA98A7"));
    // Failure shows as an empty string, not as an exception. QString treats null and empty as
    // equal, so either would pass.
    EXPECT_EQ(file_md5_hex(dir.filePath("missing")), QString());
}

TEST(PasswordHash, IsSha256OfTheUpperCasedUtf8) {
    // The text hashed is GESLO, and the hex is in lower case, unlike that of md5_hex.
    EXPECT_EQ(password_hash("geslo"), "57eab88fc773fe7b74a1be5e5db37081d86f00da1c194617ccb846c60784317e");
    EXPECT_EQ(password_hash("GeSlO"), password_hash("geslo"));
    // An empty password still gives a full 64-digit value, the SHA-256 of no bytes, so it cannot
    // be recognised by an empty hash.
    EXPECT_EQ(password_hash(""), "e3b021cf675f0899c37facfd21ee4521f41936ef885fcc8988be15649731e707");
    // The č has to become Č before the UTF-8 step; upper-casing ASCII letters alone would give
    // another digest.
    EXPECT_EQ(password_hash(QStringLiteral("čokolada1")), "3edbf9ad776124a6ff976dd21dda8094411f69aaed6552232aa57a27a2185b7f");
}

TEST(ProgramKey, UnscramblesAnIndependentlyScrambledPassword) {
    const QString scrambled = "XK[BIcGVjCcNGJZYKRFa_FfESjBek^BMGfJQ_NbEkVbIKjfM[JbEkFfMcfZUcj^UWRJMKjRacZ^QkJFa";
    // The third argument need not fit the length of the text: 20 and 500 both restore abc from
    // these 80 letters.
    EXPECT_EQ(unscramble_with_program_key(scrambled, program_number("WYRN"), 20), "abc");
    EXPECT_EQ(unscramble_with_program_key(scrambled, program_number("WYRN"), 500), "abc");
    EXPECT_NE(unscramble_with_program_key(scrambled, program_number("HZU"), 20), "abc");
}

TEST(ProgramKey, ScramblesToRandomLettersThatComeBack) {
    const int key = program_number("sken");
    const QString a = scramble_with_program_key("abc", key, 0);
    const QString b = scramble_with_program_key("abc", key, 0);
    // A third argument of 0 still gives 80 letters, and 40 gives 160 further down. That fits four
    // letters per unit, with 20 units as the least for this short text.
    ASSERT_EQ(a.size(), 80);
    // The same text and key give two different results, so scrambled values cannot be compared
    // with each other; unscramble them first.
    EXPECT_NE(a, b);
    // The range runs over 43 codes, 65 to 107, and takes in the six signs between Z and a, such as
    // [ and ^. Whatever stores the text must let these through.
    for (QChar c : a) EXPECT_TRUE(c >= u'A' && c <= u'k') << int(c.unicode());
    EXPECT_EQ(unscramble_with_program_key(a, key, 20), "abc");
    EXPECT_EQ(unscramble_with_program_key(b, key, 33), "abc");

    const QString long_one = scramble_with_program_key(QStringLiteral("Dolgo geslo s črkami žš 0123456789"), key, 40);
    EXPECT_EQ(long_one.size(), 160);
    EXPECT_EQ(unscramble_with_program_key(long_one, key, 40), QStringLiteral("Dolgo geslo s črkami žš 0123456789"));
}

TEST(ProgramKey, TableIsCaseBlindWithADefault) {
    EXPECT_EQ(program_number("wyrn"), program_number("WYRN"));
    EXPECT_NE(program_number("WYRN"), program_number("HZU"));
    // An unlisted name gets the default number instead of an error.
    EXPECT_EQ(program_number("NEZNAN"), default_program_number());
    EXPECT_NE(program_number("WEB"), default_program_number());
}

class RowsDataset : public db::Dataset {
public:
    // Values belong to fields by position, and a null QVariant stands for a database NULL. The
    // cursor is reset last, once the fields, the rows and the active flag are in place.
    RowsDataset(std::vector<db::FieldDef> fields, std::vector<db::Row> rows) {
        set_fields(std::move(fields));
        mutable_rows() = std::move(rows);
        set_active(true);
        reset_cursor();
    }
};

TEST(DatasetCrc, MatchesZlibWithoutInversionAndSkipsEmptyRows) {
    // The second row is null in both columns that are summed, although X holds b: a row counts as
    // empty by the columns asked for.
    RowsDataset ds({{"NAZIV", db::FieldType::VarChar, 40}, {"KOLICINA", db::FieldType::Integer}, {"X", db::FieldType::VarChar, 5}},
                   {{QVariant(QStringLiteral("Jabolko ")), QVariant(12), QVariant("a")},
                    {QVariant(), QVariant(), QVariant("b")},
                    {QVariant(QStringLiteral("Čebula")), QVariant(3), QVariant("c")}});
    EXPECT_EQ(dataset_crc32(ds, {"NAZIV", "KOLICINA"}), 2467003411u);
    // The lower-case names are still found, since an unknown name throws as below; what changes
    // the sum is the order of the columns.
    EXPECT_EQ(dataset_crc32(ds, {"kolicina", "naziv"}) == 2467003411u, false);  // order counts

    RowsDataset empty({{"NAZIV", db::FieldType::VarChar, 40}}, {});
    EXPECT_EQ(dataset_crc32(empty, {"NAZIV"}), 0u);
    RowsDataset blanks({{"NAZIV", db::FieldType::VarChar, 40}}, {{QVariant("   ")}, {QVariant()}});
    // Blanks count as empty: had the three spaces been fed in, the sum would not have stayed 0.
    EXPECT_EQ(dataset_crc32(blanks, {"NAZIV"}), 0u);
    EXPECT_THROW(dataset_crc32(ds, {"NI_TAKEGA"}), std::invalid_argument);
}

TEST(Aes, MatchesOpensslForEachWidthAndMode) {
    // 17 bytes are one more than an AES block, so padding fills up a second block and the ciphers
    // below have 32 bytes, 64 hex digits.
    const QByteArray plain = "Skrivnost za SMTP";
    const QByteArray iv = hex("101112131415161718191a1b1c1d1e1f");
    QByteArray key32;
    for (int i = 0; i < 32; ++i) key32.append(static_cast<char>(i));
    struct Case {
        TAESBitnes width;
        bool cbc;
        const char* cipher;
    };
    const Case cases[] = {
        {TAESBitnes::aes128, true, "64a2560514a0572247ca3cc6abef6b1080002cc3788c12054007f3c442fbbc37"},
        {TAESBitnes::aes192, true, "10227f4ae3dabda33d3446e4489dd02670a9c41545f9cad398e3c84bedab19b3"},
        {TAESBitnes::aes256, true, "5f6076a2f05784fe5ef92ce84b44165fed0138cd9ff628f68b2931795789161e"},
        {TAESBitnes::aes128, false, "f5b423c4bf7e5560a6a2ab92e37a29c07c6df6b276cfccf6aaad1e38896c3ace"},
    };
    for (const Case& c : cases) {
        // The key text is cut to the width: the longer key must not matter.
        TAESEncryption aes(c.width, iv, c.cbc, key32);
        EXPECT_EQ(aes.Encrypt(plain).toHex(), QByteArray(c.cipher));
        // The object has just encrypted, so this also shows that Encrypt leaves the IV as it was;
        // an IV carried on from the last block would garble the first one here.
        EXPECT_EQ(aes.Decrypt(hex(c.cipher)), plain);
        // This constructor takes the key at its exact length and no IV, so CBC needs set_iv before
        // the first call. In the ECB case the object above did get an IV, and the equal result
        // shows that it plays no part.
        TAESEncryption raw(c.width, c.cbc ? TAESMode::cbc : TAESMode::ecb, key32.left(aes_key_length(c.width)));
        if (c.cbc) raw.set_iv(iv);
        EXPECT_EQ(raw.Encrypt(plain).toHex(), QByteArray(c.cipher));
    }
}

TEST(Aes, ErrorsCarryTheUsersTexts) {
    test::TempSettings settings;
    // Catches CryptoError alone; another exception escapes and fails the test. Both returns have
    // to be QString, or the lambda's return type could not be deduced.
    auto text_of = [](auto make) {
        try {
            make();
        } catch (const CryptoError& e) {
            return e.text();
        }
        return QStringLiteral("(no error)");
    };
    EXPECT_EQ(text_of([] { TAESEncryption(TAESBitnes::aes192, QByteArray(16, 'i'), true, {}); }),
              QStringLiteral("Za 192 bitno enkripcijo morate podati ključ!"));
    EXPECT_EQ(text_of([] { TAESEncryption(TAESBitnes::aes192, {}, true, QByteArray(24, 'k')); }),
              QStringLiteral("IV je prazen!"));
    EXPECT_EQ(text_of([] { TAESEncryption(TAESBitnes::aes256, TAESMode::cbc, QByteArray()); }),
              QStringLiteral("Napaka v TAESEncryption.Create: KeyAndIV je prazen!"));
    // No default key configured: a clear error rather than a built-in secret.
    EXPECT_EQ(text_of([] { TAESEncryption(TAESBitnes::aes256, {}, true, {}); }),
              QStringLiteral("Za 256 bitno enkripcijo morate podati ključ!"));
    // 8 bytes where 128 bits need 16: a short key is refused, not filled up. The wording is left
    // open here.
    EXPECT_FALSE(text_of([] { TAESEncryption(TAESBitnes::aes128, {}, false, QByteArray(8, 'k')); }).isEmpty());

    TAESEncryption aes(TAESBitnes::aes128, QByteArray(16, 'i'), true, QByteArray(16, 'k'));
    QByteArray broken = aes.Encrypt("abc");
    // "abc" makes a single block, so one changed byte turns the whole decrypted block into noise
    // and the padding no longer fits. Key, IV and text are fixed, so the outcome repeats.
    broken[broken.size() - 1] = static_cast<char>(broken[broken.size() - 1] ^ 0x55);
    EXPECT_THROW(aes.Decrypt(broken), CryptoError);
}

TEST(Aes, DefaultKeyComesFromTheStoredPieces) {
    test::TempSettings settings;
    // ASSERT_TRUE needs a function that returns void, as this lambda does. A failed write ends
    // just the lambda; the test goes on and fails at the expectations below.
    auto put = [](const char* name, const char* value) {
        ASSERT_TRUE(write_setting("Gesla", name, QString::fromLatin1(value), RegistryRoot::Default, true));
    };
    // The key lies in two pieces of 22 and 21 letters. At six bits a letter the 43 together hold
    // 32 bytes and the cut falls inside a byte, so the pieces have to be joined before they are
    // unpacked.
    put("aes_default_key_256_a", "zi1R+hH/WbxrslpnuHb+UN");
    put("aes_default_key_256_b", "x2FAA0ZlIfcMTshk2AEn3");
    put("aes_default_iv_256", "x/JoU9qzB4/N5WDF1/StmC");
    EXPECT_EQ(aes_default_key(TAESBitnes::aes256), QByteArray("KKKKKKKK0123456789abcdefghijklmn"));
    EXPECT_EQ(aes_default_iv(TAESBitnes::aes256), QByteArray("IV-16-bytes-long"));
    // With key and IV both empty the constructor takes the two stored defaults.
    TAESEncryption aes(TAESBitnes::aes256, {}, true, {});
    EXPECT_EQ(aes.Encrypt("Skrivnost").toHex(), QByteArray("4c6dc403890b4ee9d29d135502417c90"));
    // Nothing was stored for 128 bits: the lookup gives an empty key and does not fall back to
    // another width.
    EXPECT_EQ(aes_default_key(TAESBitnes::aes128), QByteArray());
}

TEST(Aes, AnInstallationWithoutAKeyGetsARandomOneOnce) {
    test::TempSettings settings;
    EXPECT_THROW(TAESEncryption(TAESBitnes::aes256, {}, true, {}), CryptoError);
    // True means that a key was made; the false further down means that one was there already and
    // was kept.
    ASSERT_TRUE(install_aes_default_key());
    const QByteArray key = aes_default_key(TAESBitnes::aes256);
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(aes_default_iv(TAESBitnes::aes256).size(), 16);
    const TAESEncryption aes(TAESBitnes::aes256, {}, true, {});
    EXPECT_EQ(aes.Decrypt(aes.Encrypt("Skrivnost")), QByteArray("Skrivnost"));
    EXPECT_FALSE(install_aes_default_key());  // what the key enciphered stays readable
    EXPECT_EQ(aes_default_key(TAESBitnes::aes256), key);
    {
        // A second settings store stands for another installation. Its key differs, so the key is
        // not a constant of the program, and what one installation enciphers does not open with
        // the other's default.
        test::TempSettings other;
        ASSERT_TRUE(install_aes_default_key());
        EXPECT_NE(aes_default_key(TAESBitnes::aes256), key);
    }
}

TEST(Passphrase, DerivationAndCipherMatchHashlibAndOpenssl) {
    const QByteArray salt = hex("0102030405060708");
    // Key and IV come as one run of 48 bytes: 32 for the key (the first 64 digits), then 16 for
    // the IV.
    EXPECT_EQ(passphrase_key_and_iv(QStringLiteral("geslo žaba"), salt, 1000).toHex(),
              QByteArray("09ef86a25f959dba37003b11dca9f5a2bbb44181ee83ccc638c7a9b9f47471d9"
                         "5bff1c55d23b8dcdb8f837605b629767"));
    EXPECT_EQ(decrypt_with_passphrase(hex("710eeb5baa49d6aae52fc31f1d512fda"), QStringLiteral("geslo žaba"), salt, 1000),
              QStringLiteral("Besedilo č"));
    // A wrong passphrase breaks the padding of this vector (fixed, so the test is stable).
    EXPECT_THROW(decrypt_with_passphrase(hex("710eeb5baa49d6aae52fc31f1d512fda"), "napačno", salt, 1000), CryptoError);
}

TEST(Passphrase, FreshSaltEachTimeAndNothingForAnEmptyText) {
    QByteArray salt1, salt2, c1, c2;
    encrypt_with_passphrase(QStringLiteral("Besedilo č"), "pass", salt1, c1, 500);
    encrypt_with_passphrase(QStringLiteral("Besedilo č"), "pass", salt2, c2, 500);
    EXPECT_EQ(salt1.size(), 8);
    EXPECT_NE(salt1, salt2);
    EXPECT_NE(c1, c2);
    // The salt comes back apart from the cipher, so a caller has to keep the two together and pass
    // the same count again.
    EXPECT_EQ(decrypt_with_passphrase(c2, "pass", salt2, 500), QStringLiteral("Besedilo č"));

    // An empty text leaves the salt argument as it was but clears the cipher, so the empty cipher
    // is the sign that nothing was enciphered.
    QByteArray untouched = "keep", cipher = "x";
    encrypt_with_passphrase({}, "pass", untouched, cipher, 500);
    EXPECT_EQ(untouched, QByteArray("keep"));
    EXPECT_TRUE(cipher.isEmpty());
}

}  // namespace
}  // namespace zeter
