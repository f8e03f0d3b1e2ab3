#include "mail/register_mail.h"

#include "core/text/date_text.h"
#include "forms/interfaces/mail_compose.h"
#include "mail/compose/vp_poslji_email.h"

namespace zeter {

namespace {

QString compose_from_request(const SendEmailRequest& r) {
    SendEmailFormOptions o;
    o.add_data_folder = r.add_data_folder;
    o.delete_files = r.delete_files;
    o.subject = r.subject;
    o.attachments = r.attachments;
    o.recipient = r.recipient;
    o.zip = r.zip;
    o.zip_file_name = r.zip_file_name;
    o.direct = r.direct;
    o.text = r.text;
    o.ask_before_sending = r.ask_before_sending;
    o.read_receipt = r.read_receipt;
    o.cc = r.cc;
    o.bcc = r.bcc;
    o.result_when_cancelled = r.result_when_cancelled;
    o.no_sender_line = r.no_sender_line;
    o.html = r.html;
    o.outlook_preview = r.outlook_preview;
    o.partner = r.partner;
    o.shop = r.shop;
    o.document_table = r.document_table;
    o.keep_files = r.keep_files;
    o.no_signature = r.no_signature;
    o.always_cc_bcc = r.always_cc_bcc;
    o.document_number = r.document_number;
    o.document_year = r.document_year;
    o.document_date = r.document_date.isValid() ? encode_date_time(r.document_date) : 0;
    o.return_addresses = r.return_addresses;
    o.removable_attachments = r.removable_attachments;
    return show_send_email_form(o);
}

}  // namespace

void register_mail() { set_send_email_form(compose_from_request); }

}  // namespace zeter
