/*
 * Gives access to the client library's master and dispatcher, fetched once each, and ties a status
 * object to the lifetime of its ClientStatus, which disposes of it.
 */
#include "core/db/client_status.h"

#include "core/db/fb_status.h"

namespace zeter::db::detail {

Firebird::IMaster* client_master() {
    static Firebird::IMaster* const master = Firebird::fb_get_master_interface();
    return master;
}

Firebird::IProvider* client_dispatcher() {
    static Firebird::IProvider* const dispatcher = client_master()->getDispatcher();
    return dispatcher;
}

ClientStatus::ClientStatus() : status_(client_master()->getStatus()), wrapper_(status_) {}

ClientStatus::~ClientStatus() { status_->dispose(); }

long ClientStatus::code() const {
    if (!failed()) return 0;
    const intptr_t* errors = wrapper_.getErrors();
    // The vector begins with a tag; the next element is an error code only after isc_arg_gds.
    return errors[0] == isc_arg_gds ? static_cast<long>(errors[1]) : 0;
}

DbException ClientStatus::take_error() {
    // The exception is built first, because clear() resets the vector it is read from.
    DbException error = status_error(wrapper_.getErrors());
    clear();
    return error;
}

}  // namespace zeter::db::detail
