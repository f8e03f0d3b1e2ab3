/*
 * Turns comma-joined type lists of contact persons into codes, names and SQL row conditions, and
 * suggests a code for a new contact. next_type_code is the one parser; the other readers of a list
 * call it until it reports the list empty. contact_condition tests the types in C++ and names the
 * matching contacts by SIFRA, and contact_search_filter narrows that condition by name.
 */
#include "codelists/contacts/contact_types.h"

#include "core/db/query.h"
#include "core/settings/program_parameters.h"
#include "core/sql/open_helpers.h"

#include <QStringList>

namespace zeter {

namespace {

// The integer codes of a type list that fit a 32-bit integer.
QStringList type_codes(const QString& type_list) {
    // Codes are rewritten from the parsed number: "x,007,7" gives just "7", as the empty first
    // piece and numbers beyond 32 bits fail in toInt and repeats are dropped.
    QStringList codes;
    QString list = type_list.trimmed(), code;
    for (bool done = list.isEmpty(); !done;) {
        done = next_type_code(list, code);
        bool ok = false;
        const int n = code.toInt(&ok);
        if (ok && !codes.contains(QString::number(n))) codes << QString::number(n);
    }
    return codes;
}

int parameter_int(const QString& name) {
    QVariant v(0);
    get_program_parameter(name, v);
    return v.toString().trimmed().toInt();
}

}  // namespace

bool next_type_code(QString& list, QString& code) {
    code.clear();
    qsizetype i = 0;
    while (i < list.size() && list[i].isDigit() && list[i].unicode() < 128) ++i;
    code = list.left(i);
    while (i < list.size() && !(list[i].isDigit() && list[i].unicode() < 128)) ++i;
    // For "2,5,7" code is "2" and the list becomes "5,7"; the last call yields "7" and returns
    // true.
    list = list.mid(i).trimmed();
    return list.isEmpty();
}

bool has_allowed_type(const QString& list, const QString& allowed) {
    // The commas on both sides make whole codes match: 1 is not found in ",12,5,". The comparison
    // is textual, so allowed must hold no blanks.
    const QString within = QLatin1Char(',') + allowed + QLatin1Char(',');
    QString rest = list.trimmed(), code;
    if (rest.isEmpty()) return false;
    for (;;) {
        const bool done = next_type_code(rest, code);
        // Tested before done, because the call that empties the list also delivers its last code.
        if (!code.isEmpty() && within.contains(QLatin1Char(',') + code + QLatin1Char(','))) return true;
        if (done) return false;
    }
}

QString type_names(const QString& list, int max_length) {
    const QStringList codes = type_codes(list);
    if (codes.isEmpty()) return {};
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    // With errors silenced, a failed lookup gives an empty text, the same as a list without codes.
    o.show_errors = false;
    if (!odpri_q(QStringLiteral("SELECT SIFRA,NAZIV FROM TIP_KONTAKTNE_OSEBE  WHERE SIFRA IN (") +
                     codes.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY SIFRA "),
                 q, o))
        return {};
    QStringList names;
    for (q->first(); !q->eof(); q->next()) names << q->field(1).as_string().trimmed();
    return names.join(QLatin1Char(',')).left(max_length);
}

QString contact_condition(int partner, const QString& allowed) {
    QString condition = QStringLiteral(" (PARTNER = %1) ").arg(partner);
    if (allowed.trimmed().isEmpty()) return condition;
    std::unique_ptr<db::Query> q;
    QStringList parts;
    if (odpri_q(QStringLiteral("SELECT AUTO_ID,PARTNER,SIFRA,TIPI_KONTAKTNIH FROM KONTAKTNA_OSEBA WHERE PARTNER = %1")
                    .arg(partner),
                q, QString()))
        for (q->first(); !q->eof(); q->next())
            if (has_allowed_type(q->field(3).as_string(), allowed))
                parts << QStringLiteral(" (SIFRA = %1) ").arg(q->field(2).as_integer());
    // A failed query leaves parts empty too, so the list then shows no contact rather than ones of
    // other types.
    if (parts.isEmpty()) return condition + QStringLiteral(" AND (SIFRA = -1) ");
    // The outer brackets keep the OR list under the AND; without them SIFRA = 5 would let in
    // contact 5 of other partners.
    return condition + QStringLiteral(" AND (") + parts.join(QStringLiteral(" OR ")) + QStringLiteral(") ");
}

QString contact_search_filter(int partner, const QString& allowed, const QString& text) {
    const QString condition = contact_condition(partner, allowed);
    if (text.isEmpty()) return condition;
    std::unique_ptr<db::Query> q;
    const QString pattern = QLatin1Char('%') + text.toUpper() + QLatin1Char('%');
    if (!odpri_q_param(QStringLiteral("SELECT SIFRA FROM KONTAKTNA_OSEBA  WHERE PARTNER = :PARTNER AND "
                                      "((UPPER (IME) LIKE :VZOREC )  OR (UPPER (PRIIMEK) LIKE :VZOREC )) "),
                       q, {QStringLiteral("PARTNER"), QString::number(partner), QStringLiteral("VZOREC"), pattern}))
        return condition;
    QStringList parts;
    for (q->first(); !q->eof(); q->next()) parts << QStringLiteral(" (SIFRA = %1) ").arg(q->field(0).as_integer());
    if (parts.isEmpty()) return condition;
    return condition + QStringLiteral(" AND ( ") + parts.join(QStringLiteral(" OR ")) + QStringLiteral(" ) ");
}

int suggest_contact_code(int partner) {
    const int od = parameter_int(QStringLiteral("KONT_OSEBA_SIFRA_OD"));
    const int do_ = parameter_int(QStringLiteral("KONT_OSEBA_SIFRA_DO"));
    QString sql = QStringLiteral("SELECT MAX(SIFRA) AS SIFRA FROM KONTAKTNA_OSEBA WHERE PARTNER = :PARTNER");
    QStringList params{QStringLiteral("PARTNER"), QString::number(partner)};
    if (od != 0) {
        sql += QStringLiteral(" AND SIFRA >= :OD");
        params << QStringLiteral("OD") << QString::number(od);
    }
    if (do_ != 0) {
        sql += QStringLiteral(" AND SIFRA < :DO");
        params << QStringLiteral("DO") << QString::number(do_);
    }
    std::unique_ptr<db::Query> q;
    qint64 highest = 0;
    if (odpri_q_param(sql, q, params) && !q->eof()) highest = q->field(0).as_integer();
    // With KONT_OSEBA_SIFRA_OD at 100 a highest code of 0 is raised to 99, so 100 is suggested; a
    // highest code of 104 gives 105.
    if (od != 0 && highest < od - 1) highest = od - 1;
    return static_cast<int>(highest + 1);
}

QString join_type_codes(const QStringList& codes) {
    QString text;
    for (const QString& code : codes) {
        // The length is checked before adding, so the text can pass 180: at 179 characters the
        // code 12 is still added and makes 182.
        if (text.size() >= 180) break;
        if (!text.isEmpty()) text += QLatin1Char(',');
        text += code;
    }
    return text;
}

}  // namespace zeter
