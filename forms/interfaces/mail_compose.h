#pragma once
// The compose-and-send form of the mail library as the lower libraries reach it
// (show_send_email_form): prefilled with recipients, subject, text and attachments, shown
// modally or sent at once. The mail library fills the point at start-up.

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

}  // namespace zeter
