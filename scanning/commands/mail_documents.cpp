/*
 * Turns the user's page choice into temporary files and passes them to the compose form.
 * send_shown_document gathers the files in one TempAttachments, either through the PDF builders or
 * by writing out the current row's own file. It then asks mail_names for the subject and ZIP name,
 * using one attachment path as the name source when there is no barcode.
 */
#include "scanning/commands/mail_documents.h"

#include "core/ui/messages.h"
#include "forms/interfaces/mail_compose.h"
#include "scanning/commands/document_pdf.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/viewer/document_pages.h"
#include "scanning/viewer/viewer_frame.h"

#include <QFileInfo>

namespace zeter::scanning {

// A barcode settles both names at once. Without one the ZIP takes the attachment's name minus its
// last suffix only, so "a.b.pdf" gives "a.b.zip".
MailNames mail_names(TfrmSkenOgled2& frame, const QString& file) {
    MailNames n;
    const QString barcode = frame.FCrtnaKoda.trimmed();
    if (!barcode.isEmpty()) {
        n.zip_file_name = barcode + QStringLiteral(".zip");
        n.subject = QStringLiteral("Pošiljanje datoteke za kodo ") + barcode;
        return n;
    }
    const QFileInfo info(file);
    const QString name = info.fileName();
    const TVeza& link = frame.podatki_veza();
    // The host's hook is optional and needs a current row to read ID_DOK from; an empty answer
    // falls through to the file-name subject.
    if (link.NastaviZadevoEmail && frame.memStrani.active() && frame.memStrani.current_row())
        n.subject = link.NastaviZadevoEmail(int(frame.memStrani.field(QStringLiteral("ID_DOK")).as_integer()),
                                            scanner_settings().EZadevaWyrn);
    if (n.subject.isEmpty()) n.subject = QStringLiteral("Pošiljanje datoteke ") + name;
    n.zip_file_name = info.completeBaseName() + QStringLiteral(".zip");
    return n;
}

void send_shown_document(TfrmSkenOgled2& frame) {
    memdata::MemDataset& pages = frame.memStrani;
    if (!pages.active() || !pages.current_row()) return;
    int choice = 0;
    bool canceled = false;
    PripraviIzbiro(choice, canceled, false, print_choice_context(frame));
    if (canceled) return;
    TempAttachments files;  // deleted whatever way the command ends
    QString attachment;
    if (choice == 1) {
        if (!PripraviPDF(frame, files, attachment, false)) return;
    } else if (choice == 2) {
        if (!PripraviMultiDokumentPDF(frame, files, attachment, true)) return;
    } else {
        TSkenPriponke entry;
        QString error;
        if (!VrniShellDatoteko(shell_page_of_row(pages, pages.position()), files.state, entry, &error)) {
            show_error(error);
            return;
        }
        files.entries.push_back(entry);
        // An entry with a SkenTIF is joined with its SkenKotPriponka into one PDF. The joined path
        // replaces the entry's attachment, because the loop below looks only at SkenKotPriponka.
        if (!entry.SkenTIF.isEmpty()) {
            QString joined;
            if (!build_mail_pdf({{entry.SkenTIF, entry.SkenKotPriponka}}, false, joined)) return;
            files.entries.back().SkenKotPriponka = joined;
        }
        attachment = files.entries.back().SkenKotPriponka;
    }
    SendEmailRequest request;
    request.add_data_folder = false;
    request.delete_files = true;
    // Entries may share one file, so each path is attached once and empty paths are skipped.
    for (const TSkenPriponke& e : files.entries)
        if (!e.SkenKotPriponka.isEmpty() && !request.attachments.contains(e.SkenKotPriponka))
            request.attachments << e.SkenKotPriponka;
    if (request.attachments.isEmpty()) return;
    if (attachment.isEmpty()) attachment = request.attachments.constLast();
    const MailNames names = mail_names(frame, attachment);
    request.subject = names.subject;
    request.zip = true;
    request.zip_file_name = names.zip_file_name;
    // The files go when this function returns, so the form must be finished with them by then.
    show_send_email_form(request);
}

void wire_mail_command(TfrmSkenOgled2& frame) {
    TfrmSkenOgled2* f = &frame;
    frame.wire_action(QStringLiteral("actSendMail"), [f] { send_shown_document(*f); });
}

}  // namespace zeter::scanning
