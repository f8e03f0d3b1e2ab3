/*
 * Builds the filter and sort order of an advanced code-list search and keeps such searches in the
 * table NaprednoIskanje. sestavi_sql_iskanja turns up to three field conditions, each with a from
 * and a to value, and up to three sort keys into text, either as SQL or, with `display`, as
 * wording for the user. Values pass through typed_value, which checks them by field type, before
 * value_condition quotes them. Saved searches travel between the record and the table through
 * search_params and read_row, and stored_columns fixes the columns that are written.
 */
#include "codelists/search/advanced_search.h"

#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/text/sql_literals.h"

#include <QDate>
#include <QRegularExpression>

namespace zeter {

namespace {

bool is_text_field(QChar t) { return t == u'C' || t == u'M' || t == u'S'; }

// A blank name and the kNoField entry both mean that the slot is not in use.
bool no_field(const QString& f) { return f.trimmed().isEmpty() || f == kNoField; }

struct ValueResult {
    QString condition;
    QString error;
};

// The literal of a value as its field takes it.
std::optional<QString> typed_value(const QString& v, QChar type, QString& error) {
    // Checks the value by field type and brings it to one form; without a match `error` is set and
    // nothing is returned. Types not listed here take the value as typed.
    switch (type.unicode()) {
    case 'I': {
        static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
        if (!whole.match(v).hasMatch()) {
            error = "Vrednost \"" + v + "\" ni celo število!";
            return std::nullopt;
        }
        return v;
    }
    case 'N':
    case 'R': {
        std::optional<QString> n = slovenian_number(v);
        if (!n) error = "Vrednost \"" + v + "\" ni pravilno število (npr. 1234,30 ali 2.512.123,50)!";
        return n;
    }
    case 'D': {
        static const QRegularExpression date(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
        const QRegularExpressionMatch m = date.match(v);
        // QDate rejects days that do not exist, so 31.2.2024 fails although it fits the pattern. A
        // valid 5.3.2024 comes out padded as 05.03.2024.
        const QDate d = m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt())
                                     : QDate();
        if (!d.isValid()) {
            error = "Vrednost \"" + v + "\" ni pravilen datum (DD.MM.LLLL)!";
            return std::nullopt;
        }
        return d.toString(QStringLiteral("dd.MM.yyyy"));
    }
    default:
        return v;
    }
}

ValueResult value_condition(const QString& raw, bool to_value, QChar type, bool display) {
    ValueResult r;
    // A leading star means "contains" and a star further on means "begins with": *ana searches
    // anywhere in the field, ana* only at its start.
    const bool contains = raw.startsWith(u'*');
    const bool begins = !contains && raw.contains(u'*');
    QString v = raw;
    v.remove(u'*');
    v = v.trimmed();
    // Nothing left after removing stars and blanks means no condition and no error, so a lone star
    // restricts nothing.
    if (v.isEmpty()) return r;
    // Patterns are refused for decimal and date fields. Whole-number fields accept them, since the
    // stars are already gone when typed_value checks the digits: 12* becomes LIKE '12%'.
    if ((contains || begins) && (type == u'N' || type == u'R' || type == u'D')) {
        r.error = QStringLiteral("Zvezdica (*) je dovoljena samo pri celoštevilskih in alfanumeričnih poljih!");
        return r;
    }
    const std::optional<QString> literal = typed_value(v, type, r.error);
    if (!literal) return r;
    // A star takes precedence over the value's place: a pattern in the "to" value gives LIKE as
    // well, not an upper bound.
    if (contains) {
        r.condition = display ? "VSEBUJE " + sql_quote(*literal) : "LIKE " + sql_quote('%' + *literal + '%');
    } else if (begins) {
        r.condition = display ? QString::fromUtf8("SE-ZAČNE-Z ") + sql_quote(*literal)
                              : "LIKE " + sql_quote(*literal + '%');
    } else if (!to_value) {
        r.condition = ">=" + sql_quote(*literal);
    } else if (is_text_field(type)) {
        // The added character has a higher code than the Slovenian letters. Where text is compared
        // by character code, a bound of LJ therefore also takes in LJUBLJANA, which a plain <=
        // 'LJ' would leave out.
        r.condition = "<=" + sql_quote(*literal + QChar(0x02D9));
    } else {
        r.condition = "<=" + sql_quote(*literal);
    }
    return r;
}

struct FieldResult {
    QString condition;
    std::optional<SearchValueError> error;
};

// Builds the bracketed condition of one field from its two values; an unused field or two empty
// values give an empty one. Errors carry the condition number n and which value, 1 or 2, was at
// fault.
FieldResult field_condition(int n, const QString& field, QChar type, const QString& v1, const QString& v2, int op,
                            bool display) {
    FieldResult r;
    if (no_field(field)) return r;
    // The field name is put into the SQL text as it stands, not as a quoted literal, so it must be
    // a plain identifier.
    if (!is_sql_identifier(field)) {
        r.error = SearchValueError{n, 1, "Nepoznano polje " + field};
        return r;
    }
    const ValueResult a = value_condition(v1, false, type, display);
    if (!a.error.isEmpty()) {
        r.error = SearchValueError{n, 1, a.error};
        return r;
    }
    const ValueResult b = value_condition(v2, true, type, display);
    if (!b.error.isEmpty()) {
        r.error = SearchValueError{n, 2, b.error};
        return r;
    }
    QString c1 = a.condition, c2 = b.condition;
    // A lone second value moves to the first place, so an empty c1 after this means that neither
    // value was given.
    if (c1.isEmpty()) std::swap(c1, c2);
    if (c1.isEmpty()) return r;
    const QString name = !display && is_text_field(type) ? "upper(" + field + ")" : field;
    QString t = "(" + name + " " + c1 + ")";
    if (!c2.isEmpty()) {
        const QString word = display ? (op == 1 ? " ALI " : " IN ") : (op == 1 ? " or " : " and ");
        // For CENA of type N from 10 to 20 this gives ((CENA >='10') and (CENA <='20')). The outer
        // brackets keep the pair together when other conditions are joined to it.
        t = "(" + t + word + "(" + name + " " + c2 + "))";
    }
    r.condition = t;
    return r;
}

QString join_word(int op, bool display) {
    return display ? (op == 1 ? QStringLiteral(" ALI ") : QStringLiteral(" IN "))
                   : (op == 1 ? QStringLiteral(" or ") : QStringLiteral(" and "));
}

}  // namespace

// Turns a number with a decimal comma into one with a decimal point, keeping the sign and every
// decimal. Dots are accepted only between full groups of three digits: 2.512.123,50 becomes
// 2512123.50 and 1.234 becomes 1234, while 12.50 is refused.
std::optional<QString> slovenian_number(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^([+-]?)(\\d+)(?:,(\\d+))?$"));
    static const QRegularExpression grouped(QStringLiteral("^([+-]?)(\\d{1,3}(?:\\.\\d{3})+)(?:,(\\d+))?$"));
    const QString t = text.trimmed();
    QRegularExpressionMatch m = plain.match(t);
    if (!m.hasMatch()) m = grouped.match(t);
    if (!m.hasMatch()) return std::nullopt;
    QString digits = m.captured(2);
    digits.remove(u'.');
    QString out = m.captured(1) + digits;
    if (!m.captured(3).isEmpty()) out += "." + m.captured(3);
    return out;
}

// Fills sql_pogoj, sql_order and mem_tbl_index of the record; they are complete only when no error
// is returned. The first error found ends the work, conditions being checked before sort fields.
std::optional<SearchValueError> sestavi_sql_iskanja(rec_sifrant_iskanje& e, bool display, const QString& code_field) {
    e.sql_pogoj.clear();
    e.sql_order.clear();
    e.mem_tbl_index.clear();
    const FieldResult f1 = field_condition(1, e.polje1, e.tip_polje1, e.polje1_vr1, e.polje1_vr2, e.operator_p1, display);
    if (f1.error) return f1.error;
    const FieldResult f2 = field_condition(2, e.polje2, e.tip_polje2, e.polje2_vr1, e.polje2_vr2, e.operator_p2, display);
    if (f2.error) return f2.error;
    const FieldResult f3 = field_condition(3, e.polje3, e.tip_polje3, e.polje3_vr1, e.polje3_vr2, e.operator_p3, display);
    if (f3.error) return f3.error;
    QString c = f1.condition;
    if (!f2.condition.isEmpty()) c = c.isEmpty() ? f2.condition : c + join_word(e.operator_p1_p2, display) + f2.condition;
    if (!f3.condition.isEmpty())
        c = c.isEmpty() ? f3.condition : "(" + c + ")" + join_word(e.operator_p2_p3, display) + f3.condition;
    e.sql_pogoj = c;

    QStringList keys;
    bool has_code = false;
    const QString desc = display ? QString::fromUtf8(" PADAJOČE") : QStringLiteral(" DESC");
    const QString sorts[3] = {e.sort_polje1, e.sort_polje2, e.sort_polje3};
    const int dirs[3] = {e.sort_nacin1, e.sort_nacin2, e.sort_nacin3};
    for (int i = 0; i < 3; ++i) {
        if (no_field(sorts[i])) continue;
        // Zeros stand for the condition and value numbers, because a sort field belongs to none of
        // the three conditions.
        if (!is_sql_identifier(sorts[i])) return SearchValueError{0, 0, "Nepoznano polje " + sorts[i]};
        if (sorts[i].compare(code_field, Qt::CaseInsensitive) == 0) has_code = true;
        keys << sorts[i] + (dirs[i] == 1 ? desc : QString());
    }
    // The code comes last as a tie-breaker, so that rows equal in the chosen keys are ordered by
    // code. It is left out when the user already sorts by it, in either direction.
    if (!has_code && is_sql_identifier(code_field)) keys << code_field;
    e.sql_order = keys.join(u',');
    // In SQL form "NAZIV DESC,SIFRA" becomes "NAZIV;SIFRA": the field names alone, without
    // direction, separated by semicolons.
    e.mem_tbl_index = QString(e.sql_order).remove(QStringLiteral(" DESC")).replace(u',', u';');
    return std::nullopt;
}

// ---- NaprednoIskanje ----------------------------------------------------------------

namespace {

// The order matters: search_params pairs these names with its values by position. AUTO_ID is not
// among them, because the insert leaves it to the database and reads it back.
const QStringList& stored_columns() {
    static const QStringList c = {
        "NAZIV_ISKANJA", "IME_PROGRAMA", "IME_SIFRANTA", "POLJE1",      "POLJE1_VR1",    "POLJE1_VR2",
        "POLJE2",        "POLJE2_VR1",   "POLJE2_VR2",   "POLJE3",      "POLJE3_VR1",    "POLJE3_VR2",
        "OPERATOR_P1",   "OPERATOR_P2",  "OPERATOR_P3",  "UPOSTEVAJ_P1", "UPOSTEVAJ_P2", "UPOSTEVAJ_P3",
        "OPERATOR_P1_P2", "OPERATOR_P2_P3", "SORT_POLJE1", "SORT_POLJE2", "SORT_POLJE3", "SORT_NACIN1",
        "SORT_NACIN2",   "SORT_NACIN3",  "PRIVZETO_ISKANJE", "HITRA_TIPKA"};
    return c;
}

SqlParams search_params(const rec_sifrant_iskanje& e) {
    // One value for each name in stored_columns, in the same order; a new column has to be added
    // at the same place in both lists and in read_row. Texts are trimmed and flags stored as 1 or
    // 0.
    const QVariantList v = {e.naziv_iskanja.trimmed(), e.ime_programa.trimmed(), e.ime_sifranta.trimmed(),
                            e.polje1.trimmed(),        e.polje1_vr1.trimmed(),   e.polje1_vr2.trimmed(),
                            e.polje2.trimmed(),        e.polje2_vr1.trimmed(),   e.polje2_vr2.trimmed(),
                            e.polje3.trimmed(),        e.polje3_vr1.trimmed(),   e.polje3_vr2.trimmed(),
                            e.operator_p1,             e.operator_p2,            e.operator_p3,
                            e.upostevaj_p1 ? 1 : 0,    e.upostevaj_p2 ? 1 : 0,   e.upostevaj_p3 ? 1 : 0,
                            e.operator_p1_p2,          e.operator_p2_p3,         e.sort_polje1.trimmed(),
                            e.sort_polje2.trimmed(),   e.sort_polje3.trimmed(),  e.sort_nacin1,
                            e.sort_nacin2,             e.sort_nacin3,            e.privzeto_iskanje ? 1 : 0,
                            e.hitra_tipka.trimmed()};
    SqlParams p;
    for (int i = 0; i < stored_columns().size(); ++i) p.push_back({stored_columns()[i], v[i]});
    return p;
}

rec_sifrant_iskanje read_row(const db::Query& q) {
    auto s = [&q](const char* f) { return q.field(QString::fromLatin1(f)).as_string().trimmed(); };
    auto n = [&q](const char* f) { return static_cast<int>(q.field(QString::fromLatin1(f)).as_integer()); };
    rec_sifrant_iskanje e;
    e.auto_id = n("AUTO_ID");
    e.naziv_iskanja = s("NAZIV_ISKANJA");
    e.ime_programa = s("IME_PROGRAMA");
    e.ime_sifranta = s("IME_SIFRANTA");
    e.polje1 = s("POLJE1"), e.polje1_vr1 = s("POLJE1_VR1"), e.polje1_vr2 = s("POLJE1_VR2");
    e.polje2 = s("POLJE2"), e.polje2_vr1 = s("POLJE2_VR1"), e.polje2_vr2 = s("POLJE2_VR2");
    e.polje3 = s("POLJE3"), e.polje3_vr1 = s("POLJE3_VR1"), e.polje3_vr2 = s("POLJE3_VR2");
    e.operator_p1 = n("OPERATOR_P1"), e.operator_p2 = n("OPERATOR_P2"), e.operator_p3 = n("OPERATOR_P3");
    e.upostevaj_p1 = n("UPOSTEVAJ_P1") != 0, e.upostevaj_p2 = n("UPOSTEVAJ_P2") != 0;
    e.upostevaj_p3 = n("UPOSTEVAJ_P3") != 0;
    e.operator_p1_p2 = n("OPERATOR_P1_P2"), e.operator_p2_p3 = n("OPERATOR_P2_P3");
    e.sort_polje1 = s("SORT_POLJE1"), e.sort_polje2 = s("SORT_POLJE2"), e.sort_polje3 = s("SORT_POLJE3");
    e.sort_nacin1 = n("SORT_NACIN1"), e.sort_nacin2 = n("SORT_NACIN2"), e.sort_nacin3 = n("SORT_NACIN3");
    e.privzeto_iskanje = n("PRIVZETO_ISKANJE") != 0;
    e.hitra_tipka = s("HITRA_TIPKA");
    return e;
}

}  // namespace

bool saved_searches_available() { return table_exists(kSearchTable); }

std::optional<rec_sifrant_iskanje> read_saved_search(const QString& program, const QString& code_list, QChar tipka,
                                                     int id) {
    if (!saved_searches_available()) return std::nullopt;
    const QString base =
        QStringLiteral("select * from NaprednoIskanje where ime_programa = :P and ime_sifranta = :S");
    // Names and values alternate. first_of holds this list by reference, so the branches below can
    // append their own parameter before calling it.
    QStringList params = {QStringLiteral("P"), program, QStringLiteral("S"), code_list};
    std::unique_ptr<db::Query> q;
    auto first_of = [&](const QString& sql) -> std::optional<rec_sifrant_iskanje> {
        if (!odpri_q_param(sql, q, params) || q->eof()) return std::nullopt;
        return read_row(*q);
    };
    // An id takes precedence over a shortcut key. Program and code list still apply, so the id of
    // a search saved for another list finds nothing.
    if (id >= 0) {
        params << QStringLiteral("ID") << QString::number(id);
        return first_of(base + " and auto_id = :ID");
    }
    if (!tipka.isNull()) {
        params << QStringLiteral("K") << QString(tipka.toUpper());
        return first_of(base + " and hitra_tipka = :K order by auto_id");
    }
    // With neither id nor key the search marked as default is taken, the oldest id if several are
    // marked, and failing that the one with the highest id.
    if (auto d = first_of(base + " and privzeto_iskanje <> 0 order by auto_id")) return d;
    return first_of(base + " order by auto_id desc");
}

// Updates the search under its auto_id, or inserts it when the id is negative. Returns the id the
// row now has, or -1 on failure.
int write_saved_search(const rec_sifrant_iskanje& e) {
    const SqlParams params = search_params(e);
    if (e.auto_id >= 0) {
        QStringList sets;
        for (const QString& c : stored_columns()) sets << c + " = :" + c;
        SqlParams p = params;
        // The id goes into a copy, because the insert below may still need the list without it.
        p.push_back({QStringLiteral("ID"), e.auto_id});
        SqlResult r;
        if (!execute_sql_params("update NaprednoIskanje set " + sets.join(", ") + " where auto_id = :ID", p, {}, true,
                                0, &r))
            return -1;
        // No row affected means that the id is no longer in the table; the search is then inserted
        // and gets a new id, so callers have to keep the returned one.
        if (r.rows_affected > 0) return e.auto_id;
    }
    QStringList names;
    for (const QString& c : stored_columns()) names << ":" + c;
    SqlResult r;
    if (!execute_sql_params("insert into NaprednoIskanje (" + stored_columns().join(", ") + ") values (" +
                                names.join(", ") + ") returning AUTO_ID",
                            params, {}, true, 0, &r))
        return -1;
    if (r.returned.empty() || !r.returned[0].isValid()) return -1;
    return r.returned[0].toInt();
}

// The row is matched by id alone, without the program and code list that read_saved_search also
// asks for.
bool delete_saved_search(int auto_id) {
    return execute_sql_params(QStringLiteral("delete from NaprednoIskanje where auto_id = :ID"),
                              {{QStringLiteral("ID"), auto_id}});
}

}  // namespace zeter
