/*
 * Decides whether SQL typed by a user is accepted, by splitting it into words and comparing these
 * with forbidden ones. scan_user_sql yields the words or the first structural error;
 * user_sql_text_error checks them against fixed names, and user_sql_error runs that check first
 * and then compares the words with the routines in the catalogue. Both scan the trimmed text, so
 * they work on the same words. An empty result means accepted; anything else is the message for
 * the user.
 */
#include "core/sql/user_sql_check.h"

#include "core/db/query.h"
#include "core/sql/open_helpers.h"

#include <QSet>

#include <vector>

namespace zeter {

namespace {

// The words a condition may not hold outside its literals.
const QSet<QString>& condition_banned_words() {
    // Compared with unquoted words only, so a column written "COMMENT" in double quotes passes.
    // EXECUTE is not listed because user_sql_text_error refuses it for both kinds.
    static const QSet<QString> words = {
        QStringLiteral("INSERT"),    QStringLiteral("UPDATE"),      QStringLiteral("DELETE"),
        QStringLiteral("MERGE"),     QStringLiteral("UPSERT"),      QStringLiteral("DROP"),
        QStringLiteral("CREATE"),    QStringLiteral("ALTER"),       QStringLiteral("RECREATE"),
        QStringLiteral("EXEC"),      QStringLiteral("GRANT"),       QStringLiteral("REVOKE"),
        QStringLiteral("COMMIT"),    QStringLiteral("ROLLBACK"),    QStringLiteral("SET"),
        QStringLiteral("DECLARE"),   QStringLiteral("INTO"),        QStringLiteral("TRUNCATE"),
        QStringLiteral("RETURNING"), QStringLiteral("SAVEPOINT"),   QStringLiteral("TRANSACTION"),
        QStringLiteral("RELEASE"),   QStringLiteral("COMMENT"),
    };
    return words;
}

struct UserSqlWord {
    QString text;  // upper case; a quoted identifier's content upper-cased too
    bool quoted = false;
};

struct UserSqlScan {
    std::vector<UserSqlWord> words;
    QString error;
};

// The $ belongs to a word, so RDB$SET_CONTEXT arrives whole and can be compared as one name.
bool sql_word_char(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Brackets end with their partner, any other character with itself: q'[it's]' ends at ]' and
// q'!it's!' at !'.
QChar q_literal_close(QChar open) {
    switch (open.unicode()) {
    case '(': return u')';
    case '[': return u']';
    case '{': return u'}';
    case '<': return u'>';
    default: return open;
    }
}

QString check_subject(UserSqlKind kind) {
    return kind == UserSqlKind::Condition ? QStringLiteral("Text filter") : QStringLiteral("Poizvedba");
}

// Words outside literals and comments, as the server reads them: '...' with '' inside,
// Q'x...x' literals, "..." identifiers with "" inside, -- and /* */ comments.
UserSqlScan scan_user_sql(const QString& t, UserSqlKind kind) {
    UserSqlScan out;
    const bool condition = kind == UserSqlKind::Condition;
    const qsizetype n = t.size();
    int depth = 0;
    const auto unclosed = [&] { out.error = "Narekovaj v " + QString(condition ? "text filtru" : "poizvedbi") + " ni zaprt."; };
    // Each branch moves i itself, and the first error ends the scan. The words gathered up to then
    // are incomplete, so callers look at `error` first.
    for (qsizetype i = 0; i < n && out.error.isEmpty();) {
        const QChar c = t[i];
        if (sql_word_char(c)) {
            const qsizetype start = i;
            while (i < n && sql_word_char(t[i])) ++i;
            const QString w = t.mid(start, i - start).toUpper();
            // Only a word that is just Q with the quote directly behind it opens such a literal;
            // in "q 'x'" the Q is an ordinary word.
            if (w == u"Q" && i < n && t[i] == u'\'') {
                // Q'<open>text<close>': the text ends at the closing character before a quote.
                if (i + 1 >= n) {
                    unclosed();
                    break;
                }
                const QChar close = q_literal_close(t[i + 1]);
                // In q'[ab]' i stands at 1, on the quote; j starts at 3, stops at 5 on the
                // bracket, and the scan goes on from 7.
                qsizetype j = i + 2;
                while (j + 1 < n && !(t[j] == close && t[j + 1] == u'\'')) ++j;
                if (j + 1 >= n) {
                    unclosed();
                    break;
                }
                i = j + 2;
                continue;
            }
            out.words.push_back({w, false});
            continue;
        }
        if (c == u'\'' || c == u'"') {
            QString content;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (t[j] == c) {
                    // A doubled quote stays inside the text: "A""B" is the single name A"B, as the
                    // server reads it.
                    if (j + 1 < n && t[j + 1] == c) {
                        content += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                content += t[j++];
            }
            if (!closed) {
                unclosed();
                break;
            }
            // A '...' literal is data and is dropped, but a quoted identifier can still name a
            // routine, so it is kept and marked.
            if (c == u'"') out.words.push_back({content.toUpper(), true});
            i = j + 1;
            continue;
        }
        if (c == u'-' && i + 1 < n && t[i + 1] == u'-') {
            // A condition is pasted into a larger statement, where a trailing "--" would cut off
            // whatever follows on the same line.
            if (condition) {
                out.error = QStringLiteral("Text filter ne sme vsebovati komentarja (\"--\").");
                break;
            }
            while (i < n && t[i] != u'\n' && t[i] != u'\r') ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && t[i + 1] == u'*') {
            if (condition) {
                out.error = QStringLiteral("Text filter ne sme vsebovati komentarja (\"/*\").");
                break;
            }
            const qsizetype end = t.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (condition) {
            if (c == u';') {
                out.error = QStringLiteral("Text filter ne sme vsebovati znaka \";\".");
            } else if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                // Refused at once, not by the total: "1=1) OR (1=1" ends at depth 0, yet its first
                // ")" would close a parenthesis of the surrounding statement.
                if (--depth < 0) out.error = QStringLiteral("Oklepaji v text filtru niso uravnoteženi.");
            } else if (c.unicode() < 32 && !c.isSpace()) {
                out.error = QStringLiteral("Text filter vsebuje nedovoljen znak.");
            }
        }
        ++i;
    }
    // What is left here is a "(" without its partner; too many ")" were caught in the loop.
    if (out.error.isEmpty() && condition && depth != 0)
        out.error = QStringLiteral("Oklepaji v text filtru niso uravnoteženi.");
    return out;
}

}  // namespace

QString user_sql_text_error(const QString& text, UserSqlKind kind) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return kind == UserSqlKind::Condition ? QStringLiteral("Text filter je prazen.") : QStringLiteral("Poizvedba je prazna.");
    const UserSqlScan s = scan_user_sql(t, kind);
    if (!s.error.isEmpty()) return s.error;
    const QString who = check_subject(kind);
    for (std::size_t k = 0; k < s.words.size(); ++k) {
        const UserSqlWord& w = s.words[k];
        // This name and the next are tested ahead of the quoted-word skip, so writing them in
        // double quotes is refused as well.
        if (w.text == u"GEN_ID") return who + QStringLiteral(" ne sme premikati generatorjev (GEN_ID).");
        if (w.text == u"RDB$SET_CONTEXT")
            return who + QStringLiteral(" ne sme nastavljati kontekstnih spremenljivk (RDB$SET_CONTEXT).");
        if (w.quoted) continue;
        if (w.text == u"NEXT" && k + 1 < s.words.size() && !s.words[k + 1].quoted && s.words[k + 1].text == u"VALUE")
            return who + QStringLiteral(" ne sme premikati generatorjev (NEXT VALUE FOR).");
        if (w.text == u"EXECUTE") return who + QStringLiteral(" ne sme vsebovati besede EXECUTE.");
        if (kind == UserSqlKind::Condition && condition_banned_words().contains(w.text))
            return "Text filter ne sme vsebovati besede " + w.text + ".";
    }
    return {};
}

QString user_sql_error(const QString& text, UserSqlKind kind, const QString& connection_name) {
    if (QString e = user_sql_text_error(text, kind); !e.isEmpty()) return e;
    // Scanned again because the text check returns only its message; `error` needs no look, as the
    // same scan has just passed.
    const UserSqlScan s = scan_user_sql(text.trimmed(), kind);
    QSet<QString> names;
    // The identifier "" gives an empty word, which must be sorted out before its first character
    // is read.
    for (const UserSqlWord& w : s.words)
        if (!w.text.isEmpty() && !w.text[0].isDigit()) names.insert(w.text);
    // A text such as 1=1 holds no names, so the catalogue is not queried.
    if (names.isEmpty()) return {};
    // Procedures, packaged ones included, and the functions written in PSQL; the external
    // functions of the old kind (UDF libraries) compute values only.
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection_name;
    // The caller gets the message below instead of an error box. A catalogue that cannot be read
    // refuses the text rather than letting it through unchecked.
    o.show_errors = false;
    if (!odpri_q(QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME), 'P' FROM RDB$PROCEDURES UNION ALL "
                                "SELECT TRIM(RDB$FUNCTION_NAME), 'F' FROM RDB$FUNCTIONS "
                                "WHERE COALESCE(RDB$LEGACY_FLAG, 0) = 0"),
                 q, o))
        return QStringLiteral("Seznama procedur in funkcij baze ni mogoče prebrati, zato besedila ne morem preveriti.");
    for (; !q->eof(); q->next()) {
        const QString name = q->field(0).as_string().trimmed();
        // Names are compared without regard to case or use: a column that shares its name with a
        // procedure is refused too.
        if (!names.contains(name.toUpper())) continue;
        return q->field(1).as_string() == u"P" ? check_subject(kind) + " ne sme klicati procedure " + name + "."
                                               : check_subject(kind) + " ne sme klicati funkcije " + name + ".";
    }
    return {};
}

}  // namespace zeter
