#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Firebird {
class IAttachment;
class IMessageMetadata;
class IStatement;
class ITransaction;
}  // namespace Firebird

namespace bench {

// One fetched row, its columns read straight from the engine's output message.
class BareRow {
public:
    int columns() const { return static_cast<int>(columns_->size()); }
    bool is_null(int i) const;
    // SMALLINT, INTEGER and BIGINT; a NUMERIC as its unscaled integer.
    long long integer(int i) const;
    // FLOAT and DOUBLE PRECISION (a dialect 1 NUMERIC past 9 digits among them).
    double real(int i) const;
    // CHAR and VARCHAR in the attachment's character set (CHAR with its padding).
    std::string_view text(int i) const;
    // Any column's bytes as the engine gave them (dates, doubles).
    std::string_view bytes(int i) const;
    // A BLOB column's whole content, read in segments in the row's transaction.
    std::string blob(int i) const;

    struct Column {
        unsigned type = 0;  // without the nullable bit
        unsigned offset = 0;
        unsigned null_offset = 0;
        unsigned length = 0;
    };

private:
    friend class BareDatabase;
    const std::vector<Column>* columns_ = nullptr;
    const unsigned char* message_ = nullptr;
    Firebird::IAttachment* attachment_ = nullptr;
    Firebird::ITransaction* transaction_ = nullptr;
};

// A database reached through the bare Firebird client (its object interface, which
// the program's own database layer does not use): what a user writing the work by
// hand would call. Every failure throws std::runtime_error with the engine's message.
class BareDatabase {
public:
    struct Options {
        std::string user = "SYSDBA";
        std::string charset = "WIN1250";
        unsigned dialect = 3;
    };
    using RowHandler = std::function<void(const BareRow&)>;

    // A plain file path is opened by the embedded engine; "host:path" through a server.
    explicit BareDatabase(const std::string& path);
    BareDatabase(const std::string& path, const Options& options);
    ~BareDatabase();
    BareDatabase(const BareDatabase&) = delete;
    BareDatabase& operator=(const BareDatabase&) = delete;

    // Every row of the SELECT `sql`, its parameters given as text (a BLOB parameter's text
    // written as its bytes), handed to `row` in
    // turn; the number of rows. Runs in the open transaction, else in a read-only one
    // of its own. With `most` at 0 or more, the cursor is closed after that many rows.
    long long fetch(std::string_view sql, const std::vector<std::string>& params = {}, const RowHandler& row = {},
                    long long most = -1);
    // A statement that gives no rows; in the open transaction, else in one of its own
    // that it commits. The number of rows it changed.
    long long execute(std::string_view sql, const std::vector<std::string>& params = {});

    // A write transaction the following calls run in until commit().
    void begin();
    // The same, read-only read committed, as for a run of fetches.
    void begin_reading();
    void commit();

private:
    struct Prepared {
        Firebird::IStatement* statement = nullptr;
        Firebird::IMessageMetadata* input = nullptr;  // every parameter as VARCHAR
        Firebird::IMessageMetadata* output = nullptr;
        std::vector<BareRow::Column> columns;
        std::vector<unsigned char> in_message;
        std::vector<unsigned char> out_message;
    };

    Prepared& prepared(std::string_view sql);
    void bind(Prepared& p, const std::vector<std::string>& params, Firebird::ITransaction* t);
    Firebird::ITransaction* start(bool write);
    void finish(Firebird::ITransaction* t);

    unsigned dialect_ = 3;
    Firebird::IAttachment* attachment_ = nullptr;
    Firebird::ITransaction* open_ = nullptr;
    std::map<std::string, Prepared, std::less<>> statements_;
};

}  // namespace bench
