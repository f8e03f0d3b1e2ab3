#pragma once
// An in-memory dataset: fields defined in code, rows edited at the cursor, named
// indexes of which one orders the cursor, searches, a filter, copies from any other
// dataset, and saving to a file. Grids, pickers, caches and the results of SQL over
// datasets use it.
//
// The base class's rows() are the visible rows in cursor order (active index, then
// the order of entry); rows the filter hides are kept aside. Operations that reorder
// or search first post a pending edit, as moving a dataset's cursor does; the base
// class's first()/next()/... only move the cursor and leave an edit pending, and
// set_value() and post() still act on the row being edited.
//
// Failing operations return false and leave last_error(); nothing throws.

#include "core/db/dataset.h"
#include "core/memdata/field_values.h"

#include <QStringList>

#include <functional>
#include <optional>

class QIODevice;

namespace zeter::memdata {

using EditState = db::EditState;

// A field list is "A;B;C"; a field written "B:D" is in descending order.
struct IndexDef {
    QString name;
    QString fields;
    bool descending = false;        // every field descending (":D" is then ignored)
    bool case_insensitive = false;  // texts compared without regard to case
    bool unique = false;            // post refuses a second row with the same key
};

struct LocateOptions {
    bool case_insensitive = false;
    bool partial_key = false;  // texts: the field begins with the value
};

struct CopyOptions {
    bool structure = true;  // take the source's fields (and a memory source's indexes)
    bool rows = true;
    bool append = false;    // rows only: keep the rows already here
};

class MemDataset : public db::Dataset {
public:
    explicit MemDataset(QString name = {});
    ~MemDataset() override;

    // The name SQL over datasets knows this dataset by when no alias is given.
    const QString& name() const { return name_; }
    void set_name(const QString& name) { name_ = name; }

    // Which dataset this is: never the same for two datasets of one process, even when
    // one takes the other's memory.
    quint64 identity() const { return identity_; }
    // Counts the changes of rows, their order and filter, the fields, indexes and state
    // (edits, appends, deletes, loads, copies, opening, closing): the same count means the
    // same content as before. Bumped by every changing call, whether it succeeds or not.
    quint64 change_count() const { return changes_; }

    // ---- structure (closed dataset) -------------------------------------------------
    bool add_field(const QString& name, db::FieldType type, int size = 0, int scale = 0, bool required = false);
    bool set_field_defs(const std::vector<db::FieldDef>& fields);
    void clear_field_defs();  // closes; drops fields, indexes and the filter

    // Opens with the defined fields and no rows. Closing drops the rows and a pending
    // edit; fields and index definitions stay.
    bool open();
    void close();

    // ---- indexes ----------------------------------------------------------------------
    bool add_index(const IndexDef& def);
    bool add_index(const QString& name, const QString& fields, bool unique = false);
    bool delete_index(const QString& name);
    const std::vector<IndexDef>& indexes() const { return indexes_; }
    const IndexDef* find_index(const QString& name) const;
    // Orders the cursor by the named index; empty = order of entry. The cursor stays
    // on its row.
    bool set_active_index(const QString& name);
    const QString& active_index() const { return active_index_; }
    // Orders the cursor by a field list without a named index ("" = order of entry).
    bool set_index_fields(const QString& fields, bool case_insensitive = false);
    const QString& index_fields() const { return index_fields_; }
    // Changes the order of entry itself (rows keep it after another index is chosen).
    bool sort_on(const QString& fields, bool descending = false, bool case_insensitive = false);

    // ---- editing at the cursor ----------------------------------------------------------
    EditState state() const override { return state_; }
    bool append() override;  // a new row (all NULL) after the last; posted into its index place
    bool insert() override;  // a new row before the current one in the order of entry
    bool edit() override;
    bool post() override;
    void cancel() override;
    bool delete_record() override;  // in insert state it cancels the new row
    // Posts a pending edit (what navigation does before moving); true when none is left.
    bool check_browse_mode();

    // Values of the row being edited, coerced into the field's type. A text longer than
    // its field is an error unless `fit` is Cut or cut_long_texts() is on.
    bool set_value(const QString& field, const QVariant& value, std::optional<TextFit> fit = {});
    bool set_value(int col, const QVariant& value, std::optional<TextFit> fit = {});
    bool clear_values();  // every field of the edited row NULL

    void set_cut_long_texts(bool on) { cut_long_texts_ = on; }
    bool cut_long_texts() const { return cut_long_texts_; }

    // append + values in field order (fewer values leave NULLs) + post.
    bool append_record(const QVariantList& values);
    // Appends rows of field_count() values each: all are checked first, none is added on
    // an error. The cursor goes to the first row.
    bool append_rows(std::vector<db::Row> rows);
    // Removes every row; structure and indexes stay, the dataset stays open.
    bool empty_table();

    // Replaces the visible rows at once: visible[i] is the new content of rows()[i],
    // nullopt deletes it; `added` rows follow the others. Checked first, all or nothing.
    bool apply_changes(std::vector<std::optional<db::Row>> visible, std::vector<db::Row> added);

    // ---- searching ----------------------------------------------------------------------
    // The first visible row whose fields hold the values; the cursor moves there, or
    // stays when nothing matches.
    bool locate(const QString& fields, const QVariantList& values, LocateOptions options = {});
    // Exact key of the active index (or index fields); fewer values match a key prefix.
    bool find_key(const QVariantList& values);
    // The first row whose key is at least the values (the last row when none is).
    bool find_nearest(const QVariantList& values);

    // ---- filter -------------------------------------------------------------------------
    using FilterFn = std::function<bool(const db::Row&)>;
    // Only rows the predicate accepts are visible; an empty function shows every row.
    // Call refilter() when what the predicate reads changes.
    bool set_filter(FilterFn filter);
    bool refilter();
    bool filtered() const { return static_cast<bool>(filter_); }
    // Rows including those the filter hides.
    int total_count() const { return fetched_count() + static_cast<int>(hidden_.size()); }

    // ---- copies and files ---------------------------------------------------------------
    // Copies from any dataset (its visible rows in its order, fetching a query to its end).
    // Rows go by field name; values are coerced into this dataset's fields. All or nothing.
    bool copy_from(db::Dataset& source, CopyOptions options = {});

    // Structure, index definitions and every row (the hidden ones too); loading replaces
    // all of them and opens the dataset. Files are written atomically.
    bool save_to(QIODevice& out);
    bool load_from(QIODevice& in);
    bool save_to_file(const QString& path);
    bool load_from_file(const QString& path);

protected:
    bool write_value(int col, const QVariant& value) override { return set_value(col, value); }

private:
    struct OrderKey {
        int col;
        bool desc;
    };
    struct Order {
        std::vector<OrderKey> keys;
        bool case_insensitive = false;
    };
    struct Hidden {
        qint64 seq;
        db::Row row;
    };

    bool fail(const QString& text);
    bool require_open();
    bool require_closed();
    bool require_editing();
    std::optional<Order> parse_order(const QString& fields, bool all_desc, bool case_insensitive);
    int compare_keys(const Order& order, const db::Row& a, const db::Row& b) const;
    bool row_less(const db::Row& a, qint64 seq_a, const db::Row& b, qint64 seq_b) const;
    bool set_order(std::optional<Order> order);
    void resort(qint64 keep_seq);
    // Puts every row back in entry order: those the filter passes are visible, the rest hidden.
    void place_rows(std::vector<Hidden> all);
    int place_for(const db::Row& row, qint64 seq) const;
    bool passes(const db::Row& row) const { return !filter_ || filter_(row); }
    bool check_required(const db::Row& row);
    bool check_unique(const std::vector<const db::Row*>& rows);
    std::vector<const db::Row*> all_rows(int skip_visible = -1) const;
    qint64 seq_before(qint64 seq);
    void position_on_seq(qint64 seq, int fallback);
    void drop_rows();
    void changed() { ++changes_; }
    // Rows already in the fields' stored form, appended without coercing them again.
    friend class SqlOverDatasets;
    bool adopt_rows(std::vector<db::Row> rows);

    QString name_;
    quint64 identity_;
    quint64 changes_ = 0;
    std::vector<IndexDef> indexes_;
    QString active_index_;
    QString index_fields_;
    bool index_fields_ci_ = false;
    std::optional<Order> order_;
    std::vector<qint64> seq_;      // order of entry of each visible row
    std::vector<Hidden> hidden_;   // rows the filter hides
    qint64 next_seq_ = 0;
    FilterFn filter_;
    bool cut_long_texts_ = false;

    EditState state_ = EditState::Browse;
    int edit_pos_ = -1;             // visible index of the row being edited
    db::Row backup_;                // edit: the row before editing
    int insert_return_pos_ = -1;    // insert: where the cursor was
    qint64 insert_before_seq_ = -1; // insert: the row the new one goes before
};

}  // namespace zeter::memdata
