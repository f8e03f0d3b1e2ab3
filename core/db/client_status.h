#pragma once
// Private to core/db: the client library's object interface, a status of its own for each
// user, and the errors it reports turned into exceptions.

#include "core/db/db_error.h"

#include <firebird/Interface.h>

namespace zeter::db::detail {

Firebird::IMaster* client_master();
// The client's dispatcher, kept for the process.
Firebird::IProvider* client_dispatcher();

class ClientStatus {
public:
    ClientStatus();
    ~ClientStatus();
    ClientStatus(const ClientStatus&) = delete;
    ClientStatus& operator=(const ClientStatus&) = delete;

    Firebird::CheckStatusWrapper* get() { return &wrapper_; }
    bool failed() const { return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    // The first error's code (0: none).
    long code() const;
    // The error as an exception; the status is cleared for the next call.
    DbException take_error();
    // Throws the error, if there is one.
    void check() {
        if (failed()) throw take_error();
    }
    void clear() { wrapper_.init(); }

private:
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

}  // namespace zeter::db::detail
