#include "core/db/transaction.h"

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/fb_status.h"
#include "core/db/lock_timeout.h"

#include <ibase.h>

namespace zeter::db {

Transaction::Transaction(Connection* connection) : connection_(connection) {}

Transaction::~Transaction() {
    if (active() && connection_->connected()) {
        ISC_STATUS_ARRAY status{};
        isc_rollback_transaction(status, &handle_);
    }
}

void Transaction::start() {
    if (active()) return;
    if (!connection_->connected()) connection_->open();
    const bool wait = connection_->definition().lock_wait;
    char tpb[11];
    unsigned short n = 0;
    tpb[n++] = char(isc_tpb_version3);
    tpb[n++] = char(read_only_ ? isc_tpb_read : isc_tpb_write);
    if (snapshot_) {
        tpb[n++] = char(isc_tpb_concurrency);
    } else {
        tpb[n++] = char(isc_tpb_read_committed);
        tpb[n++] = char(isc_tpb_rec_version);
    }
    tpb[n++] = static_cast<char>(wait ? isc_tpb_wait : isc_tpb_nowait);
    if (const int timeout = wait ? lock_timeout_seconds() : 0; timeout > 0) {
        tpb[n++] = char(isc_tpb_lock_timeout);
        tpb[n++] = char(4);
        for (int shift = 0; shift < 32; shift += 8) tpb[n++] = static_cast<char>((timeout >> shift) & 0xff);
    }
    ISC_STATUS_ARRAY status{};
    isc_start_transaction(status, &handle_, 1, connection_->native_handle_ptr(), n, tpb);
    if (status[0] == 1 && status[1]) {
        handle_ = 0;
        detail::throw_status(status);
    }
    auto_started_ = false;
    auto_users_ = 0;
}

void Transaction::commit() {
    if (!active()) return;
    ISC_STATUS_ARRAY status{};
    isc_commit_transaction(status, &handle_);
    if (status[0] == 1 && status[1]) {
        // The transaction stays open on the server after a failed commit: end it.
        ISC_STATUS_ARRAY rb{};
        isc_rollback_transaction(rb, &handle_);
        handle_ = 0;
        auto_started_ = false;
        auto_users_ = 0;
        detail::throw_status(status);
    }
    handle_ = 0;
    auto_started_ = false;
    auto_users_ = 0;
}

void Transaction::rollback() {
    if (!active()) return;
    ISC_STATUS_ARRAY status{};
    isc_rollback_transaction(status, &handle_);
    handle_ = 0;
    auto_started_ = false;
    auto_users_ = 0;
    if (status[0] == 1 && status[1]) detail::throw_status(status);
}

void Transaction::commit_retaining() {
    if (!active()) return;
    ISC_STATUS_ARRAY status{};
    isc_commit_retaining(status, &handle_);
    if (status[0] == 1 && status[1]) detail::throw_status(status);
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
