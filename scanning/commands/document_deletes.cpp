/*
 * Removes documents, links, revisions and trailing PDF pages on the user's command, and brings the
 * viewer into line afterwards. The commands share one course: read the target from the frame,
 * check that it may be changed, ask the user, change the store, and only then touch the frame's
 * rows and displays. A failed check or store call shows a message and mostly ends the command
 * there, so the screen keeps what the store still has. Revision and page removal keep the document
 * itself; the two document deletes go through the same checked delete and the same clean-up.
 */
#include "scanning/commands/document_deletes.h"

#include "core/ui/messages.h"
#include "forms/interfaces/param_dialog.h"
#include "scanning/commands/command_document.h"
#include "core/db/query.h"
#include "scanning/links/document_links.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"
#include "scanning/viewer/document_pages.h"
#include "scanning/viewer/page_rows.h"
#include "scanning/viewer/pdf_view.h"
#include "scanning/viewer/viewer_frame.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace zeter::scanning {

namespace {

const QString kFirstRevisionOnly = QStringLiteral("Dovoljeno brisanje samo prve revizije");

// False without a current page, so the delete commands then go on to the document id from
// command_document_id. Revision 0 or 1 passes, 2 and above is refused.
bool later_revision_shown(const TfrmSkenOgled2& frame) {
    return has_current_page(frame) && frame.memStrani.field(QStringLiteral("REVIZIJA")).as_integer() > 1;
}

// A false result has two meanings: no such row, with *error left as it was, or a failed query,
// with its text in *error. Start with an empty error string to tell them apart.
bool document_exists(int id_dok, QString* error) {
    auto q = store_query(QStringLiteral("select ID_DOK from DOKUMENT where ID_DOK=?"), {{{}, id_dok}}, {}, error);
    return q && !q->is_empty();
}

// After a delete: the rows go, the displays are cleared and the log row is written.
void document_deleted(TfrmSkenOgled2& frame, int id_dok, const QString& barcode, const QString& text) {
    remove_document_rows(frame, id_dok);
    frame.ClearAllImages();
    // Both document deletes set this to false at their start, so after the command it tells
    // whether the delete was carried through.
    frame.BrisanDOKZapis = true;
    QString error;
    // The delete is already done at this point; a log row that cannot be written is reported but
    // undoes nothing.
    if (!write_scan_log({}, QStringLiteral("Brisanje dokumenta: ") + text, 0, 1, QStringLiteral("003"), {}, id_dok,
                        barcode, 0, {}, &error))
        show_error(error);
}

// The delete itself; a document another workstation removed meanwhile, or one that got
// classified meanwhile (not forced), is reported and its rows leave the list.
bool delete_checked(int id_dok, const QString& barcode, bool force) {
    QString error;
    if (!delete_document_ex(id_dok, barcode, force, false, &error)) {
        show_error(error);
        return false;
    }
    // A delete call without an error is not taken as proof: the row is looked up again, and if it
    // is still there the caller must not clear the screen.
    if (document_exists(id_dok, &error)) {
        show_error(QStringLiteral("Dokument ni bil zbrisan, ker je medtem razvrščen!"));
        return false;
    }
    return true;
}

// True means the caller must stop, either because the row is gone or because the store could not
// be asked. Only a row known to be missing is taken off the list; after a failed query the display
// stays as it is.
bool gone_meanwhile(TfrmSkenOgled2& frame, int id_dok) {
    QString error;
    if (document_exists(id_dok, &error)) return false;
    if (!error.isEmpty()) {
        show_error(error);
        return true;
    }
    show_error(QStringLiteral("Dokument z Id-Dok ") + QString::number(id_dok) + QStringLiteral(" ne obstaja več!"));
    remove_document_rows(frame, id_dok);
    frame.ClearAllImages();
    return true;
}

}  // namespace

// The careful delete: the classification is worked out first, and it decides between refusing, an
// extra warning and a plain question.
void actBrisiNerazDokExecute(TfrmSkenOgled2& frame) {
    frame.BrisanDOKZapis = false;
    if (later_revision_shown(frame)) {
        show_error(kFirstRevisionOnly);
        return;
    }
    const int id = command_document_id(frame);
    if (id <= 0 || gone_meanwhile(frame, id)) return;
    const QString barcode = command_document_barcode(frame);
    QString link, folder, error;
    // Negative is an error. State 1 means the document lies in a folder, which may be deleted
    // after a warning; 2 or more together with a link text is refused; the rest go to the plain
    // question.
    const int state = update_document_classification_ex(id, barcode, &link, &folder, &error);
    if (state < 0) {
        show_error(error);
        return;
    }
    // Trimmed so that a link made of blanks counts as no link in the test below; the folder name
    // is just cut to 20 characters for the warning.
    link = link.left(20).trimmed();
    folder = folder.left(20);
    QString warning;
    bool in_folder = false;
    if (state >= 2 && !link.isEmpty()) {
        show_error(QStringLiteral("Izbranega dokumenta ni dovoljeno brisati, ker je že razvrščen.\r\nNajprej pobrišite "
                                  "povezavo izbranega dokumenta."));
        return;
    }
    if (state == 1) {
        warning = QStringLiteral("\r\n\r\nOPOZORILO: Dokument je razporejen v mapo ") + folder + QStringLiteral(" !\r\n");
        in_folder = true;
    }
    const QString text = command_document_text(frame, id);
    if (!ask_confirmation(QStringLiteral("Ali zares zbrišem trenutno izbrani dokument? ") + text + QStringLiteral("?") +
                              warning,
                          QStringLiteral("Brisanje dokumenta"), false))
        return;
    // Forced only when the user has been warned about the folder. Otherwise a document classified
    // while the question was open is kept, and delete_checked reports it.
    if (!delete_checked(id, barcode, in_folder)) return;
    document_deleted(frame, id, barcode, text);
}

// Deletes whatever the classification is: no state is read and the delete is forced. The
// first-revision rule and the check for a document already gone still apply.
void actBrisiDokumentExecute(TfrmSkenOgled2& frame) {
    frame.BrisanDOKZapis = false;
    if (later_revision_shown(frame)) {
        show_error(kFirstRevisionOnly);
        return;
    }
    const int id = command_document_id(frame);
    if (id <= 0 || gone_meanwhile(frame, id)) return;
    const QString barcode = command_document_barcode(frame);
    const QString text = command_document_text(frame, id);
    if (!ask_confirmation(QStringLiteral("Ali zares zbrišem trenutno izbrani dokument? ") + text + QStringLiteral("?"),
                          QStringLiteral("Brisanje dokumenta"), false))
        return;
    if (!delete_checked(id, barcode, true)) return;
    document_deleted(frame, id, barcode, text);
    // Unlike the delete of an unclassified document, this one may have removed a classified
    // document, so its id is also passed to the frame's two buffers, as after a removed link.
    frame.DodajBufRazporejenIdDok(id, true);
    frame.DodajBufBrisanVezaIdDok(id, false);
}

// Removes the link between the frame's record and the document, not the document. Just documents
// past states 0 (unclassified) and 1 (in a folder) get as far as the question.
void actBrisanjeVezeExecute(TfrmSkenOgled2& frame) {
    const int id = command_document_id(frame);
    if (id <= 0) return;
    const QString barcode = command_document_barcode(frame);
    QString error;
    const int state = classify_document(id, barcode, &error);
    if (state < 0) {
        show_error(error);
        return;
    }
    if (state == 0) {
        show_error(QStringLiteral("Dokument še ni razvrščen!"));
        return;
    }
    if (state == 1) {
        show_error(QStringLiteral(
            "Dokument je dodan v mapo!\r\nBrisanje dokumentov iz map je dovoljeno samo na urejanju map."));
        return;
    }
    if (!ask_confirmation(QStringLiteral("Ali zares zbrišem povezavo na trenutno izbrani dokument? ") +
                              command_document_text(frame, id) + QStringLiteral("?"),
                          {}, true))
        return;
    // The link is identified by the fields of the frame's own record plus the program code and the
    // document id, so the command removes the link to this record.
    const TVeza& v = frame.link_record();
    LinkKey key;
    key.TIP = v.Tip;
    key.STEVILKA = v.Stevilka;
    key.STEVILKA2 = v.Stevilka2;
    key.CSTEVILKA = v.cStevilka;
    key.LETO = v.Leto;
    key.MESEC = v.Mesec;
    key.PROG_MAPA = v.ProgMapa;
    key.TIP_VRSTA = v.TipVrsta;
    key.PARTNER = v.Partner;
    key.DELAVEC = v.Delavec;
    key.JQ_SIFRA = v.JqSifra;
    key.CUQ_DELAVEC = v.CuqDelavec;
    key.ARTIKEL = v.Artikel;
    key.program = current_program_code();
    key.ID_DOK = id;
    // Any result but 1 counts as not deleted and leaves the list untouched; there may be no error
    // text, and then the command ends silently.
    if (BrisiPrilogoVeza(key, &error) != 1) {
        if (!error.isEmpty()) show_error(error);
        return;
    }
    // The link is gone by now, so the document's classification is worked out anew. A failure here
    // is shown, but the rows still leave the list because the link no longer exists.
    if (update_document_classification(id, barcode, &error) < 0) show_error(error);
    remove_document_rows(frame, id);
    frame.ClearAllImages();
    frame.DodajBufRazporejenIdDok(id, true);
    frame.DodajBufBrisanVezaIdDok(id, false);
}

// Takes one revision out of a barcode's series. With revisions 1, 2 and 3 and revision 2 given,
// that document gets an empty code and revision 0, and the former 3 becomes 2.
bool delete_document_revision(int id_dok, const QString& barcode, int revision, QString* error) {
    const QString code = win1250_text(barcode.trimmed());
    QString where = QStringLiteral(" where ID_DOK=?");
    // The parameters are matched by position: the id first, then the code when there is one. The
    // same pair serves both updates that use this condition.
    SqlParams params{{{}, id_dok}};
    if (!code.isEmpty()) {
        where += QStringLiteral(" and CRTNA_KODA=?");
        params.push_back({{}, code});
    }
    StoreTransaction tr(documents_connection());
    qint64 rows = 0;
    tr.exec(QStringLiteral("update DOKUMENT set CRTNA_KODA='', REVIZIJA=0, RAZPOREJEN=0, SHRANJEN=0") + where, params,
            &rows);
    // An update that matches no row is no SQL error, so it is turned into a failure here;
    // otherwise a wrong id or code would pass as success.
    if (tr.ok() && rows == 0) tr.fail(QStringLiteral("Dokument z Id-Dok ") + QString::number(id_dok) +
                                      QStringLiteral(" in črtno kodo ") + barcode + QStringLiteral(" ne obstaja!"));
    // The page rows take their barcode from DOKUMENT: DOKUMENT_VSEBINA has no column of it.
    tr.exec(QStringLiteral("update DOKUMENT_VEZA set CRTNA_KODA=''") + where, params);
    // Without a code this step must not run: an empty CRTNA_KODA would match unrelated documents
    // that have none and lower their revisions. The document cleared above no longer carries the
    // code, so it is not counted down.
    if (!code.isEmpty())
        tr.exec(QStringLiteral("update DOKUMENT set REVIZIJA=REVIZIJA-1 where CRTNA_KODA=? and REVIZIJA>=?"),
                {{{}, code}, {{}, revision}});
    if (tr.finish()) return true;
    if (error) *error = tr.error();
    return false;
}

// Needs at least two revisions in the frame's list and a revision number above 0; otherwise the
// command does nothing.
void actBrisanjeRevizijeExecute(TfrmSkenOgled2& frame) {
    if (!has_current_page(frame) || frame.revision_items.size() <= 1) return;
    const int revision = int(frame.memStrani.field(QStringLiteral("REVIZIJA")).as_integer());
    if (revision <= 0) return;
    const int id = int(frame.memStrani.field(QStringLiteral("ID_DOK")).as_integer());
    const QString barcode = frame.memStrani.field(QStringLiteral("CRTNA_KODA")).as_string().trimmed();
    if (!ask_confirmation(QStringLiteral("Ali zares dokumentu (IdDok: ") + QString::number(id) +
                              QStringLiteral("; Koda: ") + barcode + QStringLiteral("; Revizija: ") +
                              QString::number(revision) + QStringLiteral(")\r\npobrišem črtno kodo in ga vrnem med "
                                                                         "nerazvrščene?"),
                          {}, true))
        return;
    QString error;
    if (!delete_document_revision(id, barcode, revision, &error)) {
        show_error(error);
        return;
    }
    PageRequest request;
    // Loaded by barcode and not by id, since the document just handled has lost its code and the
    // remaining revisions are the ones to show.
    request.barcode = barcode;
    if (!load_document_pages(frame.memStrani, request, nullptr, &error)) {
        show_error(error);
        return;
    }
    frame.Repaginacija();
    frame.CurrentPageID = 0;
    frame.display_current_page(false);
}

// Works in memory from bytes to bytes. An exception from reading or writing, such as for a damaged
// file or one that needs a password, becomes an empty result with *error.
QByteArray pdf_first_pages(const QByteArray& pdf, int keep, QString* error) {
    try {
        QPDF doc;
        doc.setSuppressWarnings(true);
        // With recovery off, a damaged file fails here instead of being rebuilt and then stored
        // with pages possibly missing.
        doc.setAttemptRecovery(false);
        // QPDF reads from this buffer without copying it, so the bytes must stay unchanged until
        // the document object is gone.
        doc.processMemoryFile("dokument.pdf", pdf.constData(), size_t(pdf.size()));
        QPDFPageDocumentHelper helper(doc);
        std::vector<QPDFPageObjectHelper> pages = helper.getAllPages();
        // At least one page stays. Of 5 pages, keep 2 removes indexes 4, 3 and 2; keep 9 removes
        // none; keep 0 is treated as 1 and leaves index 0.
        for (int i = int(pages.size()) - 1; i >= std::max(keep, 1); --i) helper.removePage(pages[std::size_t(i)]);
        QPDFWriter writer(doc);
        writer.setOutputMemory();
        // Carries the encryption settings of an encrypted input over to the shortened file.
        if (doc.isEncrypted()) writer.copyEncryptionParameters(doc);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        // Copies the bytes out, because the buffer is released when this block ends.
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        if (error) *error = QStringLiteral("PDF datoteke ni mogoče prebrati: %1").arg(QString::fromStdString(e.what()));
        return {};
    }
}

void actBrisanjePdfStraniExecute(TfrmSkenOgled2& frame) {
    if (!has_current_page(frame) || frame.active_tab_name() != frame.pdf_view()->objectName()) return;
    const int count = frame.pdf_view()->page_count();
    if (count <= 1) {
        show_warning(QStringLiteral("PDF dokument ima samo eno stran."));
        return;
    }
    // Starts at the full count, so confirming the dialog unchanged drops no page. It is declared
    // before the dialog because the confirm check refers to it.
    int keep = count;
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Brisanje PDF strani"));
    if (!dialog) return;
    dialog->add_label(QStringLiteral("Pri brisanju PDF strani se bodo pobrisale vse odvečne strani,"));
    dialog->add_label(QStringLiteral("shranile pa se bodo strani do (vključno) nastavljene strani."));
    dialog->add_label(QStringLiteral(" "));
    dialog->add_label(QStringLiteral("Izbran PDF dokument ima ") + QString::number(count) + QStringLiteral(" strani."));
    dialog->add_label(QStringLiteral(" "));
    dialog->add_integer(QStringLiteral("Število PDF strani"), keep, count);
    dialog->set_confirm_check([&keep] { return keep <= 0 ? QStringLiteral("Nastavi število PDF strani!") : QString(); });
    if (dialog->ShowModal() == kModalCancel || keep <= 0) return;
    QString error;
    const QByteArray content = frame.memStrani.field(QStringLiteral("VSEBINA")).as_bytes();
    const QByteArray kept = pdf_first_pages(content, keep, &error);
    if (kept.isEmpty()) {
        show_error(error);
        return;
    }
    const int auto_id = int(frame.memStrani.field(QStringLiteral("AUTO_ID")).as_integer());
    // The store comes first: if it refuses, the row in memory still holds the full PDF and matches
    // what is stored.
    if (!store_page_content(auto_id, kept, &error)) {
        show_error(error.isEmpty() ? QStringLiteral("PDF dokumenta ni bilo mogoče shraniti!") : error);
        return;
    }
    // Set just while the row in memory takes the shortened bytes; the display is then renewed
    // explicitly from page 1.
    frame.NeNalagajSliko = true;
    if (frame.memStrani.edit()) {
        frame.memStrani.set_value(QStringLiteral("VSEBINA"), kept);
        frame.memStrani.post();
    }
    frame.NeNalagajSliko = false;
    frame.CurrentPageID = 0;
    frame.PrikaziPDF(1);
    frame.RefreshPageCaptions();
}

}  // namespace zeter::scanning
