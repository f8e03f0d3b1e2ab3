/*
 * Raises a cancel request on the attachment through its handle, and recognises the error that
 * follows by its English text, in either letter case.
 */
#include "core/db/cancel_operation.h"

#include "core/db/connection.h"

#include <ibase.h>

namespace zeter::db {

bool cancel_operation(Connection& connection) {
    if (!connection.connected()) return false;
    ISC_STATUS_ARRAY status{};
    return fb_cancel_operation(status, connection.native_handle_ptr(), fb_cancel_raise) == 0;
}

bool is_cancelled_message(const QString& message) {
    return message.contains(QLatin1String("operation was cancelled"), Qt::CaseInsensitive);
}

}  // namespace zeter::db
