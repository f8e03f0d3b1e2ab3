// Editing of a live query: the edit buffer, the states and the events. The statements
// themselves come from the query's row writer.
#include "core/db/query.h"

#include "core/db/connection.h"
#include "core/db/row_writer.h"

#include <algorithm>

namespace zeter::db {

RowWriter::~RowWriter() = default;

// Commas count as semicolons here, blanks round a name are trimmed and empty parts are dropped, so
// "A; B,,C" gives A, B and C. The replacing works on a copy, and key_fields keeps its text.
QStringList Query::key_field_list() const {
    QStringList out;
    for (const QString& k : QString(key_fields).replace(',', ';').split(';'))
        if (!k.trimmed().isEmpty()) out << k.trimmed();
    return out;
}

// One value for each name in key_field_list(), in the same order, so the two lists can be paired
// by index.
QVariantList Query::key_values() const {
    QVariantList out;
    for (const QString& k : key_field_list()) out << value(field_index(k));
    return out;
}

// The state is tested first because changed_ outlasts the edit: without that test, the flags of an
// edit already ended would still be reported. A column out of range gives false.
bool Query::field_changed(int col) const {
    return state_ != EditState::Browse && col >= 0 && col < static_cast<int>(changed_.size()) &&
           changed_[static_cast<std::size_t>(col)];
}

// The common gate of edit(), append(), insert(), delete_record() and refresh_record(). The plain
// flags are tested first, and writer_ must be known to be there before its prepare_target() is
// called. Each refusal leaves its reason as the query's error.
bool Query::can_write() {
    clear_error();
    if (!active()) return set_error(QStringLiteral("Poizvedba ni odprta."));
    if (!request_live)
        return set_error(QStringLiteral("Poizvedba je samo za branje: podatkov v njej ni mogoče spreminjati."));
    if (forward_only_)
        return set_error(QStringLiteral("Poizvedba bere samo naprej: podatkov v njej ni mogoče spreminjati."));
    if (!writer_) return set_error(QStringLiteral("Za to poizvedbo zapisovanje ni na voljo."));
    QString error;
    if (!writer_->prepare_target(*this, &error)) return set_error(error);
    // A windowed query edits a held row: the current one is fetched again when a window
    // read for the grid no longer holds it.
    if (windowed() && position() >= 0 && !hold_row(position()))
        return set_error(QStringLiteral("Tekočega zapisa ni več v tabeli."));
    return true;
}

// A second call during an edit or insert succeeds and changes nothing, so backup_ keeps the row as
// it was before the first change.
bool Query::edit() {
    if (state_ != EditState::Browse) return true;
    if (!can_write()) return false;
    // Taken only after can_write(), which may have had the row fetched again through hold_row().
    const Row* cur = current_row();
    if (!cur) return set_error(QStringLiteral("Ni tekočega zapisa"));
    // This copy is what cancel() puts back and what post() hands the writer as the row before the
    // change.
    backup_ = *cur;
    edit_pos_ = position();
    changed_.assign(static_cast<std::size_t>(field_count()), false);
    state_ = EditState::Edit;
    notify_state();
    return true;
}

// An edit under way is posted first; if that fails, it stays open and no row is added.
bool Query::append() {
    if (state_ != EditState::Browse && !post()) return false;
    if (!can_write()) return false;
    // The remaining rows come in before the new one is added, so that it stands behind them and
    // not in their midst.
    fetch_all();
    auto& rows = mutable_rows();
    insert_return_pos_ = position();
    rows.emplace_back(static_cast<std::size_t>(field_count()));
    // Positions number the rows of the whole result, while the held rows begin at
    // first_held_row(). With 200 as the first held row and 51 rows held after the append, the new
    // row is number 250.
    edit_pos_ = first_held_row() + static_cast<int>(rows.size()) - 1;
    if (windowed()) ++total_;
    changed_.assign(static_cast<std::size_t>(field_count()), false);
    set_position(edit_pos_);
    state_ = EditState::Insert;
    notify_state();
    return true;
}

// Puts an empty row before the current one, which moves down by one. Without a current row there
// is nothing to insert before, so the work goes to append().
bool Query::insert() {
    if (state_ != EditState::Browse && !post()) return false;
    if (!current_row()) return append();
    if (!can_write()) return false;
    auto& rows = mutable_rows();
    const int pos = position();
    insert_return_pos_ = pos;
    // The index into the held rows is the position less the first held row: position 205 with rows
    // held from 200 is index 5.
    rows.insert(rows.begin() + (pos - first_held_row()), Row(static_cast<std::size_t>(field_count())));
    if (windowed()) ++total_;
    edit_pos_ = pos;
    changed_.assign(static_cast<std::size_t>(field_count()), false);
    set_position(pos);
    notify_scroll();  // the row at pos is a new one
    state_ = EditState::Insert;
    notify_state();
    return true;
}

// The value goes straight into the held row, not into a separate buffer. The field is marked
// changed even when the new value equals the old one, so post() then calls the writer.
bool Query::write_value(int col, const QVariant& value) {
    if (state_ == EditState::Browse) return set_error(QStringLiteral("Zapis ni v urejanju."));
    if (col < 0 || col >= field_count()) return set_error(QStringLiteral("Polje št. %1 ne obstaja").arg(col + 1));
    mutable_rows()[static_cast<std::size_t>(edit_pos_ - first_held_row())][static_cast<std::size_t>(col)] = value;
    changed_[static_cast<std::size_t>(col)] = true;
    notify_field(col);
    return true;
}

// Only resets the fields of the edit. The callers move the cursor and send notify_state()
// themselves, and must copy edit_pos_ beforehand if they still need it.
void Query::end_edit() {
    state_ = EditState::Browse;
    edit_pos_ = -1;
    backup_.clear();
    // changed_ is set anew by the next edit; read only while one is under way.
}

// Closing or reopening drops an edit without writing it.
void Query::drop_edit() {
    if (state_ == EditState::Browse) return;
    end_edit();
    notify_state();
}

// Each failure returns before end_edit(), so the edit stays open with its values and can be posted
// again or cancelled.
bool Query::post() {
    if (state_ == EditState::Browse) return set_error(QStringLiteral("Zapis ni v urejanju."));
    clear_error();
    if (!notify_before_post()) return false;
    Connection* c = connection();
    if (!c || !c->connected())
        return set_error(QStringLiteral("Povezava %1 je zaprta: zapisa ni mogoče shraniti.").arg(connection_name_));
    // Looked at after notify_before_post(), so that a value set during that call is counted too.
    // An edit that set no field skips the writer but still ends normally; an insert is written
    // even with no field set.
    const bool any_change = std::find(changed_.begin(), changed_.end(), true) != changed_.end();
    if (state_ == EditState::Insert || any_change) {
        RowWrite w;
        w.kind = state_ == EditState::Insert ? RowWrite::Kind::Insert : RowWrite::Kind::Update;
        w.before = state_ == EditState::Edit ? &backup_ : nullptr;
        // Points at the held row itself, so what the writer puts there after a successful write is
        // at once what the query shows.
        w.row = &mutable_rows()[static_cast<std::size_t>(edit_pos_ - first_held_row())];
        w.changed = &changed_;
        QString error;
        if (!writer_->write(*this, w, &error)) return set_error(error);  // the edit stays
    }
    const int pos = edit_pos_;
    end_edit();
    set_position(pos);
    notify_state();
    notify_after_post();
    return true;
}

// An insert loses its row; an edit gets the old values back from backup_. In Browse nothing
// happens, not even a notification.
void Query::cancel() {
    if (state_ == EditState::Browse) return;
    auto& rows = mutable_rows();
    const int base = first_held_row();
    if (state_ == EditState::Insert) {
        rows.erase(rows.begin() + (edit_pos_ - base));
        if (windowed()) --total_;
        const int end = base + static_cast<int>(rows.size());
        // Back to the row that was current before the insert, or to the last held row if that
        // number is now past the end. Appending to rows 0 to 2 from row 1 leaves end at 3 after
        // the erase, so row 1 is current again.
        const int back = insert_return_pos_ < end ? insert_return_pos_ : end - 1;
        end_edit();
        set_position(back);
    } else {
        rows[static_cast<std::size_t>(edit_pos_ - base)] = std::move(backup_);
        const int pos = edit_pos_;
        end_edit();
        set_position(pos);
    }
    notify_state();
}

// A row still being inserted is only cancelled: the writer and the delete events are not called
// for it. An edit is cancelled first, so the writer gets the row with its old values in `before`.
// The held row is removed only after the writer has succeeded.
bool Query::delete_record() {
    if (state_ == EditState::Insert) {
        cancel();
        return true;
    }
    if (state_ == EditState::Edit) cancel();
    if (!can_write()) return false;
    const int pos = position();
    if (!current_row()) return set_error(QStringLiteral("Ni tekočega zapisa"));
    if (!notify_before_delete()) return false;
    Connection* c = connection();
    if (!c || !c->connected())
        return set_error(QStringLiteral("Povezava %1 je zaprta: zapisa ni mogoče izbrisati.").arg(connection_name_));
    RowWrite w;
    w.kind = RowWrite::Kind::Delete;
    w.before = current_row();
    QString error;
    if (!writer_->write(*this, w, &error)) return set_error(error);
    auto& rows = mutable_rows();
    const int base = first_held_row();
    rows.erase(rows.begin() + (pos - base));
    if (windowed()) --total_;
    const int end = base + static_cast<int>(rows.size());
    // The following row moves up into the same number. Of rows 0 to 4, deleting row 1 keeps
    // position 1, while deleting row 4 leaves end at 4 and moves to row 3.
    const int next = pos < end ? pos : end - 1;
    set_position(next);
    if (next == pos) notify_scroll();  // another row is current now
    notify_after_delete();
    return true;
}

// The writer reads into a copy, so a failed read leaves the held row as it was.
bool Query::refresh_record() {
    if (state_ != EditState::Browse) return set_error(QStringLiteral("Zapis je v urejanju."));
    if (!can_write()) return false;
    if (!current_row()) return set_error(QStringLiteral("Ni tekočega zapisa"));
    Row row = *current_row();
    QString error;
    if (!writer_->reread(*this, row, &error)) return set_error(error);
    mutable_rows()[static_cast<std::size_t>(position() - first_held_row())] = std::move(row);
    notify_scroll();
    return true;
}

}  // namespace zeter::db
