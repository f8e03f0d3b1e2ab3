/*
 * Builds the text of SQL conditions from a code list's filter entries and search fields; nothing
 * here runs a query or keeps state. GetFilter and quick_choice_filter_condition each join the
 * entries of d.filter into one condition without WHERE, the first also in filter mode.
 * quick_choice_condition turns a typed text into a condition and adds the filter's to it;
 * quick_choice_statement can place that result behind WHERE. An empty string means no condition,
 * so it is tested for before a joining AND is written.
 */
#include "codelists/code_list_conditions.h"

#include "core/lookups/code_list_registry.h"
#include "core/sql/conditions.h"
#include "core/text/number_text.h"
#include "core/text/sql_literals.h"
#include "core/text/text_helpers.h"

namespace zeter {

namespace {

// The B entry's condition text (" and (F<>0)" or " and (F=0)"), empty for other choices.
QString yes_no_condition(const TSifrantFilterPos& e) {
    const int choice = e.vrednost1.toInt();
    if (choice == 1) return " and (" + e.polje + "<>0)";
    if (choice == 2) return " and (" + e.polje + "=0)";
    return {};
}

// The range of a C, D, I or R entry through dodaj_pogoj; "F>=v1 AND F<=v2" in filter
// mode, " WHERE F>=v1 AND F<=v2" in SQL mode.
QString range_condition(const TSifrantFilterPos& e, bool filter_mode) {
    QString c;
    dodaj_pogoj(e.tip, e.polje + ">=#", e.vrednost1, c, filter_mode, e.tudi_nic1, 0, true);
    dodaj_pogoj(e.tip, e.polje + "<=#", e.vrednost2, c, filter_mode, e.tudi_nic2, 0, true);
    return c;
}

bool is_range_type(QChar t) { return t == u'C' || t == u'D' || t == u'I' || t == u'R'; }

QString wrapped(const QString& condition, bool negate) {
    return negate ? " AND (NOT (" + condition + "))" : " AND (" + condition + ")";
}

// Null, blank text and numbers equal to 0 ("0", "0.00") count as zero; other text that is no
// number does not.
bool variant_is_zero(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return true;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d == 0 : v.toString().trimmed().isEmpty();
}

}  // namespace

QString GetFilter(const Trec_sifrant& d, bool vse_filtre, bool afilter) {
    QString result;
    // max may exceed the entries really held, so the smaller of the two bounds the loop.
    const int n = std::min<int>(d.filter.max, static_cast<int>(d.filter.pos.size()));
    for (int i = 0; i < n; ++i) {
        const TSifrantFilterPos& e = d.filter.pos[static_cast<std::size_t>(i)];
        if (!vse_filtre && e.vrsta_filtra < 1) continue;
        const QChar tip = e.tip.toUpper();
        if (tip == u'B') {
            result += yes_no_condition(e);
            continue;
        }
        QString c;
        if (is_range_type(tip)) {
            c = range_condition(e, afilter);
        } else if (tip == u'T') {
            // Only vse_filtre lets an entry with vrsta_filtra below 1 get here; it then needs a
            // nonzero value. The field's text is itself the condition.
            if (variant_is_zero(e.vrednost1) && e.vrsta_filtra < 1) continue;
            c = e.polje;
        } else {
            continue;
        }
        // "WHERE x" gives " x": the blank behind the word stays.
        const QString lead = c.trimmed();
        if (lead.startsWith(QLatin1String("WHERE"), Qt::CaseInsensitive)) {
            int at = 0;
            while (at < c.size() && c[at].isSpace()) ++at;
            // " WHERE F>=1" has at = 1, so six characters go and " F>=1" remains.
            c = c.mid(at + 5);
        }
        if (c.isEmpty()) continue;
        result += wrapped(c, e.obratni_filter);
    }
    // Each piece starts with " AND" or " and"; dropping four characters frees the first one and
    // leaves its blank.
    if (!result.isEmpty()) result.remove(0, 4);
    return result;
}

// Unlike GetFilter it works in SQL mode only and passes over T entries; filter_na_query takes in
// entries whose vrsta_filtra is below 1.
QString quick_choice_filter_condition(const Trec_sifrant& d) {
    QString result;
    const int n = std::min<int>(d.filter.max, static_cast<int>(d.filter.pos.size()));
    for (int i = 0; i < n; ++i) {
        const TSifrantFilterPos& e = d.filter.pos[static_cast<std::size_t>(i)];
        if (e.vrsta_filtra < 1 && !d.filter_na_query) continue;
        const QChar tip = e.tip.toUpper();
        if (tip == u'B') {
            result += yes_no_condition(e);
        } else if (is_range_type(tip)) {
            QString c = range_condition(e, false);
            if (c.startsWith(QLatin1String(" WHERE "))) c.remove(0, 7);
            if (!c.isEmpty()) result += wrapped(c, e.obratni_filter);
        }
    }
    if (!result.isEmpty()) result.remove(0, 4);
    return result;
}

namespace {

bool is_text_type(QChar t) { return t == u'C' || t == u'M' || t == u'S' || t == u'V'; }

// One part's condition over the search fields: each field's in parentheses, joined by " or ".
QString part_condition(const Trec_sifrant& d, const QString& value, const QString& like, bool contains) {
    QStringList fields;
    const int n = std::min<int>(d.polja_pogoj.max, static_cast<int>(d.polja_pogoj.pos.size()));
    for (int i = 0; i < n; ++i) {
        const TPoljePogojPos& f = d.polja_pogoj.pos[static_cast<std::size_t>(i)];
        const QChar tip = f.tip.toUpper();
        if (is_text_type(tip)) {
            if (f.tocno && !contains)
                fields << "(upper(" + f.ime + ") = " + sql_quote(value) + ")";
            else
                fields << "(upper(" + f.ime + ")" + like + ")";
        } else if (tip == u'I') {
            // The value goes in unquoted, hence digits only; "12" gives (F=12) even when contains
            // is set, "12A" gives nothing for this field.
            if (is_all_digits(value)) fields << "(" + f.ime + "=" + value + ")";
        } else if (tip == u'D') {
            // A LIKE pattern never reads as a date: no condition.
        } else {
            fields << "(" + f.ime + " " + like.trimmed() + ")";
        }
    }
    return fields.join(QStringLiteral(" or "));
}

}  // namespace

QString quick_choice_condition(const Trec_sifrant& d, const QString& t, bool contains) {
    QString condition;
    // A list's own template replaces the search fields and ignores contains: "F=#" with AB becomes
    // F='AB'.
    if (!d.sql_pogoj.isEmpty()) {
        const QString quoted = sql_quote(t);
        for (const QChar c : d.sql_pogoj) condition += c == u'#' ? quoted : QString(c);
    } else {
        struct Part {
            QString value, like;
        };
        std::vector<Part> parts;
        if (contains) {
            QString rest = t;
            // At most five pieces are taken; blank ones use up a turn without adding a part.
            for (int i = 0; i < 5 && !rest.isEmpty(); ++i) {
                const QString piece = next_token(QStringLiteral("//"), rest).trimmed();
                if (!piece.isEmpty()) parts.push_back({piece, " like " + sql_quote("%" + piece + "%")});
            }
        } else if (!t.isEmpty()) {
            parts.push_back({t, " like " + sql_quote(t + "%")});
        }
        QStringList conditions;
        for (const Part& p : parts) {
            const QString c = part_condition(d, p.value, p.like, contains);
            // A part that no field can take is left out and does not narrow the search.
            if (!c.isEmpty()) conditions << c;
        }
        // "AB//CD" needs both pieces, each in any field: ((F like '%AB%' or ...) and (...)), with
        // F upper-cased.
        if (!conditions.isEmpty()) condition = "((" + conditions.join(QStringLiteral(") and (")) + "))";
    }
    const QString filter = quick_choice_filter_condition(d);
    if (!filter.isEmpty())
        condition = (condition.trimmed().isEmpty() ? QString() : " (" + condition + ") AND ") + " (" + filter + ") ";
    return condition;
}

QString quick_choice_statement(const QString& code_field, const QString& table, const QString& condition,
                               const QString& edit_filter) {
    QStringList where;
    if (!edit_filter.trimmed().isEmpty()) where << "(" + edit_filter.trimmed() + ")";
    if (!condition.trimmed().isEmpty()) where << condition.trimmed();
    // Two rows are enough to tell a single match from several.
    QString sql = "select first 2 " + code_field + " from " + table;
    if (!where.isEmpty()) sql += " where " + where.join(QStringLiteral(" and "));
    return sql;
}

}  // namespace zeter
