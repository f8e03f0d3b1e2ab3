/*
 * Chooses the path of a PDF or HTML output and carries the finished file through its last steps.
 * graphic_output_path picks the name and extension and leaves the rest to output_file_path, which
 * checks folders and gets temporary names through the two functions passed in. after_graphic_file
 * then runs finish_graphic_pdf on the work file, or on the path itself when there is none,
 * publishes the work file and records the path in the OTiskal. MailOutputFile reads that record,
 * so it has to be set before mailing.
 */
#include "printing/pdf/graphic_output.h"

#include "core/crypto/certificate.h"
#include "core/files/temp_files.h"
#include "core/pdf/pdf_sign.h"
#include "core/settings/program_parameters.h"
#include "core/state/company_state.h"
#include "core/text/text_helpers.h"
#include "core/ui/messages.h"
#include "forms/interfaces/mail_compose.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"
#include "printing/files/output_file.h"
#include "printing/pdf/pdf_encryption.h"
#include "printing/pdf/pdf_head_lines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zeter {

namespace {

QString with_separator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
    return folder + QLatin1Char('/');
}

}  // namespace

// With the extension ".PDF", "out/list.txt" gives "out/list.PDF" when the folder exists, and
// "list.PDF" in the program folder when it does not.
QString output_file_path(const QString& file_name, const QString& name_instead, const QString& extension,
                         bool keep_file_extension, const QString& program_folder,
                         const std::function<bool(const QString& folder)>& folder_exists,
                         const std::function<QString()>& new_temporary_name) {
    const QString trimmed = file_name.trimmed();
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    QString folder = slash >= 0 ? trimmed.left(slash + 1) : QString();
    QString name = slash >= 0 ? trimmed.mid(slash + 1) : trimmed;
    if (!folder.isEmpty() && !folder_exists(folder)) folder.clear();
    // Null and empty differ here: null keeps the file part of file_name, while an empty name
    // replaces it and so leads to a temporary name.
    if (!name_instead.isNull()) name = name_instead.trimmed();
    if (!is_valid_file_name(name, false)) name.clear();
    bool temporary = false;
    if (name.isEmpty()) {
        name = new_temporary_name();
        temporary = true;
    }
    if (folder.isEmpty()) folder = with_separator(program_folder);
    QString path = folder + name;
    // A temporary name was not chosen by the caller, so keep_file_extension does not hold for it.
    if (!keep_file_extension || temporary) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString current = dot >= 0 ? name.mid(dot) : QString();
        // Compared without case, so list.pdf stays as written instead of becoming list.PDF.
        if (current.toUpper() != extension.toUpper()) path = folder + (dot >= 0 ? name.left(dot) : name) + extension;
    }
    return path;
}

QString new_temporary_file_part() {
    // The temporary file only lends its unique name.
    const QString temp = temp_file_name();
    if (temp.isEmpty()) return QString();
    QFile::remove(temp);
    return QFileInfo(temp).fileName();
}

QString graphic_output_path(const GraphicFileRequest& request,
                            const std::function<bool(const QString& folder)>& folder_exists,
                            const std::function<QString()>& new_temporary_name) {
    const bool by_title = request.pdf_copy && request.mode != u'H';
    return output_file_path(request.file_name,
                            by_title ? (request.title.isNull() ? QStringLiteral("") : request.title) : QString(),
                            request.mode == u'H' ? QStringLiteral(".HTM") : QStringLiteral(".PDF"),
                            request.keep_file_extension, request.program_folder, folder_exists, new_temporary_name);
}

QString graphic_output_path(const GraphicFileRequest& request) {
    return graphic_output_path(
        request, [](const QString& folder) { return QFileInfo(folder).isDir(); }, new_temporary_file_part);
}

PdfFinish finish_graphic_pdf(OTiskal& output, const QString& path, const QString& shown_in) {
    const QString shown = shown_in.isEmpty() ? path : shown_in;
    QString error;
    // The rewrite comes first: it opens the file without a password, and rewriting after signing
    // would break the signature, which covers the file's bytes.
    if (!finish_pdf_file(path, output.document_info, output.pdf_info, &error)) {
        // The error text may name the work file; the user is shown the target's name instead.
        error.replace(path, shown);
        show_error(QStringLiteral("Napaka pri zapisu PDF datoteke \"%1\":\r\n%2").arg(shown, error));
        return PdfFinish::WriteFailed;
    }

    bool encrypted = false;
    QString owner_password;
    if (output.encrypt_pdf && !output.pdf_password.isEmpty()) {
        owner_password = pdf_owner_password(output.pdf_password, {});
        // Level 0 leaves the strength to the program parameter. With messages on, encrypt_pdf_file
        // shows the cause in a box of its own before the one below.
        const int result = encrypt_pdf_file(path, output.pdf_password, owner_password, true, 0, false);
        if (result != 1) {
            // Never sent or signed as if it were protected.
            show_error(QStringLiteral("PDF datoteka \"%1\" ni kriptirana, zato ni podpisana in ni poslana po pošti.")
                           .arg(QDir::toNativeSeparators(shown)));
            return PdfFinish::EncryptionFailed;
        }
        encrypted = true;
    }

    // The extension is taken from the shown name, since path may be a work file; a negative
    // sign_certificate means no signing.
    if (output.sign_certificate >= 0 && QFileInfo(shown).suffix().toUpper() == QLatin1String("PDF")) {
        if (encrypted) {
            // Signing stores the document unencrypted: it would undo the protection.
            show_error(
                QStringLiteral("Kriptirane PDF datoteke \"%1\" ne morem podpisati: podpisana bi bila shranjena "
                               "nekriptirana.\r\nDatoteka ostane kriptirana in nepodpisana ter ni poslana po pošti.")
                    .arg(QDir::toNativeSeparators(shown)));
            return PdfFinish::SigningRefused;
        }
        const int result = sign_pdf(path, output.sign_certificate, output.sign_box[0], output.sign_box[1],
                                    output.sign_box[2], output.sign_box[3], QString(), QString(), &error);
        if (result != sign_done) {
            show_error(
                QStringLiteral("Podpisovanje PDF datoteke \"%1\" ni uspelo (%2).\r\nDatoteka ni poslana po pošti.")
                    .arg(QDir::toNativeSeparators(shown), error.replace(path, shown)));
            return PdfFinish::SigningFailed;
        }
    }
    return PdfFinish::Done;
}

bool after_graphic_file(OTiskal& output, QChar mode, const QString& path, OutputFile* work) {
    const QString written = work ? work->work_path() : path;
    const PdfFinish finish = mode == u'A' || mode == u'P' ? finish_graphic_pdf(output, written, path) : PdfFinish::Done;
    // A file whose last rewrite failed does not replace the old one; one that is only not
    // encrypted or not signed does, as its message says, but is not mailed.
    if (finish == PdfFinish::WriteFailed) return false;
    // Published only after the steps above, so that they change the work file and not the target.
    if (work && !work->publish()) {
        show_error(work->error());
        return false;
    }
    output.output_file_name = path;
    // The path is already recorded here, so after a failed encryption or signing the caller still
    // finds the file under output_file_name.
    if (finish != PdfFinish::Done) return false;
    if (output.mail_pdf) output.MailOutputFile();
    return true;
}

void OTiskal::MailOutputFile() {
    if (!html && !pdf && !excel) return;
    // HTML and PDF are looked for under output_file_name; an Excel output without either is taken
    // from file_name.
    const QString produced = (html || pdf) ? output_file_name : file_name;
    const QFileInfo info(produced.trimmed());
    QString folder = info.path();
    // For a bare name QFileInfo gives "." as the path, which would mean the current directory
    // instead of exe_dir.
    if (produced.trimmed().indexOf(QLatin1Char('/')) < 0) folder = current_company().exe_dir;
    const QString path = QDir(folder).filePath(info.fileName());
    if (info.fileName().isEmpty() || !QFileInfo(path).isFile()) {
        show_error(QStringLiteral("Ne najdem datoteke \"%1\"!").arg(QDir::toNativeSeparators(path)));
        return;
    }
    SendEmailRequest request;
    request.add_data_folder = false;
    // A file that only has a temporary name is nobody's: unsent, it goes with the form.
    request.delete_files = (html || pdf) && output_file_temporary;
    request.attachments << path;
    for (const QString& extra : extra_attachments) request.attachments << extra;
    request.subject = title;
    bool at_once = false;
    // Without an owner report the recipient and text stay unset and at_once stays false.
    if (owner_report) {
        const PFormFields& f = owner_report->fields();
        request.recipient = f.mail_address;
        request.text = f.mail_text;
        request.partner = f.mail_partner;
        request.shop = f.mail_shop;
        at_once = f.mail_send_at_once;
    }
    if (at_once) {
        request.direct = true;
        request.always_cc_bcc = false;
        request.read_receipt = false;
    } else {
        request.always_cc_bcc = true;
    }
    show_send_email_form(request);
}

QString ask_certificate_password(const QString& certificate_file) {
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Geslo certifikata"));
    if (!dialog) return {};
    QString password;
    dialog->dodaj_text(QStringLiteral("Certifikat: ") + QFileInfo(certificate_file).fileName());
    dialog->dodaj_text(QStringLiteral(" "));
    dialog->add_password(QStringLiteral("Geslo certifikata"), password, QString(), 0, true);
    // Giving up and a missing dialog both return an empty string, so a caller testing for
    // emptiness cannot tell them from an empty password.
    if (dialog->ShowModal() == kModalCancel) return {};
    return password;
}

}  // namespace zeter
