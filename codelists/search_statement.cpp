/*
 * Turns a descriptor and a typed text into a SELECT in two stages: sifrant_search_condition makes
 * the WHERE part, then nastavi_sql_select_order puts columns and table before it and adds the
 * filter. The text becomes a few "like" patterns, which field_condition fits to the type of each
 * search field. The order is kept apart until SifrantSearch::statement joins it, so a caller can
 * put its own sort field first. An empty string means "nothing to search" at each stage and has to
 * be tested before more SQL is joined to it.
 */
#include "codelists/search_statement.h"

#include "core/lookups/code_list_registry.h"
#include "core/sql/secret_masking.h"
#include "core/text/sql_literals.h"

namespace zeter {

namespace {

// toLongLong also accepts a leading plus sign and surrounding blanks, so the characters are
// checked as well: the text goes into the SQL unquoted.
bool is_whole_nonzero(const QString& s) {
    bool ok = false;
    const qint64 n = s.toLongLong(&ok);
    if (!ok || n == 0) return false;
    for (const QChar c : s)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'-') return false;
    return true;
}

QString field_condition(const TPoljePogojPos& field, const QStringList& patterns) {
    // The length is that of the whole pattern: "like 'A%'" has 9 characters, so one letter is
    // enough for a prefix, while "like '12345%'" has the 13 a DAVCNA field needs. A shorter
    // pattern is left out for this field only.
    const int shortest = field.ime.contains(QLatin1String("DAVCNA")) ? 13 : 9;
    QStringList parts;
    for (const QString& raw : patterns) {
        const QString p = raw.trimmed();
        if (p.size() < shortest) continue;
        if (field.tip == u'C') {
            parts << "(upper(" + field.ime + ") " + p + ")";
        } else if (field.tip == u'I') {
            if (p.size() > 7 && p.startsWith(QLatin1String("like"))) {
                // Drops the 6 characters up to the opening quote and the 2 at the end: "like
                // '12%'" leaves 12, compared with "=". From "like '%12%'" the rest is "%12", which
                // is no number and adds no condition.
                const QString rest = p.mid(6, p.size() - 8);
                if (is_whole_nonzero(rest)) parts << "(" + field.ime + "=" + rest + ")";
            }
        }
    }
    return parts.join(QStringLiteral(" and "));
}

}  // namespace

QString SifrantSearch::statement(const QString& pred_sql_order) const {
    if (!valid()) return {};
    // Nothing is put between the two parts, so pred_sql_order has to bring its own comma.
    const QString order = pred_sql_order + sql_order;
    return order.isEmpty() ? sql_select : sql_select + " order by " + order;
}

QString sifrant_search_condition(const Trec_sifrant& d, const QString& text, bool isci_obstoj) {
    const QString t = text.toUpper();
    if (!d.sql_pogoj.isEmpty()) {
        if (t.trimmed().isEmpty()) return {};
        QString condition;
        const QString quoted = sql_quote(t);
        for (const QChar c : d.sql_pogoj) {
            if (c == u'#')
                condition += quoted;
            else
                condition += c;
        }
        return condition;
    }
    QStringList patterns;
    if (isci_obstoj) {
        const QStringList words = t.split(QStringLiteral("//"));
        // The limit counts pieces, empty ones included: in "a////b" the empty middle piece uses up
        // one of the five.
        for (int i = 0; i < words.size() && i < 5; ++i) {
            const QString word = words[i].trimmed();
            if (!word.isEmpty()) patterns << " like " + sql_quote("%" + word + "%");
        }
    } else if (!t.isEmpty()) {
        patterns << " like " + sql_quote(t + "%");
    }
    if (patterns.isEmpty()) return {};
    QString condition;
    for (int i = 0; i < d.polja_pogoj.max && i < static_cast<int>(d.polja_pogoj.pos.size()); ++i) {
        const QString c = field_condition(d.polja_pogoj.pos[static_cast<std::size_t>(i)], patterns);
        if (!c.isEmpty()) condition += " or (" + c + ")";
    }
    if (condition.startsWith(QLatin1String(" or "))) condition.remove(0, 4);
    return condition;
}

SifrantSearch nastavi_sql_select_order(const Trec_sifrant& d, const QString& table, const QStringList& columns,
                                       const QString& text, bool isci_obstoj, const QString& filter_text,
                                       bool napredno_iskanje, const QString& advanced_condition,
                                       const QString& advanced_order) {
    SifrantSearch s;
    // A password or key column is never read into a result.
    QStringList shown = columns;
    shown.removeIf([](const QString& c) { return is_secret_column(c); });
    if (shown.isEmpty() || shown.contains(QStringLiteral("*"))) shown = QStringList{QStringLiteral("*")};
    const QString head = "select " + shown.join(QStringLiteral(", ")) + " from " + table + " where ";
    if (napredno_iskanje) {
        if (advanced_condition.trimmed().isEmpty()) return s;
        s.sql_select = head + advanced_condition;
        // The search never shows rows the table's filter hides.
        if (!filter_text.trimmed().isEmpty())
            s.sql_select = head + " (" + advanced_condition + ") AND  (" + filter_text + ") ";
        s.sql_order = advanced_order;
        return s;
    }
    QString condition = sifrant_search_condition(d, text, isci_obstoj);
    // Nothing to search for: no statement, rather than one that ends in " where ".
    if (condition.isEmpty()) return s;
    // The condition may be a chain of "or"; without the brackets AND would bind to its last part
    // only and the filter would not apply to the others.
    if (!filter_text.trimmed().isEmpty()) condition = " (" + condition + ") AND  (" + filter_text + ") ";
    s.sql_select = head + condition;
    s.sql_order = d.sql_order;
    return s;
}

}  // namespace zeter
