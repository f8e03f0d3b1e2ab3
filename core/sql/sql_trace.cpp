/*
 * Turns a statement into a masked, time-stamped entry and appends it to the trace file. trace_sql
 * leaves the wording to trace_line, which builds it from the inside out: statement, connection,
 * user, time.
 */
#include "core/sql/sql_trace.h"

#include "core/sql/secret_masking.h"
#include "core/state/company_state.h"
#include "core/system/log_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace zeter {

QString trace_line(const QString& text, const QString& connection_name, const QDateTime& when) {
    QString body = mask_secrets(text.trimmed());
    // "select 1" on connection B1 for user U1 ends up as "<time>: U1; B1; select 1;".
    if (!body.endsWith(';')) body += ';';
    if (!connection_name.isEmpty()) body = connection_name + "; " + body;
    const QString& user = current_company().user;
    if (!user.isEmpty()) body = user + "; " + body;
    return when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz")) + ": " + body;
}

void trace_sql(const QString& text, const QString& connection_name) {
    // 18 is the length of the literal.
    if (text.left(18).toUpper() == QLatin1String("INSERT INTO LOGDAT")) return;
    QFile f;
    if (!open_log_file(f, QDir::current().filePath(QStringLiteral("SqlScript.txt")))) return;
    // One write per line: a worker's statement and the window's may trace at once.
    f.write((trace_line(text, connection_name, QDateTime::currentDateTime()) + u'\n').toUtf8());
}

}  // namespace zeter
