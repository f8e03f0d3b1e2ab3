/*
 * Moves whole BLOB values between memory and the database segment by segment, through the
 * handle-based blob calls of the client library. Both functions work inside the caller's
 * attachment and transaction, which must be open.
 */
#include "core/db/blob_io.h"

#include "core/db/connection.h"
#include "core/db/fb_status.h"
#include "core/db/transaction.h"

namespace zeter::db::detail {

QByteArray read_blob(Connection& c, Transaction& t, ISC_QUAD id) {
    ISC_STATUS_ARRAY status{};
    isc_blob_handle blob = 0;
    isc_open_blob2(status, c.native_handle_ptr(), t.native_handle_ptr(), &blob, &id, 0, nullptr);
    check(status);
    QByteArray out;
    char buf[32768];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof buf, buf);
        // isc_segment means that the segment was longer than the buffer: this part is kept and the
        // next call brings the rest.
        if (rc == 0 || rc == isc_segment) {
            out.append(buf, got);
            continue;
        }
        if (rc == isc_segstr_eof) break;
        // The close gets a status of its own, so that check() still sees the error of the read.
        ISC_STATUS_ARRAY ignore{};
        isc_close_blob(ignore, &blob);
        check(status);
        break;
    }
    isc_close_blob(status, &blob);
    return out;
}

ISC_QUAD write_blob(Connection& c, Transaction& t, const QByteArray& data) {
    ISC_STATUS_ARRAY status{};
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    isc_create_blob2(status, c.native_handle_ptr(), t.native_handle_ptr(), &blob, &id, 0, nullptr);
    check(status);
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // A segment's length is 16 bits wide, so the data goes in pieces: 70000 bytes become
        // 32000, 32000 and 6000.
        const unsigned short n = static_cast<unsigned short>(left > 32000 ? 32000 : left);
        isc_put_segment(status, &blob, n, p);
        if (status[0] == 1 && status[1]) {
            ISC_STATUS_ARRAY ignore{};
            // Cancelling discards the segments already written instead of keeping a partial blob.
            isc_cancel_blob(ignore, &blob);
            throw_status(status);
        }
        p += n;
        left -= n;
    }
    isc_close_blob(status, &blob);
    check(status);
    return id;
}

}  // namespace zeter::db::detail
