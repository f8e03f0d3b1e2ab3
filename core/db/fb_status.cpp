/*
 * Reads Firebird status vectors: check() tests one and, on an error, its text and codes travel in
 * a DbException.
 */
#include "core/db/fb_status.h"

#include "core/db/connection.h"
#include "core/text/win1250.h"

#include <QStringList>

#include <cstdlib>

namespace zeter::db::detail {

QString status_text(const ISC_STATUS* status) {
    QStringList lines;
    const ISC_STATUS* pv = status;
    char buf[1024];
    // fb_interpret moves pv on by one message per call and returns 0 at the end; status itself
    // stays at the start.
    while (fb_interpret(buf, sizeof buf, &pv) > 0) {
        QString line = from_win1250(QByteArray(buf));
        // Continuation lines of the status vector start with '-'.
        if (line.startsWith('-')) line.remove(0, 1);
        lines << line;
    }
    return lines.join('\n');
}

DbException status_error(const ISC_STATUS* status) {
    const long gds = status[0] == 1 ? static_cast<long>(status[1]) : 0;
    const int sqlcode = static_cast<int>(isc_sqlcode(status));
    return DbException(status_text(status), gds, sqlcode);
}

void throw_status(const ISC_STATUS* status) { throw status_error(status); }

void check(const ISC_STATUS* status, const char*) {
    // A vector starting 1, 0 means success.
    if (status[0] == 1 && status[1] != 0) throw_status(status);
}

void register_engine_shutdown() {
    // The static's initializer runs once, so repeated calls register one handler.
    static const bool registered = (std::atexit(db::shutdown_engine), true);
    (void)registered;
}

}  // namespace zeter::db::detail
