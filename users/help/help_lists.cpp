/*
 * Keeps one shared list of help lines and fills it from text resources. A program code selects a
 * resource, which is read on first use and kept in a hash, and its lines are copied into the
 * shared list. The common block is added by a separate call, which has to come after the program's
 * list, because building that list empties the shared one.
 */
#include "users/help/help_lists.h"

#include "core/text/text_helpers.h"

#include <QFile>
#include <QHash>

namespace zeter {

namespace {

QStringList read_list(const QString& name) {
    QFile f(QStringLiteral(":/users/help/") + name + QStringLiteral(".txt"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(f.readAll());
    // The closing line break would otherwise give an extra empty last line: "a\nb\n" becomes two
    // lines, not three.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (text.isEmpty()) return {};
    return text.split(QLatin1Char('\n'));
}

// The lists are read once; they never change while the program runs.
const QStringList& stored_list(const QString& name) {
    // The returned reference points into this hash, so it is to be used before another list is
    // inserted.
    static QHash<QString, QStringList> lists;
    auto it = lists.find(name);
    if (it == lists.end()) it = lists.insert(name, read_list(name));
    return *it;
}

}  // namespace

QStringList& help_lines() {
    static QStringList lines;
    return lines;
}

const QStringList& help_list_codes() {
    static const QStringList codes{"FEY", "CUQY", "NIR",   "YQ",  "OMU",  "QO",   "TQ",   "WYRN",
                                   "WUD", "HAQ",  "JQ",    "QUNTO", "HZU", "GOSW", "ZNIR", "VEPI"};
    return codes;
}

QString help_heading(const QString& text) { return center_text_with(text, QLatin1Char('='), 50); }

void help_append(const QStringList& lines, bool clear_first) {
    if (clear_first) help_lines().clear();
    help_lines().append(lines);
}

void build_help_list(const QString& program_code) {
    help_lines().clear();
    const QString code = program_code.toUpper();
    if (!help_list_codes().contains(code)) return;
    help_append(stored_list(code.toLower()), true);
}

void append_common_help() {
    const QStringList& lines = help_lines();
    const QString scanning = help_heading(QStringLiteral("Skeniranje"));
    const QString other = help_heading(QStringLiteral("Ostale nastavitve"));
    // With 30 lines this gives 9, so indexes 29 down to 9 are checked; a shorter list is checked
    // whole.
    const qsizetype first = std::max<qsizetype>(0, lines.size() - 21);
    for (qsizetype i = lines.size() - 1; i >= first; --i)
        if (lines[i] == scanning || lines[i] == other) return;
    help_append(stored_list(QStringLiteral("common")));
}

}  // namespace zeter
