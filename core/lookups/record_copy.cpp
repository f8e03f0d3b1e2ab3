/*
 * Moves values between open datasets. A copy first settles the state of the target: it posts a
 * pending edit if asked, appends and clears a record if the target is browsing, and only then sets
 * the fields it can match by name. Dataset failures are shown to the user from the dataset's last
 * error and not returned, so a caller cannot tell from the call whether the copy was complete.
 */
#include "core/lookups/record_copy.h"

#include "core/db/connection.h"
#include "core/db/dataset.h"
#include "core/ui/messages.h"

namespace zeter {

using db::EditState;

namespace {

bool editing(const db::Dataset& d) { return d.state() != EditState::Browse; }

void report(const db::Dataset& d) {
    if (!d.last_error().isEmpty()) show_error(d.last_error());
}

}  // namespace

void clear_record_fields(db::Dataset& ds) {
    if (!ds.active()) return;
    if (!editing(ds)) {
        // A dataset without a current row, or one that refuses the edit, is left alone without a
        // message.
        if (ds.current_row() == nullptr || !ds.edit()) return;
    }
    for (int i = 0; i < ds.field_count(); ++i) {
        switch (ds.field_def(i).type) {
        case db::FieldType::Char:
        case db::FieldType::VarChar: ds.set_value(i, QString()); break;
        case db::FieldType::SmallInt:
        case db::FieldType::Integer:
        case db::FieldType::BigInt: ds.set_value(i, 0); break;
        case db::FieldType::Boolean: ds.set_value(i, false); break;
        case db::FieldType::Float:
        case db::FieldType::Double: ds.set_value(i, 0.0); break;
        default: break;  // dates, blobs and numerics stay as they are
        }
    }
}

void append_empty_record(db::Dataset& ds) {
    if (!ds.append()) {
        report(ds);
        return;
    }
    clear_record_fields(ds);
}

void copy_record(db::Dataset* source, db::Dataset* target, bool post_pending, bool post_after,
                 bool copy_auto_id, bool copy_null, bool same_type) {
    if (!source) return show_error(QStringLiteral("Vir za kopiranje ni definiran!"));
    if (!source->active()) return show_error(QStringLiteral("Vir za kopiranje ni aktiven!"));
    if (!target) return show_error(QStringLiteral("Cilj za kopiranje ni definiran!"));
    if (!target->active()) return show_error(QStringLiteral("Cilj za kopiranje ni aktiven!"));

    // A failed post ends the copy, so the pending edit is not overwritten. The state is tested
    // again below: a target back in browse state gets a new record, one still being edited
    // receives the values in place.
    if (post_pending && editing(*target) && !target->post()) return report(*target);
    if (!editing(*target)) {
        if (!target->append()) return report(*target);
        clear_record_fields(*target);
    }
    for (int i = 0; i < source->field_count(); ++i) {
        const db::FieldDef& sf = source->field_def(i);
        const int t = target->field_index(sf.name);
        if (t < 0) continue;
        if (!copy_auto_id && sf.name.compare(QLatin1String("AUTO_ID"), Qt::CaseInsensitive) == 0) continue;
        const QVariant v = source->value(i);
        // A skipped Null leaves what clearing put there: in a new record a Null Integer arrives as
        // 0.
        if (!copy_null && !v.isValid()) continue;
        if (same_type && target->field_def(t).type != sf.type) continue;
        // A refused value is reported, and the remaining fields are still copied.
        if (!target->set_value(t, v)) report(*target);
    }
    if (post_after && !target->post()) report(*target);
}

// Zero, negative numbers and NaN all give Null, since none of them compares above 0.
QVariant positive_or_null(double number) { return number > 0 ? QVariant(number) : QVariant(); }

void close_connection(std::unique_ptr<db::Connection>& connection) {
    if (connection) connection->close();
    connection.reset();
}

}  // namespace zeter
