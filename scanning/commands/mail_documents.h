#pragma once
// The viewer's send-by-mail command: the chosen pages (the current page, the document or
// every listed document) as files for the compose form, zipped under the barcode's or the
// file's name, deleted when the command ends whether the mail left or not.

#include <QString>

namespace zeter::scanning {

class TfrmSkenOgled2;

// The subject and the ZIP name of a mail of the attachment `file`: by the barcode when
// there is one, else the host's subject (NastaviZadevoEmail with the template) or
// "Pošiljanje datoteke <name>".
struct MailNames {
    QString subject;
    QString zip_file_name;
};
MailNames mail_names(TfrmSkenOgled2& frame, const QString& file);

// actSendMail.
void send_shown_document(TfrmSkenOgled2& frame);

void wire_mail_command(TfrmSkenOgled2& frame);

}  // namespace zeter::scanning
