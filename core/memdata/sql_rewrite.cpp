/*
 * Cuts SQL text into tokens and rebuilds statements from them. Each character lands in exactly one
 * token, in order, so copying the tokens one after another gives the input back. The rewrites rely
 * on that: they swap single tokens, dates for ISO strings and join words for their LEFT form, and
 * copy the rest as it stands. No grammar is checked and no state is kept between calls.
 */
#include "core/memdata/sql_rewrite.h"

#include "core/memdata/field_values.h"

namespace zeter::memdata {

namespace {

bool is_word_start(QChar c) { return c.isLetter() || c == '_'; }
bool is_word_char(QChar c) { return c.isLetterOrNumber() || c == '_' || c == '$'; }

// The end of a quoted part starting at i (the quote itself); a doubled quote stays inside.
int quoted_end(const QString& s, int i, QChar close) {
    const int n = s.size();
    int j = i + 1;
    while (j < n) {
        if (s[j] == close) {
            // A bracketed name has no doubled form, so [a]] ends at the first bracket, while
            // 'it''s' is one string.
            if (close != ']' && j + 1 < n && s[j + 1] == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    // Without a closing quote the rest of the text belongs to this token.
    return n;
}

}  // namespace

std::vector<SqlToken> tokenize_sql(const QString& s) {
    std::vector<SqlToken> out;
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        // At least one character is taken each round, so the loop always ends.
        int j = i + 1;
        // Numbers stay Other too, but take following letters and dots along: in 1e5 the e5 must
        // not become a Word.
        SqlToken::Kind kind = SqlToken::Other;
        if (c.isSpace()) {
            while (j < n && s[j].isSpace()) ++j;
            kind = SqlToken::Space;
        } else if (c == '-' && j < n && s[j] == '-') {
            while (j < n && s[j] != '\n') ++j;
            kind = SqlToken::Comment;
        } else if (c == '/' && j < n && s[j] == '*') {
            const int e = s.indexOf(QLatin1String("*/"), j + 1);
            j = e < 0 ? n : e + 2;
            kind = SqlToken::Comment;
        } else if (c == '\'') {
            j = quoted_end(s, i, '\'');
            kind = SqlToken::String;
        } else if (c == '"' || c == '`') {
            j = quoted_end(s, i, c);
            kind = SqlToken::QuotedName;
        } else if (c == '[') {
            j = quoted_end(s, i, ']');
            kind = SqlToken::QuotedName;
        } else if (c == '#') {
            const int e = s.indexOf('#', j);
            const int nl = s.indexOf('\n', j);
            // A date needs its closing # on the same line and something in between; otherwise this
            // # is a single Other token.
            if (e > i + 1 && (nl < 0 || e < nl)) {
                j = e + 1;
                kind = SqlToken::DateLiteral;
            }
        } else if (is_word_start(c)) {
            while (j < n && is_word_char(s[j])) ++j;
            kind = SqlToken::Word;
        } else if (c.isDigit()) {
            while (j < n && (s[j].isLetterOrNumber() || s[j] == '.')) ++j;
        }
        out.push_back({kind, i, j - i});
        i = j;
    }
    return out;
}

std::optional<QString> rewrite_date_literals(const QString& sql, const QString& date_format, QString* error) {
    QString out;
    out.reserve(sql.size());
    for (const SqlToken& t : tokenize_sql(sql)) {
        const QString text = sql.mid(t.start, t.length);
        if (t.kind != SqlToken::DateLiteral) {
            out += text;
            continue;
        }
        const QString inner = text.mid(1, text.size() - 2).trimmed();
        const auto dt = parse_date_and_time(inner, date_format);
        // The first unreadable date ends the whole rewrite; no partial statement is returned.
        if (!dt) {
            if (error) *error = QStringLiteral("Neveljaven datum %1").arg(text);
            return std::nullopt;
        }
        out += '\'' + (dt->has_time ? iso_date(dt->date) + ' ' + iso_time(dt->time) : iso_date(dt->date)) + '\'';
    }
    return out;
}

QString make_inner_joins_left(const QString& sql) {
    const std::vector<SqlToken> tokens = tokenize_sql(sql);
    // Upper-case text of a Word token, null for any other kind or for -1, so a quoted "join" never
    // matches.
    auto word = [&](int k) {
        return k >= 0 && tokens[static_cast<std::size_t>(k)].kind == SqlToken::Word
                   ? sql.mid(tokens[static_cast<std::size_t>(k)].start, tokens[static_cast<std::size_t>(k)].length).toUpper()
                   : QString();
    };
    std::vector<int> significant;
    for (int k = 0; k < static_cast<int>(tokens.size()); ++k)
        if (tokens[static_cast<std::size_t>(k)].kind != SqlToken::Space &&
            tokens[static_cast<std::size_t>(k)].kind != SqlToken::Comment)
            significant.push_back(k);

    // A null entry means the token is copied unchanged.
    std::vector<QString> replacement(tokens.size());
    for (std::size_t s = 0; s < significant.size(); ++s) {
        const int k = significant[s];
        if (word(k) != QLatin1String("JOIN")) continue;
        const int prev = s > 0 ? significant[s - 1] : -1;
        const QString p = word(prev);
        // LEFT OUTER JOIN is caught by its OUTER, the word directly before JOIN.
        if (p == "LEFT" || p == "RIGHT" || p == "FULL" || p == "OUTER" || p == "CROSS") continue;
        // Only INNER is swapped, its JOIN stays; a bare JOIN gets LEFT in front, which also turns
        // NATURAL JOIN into NATURAL LEFT JOIN.
        if (p == "INNER") replacement[static_cast<std::size_t>(prev)] = QStringLiteral("LEFT");
        else replacement[static_cast<std::size_t>(k)] = QStringLiteral("LEFT JOIN");
    }
    QString out;
    out.reserve(sql.size() + 16);
    for (std::size_t k = 0; k < tokens.size(); ++k)
        out += replacement[k].isNull() ? sql.mid(tokens[k].start, tokens[k].length) : replacement[k];
    return out;
}

bool is_blank_sql(const QString& sql) {
    for (const SqlToken& t : tokenize_sql(sql)) {
        if (t.kind == SqlToken::Space || t.kind == SqlToken::Comment) continue;
        // Semicolons come as one-character Other tokens, so the first character is enough to
        // check.
        if (t.kind == SqlToken::Other && sql[t.start] == ';') continue;
        return false;
    }
    return true;
}

}  // namespace zeter::memdata
