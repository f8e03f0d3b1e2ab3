#pragma once
// Private to core/db: XSQLDA buffers and the conversion of Firebird values to and from
// QVariant (text through Windows-1250).

#include "core/db/dataset.h"
#include "core/text/text_pool.h"

#include <ibase.h>

#include <new>
#include <vector>

namespace zeter::db {
class Connection;
class Transaction;
}

namespace zeter::db::detail {

struct SqlDa {
    // How an output column's buffer becomes a value, worked out once by bind_buffers().
    enum class Read : unsigned char {
        None, Bytes, Char, VarBytes, VarChar, Short, Long, Int64, ScaledShort, ScaledLong, ScaledInt64,
        Float, Double, Date, Time, Timestamp, TextBlob, Blob, Boolean,
    };
    struct OutColumn {
        Read read = Read::None;
        short size = 0;  // of a fixed one, in bytes
        double divisor = 1.0;  // of a scaled integer
        // The column's buffer and null indicator.
        const char* data = nullptr;
        const short* null = nullptr;
    };

    XSQLDA* da = nullptr;
    std::vector<std::vector<char>> buffers;
    std::vector<short> indicators;
    std::vector<OutColumn> columns;
    // The characters of the text values read, many values a block.
    mutable TextPool texts;

    SqlDa() = default;
    ~SqlDa();
    SqlDa(const SqlDa&) = delete;
    SqlDa& operator=(const SqlDa&) = delete;

    void allocate(int n);
    // Output side: a buffer for each described column.
    void bind_buffers();
    Row read_row(Connection& c, Transaction& t) const;
    // The fetched row's values put into `out`, one a column, each NULL before (on a throw,
    // some may be filled in).
    void read_values(QVariant* out, Connection& c, Transaction& t) const;
    // Input side: each value coerced to a type the server converts from (none: NULL).
    void bind_input(const std::vector<const QVariant*>& values, Connection& c, Transaction& t);
    XSQLDA* da_or_null() const { return da && da->sqld > 0 ? da : nullptr; }
};

// The T that make() gives, made in the room of `slot`, an invalid variant, and held there as
// QVariant's own constructor would hold it, without the library call or a temporary. The
// type is set once the value is there: a throw leaves the slot invalid.
template <typename T, typename Make>
inline void hold_made(QVariant& slot, Make&& make) {
    static_assert(QVariant::Private::CanUseInternalSpace<T>);
    QVariant::Private& d = slot.data_ptr();
    new (&d.data.data) T(std::forward<Make>(make)());
    d.is_shared = false;
    d.is_null = false;
    d.packedType = reinterpret_cast<quintptr>(QMetaType::fromType<T>().iface()) >> 2;
}

// `x` put into `slot` the same way; a text is moved in, where Qt 6.4's constructor copies it.
template <typename T>
inline void hold_value(QVariant& slot, T x) {
    hold_made<T>(slot, [&x]() -> T&& { return std::move(x); });
}

FieldDef field_def_of(const XSQLVAR& v);
qint64 records_affected(isc_stmt_handle* stmt);

}  // namespace zeter::db::detail
