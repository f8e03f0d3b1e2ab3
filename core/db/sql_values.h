#pragma once
// Private to core/db: statement columns and parameters described as XSQLVARs, the row
// buffer they are read from, and the conversion of Firebird values to and from QVariant
// (text through Windows-1250).

#include "core/db/dataset.h"

#include <ibase.h>

#include <vector>

namespace Firebird {
class IMessageMetadata;
class IStatement;
}  // namespace Firebird

namespace zeter::db {
class Connection;
class Transaction;
}

namespace zeter::db::detail {

class ClientStatus;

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
    // Output side: where each column lies in the message a fetch fills.
    std::vector<unsigned> offsets;
    std::vector<unsigned> null_offsets;
    unsigned message_length = 0;
    std::vector<char> message;  // made by bind_buffers

    SqlDa() = default;
    ~SqlDa();
    SqlDa(const SqlDa&) = delete;
    SqlDa& operator=(const SqlDa&) = delete;

    void allocate(int n);
    // The columns of the metadata as XSQLVARs (the old interface's conventions: a text's
    // character set in sqlsubtype, a blob's in sqlscale), with the message's layout.
    void describe(Firebird::IMessageMetadata* metadata, ClientStatus& status);
    // Output side: each described column read from its place in the message.
    void bind_buffers();
    void* message_buffer() { return message.data(); }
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
// Rows the statement's last run inserted, updated and deleted (0 when not known).
qint64 records_affected(Firebird::IStatement* statement, ClientStatus& status);

}  // namespace zeter::db::detail
