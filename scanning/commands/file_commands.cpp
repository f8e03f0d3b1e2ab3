/*
 * Carries out the commands that take a document's files out of the viewer or change how its pages
 * are kept: saving, opening, showing as PDF, marking, filing in a folder and editing pages. The
 * data comes from the current row of the frame's page table; where other rows are needed, the
 * cursor is moved over them and then put back. Commands that change the store write there first
 * and bring the table and the display up to date afterwards. Dialogs come from
 * document_command_dialogs(), with the real ones used for members left empty.
 */
#include "scanning/commands/file_commands.h"

#include "forms/dialogs/program_file_dialog.h"
#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/files/file_helpers.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/system/open_with_program.h"
#include "core/system/synced_save_file.h"
#include "core/ui/messages.h"
#include "scanning/commands/command_document.h"
#include "scanning/commands/document_commands.h"
#include "scanning/commands/open_document_file.h"
#include "scanning/commands/page_navigation.h"
#include "scanning/commands/shell_files.h"
#include "scanning/editor/vp_skeniranje_edit_pages.h"
#include "scanning/mail/classified_mail.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/store/store_sql.h"
#include "scanning/viewer/document_pages.h"
#include "scanning/viewer/pdf_view.h"
#include "scanning/viewer/viewer_frame.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace zeter::scanning {

namespace {

const QString kSaveFolder = QStringLiteral("SKEN_MAPA_SHRANI_DAT");

QString real_save_dialog(const QString& title, const QString& folder, const QString& name) {
    QFileDialog dialog(nullptr, title, folder);
    dialog.setObjectName(QStringLiteral("save_file_dialog"));
    prepare_file_dialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user name a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

// Reads the row under the cursor, so a loop over the pages has to move the cursor before each
// call.
ShellPage current_shell_page(const TfrmSkenOgled2& frame) {
    ShellPage page;
    page.file_name = frame.memStrani.field(QStringLiteral("NAZIV_DATOTEKE")).as_string();
    page.id_dok = int(frame.memStrani.field(QStringLiteral("ID_DOK")).as_integer());
    page.page = int(frame.memStrani.field(QStringLiteral("STRAN")).as_integer());
    page.content = frame.memStrani.field(QStringLiteral("VSEBINA")).as_bytes();
    return page;
}

// The document's pages as one PDF: a document of one PDF page is that PDF itself, else
// its pages are joined.
QString default_document_pdf(TfrmSkenOgled2& frame) {
    memdata::MemDataset& pages = frame.memStrani;
    ShellFileState state;
    std::vector<std::pair<QString, QString>> files;
    QStringList written;
    // The walk below moves the shared cursor; the position is noted so that the user's page is
    // current again afterwards, also when a page fails.
    const int at = pages.position();
    // Held true while the cursor passes over the rows and taken back once it is on the user's page
    // again.
    frame.NeNalagajSliko = true;
    QString error;
    for (pages.first(); !pages.eof(); pages.next()) {
        TSkenPriponke file;
        if (!VrniShellDatoteko(current_shell_page(frame), state, file, &error)) break;
        files.emplace_back(file.SkenKotPriponka, file.SkenTIF);
        written << (file.SkenTIF.isEmpty() ? file.SkenKotPriponka : file.SkenTIF);
    }
    pages.move_to(at);
    frame.NeNalagajSliko = false;
    if (!error.isEmpty()) {
        // A failed page makes the whole PDF fail: the files written before it are removed and no
        // partial document is returned.
        for (const QString& f : written) QFile::remove(f);
        show_error(error);
        return {};
    }
    // Here the written file is itself the result, so it must not be removed as the page files are
    // below.
    if (written.size() == 1 && document_file_kind(written[0].toUpper()) == 9) return written[0];
    QString pdf;
    const bool ok = build_mail_pdf(files, false, pdf);
    // The page files were needed just for the joining and go whether or not it succeeded; on
    // success the PDF alone remains.
    for (const QString& f : written) QFile::remove(f);
    return ok ? pdf : QString();
}


}  // namespace

void keep_edit_pages_rule(TfrmSkenOgled2& frame) { keep_page_rule(frame, actUrediStraniUpdate); }

// The folder of the last successful save, or the company's directory while none is stored.
QString save_to_disk_folder() {
    const QString folder = read_setting(kScanningSection, kSaveFolder, QString(), true).toString();
    return folder.isEmpty() ? current_company().direktorij : folder;
}

void actShraniNaDiskExecute(TfrmSkenOgled2& frame) {
    if (!has_current_page(frame)) return;
    const ShellPage page = current_shell_page(frame);
    auto& dialogs = document_command_dialogs();
    const auto dialog = dialogs.save_file ? dialogs.save_file : real_save_dialog;
    // Only the stored name's last part is offered.
    const QString name = QFileInfo(QString(page.file_name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    const QString chosen = dialog(QStringLiteral("Shrani datoteko"), save_to_disk_folder(), name);
    if (chosen.isEmpty()) return;
    SyncedSaveFile out(chosen);
    QString reason;
    // A short write counts as a failure too: the number of bytes written must equal the size of
    // the page.
    const bool written = out.open(QIODevice::WriteOnly) && out.write(page.content) == page.content.size();
    if (!written) reason = out.errorString();
    // The commit is tried only after a complete write. The reason shown comes from the file object
    // when writing failed and from commit_synced when the commit did.
    if (!written || !commit_synced(out, &reason)) {
        show_error(QStringLiteral("Datoteke ") + chosen + QStringLiteral(" ni mogoče zapisati!\r\n") + reason);
        return;
    }
    // Remembered after the file is really in place, so a cancelled or failed save does not change
    // the folder offered next time.
    write_setting(kScanningSection, kSaveFolder, QFileInfo(chosen).absolutePath(), RegistryRoot::Default, false, true);
}

// Opens the current page in its outside program. Stylesheet pages of the same document are written
// first, because an XML page may need them as soon as it is opened.
void actShellExeExecute(TfrmSkenOgled2& frame) {
    if (!has_current_page(frame)) return;
    memdata::MemDataset& pages = frame.memStrani;
    frame.Filter_Pripravljen = false;
    const int at = pages.position();
    // The same state serves the stylesheets and the page opened at the end, which ties their files
    // to one command.
    ShellFileState state;
    QString error;
    frame.NeNalagajSliko = true;
    // Stylesheets go beside the XML page that names them.
    for (pages.first(); !pages.eof(); pages.next()) {
        // Upper case makes the comparison below independent of how the extension was typed:
        // "style.xsl" gives "XSL" and is written, "data.xml" gives "XML" and is skipped.
        const QString ext = QFileInfo(pages.field(QStringLiteral("NAZIV_DATOTEKE")).as_string()).suffix().toUpper();
        if (ext != QLatin1String("XSLT") && ext != QLatin1String("XSL")) continue;
        TSkenPriponke file;
        if (!VrniShellDatoteko(current_shell_page(frame), state, file, &error)) break;
    }
    // Must come before the page is opened: current_shell_page reads the row under the cursor,
    // which the loop has moved.
    pages.move_to(at);
    frame.NeNalagajSliko = false;
    frame.Filter_Pripravljen = true;
    if (!error.isEmpty()) {
        show_error(error);
        return;
    }
    if (!open_document_file(current_shell_page(frame), state, &error)) show_error(error);
}

void actPdfExecute(TfrmSkenOgled2& frame) {
    if (!has_current_page(frame)) return;
    auto& dialogs = document_command_dialogs();
    const QString pdf = dialogs.document_pdf ? dialogs.document_pdf(frame) : default_document_pdf(frame);
    // An empty path means that no PDF was made and ends the command quietly; so does a path with
    // no file behind it.
    if (pdf.isEmpty() || !QFileInfo::exists(pdf)) return;
    const OpenResult opened = open_with_program(pdf);
    if (!opened.ok) show_error(opened.error.isEmpty() ? QStringLiteral("Datoteke ") + pdf +
                                                            QStringLiteral(" ni mogoče odpreti!")
                                                      : opened.error);
}

// Switches the page's ACROBAT mark over, in the store and then in the row in memory. Both columns
// are checked first, as the page table may have been loaded without them.
void actVticnikExecute(TfrmSkenOgled2& frame) {
    memdata::MemDataset& pages = frame.memStrani;
    if (!has_current_page(frame) || pages.field_index(QStringLiteral("AUTO_ID")) < 0 ||
        pages.field_index(QStringLiteral("ACROBAT")) < 0)
        return;
    // 1 becomes 0, and any other value becomes 1.
    const int value = pages.field(QStringLiteral("ACROBAT")).as_integer() == 1 ? 0 : 1;
    const int auto_id = int(pages.field(QStringLiteral("AUTO_ID")).as_integer());
    QString error;
    qint64 rows = 0;
    if (!store_exec(QStringLiteral("update DOKUMENT_VSEBINA set ACROBAT=? where AUTO_ID=?"), {{{}, value}, {{}, auto_id}},
                    {}, &error, &rows) ||
        rows == 0) {
        show_error(error.isEmpty() ? QStringLiteral("Stran dokumenta ne obstaja več!") : error);
        return;
    }
    frame.NeNalagajSliko = true;
    if (pages.edit()) {
        pages.set_value(QStringLiteral("ACROBAT"), value);
        pages.post();
    }
    frame.NeNalagajSliko = false;
    // Cleared before going to the same page number, so that it does not stand for the page as it
    // was before the change.
    frame.CurrentPageID = 0;
    frame.GoToStran(int(pages.field(QStringLiteral("STRAN")).as_integer()));
}

// The page on show decides which document is filed; the row focused in the list is used when there
// is no page. An id or a barcode alone is enough to go on.
void actDodajVMapoExecute(TfrmSkenOgled2& frame) {
    int id = 0;
    QString barcode;
    if (has_current_page(frame)) {
        id = int(frame.memStrani.field(QStringLiteral("ID_DOK")).as_integer());
        barcode = frame.memStrani.field(QStringLiteral("CRTNA_KODA")).as_string().trimmed();
    } else if (frame.kbmPreview.active() && frame.kbmPreview.current_row()) {
        id = int(frame.kbmPreview.field(QStringLiteral("ID_DOK")).as_integer());
        barcode = frame.kbmPreview.field(QStringLiteral("CRTNA_KODA")).as_string().trimmed();
    }
    if (id == 0 && barcode.isEmpty()) return;
    // The folder is picked first; a cancelled pick leaves the document where it is (the
    // filing itself would take "no folder" as taking it out of its folder).
    const int folder = choose_scan_folder(0);
    if (folder < 1) return;
    FilingRequest request;
    request.barcode = barcode;
    request.id_dok = id;
    request.folder = folder;
    // Set for each filing from here, so the request covers documents that already have a
    // classification.
    request.reclassify = true;
    QString error;
    if (file_document_into_folder(request, &error))
        show_info(QStringLiteral("Dokument je uspešno dodan v mapo"));
    else if (!error.isEmpty())
        show_error(error);
}

// Editing makes sense from two pages on, and these may be two rows or one row whose PDF has
// several pages. The action must also have a handler, so a frame without one keeps it disabled.
void actUrediStraniUpdate(TfrmSkenOgled2& frame) {
    QAction* a = frame.action(QStringLiteral("actUrediStrani"));
    if (!a) return;
    const bool on = frame.memStrani.active() &&
                    (frame.memStrani.record_count() > 1 || frame.pdf_view()->page_count() > 1);
    a->setEnabled(on && frame.action_wired(QStringLiteral("actUrediStrani")));
}

void actUrediStraniExecute(TfrmSkenOgled2& frame) {
    // Repeats the condition of the update rule, since the action may be run while its enabled
    // state is out of date.
    if (!has_current_page(frame) || (frame.memStrani.record_count() <= 1 && frame.pdf_view()->page_count() <= 1))
        return;
    // One row with a 12-page PDF on the active PDF tab is edited as a PDF. With 3 rows, or with
    // another tab active, the rows themselves are edited.
    const bool pdf_mode = frame.pdf_tab_active() && frame.pdf_view()->page_count() > 1 && frame.memStrani.record_count() == 1;
    const int id = int(frame.memStrani.field(QStringLiteral("ID_DOK")).as_integer());
    auto& dialogs = document_command_dialogs();
    const bool changed = dialogs.edit_pages ? dialogs.edit_pages(id, pdf_mode) : edit_document_pages(id, pdf_mode);
    PageRequest request;
    request.id_dok = id;
    QString error;
    // Loaded again even when the editor reports no change, so the table agrees with the store in
    // either case.
    if (!load_document_pages(frame.memStrani, request, nullptr, &error)) {
        show_error(error);
        return;
    }
    frame.Repaginacija();
    frame.CurrentPageID = 0;
    // A changed PDF is shown from its first page, because the former page number may no longer
    // exist.
    if (changed && pdf_mode) {
        frame.PrikaziPDF(1);
        return;
    }
    if (frame.kbmPreview.active() && frame.kbmPreview.current_row()) {
        // Zeroed before the list's change handler is called by hand, so that the id of the same
        // document does not stand as the one already shown.
        frame.FId_Dok = 0;
        frame.ds_kbmPreviewDataChange();
    } else {
        // Without a focused list row the viewer returns to the page number it was on, or to page 1
        // when that number is 0 or less.
        frame.GoToStran(std::max(1, frame.trenutna_stran));
    }
}

}  // namespace zeter::scanning
