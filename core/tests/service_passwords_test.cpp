// The site's service passwords: stored as salted scrypt hashes, matched trimmed and
// upper-cased, a clear value from before accepted and rewritten as its hash on first use.
#include "core/crypto/service_password_hash.h"
#include "core/settings/registry_store.h"
#include "core/settings/settings.h"
#include "core/startup/server_logins.h"
#include "core/startup/service_passwords.h"
#include "testsupport/temp_settings.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Checks the hashing of service passwords, first as plain functions on text and then through the
// settings. The first two tests need no settings; the last two create a TempSettings before their
// first write and go through the setter and the password checks. This helper reads the raw text
// under a password's key, which shows whether a hash or a clear value is held. Those two tests
// also search the bytes of the settings file, so a clear password left anywhere in it is noticed.
QString stored(int which) {
    return read_setting("Gesla", QStringLiteral("admin_password_%1").arg(which), QString(), false,
                        RegistryRoot::Default, true)
        .toString();
}

TEST(ServicePasswords, HashMatchesValuesMadeByAnotherScryptImplementation) {
    // Made with Python's hashlib.scrypt over the upper-cased password and salt 00..0f.
    const QString demo = "scrypt$16384$8$1$000102030405060708090a0b0c0d0e0f$"
                         "09ca76418540fb575fe24eb0d9e82e43548fb90586bd0a6b18d0953be3c5d060";
    // N is 1024 here and 16384 above, so a match has to take the cost from the stored text and not
    // from a constant.
    const QString sef = QString::fromUtf8("scrypt$1024$8$1$000102030405060708090a0b0c0d0e0f$"
                                          "edfa1c77faff973d9a8bdb3d6a107b25d2e1622bf3d128390cb4b4035c8b3288");
    EXPECT_TRUE(service_password_matches(demo, "DEMO-ADMIN"));
    EXPECT_TRUE(service_password_matches(demo, "  demo-admin "));
    EXPECT_FALSE(service_password_matches(demo, "DEMO-ADMIN2"));
    EXPECT_FALSE(service_password_matches(demo, ""));
    // The upper-casing must reach letters outside ASCII: š has to become Š before hashing, or the
    // digest differs.
    EXPECT_TRUE(service_password_matches(sef, QString::fromUtf8("šef")));

    struct Case { const char* stored; const char* why; };
    // Each text keeps the scrypt$ start. 16385 is 2^14 + 1; 1073741824 is 2^30, a proper power of
    // 2, so its size alone rules it out: with r = 8 scrypt would need 128 * 8 * 2^30 bytes, 1 TiB.
    for (const Case& c : {Case{"scrypt$16384$8$1$0001$09ca", "short salt and hash"},
                          Case{"scrypt$16385$8$1$000102030405060708090a0b0c0d0e0f$"
                               "09ca76418540fb575fe24eb0d9e82e43548fb90586bd0a6b18d0953be3c5d060", "N not a power of 2"},
                          Case{"scrypt$1073741824$8$1$000102030405060708090a0b0c0d0e0f$"
                               "09ca76418540fb575fe24eb0d9e82e43548fb90586bd0a6b18d0953be3c5d060", "N too large"},
                          Case{"scrypt$16384$8$1$000102030405060708090a0b0c0d0e0f$zz", "garbage hash"}}) {
        EXPECT_FALSE(is_service_password_hash(c.stored)) << c.why;
        EXPECT_FALSE(service_password_matches(c.stored, "DEMO-ADMIN")) << c.why;
        EXPECT_FALSE(service_password_matches(c.stored, c.stored)) << c.why;  // a damaged hash is no clear value
    }
}

TEST(ServicePasswords, EachHashHasItsOwnSalt) {
    // Both inputs come down to GESLO1 after trimming and upper-casing, so only the salt can make
    // the two results differ.
    const QString a = hash_service_password("Geslo1"), b = hash_service_password("geslo1 ");
    ASSERT_TRUE(is_service_password_hash(a)) << a.toStdString();
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains("GESLO1", Qt::CaseInsensitive));
    EXPECT_TRUE(service_password_matches(a, "GESLO1"));
    EXPECT_TRUE(service_password_matches(b, "geslo1"));
    // Blanks trim to nothing, and the result is an empty string instead of the hash of an empty
    // password.
    EXPECT_TRUE(hash_service_password("   ").isEmpty());
}

TEST(ServicePasswords, SetterStoresOnlyTheHashAndTheChecksAcceptIt) {
    test::TempSettings settings;
    ASSERT_TRUE(set_service_password(2, "Servis-2"));
    ASSERT_TRUE(set_service_password(4, "Arhiv"));
    EXPECT_FALSE(set_service_password(5, "x"));
    EXPECT_TRUE(is_service_password_hash(stored(2)));
    EXPECT_TRUE(is_admin_password(" servis-2"));
    EXPECT_FALSE(is_admin_password("Arhiv"));  // the fourth serves the batch dialogs only
    EXPECT_TRUE(is_batch_admin_password("ARHIV"));
    EXPECT_TRUE(is_batch_admin_password("servis-2"));
    EXPECT_FALSE(is_admin_password(""));
    EXPECT_FALSE(is_admin_password(stored(2)));  // the stored text is no password
    // The refusal still knows that a password is set.
    EXPECT_EQ(admin_password_refusal(), QString::fromUtf8("Vnešeno geslo uporabnika Admin ni pravilno!"));

    // The bytes are read past the settings functions and upper-cased, so the password is found
    // both as typed and in its upper-cased form.
    QFile file(settings_file_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_FALSE(content.toUpper().contains("SERVIS-2"));
    EXPECT_FALSE(content.toUpper().contains("ARHIV"));
}

TEST(ServicePasswords, ClearValueIsAcceptedAndRewrittenAsItsHash) {
    test::TempSettings settings;
    // Written with write_setting because set_service_password would hash the value at once.
    ASSERT_TRUE(write_setting("Gesla", "admin_password_1", "DEMO-ADMIN", RegistryRoot::Default, true));
    ASSERT_TRUE(write_setting("Gesla", "admin_password_4", "DEMO-ARHIV", RegistryRoot::Default, true));
    EXPECT_FALSE(is_admin_password("napacno"));
    // Any check rewrites the clear values it reads.
    EXPECT_TRUE(is_service_password_hash(stored(1)));
    EXPECT_TRUE(is_admin_password("demo-admin"));
    // This check comes before the look at number 4, since is_admin_password does not accept that
    // password and need not have rewritten it.
    EXPECT_TRUE(is_batch_admin_password("DEMO-ARHIV"));
    EXPECT_TRUE(is_service_password_hash(stored(4)));
    EXPECT_TRUE(is_admin_password("DEMO-ADMIN"));  // the hash keeps working
    EXPECT_FALSE(is_admin_password("DEMO-ARHIV"));
    QFile file(settings_file_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // DEMO-A begins both DEMO-ADMIN and DEMO-ARHIV, so one search covers both clear values.
    EXPECT_FALSE(file.readAll().contains("DEMO-A"));
}

}  // namespace
}  // namespace zeter
