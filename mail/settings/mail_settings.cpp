/*
 * Reads and writes the mail settings, which can live in one of four stores, and turns stored
 * passwords and signature options into values a sender can use. mail_store_in_force picks the
 * store; the getters, the signature functions and the HTML decision then read from it, while
 * read_mail_password also accepts a store named by its caller. Registry access depends on the
 * signed-in user in current_company(), who decides which section is used. Passwords are tried in
 * their enciphered form first, and the older forms only when that gives nothing. The pick is not
 * kept here, so each call makes it again.
 */
#include "mail/settings/mail_settings.h"

#include "core/crypto/aes_encryption.h"
#include "core/crypto/crypto_error.h"
#include "core/crypto/password_scramble.h"
#include "core/settings/program_parameters.h"
#include "core/settings/registry_store.h"
#include "core/settings/setting_change_log.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"

#include <QPlainTextEdit>
#include <QTextBrowser>

namespace zeter {

namespace {

// A user_id of 0 counts as signed in; only a negative one means nobody, and then registry_section
// gives the base key for both registry stores.
bool user_signed_in() { return current_company().user_id >= 0; }

QString registry_section(bool this_database) {
    if (!user_signed_in()) return {};
    return this_database ? QStringLiteral("Uporabniki\\Baza") : QStringLiteral("Uporabniki");
}

bool registry_store(int store) { return store == mail_store_registry || store == mail_store_registry_database; }

// A text setting of a store: registry stores typed as text, parameter stores as they hold it.
QString store_text(int store, const QString& key) {
    // Any number without a case of its own, mail_store_shared included, reads the shared
    // parameters. Callers pass the bare key, since the "BAZA_" prefix is added here.
    switch (store) {
    case mail_store_registry:
    case mail_store_registry_database:
        return read_mail_registry_setting(key, QString(), store == mail_store_registry_database).toString();
    case mail_store_database: return program_parameter_text("BAZA_" + key);
    default: return shared_parameter_text(key);
    }
}

// default_value reaches only the registry stores. A parameter text that is empty or no number
// reads as 0, so a caller who needs another default there must look at the text itself.
int store_int(int store, const QString& key, int default_value) {
    if (registry_store(store)) return read_mail_registry_int(key, default_value, store == mail_store_registry_database);
    return store_text(store, key).trimmed().toInt();
}

// The key number and the offset of the two older password forms (settings of the base key).
int legacy_key_number() {
    return read_setting(QString(), QStringLiteral("EPOSTA_GESLO_KLJUC"), default_program_number()).toInt();
}
int legacy_offset() { return read_setting(QString(), QStringLiteral("EPOSTA_GESLO_ZAMIK"), 1).toInt(); }

QString unscramble_mail_password(const QString& stored) {
    if (stored.isEmpty()) return {};
    return unscramble_with_program_key(stored, legacy_key_number(), 30);
}

// Falls back to the stored text, so a value that was never enciphered still works as a password.
// error is written only on failure and never cleared, so the caller must pass it in empty to tell
// the two outcomes apart.
QString decipher_tolerant(const QString& stored, QString* error, const QString& key) {
    QString plain;
    if (decipher_mail_secret(stored, plain)) return plain;
    if (error) *error = QStringLiteral("Shranjene vrednosti %1 ni mogoče dešifrirati.").arg(key);
    return stored;
}

// A setting's text as the change log may show it: secrets never.
void log_secret_change(const QString& section, const QString& key, const QVariant& value) {
    const SettingsKey where = settings_key_path(section);
    const std::optional<RegistryValue> old = registry_read(where.root, where.path, key);
    const QString old_text = old ? old->text : QString();
    // An unchanged value leaves no entry. Testing old as well keeps the first write of an empty
    // value in the log, because a missing value and an empty one both give an empty old_text.
    if (old && old_text == value.toString()) return;
    if (setting_change_logger)
        setting_change_logger(QStringLiteral("006"), QStringLiteral("002"), QStringLiteral("S:***; N:***"),
                              key + " (Register)", QString());
}

}  // namespace

void write_mail_setting_at(const QString& section, const QString& key, const QVariant& value) {
    if (is_secret_mail_key(key)) {
        // Must run before write_setting: it compares with the value still in the registry, and
        // after the write the two would be equal and no entry would be made.
        log_secret_change(section, key, value);
        write_setting(section, key, value, RegistryRoot::Default, false, false);
    } else {
        write_setting(section, key, value, RegistryRoot::Default, false, true);
    }
}

QString mail_registry_section(bool this_database) { return registry_section(this_database); }

bool is_secret_mail_key(const QString& key) {
    // Folding the case matters because a key spelled "pass_smtp" must be kept out of the log just
    // like "PASS_SMTP".
    const QString k = key.toUpper();
    return k == u"PASS_SMTP_NEW" || k == u"PASS_SMTP" || k == u"OAUTH_TOKEN_SMTP";
}

QString mail_store_text(int store, const QString& key) { return store_text(store, key); }

int mail_store_int(int store, const QString& key, int default_value) { return store_int(store, key, default_value); }

int mail_store_in_force() {
    // The order is the precedence: the key for this database wins over the one for all databases.
    // Without a signed-in user both read the base key, so a host found there gives
    // mail_store_registry_database.
    for (const int store : {mail_store_registry_database, mail_store_registry}) {
        if (!store_text(store, QStringLiteral("HOST_SMTP")).isEmpty() || store_int(store, QStringLiteral("TIP_SMTP"), 0) > 0)
            return store;
    }
    if (!store_text(mail_store_database, QStringLiteral("HOST_SMTP")).isEmpty() ||
        store_int(mail_store_database, QStringLiteral("TIP_SMTP"), 0) > 0)
        return mail_store_database;
    // Returned without a test, so the caller may get a store that names neither a host nor a
    // channel.
    return mail_store_shared;
}

QVariant read_mail_registry_setting(const QString& key, const QVariant& default_value, bool this_database) {
    return read_setting(registry_section(this_database), key, default_value);
}

void write_mail_registry_setting(const QString& key, const QVariant& value, bool this_database) {
    // Signed in and for all databases, both lines run; the copy in the base key is what
    // read_mail_registry_int falls back to when the user's section lacks the value. Without a user
    // only this line runs, so the base key is written once.
    if (!this_database || !user_signed_in()) write_mail_setting_at(QString(), key, value);
    if (user_signed_in()) write_mail_setting_at(registry_section(this_database), key, value);
}

int read_mail_registry_int(const QString& key, int default_value, bool this_database) {
    // The first section that holds the value decides, even if it is unusable: with "abc" in the
    // user's section and 25 in the base key the result is default_value, not 25.
    for (const QString& section : {registry_section(this_database), QString()}) {
        const SettingsKey where = settings_key_path(section);
        const std::optional<RegistryValue> v = registry_read(where.root, where.path, key);
        if (!v) continue;
        // The registry number is unsigned; the cast brings negative settings back, so 4294967295
        // reads as -1.
        if (v->type == RegistryType::Dword) return static_cast<qint32>(v->dword);
        if (v->type == RegistryType::String) {
            bool ok = false;
            const int n = v->text.trimmed().toInt(&ok);
            return ok ? n : default_value;
        }
        return default_value;
    }
    return default_value;
}

QString encipher_mail_secret(const QString& plain) {
    // Empty stays empty, matching decipher_mail_secret, so an absent password is not stored as
    // cipher text.
    if (plain.isEmpty()) return {};
    const TAESEncryption aes(TAESBitnes::aes256, {}, true, {});
    return QString::fromLatin1(aes.Encrypt(plain.toUtf8()).toBase64());
}

// True with an empty plain is a valid outcome, meaning that nothing is stored. On false plain is
// empty too, so callers must test the result and not the text.
bool decipher_mail_secret(const QString& stored, QString& plain) {
    plain.clear();
    if (stored.isEmpty()) return true;
    const auto decoded = QByteArray::fromBase64Encoding(stored.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // AES cipher text comes in whole blocks of 16 bytes, so other lengths are refused before
    // Decrypt. The text "abcd", for example, is valid Base64 but decodes to 3 bytes and gives
    // false.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % 16 != 0) return false;
    try {
        const TAESEncryption aes(TAESBitnes::aes256, {}, true, {});
        plain = QString::fromUtf8(aes.Decrypt(decoded.decoded));
        return true;
    } catch (const CryptoError&) {
        plain.clear();
        return false;
    }
}

void read_legacy_mail_password(QString& password) {
    const QString stored = read_setting(QString(), QStringLiteral("PASS_SMTP"), QString()).toString();
    password.clear();
    if (stored.isEmpty()) return;
    const int offset = legacy_offset();
    // Each character was stored shifted up by the offset; with the default of 1, "bcd" reads as
    // "abc". This form belongs to PASS_SMTP in the base key, while the same name in a user's
    // section or a parameter store holds the scrambled form.
    for (const QChar c : stored) password += QChar(static_cast<char16_t>(c.unicode() - offset));
}

void read_mail_password(QString& password, int store, QString* error) {
    if (store < 0) store = mail_store_in_force();
    password.clear();
    if (registry_store(store)) {
        const bool this_database = store == mail_store_registry_database;
        // AUTH_TYPE_SMTP 4 means that a token takes the password's place, so PASS_SMTP_NEW is not
        // looked at.
        if (read_mail_registry_int(QStringLiteral("AUTH_TYPE_SMTP"), 0, this_database) == 4) {
            const QString token =
                read_mail_registry_setting(QStringLiteral("OAUTH_TOKEN_SMTP"), QString(), this_database).toString();
            if (!token.isEmpty()) password = decipher_tolerant(token, error, QStringLiteral("OAUTH_TOKEN_SMTP"));
        } else if (user_signed_in()) {
            const QString section = registry_section(this_database);
            const QString stored = read_setting(section, QStringLiteral("PASS_SMTP_NEW"), QString()).toString();
            password = decipher_tolerant(stored, error, QStringLiteral("PASS_SMTP_NEW"));
            if (password.isEmpty())
                password = unscramble_mail_password(read_setting(section, QStringLiteral("PASS_SMTP"), QString()).toString());
        } else {
            const QString stored = read_setting(QString(), QStringLiteral("PASS_SMTP_NEW"), QString()).toString();
            password = decipher_tolerant(stored, error, QStringLiteral("PASS_SMTP_NEW"));
        }
        // A value that could not be deciphered is returned as stored and is therefore not empty,
        // so it ends the search before this step. The parameter stores below never come here.
        if (password.isEmpty()) read_legacy_mail_password(password);
        return;
    }
    const QString prefix = store == mail_store_database ? QStringLiteral("BAZA_") : QString();
    if (store_int(store, QStringLiteral("AUTH_TYPE_SMTP"), 0) == 4) {
        const QString token = store_text(store, QStringLiteral("OAUTH_TOKEN_SMTP"));
        // Unlike the registry branch, this one gives no stored text back: the exception leaves
        // password empty and error untouched.
        if (!decipher_mail_secret(token, password))
            throw CryptoError(QStringLiteral("Shranjenega žetona %1OAUTH_TOKEN_SMTP ni mogoče dešifrirati.").arg(prefix));
        return;
    }
    password = decipher_tolerant(store_text(store, QStringLiteral("PASS_SMTP_NEW")), error, prefix + "PASS_SMTP_NEW");
    if (password.isEmpty()) password = unscramble_mail_password(store_text(store, QStringLiteral("PASS_SMTP")));
}

void get_mail_setting(const QString& key, QVariant& result) {
    static const QStringList kKeys{"HOST_SMTP", "PORT_SMTP", "USER_SMTP", "PASS_SMTP", "NASLOV_SMTP",
                                   "AUTHENTICATION_SMTP", "READREQUEST_SMTP", "OFFER_LAST_RECIPIENT_ADDRESS",
                                   "TIP_SMTP", "SSL_SMTP", "TIP_HTML", "TIP_HTML_MAPI", "AUTH_TYPE_SMTP",
                                   "EPOSTA_ZAMIK"};
    const QString k = key.trimmed().toUpper();
    if (!kKeys.contains(k)) return;
    const int store = mail_store_in_force();
    if (k == u"PASS_SMTP") {
        QString password;
        // No error is passed, so an undecipherable password arrives as its stored text without
        // notice, and the CryptoError for a token in a parameter store passes through to the
        // caller.
        read_mail_password(password, store);
        result = password;
        return;
    }
    const bool is_switch = k == u"AUTHENTICATION_SMTP" || k == u"READREQUEST_SMTP" || k == u"OFFER_LAST_RECIPIENT_ADDRESS";
    // The type of the result depends on the store: PORT_SMTP is an integer from the registry, 25
    // when missing, but plain text, possibly empty, from a parameter store. Only the switches are
    // booleans from both.
    if (registry_store(store)) {
        const bool this_database = store == mail_store_registry_database;
        if (k == u"HOST_SMTP" || k == u"USER_SMTP" || k == u"NASLOV_SMTP")
            result = read_mail_registry_setting(k, QString(), this_database).toString();
        else if (k == u"PORT_SMTP")
            result = read_mail_registry_int(k, 25, this_database);
        else if (is_switch)
            result = read_mail_registry_int(k, 0, this_database) != 0;
        else
            result = read_mail_registry_int(k, k == u"TIP_HTML_MAPI" ? 1 : 0, this_database);
        return;
    }
    const QString value = store_text(store, k);
    if (is_switch)
        result = value.trimmed().toInt() != 0;
    else
        result = value;
}

void apply_mail_signature(QString& text, QString& html_signature, bool& html, const QString& override_signature) {
    const int store = mail_store_in_force();
    QString signature;
    if (registry_store(store)) {
        const bool this_database = store == mail_store_registry_database;
        // Channel 2 has its own HTML option, TIP_HTML_MAPI. In the registry any number but 0 turns
        // HTML on, while a parameter store must hold exactly "1".
        if (read_mail_registry_int(QStringLiteral("TIP_SMTP"), 0, this_database) != 2)
            html = read_mail_registry_int(QStringLiteral("TIP_HTML"), 0, this_database) != 0;
        else
            html = read_mail_registry_int(QStringLiteral("TIP_HTML_MAPI"), 1, this_database) != 0;
        signature = read_mail_registry_setting(QStringLiteral("EPOSTA_PODPIS"), QString(), this_database).toString();
    } else {
        if (store_int(store, QStringLiteral("TIP_SMTP"), 0) != 2)
            html = store_text(store, QStringLiteral("TIP_HTML")).trimmed() == u"1";
        else
            html = store_text(store, QStringLiteral("TIP_HTML_MAPI")).trimmed() == u"1";
        signature = store_text(store, QStringLiteral("PODPIS_HTML"));
    }
    if (!override_signature.trimmed().isEmpty()) signature = override_signature;
    // Runs after the override is applied, so the signature really used can turn HTML on, in any
    // case of letters.
    if (!html && signature.toUpper().contains(u"HTML")) html = true;
    if (html) {
        html_signature = signature;
        return;
    }
    // A plain signature goes into the text itself and an HTML one is handed back apart with the
    // text unchanged. Applying a plain signature twice to the same text therefore appends it
    // twice.
    if (!signature.isEmpty()) text += "\r\n\r\n" + signature;
    html_signature.clear();
}

void show_mail_signature(QPlainTextEdit* memo, QTextBrowser* viewer) {
    // Without a memo the signature is still worked out, so the viewer can be filled alone.
    QString text = memo ? memo->toPlainText() : QString();
    QString html_signature;
    bool html = false;
    apply_mail_signature(text, html_signature, html);
    if (memo) memo->setPlainText(text);
    if (!viewer) return;
    viewer->clear();
    viewer->setVisible(html);
    viewer->setHtml(html_signature);
}

bool mail_html_by_store(const QString& server_signature, bool has_server) {
    const int store = mail_store_in_force();
    const int channel = store_int(store, QStringLiteral("TIP_SMTP"), 0);
    const int tip_html = store_int(store, QStringLiteral("TIP_HTML"), 0);
    const int tip_html_mapi = registry_store(store)
                                  ? store_int(store, QStringLiteral("TIP_HTML_MAPI"), 1)
                                  : store_text(store, QStringLiteral("TIP_HTML_MAPI")).trimmed().toInt();
    // Channel 1 is HTML whatever the options say; channel 2 follows TIP_HTML_MAPI and the others
    // TIP_HTML. So channel 2 with TIP_HTML 1 and TIP_HTML_MAPI 0 gives false.
    bool html = (channel != 2 && tip_html == 1) || channel == 1 || (channel == 2 && tip_html_mapi == 1);
    if (store == mail_store_shared && has_server && server_signature.contains(u"html")) html = true;
    return html;
}

}  // namespace zeter
