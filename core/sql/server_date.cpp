/*
 * Gives the current date, or date and time, as a double from the database server, and keeps the
 * last answer in the current company's server_datum so that date-only calls can reuse it.
 */
#include "core/sql/server_date.h"

#include "core/db/query.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/text/date_text.h"
#include "core/text/wall_clock.h"

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <memory>

namespace zeter {

double server_today(bool with_time, bool* ok) {
    if (ok) *ok = true;
    TPodatkiPodjetja& cc = current_company();
    const QDate today = QDate::currentDate();
    if (!with_time && cc.server_datum.isValid()) {
        const double cached = encode_date_time(cc.server_datum);
        // The stored date serves only while it equals the local clock's date, so a new local day
        // asks the server again.
        if (cached > 1 && cc.server_datum.date() == today) return std::trunc(cached);
    }
    QString sql;
    if (cc.driver == u'I')
        sql = with_time ? QStringLiteral("SELECT CAST('NOW' AS TIMESTAMP) AS DANES FROM RDB$DATABASE")
                        : QStringLiteral("SELECT CAST('TODAY' AS TIMESTAMP) AS DANES FROM RDB$DATABASE");
    else if (cc.driver == u'O')
        sql = QStringLiteral("SELECT SYSDATE AS DANES FROM DUAL");
    else
        return with_time ? encode_date_time(QDateTime::currentDateTime()) : encode_date(today);

    std::unique_ptr<db::Query> q;
    if (!odpri_q(sql, q)) {
        // The 0 returned here is no date; only ok tells the failure.
        if (ok) *ok = false;
        return 0;
    }
    double value = encode_date_time(q->field(QStringLiteral("DANES")).as_date_time());
    // SYSDATE carries a time of day: 45000.75 becomes 45000.
    if (!with_time) value = std::trunc(value);
    cc.server_datum = wall_clock(decode_date(value));
    return value;
}

}  // namespace zeter
