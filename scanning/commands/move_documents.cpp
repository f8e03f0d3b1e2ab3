/*
 * Computes new ZAPOREDNA numbers for a one-place move, stores them, and then brings the list on
 * screen into line. document_move_changes is pure arithmetic over plain rows;
 * actDocMoveUpDownExecute feeds it from kbmPreview and writes its result to DOKUMENT. The list is
 * touched only after the transaction has succeeded, and two frame flags stay raised from before
 * the writes until the list has settled.
 */
#include "scanning/commands/move_documents.h"

#include "core/ui/messages.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"
#include "scanning/viewer/document_order.h"
#include "scanning/viewer/viewer_frame.h"

#include <QMap>

#include <algorithm>
#include <optional>

namespace zeter::scanning {

// Example, ascending: ids 1, 2, 3 hold numbers 5, 5, 9 and the third row moves up. Renumbering
// gives 1, 2, 3, and the swap then gives id 3 number 2 and id 2 number 3. The result is 1:1, 2:3,
// 3:2.
QList<DocumentOrderChange> document_move_changes(const QList<DocumentOrderRow>& rows, int moved, bool up,
                                                 bool descending) {
    const int n = int(rows.size());
    if (moved < 0 || moved >= n) return {};
    // Step 1: numbered 1..n in the list's order (backwards when the list is descending).
    QList<DocumentOrderRow> numbered = rows;
    // Keyed by id, so the swap in step 2 can overwrite a number from step 1 and each document ends
    // up with one change.
    QMap<int, DocumentOrderChange> changes;
    for (int i = 0; i < n; ++i) {
        const int number = descending ? n - i : i + 1;
        DocumentOrderRow& r = numbered[i];
        // Rows that already hold the right number produce no change and so no update statement.
        // Only a row whose RAZPOREJEN is above 0 is marked manual.
        if (r.zaporedna != number) changes.insert(r.id_dok, {r.id_dok, number, r.razporejen > 0});
        r.zaporedna = number;
    }
    // Step 2: in the order of ZAPOREDNA;ID_DOK the document swaps with its neighbour.
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[std::size_t(i)] = i;
    // Sorting indices keeps numbered in list order, so moved still points at the right row.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (numbered[a].zaporedna != numbered[b].zaporedna) return numbered[a].zaporedna < numbered[b].zaporedna;
        return numbered[a].id_dok < numbered[b].id_dok;
    });
    const int at = int(std::find(order.begin(), order.end(), moved) - order.begin());
    const int other_at = up ? at - 1 : at + 1;
    // No neighbour on that side means no move, and the renumbering from step 1 is dropped with it.
    if (other_at < 0 || other_at >= n) return {};
    const DocumentOrderRow& a = numbered[moved];
    const DocumentOrderRow& b = numbered[order[std::size_t(other_at)]];
    // A row that step 1 left alone needs a new entry here; one already listed keeps its manual
    // mark and only takes the other row's number.
    for (const auto& [row, value] : {std::pair{a, b.zaporedna}, std::pair{b, a.zaporedna}}) {
        auto it = changes.find(row.id_dok);
        if (it == changes.end()) changes.insert(row.id_dok, {row.id_dok, value, false});
        else it->zaporedna = value;
    }
    return changes.values();
}

void actDocMoveUpDownExecute(TfrmSkenOgled2& frame, bool up) {
    memdata::MemDataset& list = frame.kbmPreview;
    if (!list.active() || !list.current_row() || frame.FId_Dok <= 0 || list.record_count() <= 1) return;
    const int count = list.record_count();
    const int pos = list.position();
    if (!up && pos == count - 1) {
        show_info(QStringLiteral("Zadnjega dokumenta ni moč premakniti navzdol!"));
        return;
    }
    if (up && pos == 0) {
        show_info(QStringLiteral("Prvega dokumenta ni moč premakniti navzgor!"));
        return;
    }
    const int id_col = list.field_index(QStringLiteral("ID_DOK"));
    const int zap_col = list.field_index(QStringLiteral("ZAPOREDNA"));
    const int raz_col = list.field_index(QStringLiteral("RAZPOREJEN"));
    // RAZPOREJEN may be missing, unlike the other two columns: it then reads as 0 below, so no row
    // is marked manual and the SQL leaves that column out.
    if (id_col < 0 || zap_col < 0 || !list.check_browse_mode()) return;
    QList<DocumentOrderRow> rows;
    for (const db::Row& r : list.rows())
        rows.push_back({r[std::size_t(id_col)].toInt(), r[std::size_t(zap_col)].toInt(),
                        raz_col < 0 ? 0 : r[std::size_t(raz_col)].toInt()});
    const int moved_id = rows.value(pos).id_dok;
    const QList<DocumentOrderChange> changes = document_move_changes(rows, pos, up, frame.ColumnDescOrder);
    if (changes.isEmpty()) return;

    // Both flags must be lowered on every way out from here, which is why the failure branch
    // resets them too.
    frame.NeNalagajPreview = true;
    frame.PremikamDokument = true;
    StoreTransaction tr(documents_connection());
    for (const DocumentOrderChange& c : changes) {
        QString sql = QStringLiteral("update DOKUMENT set ZAPOREDNA=?");
        if (c.mark_manual) sql += QStringLiteral(", RAZPOREJEN=2");
        tr.exec(sql + QStringLiteral(" where ID_DOK=?"), {{{}, c.zaporedna}, {{}, c.id_dok}});
    }
    // The results of the single statements are not looked at; finish() gives the verdict for the
    // whole batch.
    if (!tr.finish()) {
        frame.NeNalagajPreview = false;
        frame.PremikamDokument = false;
        show_error(tr.error());
        return;
    }
    QMap<int, DocumentOrderChange> by_id;
    for (const DocumentOrderChange& c : changes) by_id.insert(c.id_dok, c);
    std::vector<std::optional<db::Row>> updated;
    // Builds a full copy of the rows with the same values that were just stored, so the list
    // matches the table without being read again.
    for (const db::Row& r : list.rows()) {
        db::Row n = r;
        const auto it = by_id.constFind(r[std::size_t(id_col)].toInt());
        if (it != by_id.constEnd()) {
            n[std::size_t(zap_col)] = it->zaporedna;
            if (it->mark_manual && raz_col >= 0) n[std::size_t(raz_col)] = 2;
        }
        updated.emplace_back(std::move(n));
    }
    list.apply_changes(std::move(updated), {});
    frame.clear_sort_marks();
    frame.tvDokColumnHeaderClick(QStringLiteral("ZAPOREDNA"));
    // Sorting can move the row, so the document is found again by its id before it gets the focus.
    list.locate(QStringLiteral("ID_DOK"), {moved_id});
    frame.focus_document_row(list.position());
    frame.NeNalagajPreview = false;
    frame.PremikamDokument = false;
    // Counts only moves that were stored and shown.
    ++frame.PremaknjenihDokumentov;
}

void actBrisiUrejenostExecute(TfrmSkenOgled2& frame) {
    // An empty sort overwrites the one remembered for the owner form. The column marks are cleared
    // even if that write fails.
    if (!write_remembered_sort(frame.owner_form_name(), QString()))
        show_error(QStringLiteral("Urejenosti ni bilo mogoče zapisati!"));
    frame.clear_sort_marks();
}

}  // namespace zeter::scanning
