/*
 * Keeps a table in memory as rows in display order, a parallel list of sequence numbers that
 * records their natural order, and a separate list of rows the filter hides. Display order is the
 * active order's keys with the sequence number as tie-breaker, or the sequence number alone. An
 * edit writes straight into the visible row, and post() then takes that row out, checks and
 * numbers it, and puts it back where order and filter want it. Bulk calls validate their rows
 * before changing the table, while structural copies and loaded files are tried in a scratch
 * dataset first. Fields must be defined before open(), and the structure is fixed while the table
 * is open.
 */
#include "core/memdata/mem_dataset.h"

#include "core/memdata/sql_table_cache.h"
#include "core/system/synced_save_file.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>

namespace zeter::memdata {

using db::FieldDef;
using db::FieldType;
using db::Row;

namespace {

// Distance between neighbouring sequence numbers, which leaves room to insert without renumbering.
// Inserting again and again before the row numbered 2048, after 1024, gives 1536, 1792, 1920 and
// so on to 2047: ten rows before seq_before() has to spread the numbers out.
constexpr qint64 kSeqGap = 1024;
// Marks a row being inserted that has no number yet, and stands for "no row to keep" when the
// cursor is placed. It is the smallest value, so seq_before() can also start its search for a
// predecessor from it.
constexpr qint64 kNoSeq = std::numeric_limits<qint64>::min();
constexpr quint32 kFileMagic = 0x5A4D4453;  // "ZMDS"
// load_from() refuses any other number, so a change to the layout written by save_to() needs a new
// one.
constexpr quint32 kFileVersion = 1;

// Splits at semicolons and commas and drops blank parts: "A; ,B:D" gives "A" and "B:D". A
// direction suffix stays attached for parse_order() to read.
QStringList split_fields(const QString& fields) {
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    QStringList out;
    for (const QString& part : fields.split(separators, Qt::SkipEmptyParts)) {
        const QString f = part.trimmed();
        if (!f.isEmpty()) out << f;
    }
    return out;
}

// Builds the key shown in duplicate-key messages, where NULL must be visible as a word rather than
// as an empty gap.
QString key_text(const std::vector<QVariant>& values) {
    QStringList parts;
    for (const QVariant& v : values) {
        if (is_null_value(v)) parts << QStringLiteral("NULL");
        else if (v.typeId() == QMetaType::QDate) parts << v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        else parts << v.toString();
    }
    return parts.join(QStringLiteral(", "));
}

// A field of the same name and type without a length limit, for search values.
FieldDef search_def(const FieldDef& def) {
    FieldDef d = def;
    // With the limit kept, coerce_value() would report a search text longer than the field as an
    // error instead of letting the search simply find nothing.
    d.size = 0;
    return d;
}

}  // namespace

namespace {
// Shared by the whole process and atomic, so datasets created on different threads still get
// different identities. Unlike an address, a number is not handed out again after its dataset is
// destroyed.
std::atomic<quint64> next_identity{1};
}  // namespace

MemDataset::MemDataset(QString name) : name_(std::move(name)), identity_(next_identity.fetch_add(1)) {}

MemDataset::~MemDataset() { forget_sql_tables(identity_); }

// Error paths return this result directly as their own, so set_error() has to yield false.
bool MemDataset::fail(const QString& text) { return set_error(text); }

bool MemDataset::require_open() {
    // simplified() removes the double space that an unnamed table would leave in the message.
    if (!active()) return fail(QStringLiteral("Tabela %1 ni odprta").arg(name_).simplified());
    return true;
}

bool MemDataset::require_closed() {
    if (active()) return fail(QStringLiteral("Strukture odprte tabele ni mogoče spreminjati"));
    return true;
}

bool MemDataset::require_editing() {
    // Both conditions matter, because the callers index the rows with edit_pos_ right after this
    // check.
    if (state_ == EditState::Browse || edit_pos_ < 0)
        return fail(QStringLiteral("Tabela ni v načinu urejanja ali dodajanja"));
    return true;
}

// ---- structure ------------------------------------------------------------------------

bool MemDataset::add_field(const QString& name, FieldType type, int size, int scale, bool required) {
    // Goes through set_field_defs() with the extended list, so a single field meets the same
    // checks for names, sizes and an open table as a whole structure.
    std::vector<FieldDef> fields = field_defs();
    fields.push_back(FieldDef{name, type, size, scale, required});
    return set_field_defs(fields);
}

// Replaces the whole structure. The list is checked completely before anything is stored, so a
// rejected list leaves the old fields in place. Names are compared trimmed and without regard to
// case, so " Id" and "ID" clash.
bool MemDataset::set_field_defs(const std::vector<FieldDef>& fields) {
    changed();
    if (!require_closed()) return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QString n = fields[i].name.trimmed();
        if (n.isEmpty()) return fail(QStringLiteral("Polje brez imena"));
        if (fields[i].size < 0 || fields[i].scale < 0)
            return fail(QStringLiteral("Neveljavna dolžina polja %1").arg(n));
        for (std::size_t j = 0; j < i; ++j)
            if (fields[j].name.trimmed().compare(n, Qt::CaseInsensitive) == 0)
                return fail(QStringLiteral("Polje %1 je že definirano").arg(n));
    }
    std::vector<FieldDef> clean = fields;
    for (FieldDef& f : clean) f.name = f.name.trimmed();
    set_fields(std::move(clean));
    // Index definitions over fields that are gone are dropped with them.
    std::erase_if(indexes_, [this](const IndexDef& d) {
        return !parse_order(d.fields, d.descending, d.case_insensitive);
    });
    if (!active_index_.isEmpty() && !find_index(active_index_)) active_index_.clear();
    // Only whether the names still resolve to columns matters here; the order itself is built
    // again in open().
    if (!index_fields_.isEmpty() && !parse_order(index_fields_, false, false)) index_fields_.clear();
    // The parsed order holds column numbers of the old structure, which could now point at other
    // fields or past the end.
    order_.reset();
    return true;
}

// Unlike set_field_defs(), this accepts an open table and closes it first, which also discards its
// rows and a pending edit.
void MemDataset::clear_field_defs() {
    changed();
    if (active()) close();
    set_fields({});
    filter_ = nullptr;
    indexes_.clear();
    active_index_.clear();
    index_fields_.clear();
    order_.reset();
}

// Opens the table empty; opening an open table changes nothing. A named index takes precedence
// over a plain field list, and the order is resolved from names before the rows are dropped, so an
// order that does not resolve leaves the table closed.
bool MemDataset::open() {
    changed();
    if (active()) return true;
    if (field_count() == 0) return fail(QStringLiteral("Tabela nima definiranih polj"));
    std::optional<Order> order;
    if (const IndexDef* d = active_index_.isEmpty() ? nullptr : find_index(active_index_)) {
        order = parse_order(d->fields, d->descending, d->case_insensitive);
        if (!order) return false;
    } else if (!index_fields_.isEmpty()) {
        order = parse_order(index_fields_, false, index_fields_ci_);
        if (!order) return false;
    }
    drop_rows();
    order_ = std::move(order);
    set_active(true);
    return true;
}

// Drops the rows but keeps fields, indexes, filter and the chosen order, so a later open() starts
// with the same setup.
void MemDataset::close() {
    changed();
    drop_rows();
    set_active(false);
}

// Clears the visible rows, their numbers and the hidden rows together, since these must stay in
// step, and restarts the numbering. A pending edit is thrown away without being posted or
// restored.
void MemDataset::drop_rows() {
    mutable_rows().clear();
    seq_.clear();
    hidden_.clear();
    next_seq_ = 0;
    reset_cursor();
    state_ = EditState::Browse;
    edit_pos_ = -1;
    backup_.clear();
}

// ---- order ----------------------------------------------------------------------------

std::optional<MemDataset::Order> MemDataset::parse_order(const QString& fields, bool all_desc,
                                                         bool case_insensitive) {
    // Turns "Name;Date:D" into column numbers with directions. D makes a key descending, while A
    // or no option keeps the direction given by all_desc. An unknown field, another option or an
    // empty list leaves an error text and gives nullopt, so callers need not word their own.
    Order order;
    order.case_insensitive = case_insensitive;
    for (QString f : split_fields(fields)) {
        bool desc = all_desc;
        const int colon = f.indexOf(':');
        if (colon >= 0) {
            const QString opt = f.mid(colon + 1).trimmed().toUpper();
            f = f.left(colon).trimmed();
            if (opt == "D") desc = true;
            else if (opt != "A" && !opt.isEmpty()) {
                fail(QStringLiteral("Neveljavna smer urejanja \"%1\" pri polju %2").arg(opt, f));
                return std::nullopt;
            }
        }
        const int col = field_index(f);
        if (col < 0) {
            fail(QStringLiteral("Polje %1 ne obstaja").arg(f));
            return std::nullopt;
        }
        order.keys.push_back({col, desc});
    }
    if (order.keys.empty()) {
        fail(QStringLiteral("Indeks brez polj"));
        return std::nullopt;
    }
    return order;
}

// The first key that differs decides. A descending key flips the sign of the whole comparison, so
// NULL, which comes first in ascending order, comes last there.
int MemDataset::compare_keys(const Order& order, const Row& a, const Row& b) const {
    for (const OrderKey& k : order.keys) {
        const auto c = static_cast<std::size_t>(k.col);
        int r = compare_values(a[c], b[c], field_def(k.col).type, order.case_insensitive);
        if (r != 0) return k.desc ? -r : r;
    }
    return 0;
}

// The sequence number breaks ties, so two rows with different numbers are never equal. That keeps
// rows with the same key in their natural order and makes the result of the unstable std::sort
// predictable.
bool MemDataset::row_less(const Row& a, qint64 seq_a, const Row& b, qint64 seq_b) const {
    if (order_) {
        const int c = compare_keys(*order_, a, b);
        if (c != 0) return c < 0;
    }
    return seq_a < seq_b;
}

// Sorts the visible rows by row_less() and then looks for the row numbered keep_seq to make it
// current again. Without such a row the cursor stays at its old place as far as the row count
// allows. No edit may be pending, because edit_pos_ is not carried along.
void MemDataset::resort(qint64 keep_seq) {
    std::vector<Row>& rows = mutable_rows();
    const int fallback = position();
    // Positions are sorted instead of rows, because the rows and their numbers live in two vectors
    // that have to be rearranged in the same way, and the comparison reads both.
    std::vector<std::size_t> idx(rows.size());
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    std::sort(idx.begin(), idx.end(), [&](std::size_t x, std::size_t y) {
        return row_less(rows[x], seq_[x], rows[y], seq_[y]);
    });
    std::vector<Row> sorted_rows;
    std::vector<qint64> sorted_seq;
    sorted_rows.reserve(rows.size());
    sorted_seq.reserve(rows.size());
    for (std::size_t i : idx) {
        sorted_rows.push_back(std::move(rows[i]));
        sorted_seq.push_back(seq_[i]);
    }
    rows = std::move(sorted_rows);
    seq_ = std::move(sorted_seq);
    position_on_seq(keep_seq, fallback);
}

// Makes the row with this number current, or else the row at the fallback place. The fallback is
// clamped: with three rows, 5 becomes 2 and -1 becomes 0. An empty table has no position, so the
// cursor is reset.
void MemDataset::position_on_seq(qint64 seq, int fallback) {
    const int n = fetched_count();
    if (n == 0) {
        reset_cursor();
        return;
    }
    if (seq != kNoSeq)
        for (int i = 0; i < n; ++i)
            if (seq_[static_cast<std::size_t>(i)] == seq) {
                set_position(i);
                return;
            }
    set_position(std::clamp(fallback, 0, n - 1));
}

// Binary search for the first row that is not less than the given one; the visible rows must
// already be sorted by row_less(). Without an order and with numbers 1024, 2048 and 3072, a row
// numbered 1536 gets place 1.
int MemDataset::place_for(const Row& row, qint64 seq) const {
    const std::vector<Row>& rows = this->rows();
    int lo = 0, hi = static_cast<int>(rows.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const auto m = static_cast<std::size_t>(mid);
        if (row_less(rows[m], seq_[m], row, seq)) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Posts a pending edit before sorting and remembers the current row by its number, since its
// position will change. An empty order returns the rows to their sequence.
bool MemDataset::set_order(std::optional<Order> order) {
    if (!check_browse_mode()) return false;
    const Row* cur = current_row();
    const qint64 keep = cur ? seq_[static_cast<std::size_t>(position())] : kNoSeq;
    order_ = std::move(order);
    resort(keep);
    return true;
}

// ---- indexes --------------------------------------------------------------------------

const IndexDef* MemDataset::find_index(const QString& name) const {
    // The pointer leads into indexes_ and is good only until that list changes.
    for (const IndexDef& d : indexes_)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

bool MemDataset::add_index(const IndexDef& def) {
    changed();
    if (def.name.trimmed().isEmpty()) return fail(QStringLiteral("Indeks brez imena"));
    if (find_index(def.name)) return fail(QStringLiteral("Indeks %1 že obstaja").arg(def.name));
    if (!parse_order(def.fields, def.descending, def.case_insensitive)) return false;
    if (def.unique && active()) {
        if (!check_browse_mode()) return false;
        // Added provisionally, because check_unique() walks the stored definitions. Hidden rows
        // are checked as well, and a duplicate takes the definition out again. On a closed table
        // there are no rows to check.
        indexes_.push_back(def);
        if (!check_unique(all_rows())) {
            indexes_.pop_back();
            return false;
        }
        return true;
    }
    indexes_.push_back(def);
    return true;
}

bool MemDataset::add_index(const QString& name, const QString& fields, bool unique) {
    changed();
    IndexDef d;
    d.name = name;
    d.fields = fields;
    d.unique = unique;
    return add_index(d);
}

bool MemDataset::delete_index(const QString& name) {
    changed();
    const IndexDef* d = find_index(name);
    if (!d) return fail(QStringLiteral("Indeks %1 ne obstaja").arg(name));
    // The rows go back to their sequence order before the active index disappears. If that fails,
    // for example because a pending edit cannot be posted, the index stays.
    if (active_index_.compare(name, Qt::CaseInsensitive) == 0 && !set_active_index({})) return false;
    // The distance from the start of the list turns the pointer into a position for erase().
    indexes_.erase(indexes_.begin() + (d - indexes_.data()));
    return true;
}

// An empty name switches off both a named index and a plain field order. The names are stored only
// after set_order() has succeeded, so they keep matching the order the rows really have.
bool MemDataset::set_active_index(const QString& name) {
    changed();
    if (name.isEmpty()) {
        if (!set_order(std::nullopt)) return false;
        active_index_.clear();
        index_fields_.clear();
        return true;
    }
    const IndexDef* d = find_index(name);
    if (!d) return fail(QStringLiteral("Indeks %1 ne obstaja").arg(name));
    auto order = parse_order(d->fields, d->descending, d->case_insensitive);
    if (!order) return false;
    // Takes the spelling of the definition rather than the caller's. It is copied now because
    // set_order() may post an edit and run notifications, after which the pointer might no longer
    // hold.
    const QString real_name = d->name;
    if (!set_order(std::move(order))) return false;
    active_index_ = real_name;
    index_fields_.clear();
    return true;
}

// Orders the rows by a field list without a stored index. Directions come from the list itself, as
// in "Name;Date:D". This and a named index exclude each other, so setting one clears the other.
bool MemDataset::set_index_fields(const QString& fields, bool case_insensitive) {
    changed();
    if (fields.trimmed().isEmpty()) return set_active_index({});
    auto order = parse_order(fields, false, case_insensitive);
    if (!order) return false;
    if (!set_order(std::move(order))) return false;
    index_fields_ = fields.trimmed();
    index_fields_ci_ = case_insensitive;
    active_index_.clear();
    return true;
}

// Sorts once by writing the result into the sequence numbers, without setting an active order. If
// an order is already active, the final resort() applies it again, and the sort shows only among
// rows with equal keys.
bool MemDataset::sort_on(const QString& fields, bool descending, bool case_insensitive) {
    changed();
    if (!require_open() || !check_browse_mode()) return false;
    const auto order = parse_order(fields, descending, case_insensitive);
    if (!order) return false;

    struct Item {
        qint64 seq;
        Row row;
        bool visible;
    };
    std::vector<Item> all;
    std::vector<Row>& rows = mutable_rows();
    // The current row's number has to be read before the rows are moved out below.
    const qint64 keep = current_row() ? seq_[static_cast<std::size_t>(position())] : kNoSeq;
    for (std::size_t i = 0; i < rows.size(); ++i) all.push_back({seq_[i], std::move(rows[i]), true});
    // Hidden rows are sorted along with the visible ones, so they appear at the right place when a
    // later filter lets them through.
    for (Hidden& h : hidden_) all.push_back({h.seq, std::move(h.row), false});
    std::sort(all.begin(), all.end(), [&](const Item& a, const Item& b) {
        const int c = compare_keys(*order, a.row, b.row);
        // Falling back to the old numbers makes the sort stable.
        return c != 0 ? c < 0 : a.seq < b.seq;
    });
    rows.clear();
    seq_.clear();
    hidden_.clear();
    qint64 new_keep = kNoSeq;
    next_seq_ = 0;
    for (Item& it : all) {
        // The sorted rows are numbered 1024, 2048, 3072 and so on; next_seq_ ends at the last
        // number, so later rows are appended after them.
        next_seq_ += kSeqGap;
        // The kept row is followed from its old number to its new one, because resort() finds it
        // by number.
        if (it.seq == keep) new_keep = next_seq_;
        if (it.visible) {
            rows.push_back(std::move(it.row));
            seq_.push_back(next_seq_);
        } else {
            hidden_.push_back({next_seq_, std::move(it.row)});
        }
    }
    resort(new_keep);
    return true;
}

// ---- editing --------------------------------------------------------------------------

bool MemDataset::check_browse_mode() {
    // Calls that need a settled table come through here, so a pending edit is posted on the way.
    // If post() refuses, the edit stays open and the caller fails with that error.
    if (state_ == EditState::Browse) return true;
    return post();
}

// Puts a row of NULLs at the end and starts editing it. Its real place is decided in post(), where
// the missing insert_before_seq_ means it gets the next number at the end.
bool MemDataset::append() {
    changed();
    if (!require_open() || !check_browse_mode()) return false;
    std::vector<Row>& rows = mutable_rows();
    // Read after a pending edit has been posted, since that can move the cursor; cancel() returns
    // here.
    insert_return_pos_ = position();
    insert_before_seq_ = kNoSeq;
    rows.emplace_back(static_cast<std::size_t>(field_count()));
    seq_.push_back(kNoSeq);
    edit_pos_ = static_cast<int>(rows.size()) - 1;
    set_position(edit_pos_);
    state_ = EditState::Insert;
    notify_state();
    return true;
}

// Starts a new row in front of the current one, or at the end when there is no current row. With
// an active order the keys decide the final place in post(), and the position chosen here matters
// only among equal keys.
bool MemDataset::insert() {
    changed();
    if (!require_open() || !check_browse_mode()) return false;
    if (!current_row()) return append();
    std::vector<Row>& rows = mutable_rows();
    const int pos = position();
    const auto p = static_cast<std::size_t>(pos);
    insert_return_pos_ = pos;
    // The neighbour is remembered by number, not by position, because post() derives the new row's
    // number from it after taking the row out.
    insert_before_seq_ = seq_[p];
    rows.insert(rows.begin() + pos, Row(static_cast<std::size_t>(field_count())));
    seq_.insert(seq_.begin() + pos, kNoSeq);
    edit_pos_ = pos;
    set_position(pos);
    state_ = EditState::Insert;
    notify_state();
    return true;
}

bool MemDataset::edit() {
    changed();
    if (!require_open()) return false;
    // An edit or insert already under way counts as success and keeps its first backup.
    if (state_ != EditState::Browse) return true;
    const Row* cur = current_row();
    if (!cur) return fail(QStringLiteral("Ni tekočega zapisa"));
    // set_value() writes directly into the visible row, so cancel() needs this copy to restore it.
    backup_ = *cur;
    edit_pos_ = position();
    state_ = EditState::Edit;
    notify_state();
    return true;
}

// Expects values already in stored form, where an empty text given for a number or date field has
// become NULL and so fails here.
bool MemDataset::check_required(const Row& row) {
    for (int i = 0; i < field_count(); ++i)
        if (field_def(i).required && is_null_value(row[static_cast<std::size_t>(i)]))
            return fail(QStringLiteral("Polje %1 mora imeti vrednost").arg(field_def(i).name));
    return true;
}

// Collects pointers to the visible rows, except the one at skip_visible, and to the hidden rows.
// They must not be used after rows are added, removed or moved.
std::vector<const Row*> MemDataset::all_rows(int skip_visible) const {
    std::vector<const Row*> out;
    const std::vector<Row>& rows = this->rows();
    out.reserve(rows.size() + hidden_.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (static_cast<int>(i) != skip_visible) out.push_back(&rows[i]);
    for (const Hidden& h : hidden_) out.push_back(&h.row);
    return out;
}

// Used for whole sets of rows: for each unique index the pointers are sorted by its key, which
// brings duplicates side by side, so comparing neighbours is enough. Equality follows the index's
// own case rule.
bool MemDataset::check_unique(const std::vector<const Row*>& rows) {
    for (const IndexDef& d : indexes_) {
        if (!d.unique) continue;
        const auto order = parse_order(d.fields, d.descending, d.case_insensitive);
        if (!order) continue;
        std::vector<const Row*> sorted = rows;
        std::sort(sorted.begin(), sorted.end(),
                  [&](const Row* a, const Row* b) { return compare_keys(*order, *a, *b) < 0; });
        for (std::size_t i = 1; i < sorted.size(); ++i)
            if (compare_keys(*order, *sorted[i - 1], *sorted[i]) == 0) {
                std::vector<QVariant> key;
                for (const OrderKey& k : order->keys) key.push_back((*sorted[i])[static_cast<std::size_t>(k.col)]);
                return fail(QStringLiteral("Podvojen ključ (%1) v indeksu %2").arg(key_text(key), d.name));
            }
    }
    return true;
}

qint64 MemDataset::seq_before(qint64 seq) {
    // Finds a number between the given one and the largest below it: 1024 and 2048 give 1536. With
    // nothing below, it steps down by a full gap, so 1024 gives 0 and numbers can become negative.
    // A second round is needed only when the two are adjacent.
    for (int attempt = 0; attempt < 2; ++attempt) {
        qint64 pred = kNoSeq;
        for (qint64 s : seq_)
            if (s != kNoSeq && s < seq && s > pred) pred = s;
        // Hidden rows count as neighbours too; otherwise the new row could land on the wrong side
        // of one, or share its number.
        for (const Hidden& h : hidden_)
            if (h.seq < seq && h.seq > pred) pred = h.seq;
        if (pred == kNoSeq) return seq - kSeqGap;
        if (seq - pred >= 2) return pred + (seq - pred) / 2;
        // No room between the neighbours: spread the whole order out again.
        std::vector<qint64*> places;
        for (qint64& s : seq_)
            if (s != kNoSeq) places.push_back(&s);
        for (Hidden& h : hidden_) places.push_back(&h.seq);
        std::sort(places.begin(), places.end(), [](const qint64* a, const qint64* b) { return *a < *b; });
        // Renumbers visible and hidden rows in their present order, so no row changes place.
        // new_seq follows the target row to its new number, and the second round then finds a gap
        // of 1024.
        qint64 next = 0, new_seq = seq;
        for (qint64* s : places) {
            next += kSeqGap;
            if (*s == seq) new_seq = next;
            *s = next;
        }
        // The counter must follow the largest new number, or the next appended row could land
        // among existing ones.
        next_seq_ = next;
        seq = new_seq;
        insert_before_seq_ = new_seq;
    }
    return seq - 1;  // unreachable: after spreading there is always room
}

// Finishes an edit or insert. Until the checks have passed the row stays where it is, so a refusal
// leaves the edit open to be corrected or cancelled.
bool MemDataset::post() {
    changed();
    if (!require_editing() || !notify_before_post()) return false;
    std::vector<Row>& rows = mutable_rows();
    const auto e = static_cast<std::size_t>(edit_pos_);
    // Runs after notify_before_post(), so values set during that notification are checked too.
    if (!check_required(rows[e])) return false;

    // A unique key must not be in any other row.
    for (const IndexDef& d : indexes_) {
        if (!d.unique) continue;
        const auto order = parse_order(d.fields, d.descending, d.case_insensitive);
        if (!order) continue;
        // One row against the others needs no sorting. The edited row is left out, since it would
        // match itself, while hidden rows still count.
        for (const Row* other : all_rows(edit_pos_))
            if (compare_keys(*order, *other, rows[e]) == 0) {
                std::vector<QVariant> key;
                for (const OrderKey& k : order->keys) key.push_back(rows[e][static_cast<std::size_t>(k.col)]);
                return fail(QStringLiteral("Podvojen ključ (%1) v indeksu %2").arg(key_text(key), d.name));
            }
    }

    // The row is taken out before it is numbered and placed: its keys may have changed, or it has
    // no number yet, and place_for() searches correctly only among rows that are in order.
    Row row = std::move(rows[e]);
    qint64 seq = seq_[e];
    rows.erase(rows.begin() + edit_pos_);
    seq_.erase(seq_.begin() + edit_pos_);
    // An edited row keeps its number, so without an active order it returns to its old place. A
    // new one gets a number before the remembered neighbour or after the last row.
    if (state_ == EditState::Insert) {
        if (insert_before_seq_ != kNoSeq) {
            seq = seq_before(insert_before_seq_);
        } else {
            next_seq_ += kSeqGap;
            seq = next_seq_;
        }
    }
    const int old_pos = edit_pos_;
    // The state is back to Browse before the cursor moves and the notifications run, so a call
    // made from them does not find this edit and post it again.
    state_ = EditState::Browse;
    edit_pos_ = -1;
    backup_.clear();
    if (passes(row)) {
        const int p = place_for(row, seq);
        rows.insert(rows.begin() + p, std::move(row));
        seq_.insert(seq_.begin() + p, seq);
        set_position(p);
    } else {
        // A row that fails the filter leaves the view but stays in the table. The cursor keeps its
        // place, which now holds the following row, or goes to the last one.
        hidden_.push_back({seq, std::move(row)});
        position_on_seq(kNoSeq, old_pos);
    }
    notify_state();
    notify_after_post();
    return true;
}

// Ends an edit without checks. A new row is removed and the cursor returns to where it was before
// the insert; an edited row gets its backup back. In Browse state there is nothing to undo.
void MemDataset::cancel() {
    changed();
    if (state_ == EditState::Browse) return;
    std::vector<Row>& rows = mutable_rows();
    if (state_ == EditState::Insert) {
        rows.erase(rows.begin() + edit_pos_);
        seq_.erase(seq_.begin() + edit_pos_);
        state_ = EditState::Browse;
        edit_pos_ = -1;
        position_on_seq(kNoSeq, insert_return_pos_);
        notify_state();
        return;
    }
    rows[static_cast<std::size_t>(edit_pos_)] = std::move(backup_);
    backup_.clear();
    set_position(edit_pos_);
    state_ = EditState::Browse;
    edit_pos_ = -1;
    notify_state();
}

// Deletes the current row. A row still being inserted is just cancelled, without the delete
// notifications, since it was never posted.
bool MemDataset::delete_record() {
    changed();
    if (!require_open()) return false;
    if (state_ == EditState::Insert) {
        cancel();
        return true;
    }
    int idx = state_ == EditState::Edit ? edit_pos_ : position();
    if (idx < 0 || idx >= fetched_count()) return fail(QStringLiteral("Ni tekočega zapisa"));
    if (!notify_before_delete()) return false;
    // The edit is dropped without restoring the backup, because the row goes away anyway. This
    // happens after notify_before_delete(), so a refusal leaves the edit open.
    if (state_ == EditState::Edit) {
        state_ = EditState::Browse;
        edit_pos_ = -1;
        backup_.clear();
        notify_state();
    }
    std::vector<Row>& rows = mutable_rows();
    rows.erase(rows.begin() + idx);
    seq_.erase(seq_.begin() + idx);
    // Deleting the row at position 1 of four leaves the cursor at 1 on a different row, so the
    // move has to be reported here. Deleting the last one, at 3, brings the cursor to 2, and the
    // extra report is skipped.
    const int was = position();
    position_on_seq(kNoSeq, idx);
    if (position() == was) notify_scroll();  // another row is current now
    notify_after_delete();
    return true;
}

// Coerces the value and writes it into the row being edited. Required fields, unique keys, order
// and filter wait until post(). A value that does not fit leaves the old one in place.
bool MemDataset::set_value(int col, const QVariant& value, std::optional<TextFit> fit) {
    changed();
    if (!require_editing()) return false;
    if (col < 0 || col >= field_count()) return fail(QStringLiteral("Polje št. %1 ne obstaja").arg(col + 1));
    // The caller's choice for long texts wins over the dataset's own setting.
    const TextFit how = fit ? *fit : (cut_long_texts_ ? TextFit::Cut : TextFit::Check);
    QString err;
    auto v = coerce_value(field_def(col), value, how, &err);
    if (!v) return fail(err);
    mutable_rows()[static_cast<std::size_t>(edit_pos_)][static_cast<std::size_t>(col)] = std::move(*v);
    notify_field(col);
    return true;
}

bool MemDataset::set_value(const QString& field, const QVariant& value, std::optional<TextFit> fit) {
    changed();
    const int col = field_index(field);
    if (col < 0) return fail(QStringLiteral("Polje %1 ne obstaja").arg(field));
    return set_value(col, value, fit);
}

// Sets the fields of the edited row to NULL without field notifications; required fields are
// caught in post().
bool MemDataset::clear_values() {
    changed();
    if (!require_editing()) return false;
    for (QVariant& v : mutable_rows()[static_cast<std::size_t>(edit_pos_)]) v = QVariant();
    return true;
}

// Appends and posts one row. Fewer values than fields are allowed and the rest stay NULL; more are
// refused before a row is started. A later failure cancels the row, so no half-filled one remains.
bool MemDataset::append_record(const QVariantList& values) {
    changed();
    if (values.size() > field_count())
        return fail(QStringLiteral("Preveč vrednosti (%1) za %2 polj").arg(values.size()).arg(field_count()));
    if (!append()) return false;
    for (int i = 0; i < values.size(); ++i)
        if (!set_value(i, values[i])) {
            // Saved before cancel(), whose notifications could replace the error text.
            const QString err = last_error();
            cancel();
            return fail(err);
        }
    if (!post()) {
        const QString err = last_error();
        cancel();
        return fail(err);
    }
    return true;
}

// Adds the rows together or not at all: values, required fields and unique keys are checked before
// the table is touched. The post notifications do not run for these rows, and the cursor ends on
// the first visible row.
bool MemDataset::append_rows(std::vector<Row> rows) {
    changed();
    if (!require_open() || !check_browse_mode()) return false;
    const TextFit how = cut_long_texts_ ? TextFit::Cut : TextFit::Check;
    for (Row& r : rows) {
        if (static_cast<int>(r.size()) != field_count())
            return fail(QStringLiteral("Zapis ima %1 vrednosti, tabela %2 polj").arg(r.size()).arg(field_count()));
        for (int c = 0; c < field_count(); ++c) {
            QString err;
            auto v = coerce_value(field_def(c), r[static_cast<std::size_t>(c)], how, &err);
            if (!v) return fail(err);
            r[static_cast<std::size_t>(c)] = std::move(*v);
        }
        if (!check_required(r)) return false;
    }
    if (std::any_of(indexes_.begin(), indexes_.end(), [](const IndexDef& d) { return d.unique; })) {
        std::vector<const Row*> check = all_rows();
        // New rows are checked together with the existing ones, so duplicates within the batch are
        // found as well.
        for (const Row& r : rows) check.push_back(&r);
        if (!check_unique(check)) return false;
    }
    std::vector<Row>& visible = mutable_rows();
    for (Row& r : rows) {
        next_seq_ += kSeqGap;
        if (passes(r)) {
            visible.push_back(std::move(r));
            seq_.push_back(next_seq_);
        } else {
            hidden_.push_back({next_seq_, std::move(r)});
        }
    }
    // Without an order the growing numbers already put the new rows in place.
    if (order_) resort(kNoSeq);
    position_on_seq(kNoSeq, 0);
    return true;
}

// Takes the rows over without converting values, so the caller must supply them in stored form.
// This works only for an empty open table with no indexes, order, filter or required fields and
// with rows of the right length; otherwise append_rows() does the full work.
bool MemDataset::adopt_rows(std::vector<Row> rows) {
    changed();
    const bool plain = active() && state_ == EditState::Browse && indexes_.empty() && !order_ && !filter_ &&
                       total_count() == 0 &&
                       std::none_of(field_defs().begin(), field_defs().end(), [](const FieldDef& f) { return f.required; }) &&
                       std::all_of(rows.begin(), rows.end(), [this](const Row& r) {
                           return static_cast<int>(r.size()) == field_count();
                       });
    if (!plain) return append_rows(std::move(rows));
    seq_.resize(rows.size());
    // The counter is raised first and then stored, so the rows get 1024, 2048 and so on.
    for (qint64& seq : seq_) seq = next_seq_ += kSeqGap;
    mutable_rows() = std::move(rows);
    position_on_seq(kNoSeq, 0);
    return true;
}

// Removes the rows, hidden ones and a pending edit included, while the table stays open with its
// structure, order and filter.
bool MemDataset::empty_table() {
    changed();
    if (!require_open()) return false;
    drop_rows();
    return true;
}

// Replaces the visible content in one step. Entry i of visible belongs to visible row i: a row
// replaces it and nullopt deletes it; the added rows go to the end of the sequence. Everything is
// checked before the table changes.
bool MemDataset::apply_changes(std::vector<std::optional<Row>> visible, std::vector<Row> added) {
    changed();
    if (!require_open()) return false;
    // A pending edit is refused rather than posted, because posting could move or hide a row and
    // the entries would no longer match by position.
    if (state_ != EditState::Browse) return fail(QStringLiteral("Tabela je v načinu urejanja"));
    std::vector<Row>& rows = mutable_rows();
    if (visible.size() != rows.size())
        return fail(QStringLiteral("Število zapisov se je medtem spremenilo (%1 namesto %2)")
                        .arg(visible.size())
                        .arg(rows.size()));
    const TextFit how = cut_long_texts_ ? TextFit::Cut : TextFit::Check;
    auto coerce_row = [&](Row& r) {
        if (static_cast<int>(r.size()) != field_count())
            return fail(QStringLiteral("Zapis ima %1 vrednosti, tabela %2 polj").arg(r.size()).arg(field_count()));
        for (int c = 0; c < field_count(); ++c) {
            QString err;
            auto v = coerce_value(field_def(c), r[static_cast<std::size_t>(c)], how, &err);
            if (!v) return fail(err);
            r[static_cast<std::size_t>(c)] = std::move(*v);
        }
        return check_required(r);
    };
    // Uniqueness is judged on the final state, without the deleted and old rows, so two rows may
    // swap the keys 1 and 2 in a single call.
    std::vector<const Row*> check;
    check.reserve(visible.size() + added.size() + hidden_.size());
    for (auto& r : visible)
        if (r) {
            if (!coerce_row(*r)) return false;
            check.push_back(&*r);
        }
    for (Row& r : added) {
        if (!coerce_row(r)) return false;
        check.push_back(&r);
    }
    for (const Hidden& h : hidden_) check.push_back(&h.row);
    if (!check_unique(check)) return false;

    const int old_pos = position();
    const qint64 keep = current_row() ? seq_[static_cast<std::size_t>(old_pos)] : kNoSeq;
    std::vector<Hidden> all;
    all.reserve(visible.size() + added.size() + hidden_.size());
    // A replaced row keeps its number and with it its natural place and its identity for the
    // cursor.
    for (std::size_t i = 0; i < visible.size(); ++i)
        if (visible[i]) all.push_back({seq_[i], std::move(*visible[i])});
    for (Row& r : added) {
        next_seq_ += kSeqGap;
        all.push_back({next_seq_, std::move(r)});
    }
    for (Hidden& h : hidden_) all.push_back(std::move(h));
    place_rows(std::move(all));
    set_position(old_pos);  // resort() falls back to the old place when the row is gone
    resort(keep);
    return true;
}

// ---- searching --------------------------------------------------------------------------

bool MemDataset::locate(const QString& fields, const QVariantList& values, LocateOptions options) {
    // Looks through the visible rows from the top and makes the first match current. It needs no
    // index, at the cost of reading row by row.
    if (!require_open() || !check_browse_mode()) return false;
    const QStringList names = split_fields(fields);
    if (names.isEmpty() || names.size() != values.size())
        return fail(QStringLiteral("Število vrednosti (%1) se ne ujema s številom polj (%2)")
                        .arg(values.size())
                        .arg(names.size()));
    std::vector<int> cols;
    std::vector<QVariant> wanted;
    for (int i = 0; i < names.size(); ++i) {
        const int c = field_index(names[i]);
        if (c < 0) return fail(QStringLiteral("Polje %1 ne obstaja").arg(names[i]));
        QString err;
        // The wanted values are brought to the field's stored type, so the text "12" can match the
        // integer 12.
        auto v = coerce_value(search_def(field_def(c)), values[i], TextFit::Check, &err);
        if (!v) return fail(err);
        cols.push_back(c);
        wanted.push_back(*v);
    }
    const Qt::CaseSensitivity cs = options.case_insensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const std::vector<Row>& rows = this->rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        bool match = true;
        for (std::size_t k = 0; k < cols.size() && match; ++k) {
            const QVariant& have = rows[r][static_cast<std::size_t>(cols[k])];
            const FieldType t = field_def(cols[k]).type;
            // Texts are compared here because only they know case and prefix options. A NULL on
            // either side goes to compare_values() instead, so that it is not treated as an empty
            // text, with which any text starts.
            if (db::is_text_type(t) && !is_null_value(have) && !is_null_value(wanted[k])) {
                const QString h = have.toString(), w = wanted[k].toString();
                match = options.partial_key ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
            } else {
                match = compare_values(have, wanted[k], t, false) == 0;
            }
        }
        if (match) {
            set_position(static_cast<int>(r));
            return true;
        }
    }
    // False without an error text means that nothing matched; false with one means that the call
    // could not be carried out. The cursor has not moved.
    clear_error();
    return false;
}

bool MemDataset::find_key(const QVariantList& values) {
    if (!require_open() || !check_browse_mode()) return false;
    // Remembered because find_nearest() moves the cursor even when the key is not there.
    const int before = position();
    if (!find_nearest(values)) return false;
    // find_nearest stops at the first key at least the values; it must be equal.
    const Order& order = *order_;
    const Row& row = *current_row();
    // Fewer values than index keys are allowed; then only the leading keys have to be equal.
    for (int i = 0; i < values.size(); ++i) {
        const OrderKey& k = order.keys[static_cast<std::size_t>(i)];
        // No error text is needed, since find_nearest() has already coerced the same values.
        const auto v = coerce_value(search_def(field_def(k.col)), values[i], TextFit::Check, nullptr);
        if (!v || compare_values(row[static_cast<std::size_t>(k.col)], *v, field_def(k.col).type,
                                 order.case_insensitive) != 0) {
            if (before < 0) reset_cursor();
            else set_position(before);
            clear_error();
            return false;
        }
    }
    return true;
}

// Binary search in the active order for the first row not before the given values, which may cover
// just the leading keys. With keys 10, 20 and 30, searching for 25 lands on 30.
bool MemDataset::find_nearest(const QVariantList& values) {
    if (!require_open() || !check_browse_mode()) return false;
    if (!order_) return fail(QStringLiteral("Tabela nima aktivnega indeksa"));
    const Order& order = *order_;
    if (values.isEmpty() || values.size() > static_cast<int>(order.keys.size()))
        return fail(QStringLiteral("Število vrednosti (%1) se ne ujema s ključem indeksa (%2 polj)")
                        .arg(values.size())
                        .arg(order.keys.size()));
    std::vector<QVariant> key;
    for (int i = 0; i < values.size(); ++i) {
        const int col = order.keys[static_cast<std::size_t>(i)].col;
        QString err;
        auto v = coerce_value(search_def(field_def(col)), values[i], TextFit::Check, &err);
        if (!v) return fail(err);
        key.push_back(*v);
    }
    // Must compare as compare_keys() does, including the flipped sign for descending keys and the
    // order's case rule; otherwise the halving would go the wrong way through the sorted rows.
    auto cmp = [&](const Row& row) {
        for (std::size_t i = 0; i < key.size(); ++i) {
            const OrderKey& k = order.keys[i];
            int r = compare_values(row[static_cast<std::size_t>(k.col)], key[i], field_def(k.col).type,
                                   order.case_insensitive);
            if (r != 0) return k.desc ? -r : r;
        }
        return 0;
    };
    const std::vector<Row>& rows = this->rows();
    int lo = 0, hi = static_cast<int>(rows.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (cmp(rows[static_cast<std::size_t>(mid)]) < 0) lo = mid + 1;
        else hi = mid;
    }
    if (rows.empty()) {
        clear_error();
        return false;
    }
    // When the values lie beyond the last row, as 35 does after 30, the cursor goes to that last
    // row and the result is still true.
    set_position(std::min(lo, static_cast<int>(rows.size()) - 1));
    return true;
}

// ---- filter ---------------------------------------------------------------------------

void MemDataset::place_rows(std::vector<Hidden> all) {
    // Rebuilds the visible and hidden lists from the given rows. Callers must pass every row that
    // is to survive, because the old lists are cleared, and must call resort() afterwards, since
    // the rows come back in sequence order only.
    std::sort(all.begin(), all.end(), [](const Hidden& a, const Hidden& b) { return a.seq < b.seq; });
    std::vector<Row>& rows = mutable_rows();
    rows.clear();
    seq_.clear();
    hidden_.clear();
    for (Hidden& h : all) {
        if (passes(h.row)) {
            rows.push_back(std::move(h.row));
            seq_.push_back(h.seq);
        } else {
            hidden_.push_back(std::move(h));
        }
    }
}

bool MemDataset::set_filter(FilterFn filter) {
    changed();
    // The pending edit is posted while the old filter still applies.
    if (!check_browse_mode()) return false;
    filter_ = std::move(filter);
    return refilter();
}

// Runs the filter again over visible and hidden rows. It is also the call to make when something
// the filter depends on has changed.
bool MemDataset::refilter() {
    changed();
    if (!check_browse_mode()) return false;
    std::vector<Row>& rows = mutable_rows();
    const qint64 keep = current_row() ? seq_[static_cast<std::size_t>(position())] : kNoSeq;
    std::vector<Hidden> all;
    all.reserve(rows.size() + hidden_.size());
    for (std::size_t i = 0; i < rows.size(); ++i) all.push_back({seq_[i], std::move(rows[i])});
    for (Hidden& h : hidden_) all.push_back(std::move(h));
    place_rows(std::move(all));
    // Sets the fallback for resort(): if the kept row is now hidden, the cursor goes to the first
    // visible row.
    set_position(0);
    resort(keep);
    return true;
}

// ---- copies and files -------------------------------------------------------------------

bool MemDataset::copy_from(db::Dataset& source, CopyOptions options) {
    // Copies rows, and the structure if asked, from another dataset. Without the structure,
    // columns are matched by name, and fields the source lacks stay NULL. The source contributes
    // the rows it shows, not those hidden by its filter.
    changed();
    if (&source == this) return fail(QStringLiteral("Tabele ni mogoče kopirati same vase"));
    auto* mem = dynamic_cast<MemDataset*>(&source);
    // An edit pending in the source is posted first, so that its values are part of the copy.
    if (mem && !mem->check_browse_mode()) return fail(mem->last_error());
    if (!check_browse_mode()) return false;
    source.record_count();  // a query fetches to its end

    std::vector<FieldDef> fields = options.structure ? source.field_defs() : field_defs();
    if (options.structure) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (fields[j].name.compare(fields[i].name, Qt::CaseInsensitive) == 0)
                    return fail(QStringLiteral("Polje %1 je že definirano").arg(fields[i].name));
        if (fields.empty()) return fail(QStringLiteral("Tabela nima definiranih polj"));
    } else if (!require_open()) {
        return false;
    }

    std::vector<Row> rows;
    if (options.rows) {
        // The source column for each target field, or -1 for none, looked up once instead of once
        // per row.
        std::vector<int> from(fields.size(), -1);
        for (std::size_t c = 0; c < fields.size(); ++c) from[c] = source.field_index(fields[c].name);
        const TextFit how = cut_long_texts_ ? TextFit::Cut : TextFit::Check;
        rows.reserve(source.rows().size());
        for (const Row& src : source.rows()) {
            Row r(fields.size());
            for (std::size_t c = 0; c < fields.size(); ++c) {
                if (from[c] < 0 || from[c] >= static_cast<int>(src.size())) continue;
                QString err;
                auto v = coerce_value(fields[c], src[static_cast<std::size_t>(from[c])], how, &err);
                if (!v) return fail(err);
                r[c] = std::move(*v);
            }
            rows.push_back(std::move(r));
        }
    }

    if (options.structure) {
        // Checked against a scratch copy first, so that a failure leaves this one as it was.
        MemDataset probe;
        probe.set_field_defs(fields);
        if (mem)
            for (const IndexDef& d : mem->indexes()) probe.add_index(d);
        probe.open();
        // The rows are copied into the scratch dataset, which numbers them and checks them against
        // the new fields and the source's unique indexes.
        if (!probe.append_rows(rows)) return fail(probe.last_error());
        close();
        if (!set_field_defs(fields)) return false;
        if (mem) {
            // Set after the fields, because set_field_defs() drops definitions that do not fit the
            // structure, and before open(), which builds the order from them.
            indexes_ = mem->indexes();
            active_index_ = mem->active_index();
            index_fields_ = mem->index_fields();
            index_fields_ci_ = mem->index_fields_ci_;
        }
        if (!open()) return false;
        std::vector<Row>& mine = mutable_rows();
        // Filled after open(), which empties the table. The scratch dataset has no filter, so its
        // visible rows are the complete set and match the numbers taken with them.
        mine = std::move(probe.mutable_rows());
        seq_ = std::move(probe.seq_);
        next_seq_ = probe.next_seq_;
        // The filter and the order of this dataset apply to the new rows.
        return refilter();
    }

    if (!options.append) {
        // Replace: check the new rows on their own before the old ones go.
        std::vector<Row> keep_rows = std::move(mutable_rows());
        std::vector<qint64> keep_seq = std::move(seq_);
        std::vector<Hidden> keep_hidden = std::move(hidden_);
        const qint64 keep_next = next_seq_;
        mutable_rows().clear();
        seq_.clear();
        hidden_.clear();
        next_seq_ = 0;
        reset_cursor();
        if (!append_rows(std::move(rows))) {
            mutable_rows() = std::move(keep_rows);
            seq_ = std::move(keep_seq);
            hidden_ = std::move(keep_hidden);
            next_seq_ = keep_next;
            position_on_seq(kNoSeq, 0);
            return false;
        }
        return true;
    }
    return append_rows(std::move(rows));
}

// Writes the structure, the indexes and the rows in the exact order in which load_from() reads
// them; the two must change together. A pending edit is posted first.
bool MemDataset::save_to(QIODevice& out) {
    if (!check_browse_mode()) return false;
    QDataStream s(&out);
    // The pinned stream version keeps the encoding of the values the same under newer Qt releases.
    s.setVersion(QDataStream::Qt_6_4);
    s << kFileMagic << kFileVersion << name_;
    s << qint32(field_count());
    // Field types are stored as their enum numbers, so renumbering FieldType would change the
    // meaning of saved files.
    for (const FieldDef& f : field_defs())
        s << f.name << qint32(static_cast<int>(f.type)) << qint32(f.size) << qint32(f.scale) << f.required;
    s << qint32(indexes_.size());
    for (const IndexDef& d : indexes_) s << d.name << d.fields << d.descending << d.case_insensitive << d.unique;
    s << active_index_ << index_fields_;

    // Hidden rows are saved too. The rows are written in sequence order without their numbers,
    // which loading assigns afresh with full gaps.
    std::vector<std::pair<qint64, const Row*>> all;
    for (std::size_t i = 0; i < rows().size(); ++i) all.push_back({seq_[i], &rows()[i]});
    for (const Hidden& h : hidden_) all.push_back({h.seq, &h.row});
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    s << qint64(all.size());
    for (const auto& [seq, row] : all)
        for (const QVariant& v : *row) s << v;
    // One check at the end is enough, because the stream keeps its first error status.
    if (s.status() != QDataStream::Ok) return fail(QStringLiteral("Napaka pri zapisovanju tabele"));
    return true;
}

// Reads the whole file into local values and tries them in a scratch dataset before closing this
// one, so a damaged or inconsistent file leaves the present table as it was.
bool MemDataset::load_from(QIODevice& in) {
    changed();
    QDataStream s(&in);
    s.setVersion(QDataStream::Qt_6_4);
    const QString bad = QStringLiteral("Datoteka ni shranjena tabela ali je poškodovana");
    quint32 magic = 0, version = 0;
    QString name;
    s >> magic >> version >> name;
    if (s.status() != QDataStream::Ok || magic != kFileMagic) return fail(bad);
    if (version != kFileVersion) return fail(QStringLiteral("Neznana različica shranjene tabele (%1)").arg(version));
    qint32 nfields = 0;
    s >> nfields;
    // The upper bound keeps a damaged count from driving a very long loop; the index count below
    // is limited in the same way.
    if (s.status() != QDataStream::Ok || nfields <= 0 || nfields > 100000) return fail(bad);
    std::vector<FieldDef> fields;
    for (qint32 i = 0; i < nfields; ++i) {
        FieldDef f;
        qint32 type = 0, size = 0, scale = 0;
        s >> f.name >> type >> size >> scale >> f.required;
        // The range check relies on Blob being the last field type; a type added after it would be
        // refused here.
        if (s.status() != QDataStream::Ok || type < 0 || type > static_cast<int>(FieldType::Blob)) return fail(bad);
        f.type = static_cast<FieldType>(type);
        f.size = size;
        f.scale = scale;
        fields.push_back(f);
    }
    qint32 nindexes = 0;
    s >> nindexes;
    if (s.status() != QDataStream::Ok || nindexes < 0 || nindexes > 100000) return fail(bad);
    std::vector<IndexDef> indexes;
    for (qint32 i = 0; i < nindexes; ++i) {
        IndexDef d;
        s >> d.name >> d.fields >> d.descending >> d.case_insensitive >> d.unique;
        // Read errors are not tested inside this loop; the status persists and is caught after the
        // row count has been read.
        indexes.push_back(d);
    }
    QString active_index, index_fields;
    qint64 nrows = 0;
    s >> active_index >> index_fields >> nrows;
    if (s.status() != QDataStream::Ok || nrows < 0) return fail(bad);
    std::vector<Row> rows;
    for (qint64 r = 0; r < nrows; ++r) {
        Row row(fields.size());
        for (QVariant& v : row) s >> v;
        // Checked after each row, so a row count larger than the data stops at the end of the file
        // instead of filling memory with empty rows.
        if (s.status() != QDataStream::Ok) return fail(bad);
        rows.push_back(std::move(row));
    }

    MemDataset probe(name);
    if (!probe.set_field_defs(fields)) return fail(probe.last_error());
    for (const IndexDef& d : indexes)
        if (!probe.add_index(d)) return fail(probe.last_error());
    // append_rows() coerces and checks the loaded values by the same rules as entered ones.
    if (!probe.open() || !probe.append_rows(std::move(rows))) return fail(probe.last_error());

    close();
    name_ = name;
    set_field_defs(fields);
    indexes_ = std::move(indexes);
    // A name without a matching index is dropped, so the table then opens without that index.
    active_index_ = find_index(active_index) ? active_index : QString();
    index_fields_ = index_fields;
    // If the saved order does not resolve to fields, the table is opened without one, so the rows
    // are still loaded.
    if (!open()) {
        active_index_.clear();
        index_fields_.clear();
        open();
    }
    // The scratch dataset has no active order or filter, so its rows are complete and in sequence.
    // refilter() then applies this dataset's filter and the loaded order.
    mutable_rows() = std::move(probe.mutable_rows());
    seq_ = std::move(probe.seq_);
    next_seq_ = probe.next_seq_;
    return refilter();
}

bool MemDataset::save_to_file(const QString& path) {
    SyncedSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Ne morem zapisati datoteke %1: %2").arg(path, f.errorString()));
    // A failed write is cancelled before returning, and success is reported only once
    // commit_synced() has gone through.
    if (!save_to(f)) {
        f.cancelWriting();
        return false;
    }
    if (QString reason; !commit_synced(f, &reason))
        return fail(QStringLiteral("Ne morem zapisati datoteke %1: %2").arg(path, reason));
    return true;
}

bool MemDataset::load_from_file(const QString& path) {
    changed();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Ne morem odpreti datoteke %1: %2").arg(path, f.errorString()));
    return load_from(f);
}

}  // namespace zeter::memdata
