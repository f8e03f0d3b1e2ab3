#pragma once
// The order of the viewer's document list: the sort remembered per host form
// ("SkenOgled.Urejenost"), the manual order of unclassified documents (RAZPOREJEN above
// 1, ordered by ZAPOREDNA), the header click and moves to the next or previous document.

#include <QList>
#include <QString>
#include <QStringList>

namespace zeter::db {
class Dataset;
}
namespace zeter::memdata {
class MemDataset;
}

namespace zeter::scanning {

struct RememberedSort {
    QString field;
    bool descending = false;
};
RememberedSort parse_remembered_sort(const QString& text);

// The registry key of the remembered sort for an owner form.
QString remembered_sort_key(const QString& owner_form_name);
QString read_remembered_sort(const QString& owner_form_name);
bool write_remembered_sort(const QString& owner_form_name, const QString& text);

// The list has RAZPOREJEN and its current row holds a value above 1.
bool has_manual_order(const db::Dataset& list);

// The index fields the remembered sort gives, empty when it does not apply (no field,
// a field the list lacks, or one of OPIS, POVEZAN, DATUM_MAPA missing from the list).
// shown_fields: the fields the grid has columns for.
QString remembered_sort_index(const db::Dataset& list, const QString& field, const QStringList& shown_fields);

// The index a header click on the field sets.
QString header_click_index(const QString& field);

// Leaving a manual order: the rows marked 2 (manually ordered) go back to 1, in the store
// and in the list, in one transaction; nothing changes when a statement fails.
bool reset_manual_order(memdata::MemDataset& list, QString* error = nullptr);

// The record index a move of ix (at least 1) documents goes to; -1 at the end (start).
int next_document_index(int index, int count, int ix);
int previous_document_index(int index, int ix);

// Removing from the link buffers: the first equal element is replaced by the last.
void add_to_id_buffer(QList<int>& buffer, int id_dok, bool remove);

}  // namespace zeter::scanning
