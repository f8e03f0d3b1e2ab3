/*
 * Resolves the document a viewer command acts on by asking the page table first and the list table
 * second, then describes it or drops its rows. The lookups only read the frame's current rows.
 * Removal works by identifier on kbmPreview and FTblBAR and does not itself delete from memStrani.
 */
#include "scanning/commands/command_document.h"

#include "scanning/viewer/viewer_frame.h"

namespace zeter::scanning {

namespace {

bool row_of(const memdata::MemDataset& table) { return table.active() && table.current_row() != nullptr; }

void delete_rows_of(memdata::MemDataset& table, int id_dok) {
    if (!table.active() || table.field_index(QStringLiteral("ID_DOK")) < 0) return;
    table.check_browse_mode();
    // Searches again after each delete, so duplicates go too; without the break a refused delete
    // would find the same row forever.
    while (table.locate(QStringLiteral("ID_DOK"), {id_dok}))
        if (!table.delete_record()) break;
}

}  // namespace

bool has_current_page(const TfrmSkenOgled2& frame) { return row_of(frame.memStrani); }

int command_document_id(const TfrmSkenOgled2& frame) {
    if (has_current_page(frame) && frame.memStrani.field_index(QStringLiteral("ID_DOK")) >= 0)
        return int(frame.memStrani.field(QStringLiteral("ID_DOK")).as_integer());
    if (row_of(frame.kbmPreview)) return int(frame.kbmPreview.field(QStringLiteral("ID_DOK")).as_integer());
    return 0;
}

QString command_document_barcode(const TfrmSkenOgled2& frame) {
    // The first current row that has the column decides, even when its barcode is blank;
    // FCrtnaKoda serves only when neither table qualifies.
    for (const memdata::MemDataset* t : {&frame.memStrani, &frame.kbmPreview})
        if (row_of(*t) && t->field_index(QStringLiteral("CRTNA_KODA")) >= 0)
            return t->field(QStringLiteral("CRTNA_KODA")).as_string().trimmed();
    return frame.FCrtnaKoda.trimmed();
}

QString command_document_text(const TfrmSkenOgled2& frame, int id_dok) {
    QString text = QStringLiteral(" ID: ") + QString::number(id_dok);
    if (!frame.FCrtnaKoda.trimmed().isEmpty()) text += QStringLiteral(", črtna koda: ") + frame.FCrtnaKoda.trimmed();
    if (has_current_page(frame)) {
        // The file name comes from the current page, whatever id_dok was passed.
        const QString file = frame.memStrani.field(QStringLiteral("NAZIV_DATOTEKE")).as_string();
        if (!file.isEmpty()) text += QStringLiteral(", Naziv datoteke: ") + file;
    }
    return text;
}

void remove_document_rows(TfrmSkenOgled2& frame, int id_dok) {
    delete_rows_of(frame.kbmPreview, id_dok);
    delete_rows_of(frame.FTblBAR, id_dok);
}

}  // namespace zeter::scanning
