/*
 * Runs isql-fb -x as SYSDBA and returns its output with white space collapsed; a non-zero exit, or
 * a process not finished within 60 seconds, logs its error text and gives an empty string.
 */
#include "metadata_extract.h"

#include <QProcess>
#include <QRegularExpression>

namespace zeter::test {

QString extract_metadata(const QString& database_path) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-x"), database_path, QStringLiteral("-user"), QStringLiteral("SYSDBA")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("isql-fb: %s", p.readAllStandardError().constData());
        return {};
    }
    QString text = QString::fromLocal8Bit(p.readAllStandardOutput());
    text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    return text;
}

}  // namespace zeter::test
