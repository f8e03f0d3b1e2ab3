#include "core/sql/secret_masking.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace zeter {

namespace {

struct Secret {
    qsizetype start = 0;
    qsizetype end = 0;  // past the value
    QString replacement;
    QString value;
};

bool is_word_char(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

qsizetype quote_run(const QString& s, qsizetype i) {
    qsizetype j = i;
    while (j < s.size() && s[j] == u'\'') ++j;
    return j - i;
}

// Blanks, comments and one "=" between the keyword and its value.
qsizetype skip_gap(const QString& s, qsizetype i, bool* saw_equals = nullptr) {
    bool equals = false;
    for (;;) {
        while (i < s.size() && s[i].isSpace()) ++i;
        if (s.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype j = s.indexOf(QLatin1String("*/"), i + 2);
            i = j < 0 ? s.size() : j + 2;
        } else if (s.mid(i, 2) == QLatin1String("--")) {
            const qsizetype j = s.indexOf(u'\n', i);
            i = j < 0 ? s.size() : j + 1;
        } else if (!equals && i < s.size() && s[i] == u'=') {
            equals = true;
            ++i;
        } else {
            if (saw_equals) *saw_equals = equals;
            return i;
        }
    }
}

// Past the end of a literal whose quotes are written k at a time (k = 2 inside another
// literal), scanning from its first character; quotes inside it are doubled again.
qsizetype literal_end(const QString& s, qsizetype i, qsizetype k, qsizetype* value_end) {
    while (i < s.size()) {
        if (s[i] != u'\'') {
            ++i;
            continue;
        }
        const qsizetype run = quote_run(s, i);
        const qsizetype rest = run % (2 * k);
        if (rest == 0) {
            i += run;
            continue;
        }
        *value_end = i + run - rest;
        return *value_end + std::min(rest, k);
    }
    *value_end = s.size();
    return s.size();
}

QChar closing_of(QChar open) {
    switch (open.unicode()) {
    case '(': return u')';
    case '[': return u']';
    case '{': return u'}';
    case '<': return u'>';
    default: return open;
    }
}

// Words that follow PASSWORD as a column name rather than as its value.
bool is_sql_word(const QString& word) {
    static const QStringList words{"FROM", "WHERE", "AND", "OR", "IS", "NOT", "NULL", "IN", "LIKE", "AS", "ORDER",
                                   "GROUP", "HAVING", "INTO", "VALUES", "SET", "FIRSTNAME", "MIDDLENAME", "LASTNAME",
                                   "ACTIVE", "INACTIVE", "USING", "TAGS", "GRANT", "REVOKE", "STARTING", "CONTAINING",
                                   "BETWEEN", "COLLATE", "UNION", "JOIN", "ON", "ROWS", "DESC", "ASC"};
    return words.contains(word, Qt::CaseInsensitive);
}

// How many quotes stand for one at a position: 1 in the statement itself, the length of
// the value's opening run inside a literal (a statement executed from a literal).
qsizetype quote_width(const QString& s, qsizetype keyword_at, qsizetype opening) {
    const bool inside_literal = s.left(keyword_at).count(u'\'') % 2 == 1;
    return inside_literal ? std::max<qsizetype>(2, quote_run(s, opening)) : 1;
}

// The value after the keyword that ends at i; none when nothing secret follows. A
// password column's value follows an "=" (SET GESLO = 'x', WHERE GESLO = 'x').
// Past a comparison after a password column (=, <>, !=, ^=, LIKE, STARTING [WITH],
// CONTAINING) and the blanks after it; -1 when none follows.
qsizetype after_comparison(const QString& s, qsizetype i) {
    bool equals = false;
    qsizetype p = skip_gap(s, i, &equals);
    if (equals) return p;
    for (const char* op : {"<>", "!=", "^="})
        if (s.mid(p, 2) == QLatin1String(op)) return skip_gap(s, p + 2);
    for (const char* word : {"LIKE", "STARTING", "CONTAINING"}) {
        const QLatin1String w(word);
        if (s.mid(p, w.size()).compare(w, Qt::CaseInsensitive) != 0) continue;
        if (p + w.size() < s.size() && is_word_char(s[p + w.size()])) continue;
        p = skip_gap(s, p + w.size());
        if (w == QLatin1String("STARTING") && s.mid(p, 4).compare(QLatin1String("WITH"), Qt::CaseInsensitive) == 0 &&
            !(p + 4 < s.size() && is_word_char(s[p + 4])))
            p = skip_gap(s, p + 4);
        return p;
    }
    return -1;
}

bool value_at(const QString& s, qsizetype keyword_at, qsizetype i, Secret* out, bool needs_equals) {
    bool equals = false;
    qsizetype p = skip_gap(s, i, &equals);
    if (needs_equals) p = after_comparison(s, i);
    if (p < 0 || p >= s.size()) return false;
    const QChar c = s[p];
    qsizetype value_end = 0;
    if ((c == u'q' || c == u'Q') && p + 1 < s.size() && s[p + 1] == u'\'') {
        const qsizetype k = quote_width(s, keyword_at, p + 1);
        const qsizetype open = p + 1 + k;
        if (open >= s.size()) return false;
        const QChar close = closing_of(s[open]);
        qsizetype j = open + 1;
        while (j < s.size() && !(s[j] == close && quote_run(s, j + 1) >= k)) ++j;
        const QString quotes(k, u'\'');
        *out = {p, std::min(s.size(), j + 1 + k), c + quotes + s[open] + "***" + close + quotes,
                s.mid(open + 1, j - open - 1)};
        return true;
    }
    if ((c == u'x' || c == u'X') && p + 1 < s.size() && s[p + 1] == u'\'') {
        const qsizetype k = quote_width(s, keyword_at, p + 1);
        const qsizetype end = literal_end(s, p + 1 + k, k, &value_end);
        const QString quotes(k, u'\'');
        *out = {p, end, c + quotes + "***" + quotes, s.mid(p + 1 + k, value_end - p - 1 - k)};
        return true;
    }
    if (c == u'\'') {
        const qsizetype k = quote_width(s, keyword_at, p);
        const qsizetype end = literal_end(s, p + k, k, &value_end);
        const QString quotes(k, u'\'');
        *out = {p, end, quotes + "***" + quotes, s.mid(p + k, value_end - p - k)};
        return true;
    }
    if (!is_word_char(c)) return false;  // a parameter, a comma, the end ...
    qsizetype j = p;
    while (j < s.size() && !s[j].isSpace() && s[j] != u',' && s[j] != u';' && s[j] != u'(' && s[j] != u')' &&
           s[j] != u'\'')
        ++j;
    const QString word = s.mid(p, j - p);
    if (is_sql_word(word)) return false;
    *out = {p, j, QStringLiteral("***"), word};
    return true;
}

// The keyword of user logins, and the schema's password columns.
struct SecretWord {
    QLatin1String word;
    bool needs_equals;
};
const SecretWord kSecretWords[] = {{QLatin1String("PASSWORD"), false},
                                   {QLatin1String("GESLO"), true},
                                   {QLatin1String("BAZAGESLO"), true},
                                   {QLatin1String("DABL_CERT_PASS"), true}};

// A column of an INSERT's list, with or without its table or alias and quotes.
bool is_password_column(QString name) {
    static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/|--[^\\n]*"),
                                            QRegularExpression::DotMatchesEverythingOption);
    name = name.replace(comment, QStringLiteral(" ")).trimmed().section(u'.', -1).trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) name = name.mid(1, name.size() - 2);
    else name = name.toUpper();
    for (const SecretWord& w : kSecretWords)
        if (name == w.word) return true;
    return false;
}

bool may_hold_secret(const QString& sql) {
    for (const SecretWord& w : kSecretWords)
        if (sql.contains(w.word, Qt::CaseInsensitive)) return true;
    return false;
}

struct Item {
    qsizetype start = 0;
    qsizetype end = 0;
};

// The comma-separated items of the list whose "(" is at open, each without its blanks,
// and past its ")"; quotes are written k at a time (k = 2 inside a literal). False when
// the list does not end.
bool split_list(const QString& s, qsizetype open, qsizetype k, std::vector<Item>* items, qsizetype* past) {
    int depth = 0;
    qsizetype item_start = open + 1;
    auto close_item = [&](qsizetype end) {
        qsizetype a = item_start, b = end;
        while (a < b && s[a].isSpace()) ++a;
        while (b > a && s[b - 1].isSpace()) --b;
        items->push_back({a, b});
    };
    qsizetype i = open + 1;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'\'') {
            const qsizetype run = quote_run(s, i);
            if (run < k) return false;  // the literal holding the statement ends
            qsizetype value_end = 0;
            i = literal_end(s, i + k, k, &value_end);
            continue;
        }
        if (c == u'"') {
            const qsizetype j = s.indexOf(u'"', i + 1);
            if (j < 0) return false;
            i = j + 1;
            continue;
        }
        if (s.mid(i, 2) == QLatin1String("/*") || s.mid(i, 2) == QLatin1String("--")) {
            i = skip_gap(s, i);
            continue;
        }
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (depth == 0) {
                close_item(i);
                *past = i + 1;
                return true;
            }
            --depth;
        } else if (c == u',' && depth == 0) {
            close_item(i);
            item_start = i + 1;
        }
        ++i;
    }
    return false;
}

// INSERT [INTO t] (..., GESLO, ...) VALUES (..., 'x', ...), UPDATE OR INSERT and the
// INSERT of a MERGE: the value in a password column's place is masked. A parameter, NULL
// and DEFAULT are no secrets.
void find_insert_secrets(const QString& sql, std::vector<Secret>* found) {
    static const QRegularExpression insert(
        QStringLiteral("(?<![\\w$])INSERT(?:\\s+INTO\\s+(?:\"(?:[^\"]|\"\")+\"|[\\w$.]+))?\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression values(QStringLiteral("VALUES(?![\\w$])"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (auto it = insert.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype open = m.capturedEnd() - 1;
        const qsizetype k = sql.left(m.capturedStart()).count(u'\'') % 2 == 1 ? 2 : 1;
        std::vector<Item> columns;
        qsizetype past = 0;
        if (!split_list(sql, open, k, &columns, &past)) continue;
        std::vector<std::size_t> secret_places;
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (is_password_column(sql.mid(columns[c].start, columns[c].end - columns[c].start)))
                secret_places.push_back(c);
        if (secret_places.empty()) continue;
        qsizetype p = skip_gap(sql, past);
        if (!values.match(sql, p, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
                 .hasMatch())
            continue;
        p = skip_gap(sql, p + 6);
        if (p >= sql.size() || sql[p] != u'(') continue;
        std::vector<Item> items;
        if (!split_list(sql, p, k, &items, &past)) continue;
        for (std::size_t c : secret_places) {
            if (c >= items.size()) continue;
            const Item v = items[c];
            const QString text = sql.mid(v.start, v.end - v.start);
            const QString upper = text.toUpper();
            if (text.isEmpty() || text.startsWith(u'?') || text.startsWith(u':') || upper == QLatin1String("NULL") ||
                upper == QLatin1String("DEFAULT"))
                continue;
            Secret secret;
            if (value_at(sql, v.start, v.start, &secret, false) && secret.end == v.end) {
                found->push_back(secret);  // one literal or word
            } else {
                found->push_back({v.start, v.end, QStringLiteral("***"), text});
            }
        }
    }
}

std::vector<Secret> find_secrets(const QString& sql) {
    std::vector<Secret> found;
    for (const SecretWord& w : kSecretWords) {
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = sql.indexOf(w.word, from, Qt::CaseInsensitive);
            if (at < 0) break;
            const qsizetype after = at + w.word.size();
            from = after;
            if ((at > 0 && is_word_char(sql[at - 1])) || (after < sql.size() && is_word_char(sql[after]))) continue;
            Secret secret;
            if (!value_at(sql, at, after, &secret, w.needs_equals)) continue;
            found.push_back(secret);
            from = secret.end;
        }
    }
    find_insert_secrets(sql, &found);
    // In text order, without overlaps (a value that itself holds a keyword).
    std::sort(found.begin(), found.end(), [](const Secret& a, const Secret& b) { return a.start < b.start; });
    std::vector<Secret> kept;
    for (const Secret& s : found)
        if (kept.empty() || s.start >= kept.back().end) kept.push_back(s);
    return kept;
}

}  // namespace

QString mask_secrets(const QString& sql) {
    if (!may_hold_secret(sql)) return sql;
    const std::vector<Secret> found = find_secrets(sql);
    QString out = sql;
    for (auto it = found.rbegin(); it != found.rend(); ++it) out.replace(it->start, it->end - it->start, it->replacement);
    return out;
}

QStringList secrets_of(const QString& sql) {
    QStringList values;
    if (!may_hold_secret(sql)) return values;
    for (const Secret& s : find_secrets(sql)) values << s.value;
    return values;
}

QString mask_secret_message(const QString& message, const QString& sql) {
    QString out = mask_secrets(message);
    for (const QString& value : secrets_of(sql)) {
        if (value.trimmed().isEmpty()) continue;
        const QRegularExpression word("(?<![\\w$])" + QRegularExpression::escape(value) + "(?![\\w$])");
        out.replace(word, QStringLiteral("***"));
    }
    return out;
}

bool is_secret_column(const QString& name) { return is_password_column(name); }

}  // namespace zeter
