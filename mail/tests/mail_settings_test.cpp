// The mail settings: which of the four stores is in force, the readers of the registry
// stores, the password forms (new, scrambled, oldest) and the signature.
#include "mail/settings/mail_settings.h"

#include "core/crypto/crypto_error.h"
#include "core/crypto/password_scramble.h"
#include "core/settings/registry_store.h"
#include "core/settings/setting_change_log.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "schema/parameter_store.h"

#include "mail_fixture.h"

#include "testsupport/company_database.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QPlainTextEdit>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace zeter {
namespace {

// Each test starts as signed-in user 3 of company 7, with its own temporary settings and two
// in-memory parameter stores. Settings are written to three registry places, the user key
// "Uporabniki", the database key "Uporabniki\Baza" and the base key (empty path), and the tests
// then ask the mail settings code what it makes of them.
class MailSettings : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        TPodatkiPodjetja& cc = current_company();
        cc.user = "JANEZ";
        cc.user_id = 3;
        cc.izbrano_podjetje = 7;
        cc.ime_programa = "FAKT";
        test::install_test_aes_key();
    }
    void TearDown() override { reset_company_state(); }

    // ASSERT_TRUE returns only from this helper, so a failed write is reported but the test goes
    // on. The same holds for the two helpers below.
    static void user(const QString& key, const QVariant& v) { ASSERT_TRUE(write_setting("Uporabniki", key, v)); }
    static void database(const QString& key, const QVariant& v) { ASSERT_TRUE(write_setting("Uporabniki\\Baza", key, v)); }
    static void base(const QString& key, const QVariant& v) { ASSERT_TRUE(write_setting(QString(), key, v)); }
    // The preset text shows whether get_mail_setting wrote to its output at all: a key it does not
    // answer comes back as "untouched" instead of an empty value.
    static QVariant setting(const QString& key) {
        QVariant v = QStringLiteral("untouched");
        get_mail_setting(key, v);
        return v;
    }

public:  // the case tables' lambdas fill them
    // A test body is a member of a class derived from this one, and C++ refuses it protected
    // non-static members through a plain MailSettings&. The lambdas take exactly that type, so
    // these members have to be public.
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    test::ParameterStoreGuard program_;
    test::SharedParameterStoreGuard shared_;
};

// Store 2 is this database's registry key, 0 the user's key, 3 the program parameters with the
// BAZA_ prefix and 1 the shared parameters. The first in the order 2, 0, 3, 1 that has a host or a
// non-zero channel wins; 1 is also the answer when nothing is set.
TEST_F(MailSettings, StoreInForceFollowsTheOrderTwoZeroThreeOne) {
    struct Case {
        const char* name;
        std::function<void(MailSettings&)> fill;
        int store;
    };
    const std::vector<Case> cases{
        {"nothing anywhere", [](MailSettings&) {}, 1},
        {"database host", [](MailSettings& t) { t.program_->values["BAZA_HOST_SMTP"] = "db.example"; }, 3},
        {"database channel only", [](MailSettings& t) { t.program_->values["BAZA_TIP_SMTP"] = "1"; }, 3},
        {"user host beats database",
         [](MailSettings& t) {
             user("HOST_SMTP", "u.example");
             t.program_->values["BAZA_HOST_SMTP"] = "db.example";
         },
         0},
        {"user channel only", [](MailSettings&) { user("TIP_SMTP", 1); }, 0},
        {"this database by its channel alone (an Outlook user)",
         [](MailSettings&) {
             // Channel 1 without a host is enough to claim store 2, although the user key has a
             // complete host.
             database("TIP_SMTP", 1);
             user("HOST_SMTP", "u.example");
         },
         2},
        {"this database with channel 0 and no host is passed over",
         [](MailSettings&) {
             // Channel 0 counts as not set, and a user name alone does not make a store usable, so
             // the search moves on to the user key and answers 0.
             database("TIP_SMTP", 0);
             database("USER_SMTP", "x");
             user("HOST_SMTP", "u.example");
         },
         0},
        {"shared parameters only", [](MailSettings& t) { t.shared_->values["HOST_SMTP"] = "shared.example"; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempSettings fresh;
        // The parameter stores belong to the fixture and outlive one pass of the loop, unlike the
        // settings above. Without clearing, the "db.example" of an earlier case would turn the
        // last case from 1 into 3.
        program_->values.clear();
        shared_->values.clear();
        c.fill(*this);
        EXPECT_EQ(mail_store_in_force(), c.store);
    }
}

TEST_F(MailSettings, WithoutASignedInUserBothRegistryStoresAreTheBaseKey) {
    current_company().user_id = -1;
    // The last argument true asks for the key of this database. With user_id -1 the value lands in
    // the base key instead, and the read with false finds the same value there.
    write_mail_registry_setting("HOST_SMTP", "base.example", true);
    EXPECT_EQ(read_setting(QString(), "HOST_SMTP", QString()).toString(), "base.example");
    EXPECT_FALSE(setting_exists("Uporabniki\\Baza", "HOST_SMTP"));
    EXPECT_EQ(read_mail_registry_setting("HOST_SMTP", QString(), false).toString(), "base.example");
    // Both registry stores now read the base key, so the host there satisfies store 2, which is
    // asked first.
    EXPECT_EQ(mail_store_in_force(), 2);
    EXPECT_EQ(setting("host_smtp").toString(), "base.example");
}

TEST_F(MailSettings, GetMailSettingReadsTypedValuesOfTheRegistryStore) {
    user("HOST_SMTP", "smtp.example");
    // The cases write through the raw registry functions because they must choose the stored type,
    // text or DWORD, themselves.
    const SettingsKey key = settings_key_path("Uporabniki");
    struct Case {
        const char* key;
        std::optional<RegistryValue> stored;
        QVariant expected;
    };
    // A port that is missing or not a number becomes 25, a missing switch false and a missing
    // TIP_HTML_MAPI 1. EPOSTA_CC is not answered even though a value is stored, so the caller's
    // variable keeps its content.
    const std::vector<Case> cases{
        {"PORT_SMTP", RegistryValue::string("587"), 587},
        {"PORT_SMTP", RegistryValue::string("abc"), 25},
        {"PORT_SMTP", RegistryValue::from_dword(465), 465},
        {"PORT_SMTP", std::nullopt, 25},
        {"AUTHENTICATION_SMTP", RegistryValue::from_dword(1), true},
        {"READREQUEST_SMTP", std::nullopt, false},
        {"TIP_HTML_MAPI", std::nullopt, 1},
        {"SSL_SMTP", RegistryValue::string("2"), 2},
        {"EPOSTA_ZAMIK", RegistryValue::from_dword(1500), 1500},
        {"host_smtp", std::nullopt, QString("smtp.example")},
        {"EPOSTA_CC", RegistryValue::string("cc@example.com"), QString("untouched")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString name = QString::fromLatin1(c.key).toUpper();
        // Deleting first removes what an earlier row left: the fourth PORT_SMTP row would
        // otherwise read 465 instead of the default 25. HOST_SMTP must stay, since it alone keeps
        // store 0 in force.
        if (name != u"HOST_SMTP") registry_delete_value(key.root, key.path, name);
        if (c.stored) {
            ASSERT_TRUE(registry_write(key.root, key.path, name, *c.stored));
        }
        EXPECT_EQ(setting(c.key), c.expected);
    }
}

TEST_F(MailSettings, ParameterStoresAnswerTextAndTheirSwitchesAsBooleans) {
    program_->values["BAZA_HOST_SMTP"] = "db.example";
    program_->values["BAZA_PORT_SMTP"] = "2525";
    program_->values["BAZA_AUTHENTICATION_SMTP"] = "1";
    // Within the program parameters only the BAZA_ names belong to the mail store; this unprefixed
    // name must not be picked up.
    program_->values["HOST_SMTP"] = "not.this.one";
    EXPECT_EQ(setting("HOST_SMTP").toString(), "db.example");
    // Ports stay text here, while the registry store turns them into numbers. Callers have to
    // convert.
    EXPECT_EQ(setting("PORT_SMTP").toString(), "2525");
    EXPECT_EQ(setting("AUTHENTICATION_SMTP"), QVariant(true));
    EXPECT_EQ(setting("READREQUEST_SMTP"), QVariant(false));

    // With the program parameters empty, store 3 drops out and store 1 answers, under names
    // without the prefix.
    program_->values.clear();
    shared_->values["HOST_SMTP"] = "shared.example";
    shared_->values["PORT_SMTP"] = "26";
    EXPECT_EQ(setting("HOST_SMTP").toString(), "shared.example");
    EXPECT_EQ(setting("PORT_SMTP").toString(), "26");
    EXPECT_EQ(setting("NASLOV_SMTP").toString(), "");
}

TEST_F(MailSettings, PasswordFormsOfTheRegistryStores) {
    user("HOST_SMTP", "smtp.example");
    // The scrambled form can be read only with the number it was made with, so the test takes the
    // number from the same setting, with the program number as its default.
    const int key_number = read_setting(QString(), "EPOSTA_GESLO_KLJUC", default_program_number()).toInt();
    QString password;
    QString error;

    user("PASS_SMTP_NEW", encipher_mail_secret(QString::fromUtf8("Geslo čšž 1")));
    // Store -1 stands for the store in force, here 0 because of the user's host.
    read_mail_password(password, -1, &error);
    EXPECT_EQ(password, QString::fromUtf8("Geslo čšž 1"));
    EXPECT_TRUE(error.isEmpty());
    // Asking for PASS_SMTP as a setting gives the deciphered password, not the stored text of
    // either form.
    EXPECT_EQ(setting("PASS_SMTP").toString(), QString::fromUtf8("Geslo čšž 1"));

    // XOAUTH2: the refresh token wins even with a password stored.
    user("AUTH_TYPE_SMTP", 4);
    user("OAUTH_TOKEN_SMTP", encipher_mail_secret("refresh-1"));
    read_mail_password(password);
    EXPECT_EQ(password, "refresh-1");

    // The token is still stored, so the type must leave 4 before any password form is looked at.
    // Emptying the new form then lets the scrambled one be reached.
    user("AUTH_TYPE_SMTP", 0);
    user("PASS_SMTP_NEW", QString());
    user("PASS_SMTP", scramble_with_program_key("staro", key_number, 30));
    read_mail_password(password);
    EXPECT_EQ(password, "staro");

    // With both forms in the user key empty, the reader falls back to the oldest form in the base
    // key.
    user("PASS_SMTP", QString());
    base("PASS_SMTP", "ujbsp");  // "tiaro" shifted by the default offset 1
    read_mail_password(password);
    EXPECT_EQ(password, "tiaro");

    // The second text is valid Base64, but four characters carry only three bytes, fewer than one
    // 16-byte AES block.
    for (const char* bad : {"ni base64 !!", "QUJD"}) {  // not Base64; a length that is no cipher block
        SCOPED_TRACE(bad);
        user("PASS_SMTP_NEW", QString::fromLatin1(bad));
        error.clear();
        read_mail_password(password, 0, &error);
        // An unreadable new form is handed back as stored, together with the error text. There is
        // no fall-back to an older form: the base key still holds a password that would read
        // "tiaro".
        EXPECT_EQ(password, QString::fromLatin1(bad));
        EXPECT_EQ(error, "Shranjene vrednosti PASS_SMTP_NEW ni mogoče dešifrirati.");
    }
}

TEST_F(MailSettings, WithoutAUserThePasswordComesFromTheBaseKey) {
    current_company().user_id = -1;
    base("HOST_SMTP", "smtp.example");
    base("PASS_SMTP_NEW", encipher_mail_secret("brez uporabnika"));
    QString password;
    read_mail_password(password);
    EXPECT_EQ(password, "brez uporabnika");
}

TEST_F(MailSettings, PasswordFormsOfTheParameterStores) {
    program_->values["BAZA_HOST_SMTP"] = "db.example";
    program_->values["BAZA_PASS_SMTP_NEW"] = encipher_mail_secret("baza");
    QString password;
    read_mail_password(password);
    EXPECT_EQ(password, "baza");
    program_->values["BAZA_AUTH_TYPE_SMTP"] = "4";
    program_->values["BAZA_OAUTH_TOKEN_SMTP"] = encipher_mail_secret("token-db");
    read_mail_password(password, 3);
    EXPECT_EQ(password, "token-db");
    // This call passes no error string, and the damaged token surfaces as a CryptoError instead of
    // being returned as text.
    program_->values["BAZA_OAUTH_TOKEN_SMTP"] = "pokvarjen";
    EXPECT_THROW(read_mail_password(password, 3), CryptoError);

    // Store 3 is still in force, so store 1 must be named in the call. Its scrambled form is made
    // with the default program number.
    shared_->values["PASS_SMTP"] = scramble_with_program_key("skupno", default_program_number(), 30);
    read_mail_password(password, 1);
    EXPECT_EQ(password, "skupno");
}

TEST_F(MailSettings, WritesGoToTheLocationsAndSecretsAreLoggedWithoutValues) {
    std::vector<QString> codes;
    const SettingChangeLogger previous = setting_change_logger;
    // The logger is global and holds a reference to the local list, so it must be put back before
    // the list goes out of scope.
    setting_change_logger = [&codes](const QString&, const QString&, const QString& code, const QString& what,
                                     const QString&) { codes.push_back(what + " " + code); };
    // False writes for all databases, to the base key and the user key, which gives two log
    // entries. True below writes only to the key of this database and gives one.
    write_mail_registry_setting("HOST_SMTP", "vsi.example", false);
    EXPECT_EQ(read_setting(QString(), "HOST_SMTP", QString()).toString(), "vsi.example");
    EXPECT_EQ(read_setting("Uporabniki", "HOST_SMTP", QString()).toString(), "vsi.example");
    write_mail_registry_setting("HOST_SMTP", "ena.example", true);
    EXPECT_EQ(read_setting("Uporabniki\\Baza", "HOST_SMTP", QString()).toString(), "ena.example");
    EXPECT_EQ(read_setting(QString(), "HOST_SMTP", QString()).toString(), "vsi.example");

    const QString secret = encipher_mail_secret("Skrivnost");
    write_mail_registry_setting("PASS_SMTP_NEW", secret, false);
    write_mail_registry_setting("PASS_SMTP_NEW", secret, false);  // unchanged: nothing logged
    // Restored ahead of the ASSERT below, whose early return would otherwise leave the logger
    // pointing at a destroyed list.
    setting_change_logger = previous;
    EXPECT_EQ(read_setting("Uporabniki", "PASS_SMTP_NEW", QString()).toString(), secret);
    // Two entries for the first host, one for the second and two for the secret make five, so
    // index 3 is the first entry of the secret.
    ASSERT_EQ(codes.size(), 5u);
    EXPECT_EQ(codes[3], "PASS_SMTP_NEW (Register) S:***; N:***");
    for (const QString& c : codes) EXPECT_FALSE(c.contains(secret)) << c.toStdString();
}

TEST_F(MailSettings, Signatures) {
    user("HOST_SMTP", "smtp.example");
    struct Case {
        const char* name;
        int tip_smtp;
        int tip_html;
        QString signature;
        QString override_signature;
        QString text;
        QString html_signature;
        bool html;
    };
    // A plain signature is appended to the text after CR LF CR LF. An HTML one leaves the text
    // alone and is returned separately, with the html flag set.
    const std::vector<Case> cases{
        {"plain signature after one empty line", 0, 0, "Lep pozdrav", {}, "Besedilo\r\n\r\nLep pozdrav", {}, false},
        {"html in lower case makes the mail HTML", 0, 0, "<b>html podpis</b>", {}, "Besedilo", "<b>html podpis</b>", true},
        {"stored HTML option", 0, 1, "Podpis", {}, "Besedilo", "Podpis", true},
        {"MAPI reads TIP_HTML_MAPI (1 when absent)", 2, 0, "Podpis", {}, "Besedilo", "Podpis", true},
        {"override replaces the stored one", 0, 0, "Podpis", "Drugi", "Besedilo\r\n\r\nDrugi", {}, false},
        {"no signature", 0, 0, {}, {}, "Besedilo", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user("TIP_SMTP", c.tip_smtp);
        user("TIP_HTML", c.tip_html);
        user("EPOSTA_PODPIS", c.signature);
        QString text = "Besedilo";
        // The old content shows that the plain cases empty this variable rather than leave it as
        // it was.
        QString html_signature = "staro";
        bool html = false;
        apply_mail_signature(text, html_signature, html, c.override_signature);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(html_signature, c.html_signature);
        EXPECT_EQ(html, c.html);
    }
    program_->values["BAZA_HOST_SMTP"] = "db.example";
    // The user key must lose its host and have channel 0, or store 0 would still come before the
    // database parameters.
    user("HOST_SMTP", QString());
    user("TIP_SMTP", 0);
    program_->values["BAZA_PODPIS_HTML"] = "Podpis baze";
    QString text = "B";
    QString html_signature;
    // Starting from true shows that the flag is also reset for a plain signature, not merely
    // raised for an HTML one.
    bool html = true;
    apply_mail_signature(text, html_signature, html);
    EXPECT_EQ(text, "B\r\n\r\nPodpis baze");
    EXPECT_FALSE(html);

    QPlainTextEdit memo;
    QTextBrowser viewer;
    memo.setPlainText("Zdravo");
    // The same parameter held plain text before, so the content decides between plain and HTML,
    // not the name.
    program_->values["BAZA_PODPIS_HTML"] = "<p>HTML podpis</p>";
    show_mail_signature(&memo, &viewer);
    EXPECT_EQ(memo.toPlainText(), "Zdravo");
    // A widget without a parent counts as hidden until it is shown, so this proves that the call
    // showed the viewer.
    EXPECT_FALSE(viewer.isHidden());
    EXPECT_TRUE(viewer.toPlainText().contains("HTML podpis"));
}

TEST_F(MailSettings, HtmlDecisionByStore) {
    struct Case {
        int tip_smtp;
        int tip_html;
        int tip_html_mapi;
        bool html;
    };
    // Channel 0 follows TIP_HTML and ignores the MAPI option, channel 2 does the reverse, and
    // channel 1 gives HTML even with both options at 0.
    for (const Case& c : std::vector<Case>{{0, 0, 1, false}, {0, 1, 0, true}, {1, 0, 0, true}, {2, 0, 1, true},
                                           {2, 1, 0, false}}) {
        SCOPED_TRACE(QString("%1/%2/%3").arg(c.tip_smtp).arg(c.tip_html).arg(c.tip_html_mapi).toStdString());
        user("HOST_SMTP", "smtp.example");
        user("TIP_SMTP", c.tip_smtp);
        user("TIP_HTML", c.tip_html);
        user("TIP_HTML_MAPI", c.tip_html_mapi);
        EXPECT_EQ(mail_html_by_store({}, false), c.html);
    }
    // Fresh settings hide the user's host, so the shared store comes into force. There the second
    // argument decides, and markup in the signature changes nothing.
    test::TempSettings fresh;
    shared_->values["HOST_SMTP"] = "shared.example";
    EXPECT_FALSE(mail_html_by_store("<b>html</b>", false));
    EXPECT_TRUE(mail_html_by_store("<b>html</b>", true));
}

TEST(MailSettingsDatabase, RealParameterRowsOfTheCompanyDatabase) {
    test::TempSettings settings;
    test::install_test_aes_key();
    test::RecordingUiGuard ui;
    test::TempDatabase db;
    TDatoteke defs;
    defs.ime_programa = "FAKT";
    test::CompanyDatabaseGuard company(db, defs);
    current_company().ime_programa = "FAKT";
    current_company().user = "JANEZ";
    current_company().user_id = 3;
    // CHAR columns are padded with blanks to their full width, so values read back may carry
    // trailing blanks; the checks on host and port trim them.
    db.exec("CREATE TABLE PARAM (ID_PARAM INTEGER NOT NULL, IME_PROGRAMA CHAR(10), OPIS CHAR(40), TIP CHAR(2), "
            "VREDNOST CHAR(150))");
    db.exec("CREATE GENERATOR G_PARAM");
    // The inserts below give no ID_PARAM, which is NOT NULL, so the trigger has to fill it from
    // the generator.
    db.exec("CREATE TRIGGER T_PARAM FOR PARAM BEFORE INSERT AS BEGIN NEW.ID_PARAM = GEN_ID(G_PARAM, 1); END");
    const QString token = encipher_mail_secret("žeton-iz-baze");
    for (const auto& [name, value] :
         std::vector<std::pair<QString, QString>>{{"BAZA_HOST_SMTP", "db.example"},
                                                  {"BAZA_PORT_SMTP", "465"},
                                                  {"BAZA_AUTH_TYPE_SMTP", "4"},
                                                  {"BAZA_OAUTH_TOKEN_SMTP", token}})
        db.exec("INSERT INTO PARAM (IME_PROGRAMA, OPIS, TIP, VREDNOST) VALUES ('FAKT', '" + name + "', 'C', '" + value +
                "')");
    auto store = std::make_unique<TParameterStore>();
    ASSERT_TRUE(store->open(db.connection_name()));
    // The previous store is kept and put back at the end, so that later tests do not find a store
    // tied to this temporary database.
    auto previous = set_program_parameters(std::move(store));
    EXPECT_EQ(mail_store_in_force(), 3);
    QVariant v;
    get_mail_setting("HOST_SMTP", v);
    EXPECT_EQ(v.toString().trimmed(), "db.example");
    get_mail_setting("PORT_SMTP", v);
    EXPECT_EQ(v.toString().trimmed().toInt(), 465);
    // Type 4 makes the password setting answer with the refresh token, which must decipher even
    // after its trip through the fixed-width column.
    get_mail_setting("PASS_SMTP", v);
    EXPECT_EQ(v.toString(), QString::fromUtf8("žeton-iz-baze"));
    set_program_parameters(std::move(previous));
}

}  // namespace
}  // namespace zeter
