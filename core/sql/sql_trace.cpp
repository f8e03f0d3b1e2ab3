#include "core/sql/sql_trace.h"

#include "core/state/company_state.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace zeter {

QString mask_secrets(const QString& sql) {
    static const QRegularExpression re(QStringLiteral("(\\bPASSWORD\\s+)'(?:[^']|'')*'(?!')"),
                                       QRegularExpression::CaseInsensitiveOption);
    if (!sql.contains(QStringLiteral("PASSWORD"), Qt::CaseInsensitive)) return sql;
    QString out = sql;
    out.replace(re, QStringLiteral("\\1'***'"));
    return out;
}

QString trace_line(const QString& text, const QString& connection_name, const QDateTime& when) {
    QString body = mask_secrets(text.trimmed());
    if (!body.endsWith(';')) body += ';';
    if (!connection_name.isEmpty()) body = connection_name + "; " + body;
    const QString& user = current_company().user;
    if (!user.isEmpty()) body = user + "; " + body;
    return when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz")) + ": " + body;
}

void trace_sql(const QString& text, const QString& connection_name) {
    if (text.left(18).toUpper() == QLatin1String("INSERT INTO LOGDAT")) return;
    QFile f(QDir::current().filePath(QStringLiteral("SqlScript.txt")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
    f.write(trace_line(text, connection_name, QDateTime::currentDateTime()).toUtf8());
    f.write("\n");
}

}  // namespace zeter
