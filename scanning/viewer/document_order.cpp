/*
 * Keeps the order of the document list and the moves through it. The remembered sort travels as
 * text through a registry value whose key is derived from the owner form's name; once parsed, its
 * field becomes an index when the list has and shows that column. Resetting a manual order is the
 * one operation here that writes to the document store, and it finishes there before the list in
 * memory changes. The remaining functions work out neighbouring positions and maintain a buffer of
 * document ids.
 */
#include "scanning/viewer/document_order.h"

#include "core/db/dataset.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "forms/base/form_position.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QList>
#include <QStringList>

namespace zeter::scanning {

RememberedSort parse_remembered_sort(const QString& text) {
    RememberedSort s;
    s.descending = text.contains(QLatin1String(";DESC"), Qt::CaseInsensitive);
    s.field = text.section(QLatin1Char(';'), 0, 0).trimmed();
    return s;
}

QString remembered_sort_key(const QString& owner_form_name) {
    return form_position_key(owner_form_name, FormKind::Prazna);
}

QString read_remembered_sort(const QString& owner_form_name) {
    return read_registry_value(remembered_sort_key(owner_form_name), QStringLiteral("SkenOgled.Urejenost"), QString())
        .toString();
}

bool write_remembered_sort(const QString& owner_form_name, const QString& text) {
    return write_registry_value(remembered_sort_key(owner_form_name), QStringLiteral("SkenOgled.Urejenost"), text);
}

// Looks at the current row alone: 2 and 3 count as manual, 0 and 1 do not.
bool has_manual_order(const db::Dataset& list) {
    const db::Field f = list.field(QStringLiteral("RAZPOREJEN"));
    return list.active() && f.exists() && list.current_row() && f.as_integer() > 1;
}

// The added keys settle ties: OPIS gives OPIS;ID_DOK, or OPIS;VRSTNI_RED;ID_DOK where the list has
// VRSTNI_RED.
QString remembered_sort_index(const db::Dataset& list, const QString& field, const QStringList& shown_fields) {
    if (field.isEmpty() || list.field_index(field) < 0) return {};
    if (!shown_fields.contains(field, Qt::CaseInsensitive)) return {};
    const bool id = field.contains(QLatin1String("ID_DOK"), Qt::CaseInsensitive);
    if (list.field_index(QStringLiteral("VRSTNI_RED")) >= 0)
        return field + (id ? QStringLiteral(";VRSTNI_RED;ZAPOREDNA") : QStringLiteral(";VRSTNI_RED;ID_DOK"));
    return field + (id ? QStringLiteral(";ZAPOREDNA") : QStringLiteral(";ID_DOK"));
}

QString header_click_index(const QString& field) {
    if (field.compare(QLatin1String("ID_DOK"), Qt::CaseInsensitive) == 0) return QStringLiteral("ID_DOK;ZAPOREDNA");
    return field + QStringLiteral(";ID_DOK");
}

bool reset_manual_order(memdata::MemDataset& list, QString* error) {
    const int col = list.field_index(QStringLiteral("RAZPOREJEN"));
    const int id_col = list.field_index(QStringLiteral("ID_DOK"));
    if (col < 0 || id_col < 0 || !list.active()) return true;
    if (!list.check_browse_mode()) {
        if (error) *error = list.last_error();
        return false;
    }
    // Changes go into a copy, so the list stays as it was if the store refuses.
    std::vector<std::optional<db::Row>> rows;
    QList<int> ids;
    for (const db::Row& r : list.rows()) {
        db::Row n = r;
        if (r[std::size_t(col)].toInt() == 2) {
            ids << r[std::size_t(id_col)].toInt();
            n[std::size_t(col)] = 1;
        }
        rows.emplace_back(std::move(n));
    }
    if (ids.isEmpty()) return true;
    StoreTransaction t(documents_connection());
    // The second condition leaves a document alone if its state in the store is no longer 2,
    // whatever the list says.
    for (int id : ids)
        t.exec(QStringLiteral("update DOKUMENT set RAZPOREJEN=1 where ID_DOK=? and RAZPOREJEN=2"), {{{}, id}});
    if (!t.finish()) {
        if (error) *error = t.error();
        return false;
    }
    const int pos = list.position();
    if (!list.apply_changes(std::move(rows), {})) {
        if (error) *error = list.last_error();
        return false;
    }
    list.move_to(pos);
    return true;
}

// Gives -1 on the last row and for an empty list; a step below 1 counts as 1.
int next_document_index(int index, int count, int ix) {
    if (index >= count - 1) return -1;
    return qMin(count - 1, index + qMax(ix, 1));
}

int previous_document_index(int index, int ix) {
    if (index <= 0) return -1;
    return qMax(0, index - qMax(ix, 1));
}

// The last entry fills the gap, which changes the order; an id listed twice loses its first
// occurrence.
void add_to_id_buffer(QList<int>& buffer, int id_dok, bool remove) {
    if (!remove) {
        buffer << id_dok;
        return;
    }
    const int i = int(buffer.indexOf(id_dok));
    if (i < 0) return;
    buffer[i] = buffer.last();
    buffer.removeLast();
}

}  // namespace zeter::scanning
