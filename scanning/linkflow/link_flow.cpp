/*
 * Links documents of the scanning viewer to the record its host has set in frame.link_record(),
 * and wires the viewer's commands to that. Files, an entered Id-Dok and barcodes go through
 * run_link_flow, while a document picked from the list goes through LinkDocument. Both can write
 * the link themselves, add a row to the host's barcode table FTblBAR or call the record's
 * callbacks, depending on what the host supplied. The list kbmPreview supplies values for the new
 * table row and is refilled afterwards, so the reading must come first.
 */
#include "scanning/linkflow/link_flow.h"

#include "core/db/query.h"
#include "core/partners/partner_checks.h"
#include "core/settings/program_parameters.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/text/wall_clock.h"
#include "forms/dialogs/folder_dialogs.h"
#include "forms/interfaces/param_dialog.h"
#include "scanning/commands/document_commands.h"
#include "scanning/folders/folder_buffer.h"
#include "scanning/import/scan_import.h"
#include "scanning/links/document_links.h"
#include "scanning/pages/file_kinds.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"
#include "scanning/viewer/viewer_frame.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

namespace zeter::scanning {

namespace {

// The pointer aims into the list's own rows: use it before the list is reloaded or a row deleted.
// Null when the list is closed, has no ID_DOK or does not hold the document.
const db::Row* list_row_of(const TfrmSkenOgled2& frame, int id_dok) {
    const memdata::MemDataset& list = frame.kbmPreview;
    const int col = list.field_index(QStringLiteral("ID_DOK"));
    if (!list.active() || col < 0) return nullptr;
    for (const db::Row& r : list.rows())
        if (r[std::size_t(col)].toInt() == id_dok) return &r;
    return nullptr;
}

// A null row or a missing column gives an invalid QVariant, so callers can pass on the result of
// list_row_of unchecked.
QVariant list_value(const TfrmSkenOgled2& frame, const db::Row* row, const QString& field) {
    const int col = frame.kbmPreview.field_index(field);
    return row && col >= 0 ? (*row)[std::size_t(col)] : QVariant();
}

void go_to_document(TfrmSkenOgled2& frame, int id_dok) {
    memdata::MemDataset& list = frame.kbmPreview;
    if (!list.active()) list.open();
    if (list.active() && list.locate(QStringLiteral("ID_DOK"), {id_dok})) frame.focus_document_row(list.position());
}

// The link fields come from the host's record, but the edit marker comes from the frame and the
// document id from the caller, 0 when the document is known by its barcode.
DocumentLinkRecord link_of(const TfrmSkenOgled2& frame, int id_dok) {
    const TVeza& v = frame.link_record();
    DocumentLinkRecord r;
    r.TIP = v.Tip;
    r.STEVILKA = v.Stevilka;
    r.STEVILKA2 = v.Stevilka2;
    r.CSTEVILKA = v.cStevilka;
    r.LETO = v.Leto;
    r.MESEC = v.Mesec;
    r.PROG_MAPA = v.ProgMapa;
    r.TIP_VRSTA = v.TipVrsta;
    r.PARTNER = v.Partner;
    r.DELAVEC = v.Delavec;
    r.JQ_SIFRA = v.JqSifra;
    r.CUQ_DELAVEC = v.CuqDelavec;
    r.ARTIKEL = v.Artikel;
    r.SM = v.Sm;
    r.SM2 = v.Sm2;
    r.SM3 = v.Sm3;
    r.edit_marker = frame.FTmpGuid;
    r.ID_DOK = id_dok;
    r.description = v.Opis;
    return r;
}

// The link the frame writes itself; the linked document's id, -1 after a failure (shown).
int write_link(TfrmSkenOgled2& frame, int id_dok, const QString& file_name, const QString& barcode) {
    DocumentLinkRecord r = link_of(frame, id_dok);
    r.program = AskLinkVisibility(frame.link_record());
    r.barcode = barcode;
    QString error;
    const int id = add_document_link_ex(r, file_name, &error);
    if (id < 0) show_error(error.isEmpty() ? QStringLiteral("Povezave ni bilo mogoče zapisati!") : error);
    return id;
}

// The host's list again from its barcode table; while the unclassified list is shown,
// the host's list waits in the copy.
void refill_from_barcode_table(TfrmSkenOgled2& frame) {
    // Closing the copy and clearing its field definitions lets it take its structure from FTblBAR
    // again. The list on screen is left alone in this case.
    if (frame.kbmPreviewCp.active()) {
        frame.kbmPreviewCp.close();
        frame.kbmPreviewCp.clear_field_defs();
        frame.kbmPreviewCp.copy_from(frame.FTblBAR);
        return;
    }
    frame.LoadDocumentList(frame.FTblBAR);
}

void remember_previous_link(TfrmSkenOgled2& frame) {
    TVeza& previous = previous_link();
    previous = frame.link_record();
    previous.DatumUra = QDateTime::currentDateTime();
    previous.PrevDokSql.clear();
}

bool document_exists(int id_dok) {
    QString error;
    auto q = store_query(QStringLiteral("select ID_DOK from DOKUMENT where ID_DOK=?"), {{{}, id_dok}}, {}, &error);
    if (!q) show_error(error);
    return q && !q->is_empty();
}

}  // namespace

// For type 101, SKUPNI stands for the choice of all programs and empty for the current one. Cancel
// also gives empty, so the caller goes on to write the link.
QString AskLinkVisibility(const TVeza& record) {
    if (record.Tip != 101) return {};
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Povezava dokumenta"));
    if (!dialog) return {};
    int choice = 0;
    dialog->add_radiogroup(QStringLiteral("Dokument naj bo viden"),
                           {QStringLiteral("Vsem programom"), QStringLiteral("Programu ") + current_company().ime_programa},
                           choice, 0);
    if (dialog->ShowModal() == kModalCancel) return {};
    return choice == 0 ? QStringLiteral("SKUPNI") : QString();
}

QString FirstPageFileName(int id_dok) {
    if (id_dok <= 0) return {};
    QString error;
    auto q = store_query(QStringLiteral("select NAZIV_DATOTEKE from DOKUMENT_VSEBINA where ID_DOK=? order by STRAN"),
                         {{{}, id_dok}}, {}, &error);
    if (!q || q->is_empty()) return {};
    // Backslashes are turned first because QFileInfo takes them as separators on Windows only:
    // C:\skeni\a.pdf gives a.pdf on other systems as well.
    return QFileInfo(q->field(QStringLiteral("NAZIV_DATOTEKE")).as_string().replace(QLatin1Char('\\'), QLatin1Char('/')))
        .fileName();
}

void AddTblBarRow(TfrmSkenOgled2& frame, int id_dok, const QString& text, bool from_file) {
    memdata::MemDataset& bar = frame.FTblBAR;
    if (!bar.active()) return;
    // Has to go back to false on each way out below, the failed append included.
    frame.DodajanjePovezavePoteka = true;
    const db::Row* row = list_row_of(frame, id_dok);
    const TVeza& v = frame.link_record();
    auto has = [&](const char* f) { return bar.field_index(QString::fromLatin1(f)) >= 0; };
    // The host's table may have fewer columns; a missing one is skipped rather than failing the
    // row.
    auto put = [&](const char* f, const QVariant& value) {
        if (has(f)) bar.set_value(QString::fromLatin1(f), value);
    };
    if (!bar.check_browse_mode() || !bar.append()) {
        frame.DodajanjePovezavePoteka = false;
        show_error(bar.last_error());
        return;
    }
    bar.clear_values();
    put("ID_DOK", id_dok);
    if (frame.kbmPreview.field_index(QStringLiteral("CRTNA_KODA")) >= 0)
        put("CRTNA_KODA", list_value(frame, row, QStringLiteral("CRTNA_KODA")).toString().trimmed().toUpper());
    const QDateTime when = list_value(frame, row, QStringLiteral("DATUM_URA")).toDateTime();
    // The list's date is used when it lies after 30 December 1899, the zero day of Delphi dates,
    // and the document did not come from a file; otherwise the value is made from today's date.
    put("DATUM_URA",
        when.isValid() && when.date() > QDate(1899, 12, 30) && !from_file ? when : wall_clock(QDate::currentDate()));
    const QString opis = text.isEmpty() ? list_value(frame, row, QStringLiteral("OPIS")).toString() : text;
    put("OPIS", opis);
    // Tells a bare file name from a description: racun-12.pdf matches, while a path or a name with
    // a second dot does not. Unicode properties let \w accept letters such as č.
    static const QRegularExpression plain_file(QStringLiteral("^[-\\w,\\s]+\\.[A-Za-z]{2,5}$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    if (plain_file.match(text).hasMatch()) put("DATOTEKA", text);
    if (v.ProgMapa != 0) {
        put("PROG_MAPA", v.ProgMapa);
        put("VEZA_MAPA", program_folder_name(current_program_code(), v.ProgMapa));
    }
    put("TIP", v.Tip);
    put("STEVILKA", v.Stevilka);
    put("STEVILKA2", v.Stevilka2);
    put("CSTEVILKA", v.cStevilka);
    put("LETO", v.Leto);
    put("MESEC", v.Mesec);
    put("TIP_VRSTA", v.TipVrsta);
    put("PARTNER", v.Partner);
    put("DELAVEC", v.Delavec);
    put("JQ_SIFRA", v.JqSifra);
    put("CUQ_DELAVEC", v.CuqDelavec);
    put("ARTIKEL", v.Artikel);
    put("SM", v.Sm);
    put("SM2", v.Sm2);
    put("SM3", v.Sm3);
    if (frame.kbmPreview.field_index(QStringLiteral("OPOMBA")) >= 0)
        put("OPOMBA", list_value(frame, row, QStringLiteral("OPOMBA")));
    QString error;
    // The list's value goes first, even when it is empty; the store is asked just when the list
    // lacks the column and the table has it.
    if (frame.kbmPreview.field_index(QStringLiteral("PREJETI_DOK_ID")) >= 0) {
        put("PREJETI_DOK_ID", list_value(frame, row, QStringLiteral("PREJETI_DOK_ID")));
    } else if (has("PREJETI_DOK_ID")) {
        auto q = store_query(QStringLiteral("select PREJETI_DOK_ID from DOKUMENT_VSEBINA where ID_DOK=?"), {{{}, id_dok}},
                             {}, &error);
        if (q && !q->is_empty()) put("PREJETI_DOK_ID", q->field(QStringLiteral("PREJETI_DOK_ID")).value());
    }
    QVariant user_kind;
    get_program_parameter(QStringLiteral("WYR_UPORABNIK"), user_kind);
    // For this setting the running number is read from the store, and then only while the new row
    // still shows 0.
    if (user_kind.isValid() && user_kind.toInt() == 35 && has("ZAPOREDNA") &&
        bar.field(QStringLiteral("ZAPOREDNA")).as_integer() == 0 && id_dok > 0) {
        auto q = store_query(QStringLiteral("select ZAPOREDNA from DOKUMENT where ID_DOK=?"), {{{}, id_dok}}, {}, &error);
        if (q && !q->is_empty()) put("ZAPOREDNA", q->field(QStringLiteral("ZAPOREDNA")).value());
    }
    frame.DodanaPovezava = true;
    if (!bar.post()) {
        show_error(bar.last_error());
        bar.cancel();
    }
    frame.DodajanjePovezavePoteka = false;
}

// Returns the id of the linked document, 0 when there was nothing to link or the link could not be
// written. With id 0 and a barcode that write_link resolves to 812, the later callbacks and the
// list get 812.
int run_link_flow(TfrmSkenOgled2& frame, int id_dok, const QString& file_name, const QString& barcode,
                  bool from_file) {
    if (id_dok <= 0 && barcode.isEmpty()) return 0;
    // A copy: the flags and callbacks are those of the start, while write_link and AddTblBarRow
    // read frame.link_record() again and so see what ProcNastavi sets there.
    const TVeza v = frame.link_record();
    if (v.ProcNastavi) v.ProcNastavi(id_dok);
    ++frame.DodanihDokumentov;
    int n = id_dok;
    if (v.DodajDokumentVeza) {
        const int linked = write_link(frame, id_dok, file_name.isEmpty() ? FirstPageFileName(id_dok) : file_name,
                                      barcode);
        if (linked < 0) return 0;
        if (!barcode.isEmpty()) n = linked;
    }
    // A host callback replaces the barcode table here; LinkDocument does both when the table is
    // open.
    if (v.ProcPovezi) {
        v.ProcPovezi(n);
    } else if (frame.FTblBAR.active()) {
        AddTblBarRow(frame, n, file_name, from_file);
        refill_from_barcode_table(frame);
    }
    if (v.ProcOsvezi) v.ProcOsvezi(n);
    // Comes last, because the refill and ProcOsvezi may rebuild the list and lose the position.
    go_to_document(frame, n);
    return n;
}

// Links a document already in the store. With an open barcode table the document leaves the shown
// list for that table; without one the link is written if the record asks for it, and the
// callbacks run.
void LinkDocument(TfrmSkenOgled2& frame, int id_dok) {
    if (id_dok == 0) return;
    const TVeza v = frame.link_record();
    if (frame.FTblBAR.active()) {
        int row = frame.focused_document_row();
        if (row < 0) return;
        // Chosen now for the focus after the deletion: of 5 rows, row 2 stays 2 and shows the
        // following document, row 4 becomes 3. A single row gives -1, raised to 0 below.
        if (row == frame.kbmPreview.record_count() - 1) --row;
        frame.DodajBufRazporejenIdDok(id_dok, false);
        frame.DodajBufBrisanVezaIdDok(id_dok, true);
        ++frame.DodanihDokumentov;
        // Must precede the deletion, since the new row's code, date and description are read from
        // the list row.
        AddTblBarRow(frame, id_dok, {}, false);
        if (v.ProcPovezi) v.ProcPovezi(id_dok);
        // The flag is up around the deletion and then gets its former value back, not false, so a
        // caller that had set it keeps it.
        const bool defer = frame.NeNalagajPreview;
        frame.NeNalagajPreview = true;
        if (frame.kbmPreview.locate(QStringLiteral("ID_DOK"), {id_dok})) frame.kbmPreview.delete_record();
        frame.NeNalagajPreview = defer;
        frame.focus_document_row(std::max(0, row));
        refill_from_barcode_table(frame);
        if (scanner_settings().F12Nerazvrscene) frame.ShowUnclassified(true, true);
        return;
    }
    if (v.ProcNastavi) v.ProcNastavi(id_dok);
    ++frame.DodanihDokumentov;
    if (v.DodajDokumentVeza && write_link(frame, id_dok, FirstPageFileName(id_dok), {}) < 0) return;
    if (v.ProcPovezi) v.ProcPovezi(id_dok);
    if (v.ProcOsvezi) v.ProcOsvezi(id_dok);
    go_to_document(frame, id_dok);
}

void actIzberiExecute(TfrmSkenOgled2& frame) {
    const bool row = frame.kbmPreview.active() && frame.kbmPreview.current_row();
    const int id = row ? int(frame.kbmPreview.field(QStringLiteral("ID_DOK")).as_integer()) : 0;
    if (frame.FTblBAR.active()) {
        if (frame.focused_document_row() >= 0) {
            frame.PovezovanjePoteka = true;
            LinkDocument(frame, id);
            frame.PovezovanjePoteka = false;
        }
    } else {
        LinkDocument(frame, id);
    }
    remember_previous_link(frame);
}

int DodajDatotekoVSkeniranje(TfrmSkenOgled2& frame, const QString& file) {
    if (!QFileInfo(file).isFile()) {
        show_error(QStringLiteral("Datoteka ") + file + QStringLiteral(" ne obstaja!"));
        return 0;
    }
    if (!file_type_allowed(file, 2)) return 0;
    const int id = add_file_to_document_store(file, scanner_settings(), frame.KonvertirajPrilogeVTiff, true);
    if (id <= 0) return 0;
    QString name = QFileInfo(file).fileName();
    // The linked name follows the conversion: for a file of kind 9, a.b.pdf becomes a.b.tiff when
    // both settings are on.
    if (document_file_kind(name.toUpper()) == 9 && frame.KonvertirajPrilogeVTiff && scanner_settings().SkenPDFvTIFF)
        name = QFileInfo(name).completeBaseName() + QStringLiteral(".tiff");
    return run_link_flow(frame, id, name, {}, true);
}

void actIzberiDatExecute(TfrmSkenOgled2& frame) {
    const QString filter = QStringLiteral("Vse datoteke|*.*;|Slike|*.jpg; *.jpeg; *.gif; *.bmp; *.png;|PDF "
                                          "datoteke|*.pdf;|ZIP datoteke|*.zip; *.rar; *.ace;");
    auto& dialogs = document_command_dialogs();
    QStringList files;
    // A set open_files hook replaces the dialog and may return several files. Cancelling the
    // dialog leaves the list empty and the loop idle.
    if (dialogs.open_files) {
        files = dialogs.open_files(QStringLiteral("Dodaj datoteko"), filter);
    } else {
        QString file;
        if (open_file_dialog(file, QStringLiteral("Dodaj datoteko"), filter)) files << file;
    }
    for (const QString& f : files) DodajDatotekoVSkeniranje(frame, f);
}

void actDodajIdDokExecute(TfrmSkenOgled2& frame) {
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Dodaj povezavo na Id-Dok"));
    if (!dialog) return;
    int id = 0;
    dialog->add_integer(QStringLiteral("Številka Id-Dok"), id, 0);
    dialog->set_confirm_check([&id] { return id <= 0 ? QStringLiteral("Nastavi številko Id-Dok!") : QString(); });
    if (dialog->ShowModal() == kModalCancel || id <= 0) return;
    if (!document_exists(id)) {
        show_error(QStringLiteral("Priloga s številko Id-Dok ") + QString::number(id) + QStringLiteral(" ne obstaja!"));
        return;
    }
    run_link_flow(frame, id, {}, {}, false);
}

void actPoveziBARExecute(TfrmSkenOgled2& frame) {
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Povezava črtne kode/Id-Dok"));
    if (!dialog) return;
    QString barcode;
    int id = 0;
    // The exit handler captures this pointer by reference because it is registered before the id
    // field exists. Once set, a barcode turns that field off and puts it to 0, so one input
    // excludes the other.
    QLineEdit* id_edit = nullptr;
    auto barcode_exit = [&id_edit](QObject* sender) {
        auto* edit = qobject_cast<QLineEdit*>(sender);
        if (!edit) return;
        const QString text = edit->text().trimmed();
        if (id_edit) {
            id_edit->setEnabled(text.isEmpty());
            if (!text.isEmpty()) id_edit->setText(QStringLiteral("0"));
        }
        if (text.isEmpty()) return;
        QString code = text;
        // code goes in as the text and comes back as the code to use on success or as the message
        // on failure.
        if (check_scan_label_code(code, false)) edit->setText(code);
        else show_error_and_focus(code, edit);
    };
    dialog->add_edit(QStringLiteral("Črtna koda"), barcode, QString(), 30, false, false, true, QChar(), barcode_exit);
    dialog->add_integer(QStringLiteral("Štev. Id-Dok"), id, 0);
    id_edit = qobject_cast<QLineEdit*>(dialog->zadnji_dodal_kontrola());
    // Runs until the barcode passes the check, or the barcode is empty and the id is not 0. A
    // barcode goes before an id.
    for (;;) {
        if (dialog->ShowModal() == kModalCancel) return;
        barcode = barcode.trimmed().toUpper();
        if (!barcode.isEmpty()) {
            QString code = barcode;
            if (check_scan_label_code(code, false)) {
                barcode = code;
                break;
            }
            dialog->javi_napako(code, &barcode);
            continue;
        }
        if (id != 0) break;
        dialog->javi_napako(QString(), &barcode);
    }
    int n = run_link_flow(frame, barcode.isEmpty() ? id : 0, {}, barcode, false);
    if (n == 0 && !barcode.isEmpty()) n = find_document_by_barcode(barcode, false);
    Q_UNUSED(n);
}

void actNerazvrsceneExecute(TfrmSkenOgled2& frame) {
    frame.ShowUnclassified(true, false);
    // Goes back to the document remembered in IdDokZadnji; when it is not in the list, the first
    // row gets the focus and the page is left alone. IdDokZadnjiPoz 2 sets FStran_goto to 3.
    if (frame.IdDokZadnji < 1 || !frame.kbmPreview.active()) return;
    const bool found = frame.kbmPreview.locate(QStringLiteral("ID_DOK"), {frame.IdDokZadnji});
    if (!found) frame.kbmPreview.first();
    frame.focus_document_row(frame.kbmPreview.position());
    // After the focus: a change of the list row starts again from the first page.
    if (found) frame.FStran_goto = frame.IdDokZadnjiPoz + 1;
}

void wire_link_commands(TfrmSkenOgled2& frame) {
    // The handlers keep this pointer, so they must not run after the frame is gone.
    TfrmSkenOgled2* f = &frame;
    frame.wire_action(QStringLiteral("actIzberiDat"), [f] { actIzberiDatExecute(*f); });
    frame.wire_dropped_file([f](const QString& file) { DodajDatotekoVSkeniranje(*f, file); });
    frame.wire_action(QStringLiteral("actDodajIdDok"), [f] { actDodajIdDokExecute(*f); });
    frame.wire_action(QStringLiteral("actPoveziBAR"), [f] { actPoveziBARExecute(*f); });
    frame.wire_action(QStringLiteral("actIzberi"), [f] { actIzberiExecute(*f); });
    frame.wire_action(QStringLiteral("actNerazvrscene"), [f] { actNerazvrsceneExecute(*f); });
    frame.wire_action(QStringLiteral("actIzklopiRaz"), [f] { f->ShowUnclassified(false, false); });
    frame.wire_action(QStringLiteral("actNaprej"), [f] { f->NaslednjiDokument(1); });
    frame.wire_action(QStringLiteral("actNazaj"), [f] { f->PrejsnjiDokument(1); });
    // The linking windows are never switched on: "Ctrl-F12 Poveži s prejšnjim" does nothing.
    frame.wire_action(QStringLiteral("actPoveziPrevDok"), [] {});
}

}  // namespace zeter::scanning
