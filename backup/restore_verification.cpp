/*
 * Judges a restored database by two signs: the lines the restore printed and the number of rows in
 * each table. Backup output is first parsed into a map from table to rows. After the restore,
 * restore_verification_failure looks for the first unfamiliar line, counts the rows of the new
 * database and compares them with that map. Either sign alone is enough for a failure. A separate
 * probe tells whether a database file is locked by an engine.
 */
#include "backup/restore_verification.h"

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/sql/table_row_counts.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace zeter {

namespace {

// The line without gbak's "gbak:" and the spaces around it.
QString bare(const QString& line) {
    // Trimmed twice, since spaces may stand before the prefix and after it: "  gbak:   35 records
    // written" becomes "35 records written". The 5 is the length of "gbak:".
    QString l = line.trimmed();
    if (l.startsWith(QLatin1String("gbak:"), Qt::CaseInsensitive)) l = l.mid(5).trimmed();
    return l;
}

// Only the first letter of the verb counts: w selects the written pattern, anything else the
// restored one. Both accept the singular and the plural and capture the number as group 1.
const QRegularExpression& count_line(const char* verb) {
    static const QRegularExpression written(QStringLiteral("^(\\d+) records? written$"));
    static const QRegularExpression restored(QStringLiteral("^(\\d+) records? restored$"));
    return verb[0] == 'w' ? written : restored;
}

}  // namespace

// A list of what is allowed, matched as line beginnings without regard to case. Any message not
// listed counts as damage, so a new harmless one must be added here or good restores will be
// rejected.
bool is_restore_progress_line(const QString& line) {
    static const char* const known[] = {
        "opened file ",
        "transportable backup",
        "backup file is compressed",
        "backup version is ",
        "created database ",
        "started transaction",
        "restoring ",
        "committing ",
        "creating indexes",
        "activating and creating deferred index ",
        "fixing views dbkey length",
        "updating ownership of ",
        "adding missing privileges",
        "adjusting system generators",
        "adjusting the ONLINE and FORCED WRITES flags",
        "finishing, closing, and going home",
        "Reducing the database page size from ",
    };
    const QString l = bare(line);
    if (l.isEmpty()) return true;
    for (const char* k : known)
        if (l.startsWith(QLatin1String(k), Qt::CaseInsensitive)) return true;
    // Row counts begin with a number, so no fixed beginning in the list can cover them.
    return count_line("restored").match(l).hasMatch();
}

TableRows backup_row_counts(const QStringList& lines) {
    static const QRegularExpression table(QStringLiteral("^writing data for table (.+)$"));
    TableRows rows;
    QString current;
    for (const QString& line : lines) {
        const QString l = bare(line);
        const QRegularExpressionMatch t = table.match(l);
        if (t.hasMatch()) {
            current = t.captured(1).trimmed();
            // Entered with 0 at once, so a table whose heading is followed by no count is still
            // expected after the restore, as an empty one.
            rows.insert(current, 0);
            continue;
        }
        const QRegularExpressionMatch w = count_line("written").match(l);
        // The table stays current after a count, so 20000 followed by 25000 leaves 25000 and not
        // their sum.
        if (w.hasMatch()) {
            // The last count after a table's heading is its total.
            if (!current.isEmpty()) rows[current] = w.captured(1).toLongLong();
            continue;
        }
        // Any other line ends the table's section, so a later count is not credited to the wrong
        // table.
        current.clear();
    }
    return rows;
}

// Counts from a backup that was cut short would be incomplete, and a comparison with them would
// prove nothing. So the closing message has to appear somewhere before the lines are parsed.
std::optional<TableRows> backup_written_rows(const QStringList& lines) {
    for (const QString& line : lines)
        if (bare(line).startsWith(QLatin1String("closing file, committing, and finishing"))) return backup_row_counts(lines);
    return std::nullopt;
}

std::optional<TableRows> backup_report_rows(const QString& report_file) {
    QFile f(report_file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QStringList lines;
    // A last line feed yields one empty line, which matches no pattern, and bare trims a carriage
    // return.
    for (const QByteArray& l : f.readAll().split('\n')) lines << QString::fromLocal8Bit(l);
    return backup_written_rows(lines);
}

std::optional<TableRows> database_row_counts(db::Connection& c, QString* error) {
    return user_table_row_counts(c, error);
}

// The first loop finds missing tables and differing counts, so the second needs to look only for
// extra ones. QMap runs in key order, which makes the reported table the first by name within its
// loop.
QString row_count_difference(const TableRows& before, const TableRows& after) {
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key())) return QStringLiteral("Tabela %1 manjka.").arg(it.key());
        if (after.value(it.key()) != it.value())
            return QStringLiteral("Tabela %1: %2 zapisov namesto %3.")
                .arg(it.key(), QString::number(after.value(it.key())), QString::number(it.value()));
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key())) return QStringLiteral("Tabela %1 je odveč.").arg(it.key());
    return {};
}

QString restored_rows_difference(const TableRows& written, const TableRows& restored) {
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        if (!restored.contains(it.key())) return QStringLiteral("Tabela %1 manjka.").arg(it.key());
        if (restored.value(it.key()) != it.value())
            return QStringLiteral("Tabela %1: %2 zapisov namesto %3.")
                .arg(it.key(), QString::number(restored.value(it.key())), QString::number(it.value()));
    }
    // The one difference from row_count_difference: a table the backup did not mention passes with
    // 0 rows and fails with 1.
    for (auto it = restored.cbegin(); it != restored.cend(); ++it)
        if (!written.contains(it.key()) && it.value() != 0) return QStringLiteral("Tabela %1 je odveč.").arg(it.key());
    return {};
}

bool database_file_held(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened is reported as not held.
    if (fd < 0) return false;
    int r;
    do {
        // Asks for an exclusive lock without waiting, which fails while anyone else holds a lock
        // on the file. An interrupted call is repeated, as it would otherwise pass for a file
        // nobody holds.
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    const bool held = r != 0 && errno == EWOULDBLOCK;
    // The probe's own lock is given up at once, so it hardly stands in the way of an engine about
    // to attach.
    if (r == 0) ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

namespace {

// Shared by the two functions that scan restore output, so both name the same table for the same
// lines.
const QRegularExpression& data_heading() {
    static const QRegularExpression data_of(QStringLiteral("^restoring data for table (.+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return data_of;
}

}  // namespace

QString table_of_first_unknown_line(const QStringList& restore_lines) {
    QString table;
    for (const QString& line : restore_lines) {
        const QRegularExpressionMatch m = data_heading().match(bare(line));
        if (m.hasMatch()) table = m.captured(1).trimmed();
        // The table is the one from the latest heading, and stays empty if none came before the
        // unfamiliar line.
        if (!is_restore_progress_line(line)) return table;
    }
    return {};
}

QString restore_verification_failure(const QStringList& restore_lines, const std::optional<TableRows>& expected,
                                     const QString& database, const QString& user, const QString& password) {
    // Empty when the restored database has the expected rows (or none are expected).
    const auto rows_difference = [&]() -> QString {
        // Without expected rows no connection is made, and the printed lines alone decide.
        if (!expected) return {};
        db::Connection c;
        c.definition().driver_name = QStringLiteral("FB");
        c.definition().set_param(QStringLiteral("DATABASE"), database);
        c.definition().set_param(QStringLiteral("USER_NAME"), user);
        c.definition().set_param(QStringLiteral("PASSWORD"), password);
        QString why;
        const auto restored = database_row_counts(c, &why);
        // A database whose rows cannot be counted is a failure, not a pass.
        if (!restored) return QStringLiteral("Zapisov obnovljene baze ni mogoče prešteti: ") + why;
        return restored_rows_difference(*expected, *restored);
    };
    QString table;
    for (const QString& line : restore_lines) {
        const QRegularExpressionMatch m = data_heading().match(bare(line));
        if (m.hasMatch()) table = m.captured(1).trimmed();
        if (is_restore_progress_line(line)) continue;
        QString text = QStringLiteral("Arhiv je poškodovan");
        if (!table.isEmpty()) text += QStringLiteral(" (tabela %1)").arg(table);
        text += QStringLiteral(": ") + bare(line);
        // The first unfamiliar line already settles the failure. The rows are counted only to add
        // what was lost to the message; equal counts do not clear the restore.
        const QString difference = rows_difference();
        if (!difference.isEmpty()) text += u'\n' + difference;
        return text;
    }
    // Reached when no line was unfamiliar, also when there were no lines at all; the row counts
    // then have the last word.
    const QString difference = rows_difference();
    if (difference.isEmpty()) return {};
    return QStringLiteral("Obnovljena baza nima vseh zapisov arhiva: ") + difference;
}

}  // namespace zeter
