/*
 * Converts between guidance lines, notes lines and a model of rows. build_parameter_editor makes
 * one row for each guidance line and then tries each note against the rows in three steps, from
 * the plain text to a shortened key; rebuild_notes goes the other way. Matching works on
 * upper-case text, and within a step the first fitting row wins. Notes that fit no row travel
 * along in the model, so a shortened guidance list does not lose them. The remaining functions
 * search the guidance and split code lists.
 */
#include "users/entry/parameter_editor.h"

namespace zeter {

namespace {

// Digits are no name characters, so a number ends the name: "*SK12" is cut to "*SK".
bool key_character(QChar c) {
    return c == QLatin1Char('#') || c == QLatin1Char('*') || c == QLatin1Char('_') ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// Cut at the first character from position 4 (1-based) on that cannot be part of a name.
QString cut_at_value(const QString& text) {
    for (qsizetype i = 3; i < text.size(); ++i)
        if (!key_character(text[i])) return text.left(i);
    return text;
}

QString drop_one_trailing_separator(const QString& text) {
    if (text.endsWith(QLatin1Char(',')) || text.endsWith(QLatin1Char(';'))) return text.left(text.size() - 1);
    return text;
}

// The parameter name as the guidance lists it: up to the first blank or ";".
QString listed_name(const QString& caption) {
    qsizetype n = 0;
    while (n < caption.size() && caption[n] != QLatin1Char(' ') && caption[n] != QLatin1Char(';')) ++n;
    return caption.left(n);
}

}  // namespace

QString parameter_edit_hint() {
    return QString::fromUtf8("V polje se vpiše cel parameter, vključno z \"*\", X se zamenja z vrednostjo!");
}

// Text before the first star becomes a piece of its own: "a*b*c" gives "a", "*b", "*c".
QStringList split_parameters(const QString& line) {
    QStringList pieces;
    QString current;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('*') && i > 0) {
            if (!current.trimmed().isEmpty()) pieces << current.trimmed();
            current.clear();
        }
        current += line[i];
    }
    if (!current.trimmed().isEmpty()) pieces << current.trimmed();
    return pieces;
}

// The steps build on each other: "*ABCXX;" is first cut to "*ABCXX" and then to "*ABC". The table
// is compared last and with case, and a single X stays unless the table names the key.
QString parameter_key(const QString& caption) {
    QString key = cut_at_value(caption);
    for (qsizetype i = 0; i + 1 < key.size(); ++i)
        if (key[i].toUpper() == QLatin1Char('X') && key[i + 1].toUpper() == QLatin1Char('X')) {
            key = key.left(i);
            break;
        }
    // Notes keys end after their first "#", so "*PP#IME_TABELE#" must be shortened likewise, or
    // the equality test in build_parameter_editor would fail.
    static const std::pair<const char*, const char*> exceptions[] = {
        {"*GRIDX", "*GRID"},       {"*DIDx", "*DID"},        {"*ART_CENA_ODKLENI_X", "*ART_CENA_ODKLENI_"},
        {"*PP#IME_TABELE#", "*PP#"}, {"*PV#IME_TABELE#", "*PV#"}, {"*PB#IME_TABELE#", "*PB#"},
        {"*SKx", "*SK"}};
    for (const auto& [from, to] : exceptions)
        if (key == QLatin1String(from)) return QLatin1String(to);
    return key;
}

ParameterEditorModel build_parameter_editor(const QStringList& guidance, const QStringList& notes_lines,
                                            const QStringList& table_names) {
    ParameterEditorModel m;
    for (qsizetype i = 0; i < guidance.size(); ++i) {
        ParameterRow row;
        row.line = static_cast<int>(i);
        row.caption = guidance[i].trimmed();
        row.parameter = row.caption.startsWith(QLatin1Char('*'));
        if (row.parameter) {
            const QString upper = row.caption.toUpper();
            row.has_edit = upper.contains(QLatin1Char('X')) || upper.contains(QLatin1Char('#')) ||
                           upper.contains(QLatin1Char('@'));
        }
        m.rows.push_back(std::move(row));
    }
    // Runs parallel to m.rows; labels get an empty key to keep the indexes equal.
    std::vector<QString> keys;
    keys.reserve(m.rows.size());
    for (const ParameterRow& r : m.rows) keys.push_back(r.parameter ? parameter_key(r.caption).toUpper() : QString());

    QStringList lines;
    bool split = false;
    for (const QString& l : notes_lines)
        if (l.trimmed().indexOf(QLatin1Char('*'), 1) > 0) split = true;
    // One line with a second star sends all lines through the splitting; otherwise they stay as
    // given.
    if (split) {
        for (const QString& l : notes_lines) lines << split_parameters(l);
    } else {
        lines = notes_lines;
    }

    for (const QString& line : lines) {
        QString p = line.trimmed();
        if (p.isEmpty()) continue;
        const QString original = p;
        const auto tick = [&](std::size_t r) {
            m.rows[r].checked = true;
            m.rows[r].bold = true;
        };
        bool done = false;
        const QString upper_p = p.toUpper();
        // First step: the whole note, separator included, occurs in a caption. The row is ticked
        // without a value.
        for (std::size_t r = 0; r < m.rows.size() && !done; ++r)
            if (m.rows[r].parameter && m.rows[r].caption.toUpper().contains(upper_p)) {
                tick(r);
                done = true;
            }
        if (done) continue;

        // The shortened key, traced with the table PARTNER: "*PP#PARTNER#5;" is cut to
        // "*PP#PARTNER#", loses the table name to become "*PP##", and ends after the first "#" as
        // "*PP#".
        QString k = cut_at_value(p);
        for (const QString& table : table_names)
            if (!table.isEmpty()) k.remove(table, Qt::CaseInsensitive);
        const qsizetype hash = k.indexOf(QLatin1Char('#'));
        if (hash >= 0) k = k.left(hash + 1);
        k = drop_one_trailing_separator(k).trimmed();
        p = drop_one_trailing_separator(p).trimmed();
        const QString up = p.toUpper();
        const QString uk = k.toUpper();
        for (std::size_t r = 0; r < m.rows.size() && !done; ++r)
            if (m.rows[r].parameter && !up.isEmpty() && keys[r].contains(up)) {
                tick(r);
                done = true;
            }
        for (std::size_t r = 0; r < m.rows.size() && !done; ++r)
            if (m.rows[r].parameter && !uk.isEmpty() && keys[r] == uk) {
                tick(r);
                // Appending lets several notes share a row: "*SK1" and "*SK2" become "*SK1*SK2",
                // which rebuild_notes splits again.
                if (p != k && m.rows[r].has_edit) m.rows[r].edit_text += p;
                done = true;
            }
        if (done) continue;
        m.unmatched << original;
        if (!QStringLiteral(";*LKD;").contains(QLatin1Char(';') + up + QLatin1Char(';'))) m.unknown << p;
    }
    return m;
}

QStringList rebuild_notes(const ParameterEditorModel& model) {
    QStringList notes;
    for (const ParameterRow& r : model.rows) {
        if (!r.parameter || !r.checked) continue;
        const QString edit = r.edit_text.trimmed();
        // A typed value replaces the listed name only when it begins with a star, since it has to
        // hold the whole parameter.
        const QString value = edit.startsWith(QLatin1Char('*')) ? edit : listed_name(r.caption);
        for (const QString& piece : split_parameters(value))
            notes << (piece.endsWith(QLatin1Char(';')) ? piece : piece + QLatin1Char(';'));
    }
    notes << model.unmatched;
    return notes;
}

QStringList guidance_entries(const QStringList& guidance) {
    QStringList entries;
    for (qsizetype i = 0; i < guidance.size(); ++i) {
        const QString& line = guidance[i];
        const QString t = line.trimmed();
        // The first line always opens an entry, so entries.last() below has something to append
        // to.
        if (i == 0 || t.startsWith(QLatin1Char('*'))) {
            entries << line;
        } else if (!t.isEmpty() && !line.contains(QLatin1String("==="))) {
            entries.last() += line;
        }
    }
    return entries;
}

QStringList search_guidance(const QStringList& guidance, const QStringList& texts, bool all_texts) {
    QStringList wanted;
    for (const QString& t : texts)
        if (!t.isEmpty()) wanted << t.toUpper();
    QStringList found;
    for (const QString& entry : guidance_entries(guidance)) {
        const QString upper = entry.toUpper();
        // Without search texts the loop leaves this start value: all entries are found with
        // all_texts, none without.
        bool match = all_texts;
        for (const QString& w : wanted) {
            const bool has = upper.contains(w);
            if (all_texts && !has) match = false;
            if (!all_texts && has) match = true;
        }
        if (match) found << entry;
    }
    return found;
}

QStringList printout_codes(const QString& list) {
    QStringList codes;
    for (const QString& c : list.split(QLatin1Char(',')))
        if (!c.trimmed().isEmpty()) codes << c.trimmed();
    return codes;
}

}  // namespace zeter
