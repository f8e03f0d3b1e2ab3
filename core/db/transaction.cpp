/*
 * Runs one server transaction through the client's object interface, with an old-interface handle
 * made from it on demand. A null transaction_ is what active() reads as "none", so the paths that
 * end a transaction clear pointer, handle and auto-commit state together. Outside an explicit
 * transaction, statements bracket their work with begin_auto() and end_auto(), and the last one to
 * finish commits or rolls back.
 */
#include "core/db/transaction.h"

#include "core/db/client_status.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/fb_status.h"
#include "core/db/lock_timeout.h"

#include <ibase.h>

namespace zeter::db {

Transaction::Transaction(Connection* connection) : connection_(connection) {}

Transaction::~Transaction() {
    if (active() && connection_->connected()) {
        detail::ClientStatus status;
        // The status is left unchecked: a destructor must not throw.
        transaction_->rollback(status.get());
    }
}

void Transaction::forget() {
    transaction_ = nullptr;
    handle_ = 0;
    auto_started_ = false;
    auto_users_ = 0;
}

unsigned int* Transaction::native_handle_ptr() {
    // Zero marks a handle not yet made; forget() resets it so that the next transaction gets its
    // own.
    if (handle_ == 0 && transaction_) {
        ISC_STATUS_ARRAY status{};
        fb_get_transaction_handle(status, &handle_, transaction_);
        detail::check(status);
    }
    return &handle_;
}

void Transaction::start() {
    if (active()) return;
    if (!connection_->connected()) connection_->open();
    const bool wait = connection_->definition().lock_wait;
    // The longest block fills it exactly: version, access, two for read committed, wait, then the
    // timeout's tag, length and four bytes, 11 in all.
    unsigned char tpb[11];
    unsigned short n = 0;
    tpb[n++] = isc_tpb_version3;
    tpb[n++] = read_only_ ? isc_tpb_read : isc_tpb_write;
    if (snapshot_) {
        tpb[n++] = isc_tpb_concurrency;
    } else {
        tpb[n++] = isc_tpb_read_committed;
        tpb[n++] = isc_tpb_rec_version;
    }
    tpb[n++] = wait ? isc_tpb_wait : isc_tpb_nowait;
    if (const int timeout = wait ? lock_timeout_seconds() : 0; timeout > 0) {
        tpb[n++] = isc_tpb_lock_timeout;
        tpb[n++] = 4;
        // Lowest byte first: 300 seconds goes out as 44, 1, 0, 0.
        for (int shift = 0; shift < 32; shift += 8) tpb[n++] = static_cast<unsigned char>((timeout >> shift) & 0xff);
    }
    detail::ClientStatus status;
    Firebird::ITransaction* started = connection_->attachment()->startTransaction(status.get(), n, tpb);
    status.check();
    // This clears auto_started_ too, so begin_auto() may set it only after start() returns.
    forget();
    transaction_ = started;
}

// A commit or rollback that succeeds releases the client's transaction.
void Transaction::commit() {
    if (!active()) return;
    detail::ClientStatus status;
    transaction_->commit(status.get());
    if (status.failed()) {
        // The transaction stays open on the server after a failed commit: end it.
        const DbException error = status.take_error();
        transaction_->rollback(status.get());
        forget();
        throw error;
    }
    forget();
}

void Transaction::rollback() {
    if (!active()) return;
    detail::ClientStatus status;
    transaction_->rollback(status.get());
    // Forgotten before the check, so a rollback that throws still leaves the object inactive.
    forget();
    status.check();
}

void Transaction::commit_retaining() {
    if (!active()) return;
    detail::ClientStatus status;
    transaction_->commitRetaining(status.get());
    status.check();
}

void Transaction::begin_auto() {
    if (explicit_) {
        if (!lost_reason_.isEmpty()) throw DbException(lost_reason_);
        if (!active()) throw DbException(QStringLiteral("Transakcija ni odprta."));
        return;
    }
    if (!active()) {
        start();
        auto_started_ = true;
    }
    if (auto_started_) ++auto_users_;
}

void Transaction::end_auto(bool success) {
    if (!auto_started_ || !active()) return;
    // With two cursors open the count goes 2, 1, 0, and only the second call ends the transaction.
    if (--auto_users_ > 0) return;
    if (success) {
        commit();  // a failed commit throws: the write is lost and the caller must know
        return;
    }
    try {
        rollback();
    } catch (const DbException&) {
        abandon();
    }
}

}  // namespace zeter::db
