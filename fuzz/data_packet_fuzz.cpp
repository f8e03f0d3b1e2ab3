// The web-service data packet on any text: a refusal says why; an accepted packet holds
// only values that fit their fields, and written again it reads back to the same packet:
// the same fields, the same rows and changes with the same values, nulls as nulls.

#include "fuzz/fuzz_support.h"

#include "webservices/datamodule/data_packet.h"

#include <limits>

namespace {

using namespace zeter;
using webservices::DataPacket;
using webservices::RowChange;

// A null or invalid value fits every field, whatever its required flag says. The integer cases
// want a value that converts and lies in the type's range, so 32767 fits a SmallInt and 32768 does
// not. Types without a case pass unchecked.
bool value_fits(const db::FieldDef& f, const QVariant& v) {
    if (!v.isValid() || v.isNull()) return true;
    switch (f.type) {
    case db::FieldType::SmallInt: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        return ok && n >= std::numeric_limits<qint16>::min() && n <= std::numeric_limits<qint16>::max();
    }
    case db::FieldType::Integer: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // Compared as 64 bits, so 2147483648 arrives intact and is refused instead of wrapping to
        // a negative number.
        return ok && n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
    }
    case db::FieldType::Char:
    // Size 0 means no limit here. The length counts UTF-16 units, so a character outside the basic
    // plane takes two of them.
    case db::FieldType::VarChar: return f.size <= 0 || v.toString().size() <= f.size;
    default: return true;
    }
}

// Returns the first field whose name matches regardless of case, or null. The pointer leads into
// p.fields and holds only while that vector is unchanged.
const db::FieldDef* field_named(const DataPacket& p, const QString& name) {
    for (const db::FieldDef& f : p.fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

// fault() ends the run at the first violation, so returning means that every check held.
void check_fits(const DataPacket& p) {
    for (const db::FieldDef& f : p.fields)
        if (f.size < 0 || f.scale < 0) fuzz::fault("a field with a negative size or scale");
    // Row values are matched to fields by position, which relies on no row being longer than the
    // field list; changes are matched by name instead.
    for (const db::Row& row : p.rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            if (!value_fits(p.fields[i], row[i])) fuzz::fault("a row value that does not fit its field");
    for (const RowChange& c : p.changes)
        for (const auto* list : {&c.original, &c.values})
            for (const auto& [name, value] : *list) {
                const db::FieldDef* f = field_named(p, name);
                // A name without a field is a fault too, and testing f first guards the
                // dereference.
                if (!f || !value_fits(*f, value)) fuzz::fault("a change value that does not fit its field");
            }
}

// Order counts, and names must agree in case as well, unlike in field_named().
bool same_fields(const DataPacket& a, const DataPacket& b) {
    if (a.fields.size() != b.fields.size()) return false;
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
        const db::FieldDef &x = a.fields[i], &y = b.fields[i];
        if (x.name != y.name || x.type != y.type || x.size != y.size || x.scale != y.scale || x.required != y.required)
            return false;
    }
    return true;
}

// Null stays null; a value reads back equal to itself, or to its own text where the
// packet keeps a value of another type that says the same (an integer, a decimal).
bool same_value(const QVariant& a, const QVariant& b) {
    // Invalid and null count as the same. Once either side is null the values are not compared, so
    // null against 0 is a difference.
    const bool a_null = !a.isValid() || a.isNull(), b_null = !b.isValid() || b.isNull();
    if (a_null || b_null) return a_null == b_null;
    return a == b || a.toString() == b.toString();
}

// Pairs are compared by position: the same names and values in another order count as different.
bool same_values(const std::vector<std::pair<QString, QVariant>>& a,
                 const std::vector<std::pair<QString, QVariant>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || !same_value(a[i].second, b[i].second)) return false;
    return true;
}

bool same_contents(const DataPacket& a, const DataPacket& b) {
    if (a.rows.size() != b.rows.size() || a.changes.size() != b.changes.size()) return false;
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
        // Checked before the inner loop so that indexing b's row stays in range.
        if (a.rows[r].size() != b.rows[r].size()) return false;
        for (std::size_t c = 0; c < a.rows[r].size(); ++c)
            if (!same_value(a.rows[r][c], b.rows[r][c])) return false;
    }
    for (std::size_t i = 0; i < a.changes.size(); ++i) {
        const RowChange &x = a.changes[i], &y = b.changes[i];
        if (x.action != y.action || !same_values(x.original, y.original) || !same_values(x.values, y.values))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DataPacket packet;
    QString error;
    if (!webservices::read_packet(fuzz::input_bytes(data, size), packet, error)) {
        if (error.isEmpty()) fuzz::fault("a refusal without its reason");
        return 0;
    }
    check_fits(packet);
    // A fresh packet, so that nothing left from the first read can hide a value the writer
    // dropped.
    DataPacket again;
    if (!webservices::read_packet(webservices::write_packet(packet), again, error))
        fuzz::fault("a written packet does not read back");
    // Compared before the contents, so a changed field is reported as such and not as differing
    // rows.
    if (!same_fields(packet, again)) fuzz::fault("a written packet reads back with other fields");
    if (!same_contents(packet, again)) fuzz::fault("a written packet reads back with other rows, changes or values");
    return 0;
}
