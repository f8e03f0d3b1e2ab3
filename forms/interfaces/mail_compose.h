#pragma once
// The compose-and-send form of the mail library as the lower libraries reach it
// (show_send_email_form): prefilled with recipients, subject, text and attachments, shown
// modally or sent at once; and the mail sent without a form (send_direct_mail). The mail
// library fills both points at start-up.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zeter {

struct SendEmailRequest {
    bool add_data_folder = false;     // attachments without a folder are in the company's data folder
    bool delete_files = false;        // the attachments are temporary and deleted afterwards
    QString subject;
    QStringList attachments;          // missing or empty names are skipped
    QString recipient;                // one or more addresses separated by ";"
    bool zip = false;
    QString zip_file_name;
    bool direct = false;              // send without showing the form
    QString text;
    bool ask_before_sending = false;
    bool read_receipt = false;
    QString cc;
    QString bcc;
    bool result_when_cancelled = false;
    bool no_sender_line = false;
    bool html = false;
    bool outlook_preview = false;
    int partner = 0;                  // contact persons of this partner are offered
    int shop = 0;
    QString document_table;
    bool keep_files = false;
    bool no_signature = false;
    bool always_cc_bcc = false;
    QString document_number;
    int document_year = 0;
    QDateTime document_date;
    bool return_addresses = false;    // the result holds the addresses, not the files
    bool removable_attachments = false;
};

// Returns what the form returns: empty unless the mail was sent.
using SendEmailForm = std::function<QString(const SendEmailRequest& request)>;
SendEmailForm set_send_email_form(SendEmailForm form);  // returns the previous one
bool send_email_form_available();
// Through the point; nullopt (the "not available" text shown) when it is empty.
std::optional<QString> show_send_email_form(const SendEmailRequest& request);

// The mail settings form of the mail library ("Nastavitve za elektronsko pošto"), shown
// modally; through the point, the "not available" text when it is empty.
using MailSettingsForm = std::function<void()>;
MailSettingsForm set_mail_settings_form(MailSettingsForm form);  // returns the previous one
void show_mail_settings_form();

// A mail sent without a form and without a box (the mail library's send_email_direct):
// the batch runs' notices. It goes through the mail settings in force, as the mail
// settings form stores them (the password enciphered).
struct DirectMailRequest {
    QString recipient;            // one address
    bool recipient_as_bcc = true;  // only in the envelope, as a blind copy
    QString subject;
    QString text;
    QStringList attachments;      // missing or empty names are skipped
    int timeout_seconds = 0;      // the socket time-out; 0: the mail settings' own
    // The server when the mail settings in force name none (no SMTP host, plain SMTP):
    // the settings' base key as installations set it before (HOST_SMTP, PORT_SMTP,
    // USER_SMTP, NASLOV_SMTP). Empty host: none.
    QString fallback_host;
    int fallback_port = 25;
    QString fallback_user;
    QString fallback_sender;
};
struct DirectMailResult {
    bool ok = false;
    QString error;  // why it was not sent
};
using DirectMailSender = std::function<DirectMailResult(const DirectMailRequest& request)>;
DirectMailSender set_direct_mail_sender(DirectMailSender sender);  // returns the previous one
bool direct_mail_available();
// Through the point; shows nothing. Empty, it fails with the "not available" text.
DirectMailResult send_direct_mail(const DirectMailRequest& request);

}  // namespace zeter
