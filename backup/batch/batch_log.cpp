/*
 * Keeps a run's text log through one open file and finds the last run in it again. The log is
 * opened first; the header and the plain lines then all go in through line(), which drops its text
 * while no file is open. Header and search share header_rule(), so changing the rule's shape would
 * hide the runs already logged.
 */
#include "backup/batch/batch_log.h"

#include "core/system/log_file.h"
#include "core/system/system_error_text.h"

#include <QDateTime>

namespace zeter {

bool BatchLog::open(const QString& path, bool rewrite) {
    close();
    path_ = path;
    error_.clear();
    return open_log_file(file_, path, rewrite ? LogOpen::Truncate : LogOpen::Append, &error_, 0666,
                         LogSharing::FolderGroup);
}

void BatchLog::close() {
    if (file_.isOpen()) file_.close();
}

void BatchLog::line(const QString& text, bool after_empty) {
    if (!file_.isOpen()) return;
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (after_empty) lines.prepend(u'\n');
    file_.write((lines + u'\n').toUtf8());
    file_.flush();
}

namespace {

QString header_rule() { return QStringLiteral("//") + QString(80, u'-'); }

}  // namespace

bool append_stall_reason(const QString& path, const QString& reason) {
    QFile f;
    if (!open_log_file(f, path, LogOpen::Append, nullptr, 0666, LogSharing::FolderGroup)) return false;
    // The leading newline puts the reason on a line of its own even when the log's last line was
    // left unfinished.
    const QByteArray bytes = (u'\n' + reason + u'\n').toUtf8();
    return f.write(bytes) == bytes.size();
}

// Searches backwards for the newest header. With rules at indexes 0 and 3 around title and
// settings, index 3 is passed over and index 0 gives 1.
int last_run_line(const QStringList& lines) {
    const QString rule = header_rule();
    // A header's first rule is followed by its title line; its closing rule is not.
    for (qsizetype i = lines.size() - 2; i >= 0; --i)
        if (lines.at(i) == rule && lines.at(i + 1).startsWith(QLatin1String("// ")) &&
            !lines.at(i + 1).startsWith(QLatin1String("// Nastavitev: ")))
            return int(i) + 1;
    return 0;
}

void BatchLog::header(const QString& title, const QString& settings) {
    const QString rule = header_rule();
    line(rule);
    line(QStringLiteral("// ") + title + QStringLiteral(" (") +
         QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy-hh:mm:ss")) + u')');
    line(QStringLiteral("// Nastavitev: ") + settings);
    line(rule);
}

}  // namespace zeter
