/*
 * Runs SQL straight through Firebird's object interface and keeps prepared statements cached by
 * their text. fetch and execute take the same path: prepared finds or makes the statement, bind
 * writes the parameters into its input message, and the result lands in an output message that
 * BareRow reads in place. Both join the transaction opened by begin or begin_reading, or else run
 * in one of their own that is committed at the end. Status::check turns an engine error into
 * std::runtime_error.
 */
#include "benchsupport/firebird/bare_database.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

using namespace Firebird;

IMaster* master() { return fb_get_master_interface(); }

// A status of its own for each call, checked after it.
class Status {
public:
    Status() : raw_(master()->getStatus()), wrapper_(raw_) {}
    ~Status() { raw_->dispose(); }
    // A copy would dispose the same engine status a second time.
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    CheckStatusWrapper* w() { return &wrapper_; }

    // Throws the engine's message when the last call failed.
    void check(const char* what) {
        // Only the error bit counts; a call that merely left warnings passes.
        if (!(wrapper_.getState() & IStatus::STATE_ERRORS)) return;
        char text[1024] = {};
        // The buffer is zeroed and its last byte held back, so the text is terminated however long
        // the message is.
        master()->getUtilInterface()->formatStatus(text, sizeof text - 1, &wrapper_);
        throw std::runtime_error(std::string(what) + ": " + text);
    }

private:
    // Must stay declared before wrapper_, which is built from it: members are initialised in the
    // order of declaration.
    IStatus* raw_;
    CheckStatusWrapper wrapper_;
};

// Builds the attachment's parameter block: a version byte, then for each item a tag, a one-byte
// length and the value. The user "SYSDBA" goes in as its tag, 6 and the six letters. With one byte
// for the length, a value may have at most 255 bytes.
std::string dpb_of(const std::string& path, const BareDatabase::Options& o) {
    std::string dpb(1, char(isc_dpb_version1));
    auto add = [&](char tag, const std::string& value) {
        dpb += tag;
        dpb += char(value.size());
        dpb += value;
    };
    add(isc_dpb_user_name, o.user);
    // A path without a colon is a local file and goes to the embedded engine; for one like
    // "host:path" the client library's own choice of providers stays in force.
    if (path.find(':') == std::string::npos) add(isc_dpb_config, "Providers=Engine12");
    add(isc_dpb_lc_ctype, o.charset);
    dpb += char(isc_dpb_sql_dialect);
    dpb += char(4);
    // Lowest byte first: dialect 3 is written as 3, 0, 0, 0.
    for (int i = 0; i < 4; ++i) dpb += char((o.dialect >> (8 * i)) & 0xff);
    return dpb;
}

std::vector<BareRow::Column> columns_of(IMessageMetadata* m) {
    Status s;
    const unsigned n = m->getCount(s.w());
    std::vector<BareRow::Column> out(n);
    for (unsigned i = 0; i < n; ++i) {
        // The lowest bit of an SQL type only says that the column may be null (449 is a nullable
        // 448). Without it the readers can compare with the plain constants; nulls are found
        // through null_offset.
        out[i].type = m->getType(s.w(), i) & ~1u;
        out[i].offset = m->getOffset(s.w(), i);
        out[i].null_offset = m->getNullOffset(s.w(), i);
        out[i].length = m->getLength(s.w(), i);
    }
    s.check("describing the columns");
    return out;
}

// The statement's parameters, each as a VARCHAR the engine converts, a BLOB one as a BLOB.
IMessageMetadata* text_parameters(IStatement* statement) {
    Status s;
    IMessageMetadata* described = statement->getInputMetadata(s.w());
    s.check("describing the parameters");
    // The builder starts from the described parameters, so a BLOB skipped in the loop keeps its
    // own type.
    IMetadataBuilder* b = described->getBuilder(s.w());
    const unsigned n = described->getCount(s.w());
    for (unsigned i = 0; i < n; ++i) {
        if ((described->getType(s.w(), i) & ~1u) == SQL_BLOB) continue;  // written as a BLOB of its bytes
        b->setType(s.w(), i, SQL_VARYING);
        b->setSubType(s.w(), i, 0);
        b->setScale(s.w(), i, 0);
        // The same limit that bind checks before it copies a value; change both together.
        b->setLength(s.w(), i, 1024);
    }
    IMessageMetadata* m = b->getMetadata(s.w());
    s.check("building the parameters");
    b->release();
    described->release();
    // Owned by the caller: prepared keeps it in p.input and the database's destructor releases it.
    return m;
}

}  // namespace

// The null flag is a short stored apart from the value. It is copied out with memcpy, as are the
// values below, because the message is a plain byte buffer.
bool BareRow::is_null(int i) const {
    const Column& c = (*columns_)[static_cast<std::size_t>(i)];
    short flag = 0;
    std::memcpy(&flag, message_ + c.null_offset, sizeof flag);
    return flag != 0;
}

// Gives the stored integer without its scale: 12.34 in a NUMERIC(9,2) comes back as 1234. The null
// flag is not looked at, so ask is_null first.
long long BareRow::integer(int i) const {
    const Column& c = (*columns_)[static_cast<std::size_t>(i)];
    const unsigned char* at = message_ + c.offset;
    switch (c.type) {
    case SQL_SHORT: {
        short v = 0;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    case SQL_LONG: {
        ISC_LONG v = 0;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    case SQL_INT64: {
        ISC_INT64 v = 0;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    default: throw std::runtime_error("column " + std::to_string(i) + " is no integer");
    }
}

double BareRow::real(int i) const {
    const Column& c = (*columns_)[static_cast<std::size_t>(i)];
    const unsigned char* at = message_ + c.offset;
    if (c.type == SQL_DOUBLE) {
        double v = 0;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    if (c.type == SQL_FLOAT) {
        float v = 0;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    throw std::runtime_error("column " + std::to_string(i) + " is no floating number");
}

// The view points into the statement's output message and holds only until the next row overwrites
// it. A CHAR comes at its full length, padding included; a VARCHAR is a two-byte length followed
// by that many bytes.
std::string_view BareRow::text(int i) const {
    const Column& c = (*columns_)[static_cast<std::size_t>(i)];
    const char* at = reinterpret_cast<const char*>(message_ + c.offset);
    if (c.type == SQL_TEXT) return {at, c.length};
    if (c.type != SQL_VARYING) throw std::runtime_error("column " + std::to_string(i) + " is no text");
    unsigned short length = 0;
    std::memcpy(&length, at, sizeof length);
    return {at + sizeof length, length};
}

// The raw field at its described length, whatever its type; blob takes the blob's id from here.
std::string_view BareRow::bytes(int i) const {
    const Column& c = (*columns_)[static_cast<std::size_t>(i)];
    return {reinterpret_cast<const char*>(message_ + c.offset), c.length};
}

BareDatabase::BareDatabase(const std::string& path) : BareDatabase(path, Options{}) {}

BareDatabase::BareDatabase(const std::string& path, const Options& options) : dialect_(options.dialect) {
    const std::string dpb = dpb_of(path, options);
    Status s;
    IProvider* provider = master()->getDispatcher();
    attachment_ = provider->attachDatabase(s.w(), path.c_str(), static_cast<unsigned>(dpb.size()),
                                           reinterpret_cast<const unsigned char*>(dpb.data()));
    // Released before the check: a throw from a constructor skips the lines after it, and the
    // destructor does not run.
    provider->release();
    s.check(("attaching " + path).c_str());
}

// Statements go first, then the transaction, and the attachment they depend on last. Work not
// committed is rolled back. The status is not checked, since a destructor must not throw.
BareDatabase::~BareDatabase() {
    Status s;
    for (auto& [sql, p] : statements_) {
        if (p.input) p.input->release();
        if (p.output) p.output->release();
        p.statement->free(s.w());
    }
    if (open_) open_->rollback(s.w());
    if (attachment_) attachment_->detach(s.w());
}

BareDatabase::Prepared& BareDatabase::prepared(std::string_view sql) {
    if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
    // Preparing needs a transaction, though the statement outlives it; with none open, a short
    // reading one serves.
    ITransaction* t = open_ ? open_ : start(false);
    Status s;
    Prepared p;
    p.statement = attachment_->prepare(s.w(), t, static_cast<unsigned>(sql.size()), sql.data(), dialect_,
                                       IStatement::PREPARE_PREFETCH_METADATA);
    // Ended before the check, so that a statement with an error does not leave this transaction
    // open. finish uses a Status of its own, and the error of prepare is still in s.
    if (t != open_) finish(t);
    s.check(("preparing " + std::string(sql)).c_str());
    p.input = text_parameters(p.statement);
    p.in_message.resize(p.input->getMessageLength(s.w()));
    p.output = p.statement->getOutputMetadata(s.w());
    s.check("describing the result");
    p.out_message.resize(p.output->getMessageLength(s.w()));
    p.columns = columns_of(p.output);
    return statements_.emplace(std::string(sql), std::move(p)).first->second;
}

// Fills the statement's reused input message. Blobs are created in t, which must be the
// transaction the statement then runs in, because a new blob belongs to its transaction until it
// is stored.
void BareDatabase::bind(Prepared& p, const std::vector<std::string>& params, ITransaction* t) {
    Status s;
    const unsigned n = p.input->getCount(s.w());
    if (params.size() != n)
        throw std::runtime_error("the statement takes " + std::to_string(n) + " parameters, " +
                                 std::to_string(params.size()) + " given");
    for (unsigned i = 0; i < n; ++i) {
        const std::string& v = params[i];
        unsigned char* at = p.in_message.data() + p.input->getOffset(s.w(), i);
        if ((p.input->getType(s.w(), i) & ~1u) == SQL_BLOB) {
            ISC_QUAD id{};
            IBlob* b = attachment_->createBlob(s.w(), t, &id, 0, nullptr);
            s.check("creating a blob");
            // A segment cannot exceed 65535 bytes, so 70000 bytes go as 32768, 32768 and 4464. An
            // empty value writes no segment and gives an empty blob, not a null.
            for (std::size_t from = 0; from < v.size(); from += 32768) {
                const std::size_t length = std::min<std::size_t>(32768, v.size() - from);
                b->putSegment(s.w(), static_cast<unsigned>(length), v.data() + from);
                s.check("writing a blob");
            }
            b->close(s.w());
            s.check("closing a blob");
            std::memcpy(at, &id, sizeof id);
        } else {
            // A longer value would run past its field into the rest of the message.
            if (v.size() > 1024) throw std::runtime_error("a parameter longer than 1024 bytes");
            const auto length = static_cast<unsigned short>(v.size());
            std::memcpy(at, &length, sizeof length);
            std::memcpy(at + sizeof length, v.data(), v.size());
        }
        // Every parameter is bound as a value; an empty string is '' and not null.
        const short not_null = 0;
        std::memcpy(p.in_message.data() + p.input->getNullOffset(s.w(), i), &not_null, sizeof not_null);
    }
}

// Call it from within the row handler: it reads in the cursor's transaction, which fetch commits
// after the last row unless the caller opened it. A null and an empty blob both give an empty
// string; is_null tells them apart.
std::string BareRow::blob(int i) const {
    if (is_null(i)) return {};
    ISC_QUAD id{};
    std::memcpy(&id, bytes(i).data(), sizeof id);
    Status s;
    IBlob* b = attachment_->openBlob(s.w(), transaction_, &id, 0, nullptr);
    s.check("opening the blob");
    std::string out;
    char segment[32768];
    for (;;) {
        unsigned got = 0;
        const int r = b->getSegment(s.w(), sizeof segment, segment, &got);
        // RESULT_SEGMENT means that the segment was longer than the buffer and its rest comes with
        // the next call, so both results carry data. The end and an error both leave the loop, and
        // the check after it tells them apart.
        if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
        out.append(segment, got);
    }
    s.check("reading the blob");
    b->close(s.w());
    s.check("closing the blob");
    return out;
}

long long BareDatabase::fetch(std::string_view sql, const std::vector<std::string>& params, const RowHandler& row,
                              long long most) {
    Prepared& p = prepared(sql);
    ITransaction* t = open_ ? open_ : start(false);
    bind(p, params, t);
    Status s;
    IResultSet* rs = p.statement->openCursor(s.w(), t, p.input, p.in_message.data(), p.output, 0);
    s.check("opening the cursor");
    // One BareRow serves all rows, over a message that each fetchNext overwrites, so a handler
    // copies what it wants to keep. It must not run the same SQL again, which would use the same
    // messages.
    BareRow r;
    r.columns_ = &p.columns;
    r.message_ = p.out_message.data();
    r.attachment_ = attachment_;
    r.transaction_ = t;
    long long n = 0;
    // The count is compared first: with most at 2 no third row is fetched, 0 fetches none, and a
    // negative value reads to the end. Without a handler the rows are only counted.
    while (n != most && rs->fetchNext(s.w(), p.out_message.data()) == IStatus::RESULT_OK) {
        ++n;
        if (row) row(r);
    }
    s.check("fetching");
    rs->close(s.w());
    s.check("closing the cursor");
    if (t != open_) finish(t);
    return n;
}

long long BareDatabase::execute(std::string_view sql, const std::vector<std::string>& params) {
    Prepared& p = prepared(sql);
    // Inside begin_reading the open transaction is read-only, and the engine refuses a change.
    ITransaction* t = open_ ? open_ : start(true);
    bind(p, params, t);
    Status s;
    // The output message takes the row of a statement such as INSERT ... RETURNING; the caller
    // gets only the count.
    p.statement->execute(s.w(), t, p.input, p.in_message.data(), p.output, p.out_message.data());
    s.check(("executing " + std::string(sql)).c_str());
    const auto changed = static_cast<long long>(p.statement->getAffectedRecords(s.w()));
    s.check("counting the changed rows");
    if (t != open_) finish(t);
    return changed;
}

// With rec_version a read takes the last committed version of a row instead of waiting for its
// writer; with wait, a conflicting change waits for the other transaction to end instead of
// failing at once.
ITransaction* BareDatabase::start(bool write) {
    const unsigned char tpb[] = {isc_tpb_version3, static_cast<unsigned char>(write ? isc_tpb_write : isc_tpb_read),
                                 isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    Status s;
    ITransaction* t = attachment_->startTransaction(s.w(), sizeof tpb, tpb);
    s.check("starting a transaction");
    return t;
}

void BareDatabase::finish(ITransaction* t) {
    Status s;
    t->commit(s.w());
    s.check("committing");
}

void BareDatabase::begin() {
    if (open_) throw std::runtime_error("a transaction is already open");
    open_ = start(true);
}

void BareDatabase::begin_reading() {
    if (open_) throw std::runtime_error("a transaction is already open");
    open_ = start(false);
}

void BareDatabase::commit() {
    if (!open_) throw std::runtime_error("no transaction is open");
    ITransaction* t = open_;
    // Cleared before finish, which may throw, so that begin is possible again even after a failed
    // commit.
    open_ = nullptr;
    finish(t);
}

}  // namespace bench
