/*
 * Runs the viewer's single-row updates of DOKUMENT_VSEBINA and the removal of a document that has
 * no page rows. The updates refuse an AUTO_ID that is not positive before they touch the store,
 * and then set no error text.
 */
#include "scanning/viewer/page_rows.h"

#include "core/db/query.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

namespace zeter::scanning {

bool store_page_ocr_text(int auto_id, const QString& text, QString* error) {
    if (auto_id <= 0) return false;
    return store_exec(QStringLiteral("update DOKUMENT_VSEBINA set OCRTEKST=? where AUTO_ID=?"),
                      {{{}, win1250_text(text)}, {{}, auto_id}}, {}, error);
}

bool mark_page_acrobat(int auto_id, QString* error) {
    if (auto_id <= 0) return false;
    return store_exec(QStringLiteral("update DOKUMENT_VSEBINA set ACROBAT=1 where AUTO_ID=?"), {{{}, auto_id}}, {},
                      error);
}

// An update that matches no row is no statement error, so the row count is checked as well. In
// that case false comes back without a reason added here.
bool store_page_content(int auto_id, const QByteArray& content, QString* error) {
    if (auto_id <= 0) return false;
    refresh_documents_connection_name();
    qint64 rows = 0;
    if (!store_exec(QStringLiteral("update DOKUMENT_VSEBINA set VSEBINA=? where AUTO_ID=?"), {{{}, content}, {{}, auto_id}},
                    {}, error, &rows))
        return false;
    return rows == 1;
}

EmptyDocumentCheck delete_document_without_pages(int id_dok, QString* error) {
    if (id_dok == 0) return EmptyDocumentCheck::Kept;
    refresh_documents_connection_name();
    auto q = store_query(QStringLiteral("select first 1 AUTO_ID from DOKUMENT_VSEBINA where ID_DOK=?"), {{{}, id_dok}},
                         {}, error);
    if (!q) return EmptyDocumentCheck::Failed;
    if (!q->is_empty()) return EmptyDocumentCheck::Kept;
    // The read query is released before the transaction for the delete begins.
    q.reset();
    StoreTransaction t;
    qint64 rows = 0;
    // The first query may be outdated by now, so the statement repeats the page check and adds the
    // others itself. A null RAZPOREJEN or SHRANJEN counts as 0.
    t.exec(QStringLiteral(
               "delete from DOKUMENT where ID_DOK=? and coalesce(RAZPOREJEN, 0)=0 and coalesce(SHRANJEN, 0)=0 "
               "and not exists (select 1 from DOKUMENT_VSEBINA v where v.ID_DOK=DOKUMENT.ID_DOK) "
               "and not exists (select 1 from DOKUMENT_VEZA l where l.ID_DOK=DOKUMENT.ID_DOK) "
               "and not exists (select 1 from SKEN_POSTA p where p.ID_DOK=DOKUMENT.ID_DOK)"),
           {{{}, id_dok}}, &rows);
    if (!t.finish()) {
        if (error) *error = t.error();
        return EmptyDocumentCheck::Failed;
    }
    // A page, a link or a classification held the row back, or it was already gone. The log entry
    // below is therefore written only for a real deletion.
    if (rows == 0) return EmptyDocumentCheck::Kept;
    write_scan_log({}, QStringLiteral("Brisanje dokumenta: IdDok: ") + QString::number(id_dok), 0, 0,
                   QStringLiteral("003"), {}, id_dok, {}, 0, {});
    return EmptyDocumentCheck::Deleted;
}

}  // namespace zeter::scanning
