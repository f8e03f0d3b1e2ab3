#pragma once
// Private to core/db: XSQLDA buffers and the conversion of Firebird values to and from
// QVariant (text through Windows-1250).

#include "core/db/dataset.h"

#include <ibase.h>

#include <vector>

namespace zeter::db {
class Connection;
class Transaction;
}

namespace zeter::db::detail {

struct SqlDa {
    // How an output column's buffer becomes a value, worked out once by bind_buffers().
    enum class Read : unsigned char {
        None,
        Bytes,
        Char,
        VarBytes,
        VarChar,
        Short,
        Long,
        Int64,
        ScaledShort,
        ScaledLong,
        ScaledInt64,
        Float,
        Double,
        Date,
        Time,
        Timestamp,
        TextBlob,
        Blob,
        Boolean,
        StampAsStored,  // a time stamp as a UTC date-time of its stored date and time
    };
    struct OutColumn {
        Read read = Read::None;
        short size = 0;  // of a fixed one, in bytes
        short scale = 0;  // decimals of a scaled integer
        double divisor = 1.0;  // 10^scale
        // The column's buffer and null indicator.
        const char* data = nullptr;
        const short* null = nullptr;
    };

    XSQLDA* da = nullptr;
    std::vector<std::vector<char>> buffers;
    std::vector<short> indicators;
    std::vector<OutColumn> columns;

    SqlDa() = default;
    ~SqlDa();
    SqlDa(const SqlDa&) = delete;
    SqlDa& operator=(const SqlDa&) = delete;

    void allocate(int n);
    // Output side: a buffer for each described column.
    void bind_buffers();
    // Time stamps read as StampAsStored from now on.
    void read_stamps_as_stored();
    Row read_row(Connection& c, Transaction& t) const;
    // The fetched row's values appended to `out`, one a column (on a throw, some may be).
    void append_values(std::vector<QVariant>& out, Connection& c, Transaction& t) const;
    // Input side: each value coerced to a type the server converts from (none: NULL).
    void bind_input(const std::vector<const QVariant*>& values, Connection& c, Transaction& t);
    XSQLDA* da_or_null() const { return da && da->sqld > 0 ? da : nullptr; }
};

FieldDef field_def_of(const XSQLVAR& v);
qint64 records_affected(isc_stmt_handle* stmt);

}  // namespace zeter::db::detail
