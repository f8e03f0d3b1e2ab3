/*
 * Connects scanning to the rest of the program by filling hooks that other code calls. Changes of
 * codes are passed on to document links and scan mail, partner code can ask for and delete a
 * partner's document links, and the document viewer gets its search, frame and window.
 * register_scanning sets all of these in one call, while register_symbol_code_list is a separate
 * step that depends on the SIMBOL table. The lambdas capture nothing, so they hold no state
 * between calls.
 */
#include "scanning/register_scanning.h"

#include "codelists/vp_n_sifrant.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"
#include "forms/interfaces/document_viewer.h"
#include "schema/code_change_hooks.h"
#include "scanning/finder/find_linked_documents.h"
#include "scanning/commands/frame_commands.h"
#include "scanning/folders/folder_editor.h"
#include "scanning/host/view_sken_window.h"
#include "scanning/links/code_followers.h"
#include "scanning/links/document_links.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"
#include "scanning/symbols/vp_simbol.h"
#include "scanning/viewer/viewer_frame.h"

namespace zeter {

namespace {

// Negative results are errors; zero and above stay silent. error must remain a reference: callers
// fill the string in the same call that passes it, and a copy could be taken before it is filled.
void report(int result, const QString& error) {
    if (result < 0) show_error(error);
}

}  // namespace

namespace scanning {

// Can be called again: an entry already in the list returns true at once, and a missing table
// returns false without adding anything, so a later call can still succeed.
bool register_symbol_code_list() {
    TSifrant& registry = code_list_registry();
    if (registry.IndexOf(QStringLiteral("SIMBOL")) >= 0) return true;
    if (!table_exists(QStringLiteral("SIMBOL"))) return false;
    Trec_sifrant* d =
        registry.dodaj(QStringLiteral("SIMBOL"), {}, {}, QStringLiteral("SIFRA"), QStringLiteral("NAZIV"), u'I', 0, 8);
    if (!d) return false;
    d->nforma = {&Tform_simbol::staticMetaObject, [](QWidget* parent) -> QWidget* { return new Tform_simbol(parent); }};
    d->nforma_vnos = {&Tform_simbol_vnos::staticMetaObject,
                      [](QWidget* parent) -> QWidget* { return new Tform_simbol_vnos(parent); }};
    return true;
}

}  // namespace scanning

void register_scanning() {
    using namespace scanning;
    CodeChangeHooks& hooks = code_change_hooks();
    // The hook passes the type first, the function takes the program first; keep the swap. The
    // lambda returns nothing, so an error is shown here.
    hooks.change_document_link_number = [](int type, const QString& program, qint64 old_code, qint64 new_code) {
        QString e;
        report(change_document_link_number(program, type, old_code, new_code, &e), e);
    };
    hooks.change_document_link_text_number = [](int type, const QString& program, const QString& old_code,
                                                const QString& new_code) {
        QString e;
        report(change_document_link_text_number(program, type, old_code, new_code, &e), e);
    };
    hooks.change_scan_mail_number_field = [](const QString& column, qint64 old_code, qint64 new_code) {
        QString e;
        report(change_scan_mail_number_field(column, old_code, new_code, &e), e);
    };
    hooks.change_scan_mail_text_field = [](const QString& column, const QString& old_code, const QString& new_code) {
        QString e;
        report(change_scan_mail_text_field(column, old_code, new_code, &e), e);
    };

    PartnerDocuments partner;
    partner.has_documents = [](const QString& code) {
        bool ok = false;
        // Partner codes arrive as text but are stored as numbers: " 42 " becomes 42, while "A12"
        // fails and counts as having no documents.
        const int partner_code = code.trimmed().toInt(&ok);
        if (!ok || !table_exists(QStringLiteral("DOKUMENT_VEZA"), store_connection())) return false;
        // One row is enough for the answer. The partner may stand in either column, so the same
        // code is bound twice.
        auto q = store_query(QStringLiteral("select first 1 ID_DOK from DOKUMENT_VEZA where TIP=101 and (STEVILKA=? or PARTNER=?)"),
                             {{{}, partner_code}, {{}, partner_code}});
        return q && !q->is_empty();
    };
    partner.delete_links = [](const QString& code, QString* error) {
        bool ok = false;
        const int partner_code = code.trimmed().toInt(&ok);
        // A code that is no number, or a missing link table, means there is nothing to delete,
        // which counts as success.
        if (!ok) return true;
        if (!table_exists(QStringLiteral("DOKUMENT_VEZA"), store_connection())) return true;
        // Two passes, for the program SKUPNI and for an empty program. The second runs only when
        // the first succeeded, so a failure of the first keeps its error text.
        return delete_document_links(QStringLiteral("SKUPNI"), 101, partner_code, -1, {}, 0, 0, true, error) &&
               delete_document_links({}, 101, partner_code, -1, {}, 0, 0, true, error);
    };
    set_partner_documents(std::move(partner));

    // SIMBOL lives in the company database, which is not open yet: the folder entry
    // registers it (register_symbol_code_list) once a company is open.
    register_scan_folder_code_list();

    // Copies the viewer's request field by field into the search; a field added to the request has
    // no effect until it is copied here too.
    document_viewer().load_linked_documents = [](const LinkedDocumentsRequest& r, memdata::MemDataset& table) {
        LinkedDocumentsSearch s;
        s.record_id = r.record_id;
        s.program = r.program;
        s.number = r.number;
        s.year = r.year;
        s.document_type = r.document_type;
        s.currency = r.currency;
        s.posting_link = r.posting_link;
        s.barcode = r.barcode;
        s.compensation = r.compensation;
        // Set for every search from the viewer, not taken from the request.
        s.open_items = true;
        s.program_folders = r.program_folders;
        QString e;
        // Finding no documents is a success too; only a negative result shows the error and
        // returns false.
        if (find_linked_documents(s, table, &e) >= 0) return true;
        show_error(e);
        return false;
    };

    // The viewer frame and its separate window "Ogled dokumenta".
    document_viewer().create_frame = [](QWidget* parent) -> DocumentViewerFrame* {
        // The commands are wired before the frame is handed out, so the caller never gets one
        // without them.
        auto* frame = new TfrmSkenOgled2(parent);
        wire_frame_commands(*frame);
        return frame;
    };
    document_viewer().create_window = [](QWidget* owner) -> DocumentViewerWindow* { return new Tvf_view_sken(owner); };
    document_viewer().window_shown = [] { return document_viewer_shown(); };
}

}  // namespace zeter
