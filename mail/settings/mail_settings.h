#pragma once
// The mail settings and their four stores: 0 the user's registry key for all databases
// ("Uporabniki"), 1 the shared parameters, 2 the user's registry key for this database
// ("Uporabniki\Baza"), 3 the company's program parameters (names with "BAZA_"). One rule
// picks the store in force for every reader; passwords and refresh tokens are stored as
// Base64 of AES-256 cipher text, and the two older forms are still read.

#include <QString>
#include <QVariant>

class QPlainTextEdit;
class QTextBrowser;

namespace zeter {

enum MailStore { mail_store_registry = 0, mail_store_shared = 1, mail_store_registry_database = 2,
                 mail_store_database = 3 };

// The store in force: 2, else 0, else 3 when it names a host or a channel above 0; else 1.
int mail_store_in_force();
// One value of a store: registry stores typed as text, parameter stores as they hold it
// (store 3 under the "BAZA_" name); a store that is not open gives the default.
QString mail_store_text(int store, const QString& key);
int mail_store_int(int store, const QString& key, int default_value);

// Reads one of the fourteen settings get_mail_setting knows (key in any case) from the
// store in force; any other key leaves result untouched. The three switches come back
// as booleans, PASS_SMTP deciphered.
void get_mail_setting(const QString& key, QVariant& result);

// Registry store 2 (this_database) or 0, or the base key without a signed-in user;
// typed like the default.
QVariant read_mail_registry_setting(const QString& key, const QVariant& default_value, bool this_database);
// For all databases, or without a signed-in user, into the base key; with a user also
// (this database: only) into the user's key of the location. Changes are logged; the
// values of password and token keys never are.
void write_mail_registry_setting(const QString& key, const QVariant& value, bool this_database);
// An integer stored as a number or as text; text that is no number gives the default.
int read_mail_registry_int(const QString& key, int default_value, bool this_database);

// The password (or, with XOAUTH2, the refresh token) of a store (-1: the one in force).
// A value that cannot be deciphered comes back as stored and, when error is given,
// with the reason there. A refresh token of a database store that cannot be deciphered
// throws CryptoError.
void read_mail_password(QString& password, int store = -1, QString* error = nullptr);
// The oldest stored form from the base key.
void read_legacy_mail_password(QString& password);

// The stored form of a password or token: Base64 of the AES-256 cipher text of its UTF-8
// bytes under the installation's default key; empty for an empty text.
QString encipher_mail_secret(const QString& plain);
// The reverse; false when the text is no such cipher text.
bool decipher_mail_secret(const QString& stored, QString& plain);

// The registry section of a location: "Uporabniki\Baza" (this database) or
// "Uporabniki", or the base key (empty) without a signed-in user.
QString mail_registry_section(bool this_database);
// write_setting with logging, where the values of password and token keys are never logged.
void write_mail_setting_at(const QString& section, const QString& key, const QVariant& value);

// The registry keys whose values are secrets.
bool is_secret_mail_key(const QString& key);

// Applies the stored signature to a message text (see the mail service) and sets html
// from the stored HTML option; a non-blank override replaces the stored signature.
void apply_mail_signature(QString& text, QString& html_signature, bool& html, const QString& override_signature = {});
// The memo's text with the signature applied; an HTML signature shows in the viewer,
// which is visible only then.
void show_mail_signature(QPlainTextEdit* memo, QTextBrowser* viewer);

// The HTML decision of a send for a text that is not HTML yet: by the store in force
// (and, for store 1, a server signature that mentions "html").
bool mail_html_by_store(const QString& server_signature, bool has_server);

}  // namespace zeter
