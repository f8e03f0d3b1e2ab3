/*
 * Fills the numbered codes of a subject or text template with values of the document the message
 * belongs to. expand_template_codes cuts the text into pieces, finds the next code and asks
 * template_code_value for its value, until no code is left to scan. Some values come straight from
 * the TemplateDocument, others from a query on the partner, the shop or the document's own table.
 * A value that cannot be found becomes an empty text, so a missing row shortens the message
 * instead of stopping it.
 */
#include "mail/compose/template_codes.h"

#include "core/db/query.h"
#include "core/settings/program_parameters.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"

#include <QDateTime>

#include <memory>
#include <vector>

namespace zeter {

namespace {

// The first column of the first row, or empty.
QVariant first_value(const QString& sql, const QStringList& params = {}) {
    // A failed query and one without rows both return an invalid QVariant, which turns into an
    // empty string; code 12 tests for it directly.
    std::unique_ptr<db::Query> q;
    const bool ok = params.isEmpty() ? odpri_q(sql, q, QString()) : odpri_q_param(sql, q, params);
    if (!ok || !q || q->is_empty()) return {};
    q->first();
    return q->field(0).value();
}

// Null, a value that is not a date, and a date that does not come out above 0 all give an empty
// text, so no placeholder date gets into a message.
QString date_text(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    const QDateTime dt = v.toDateTime();
    if (!dt.isValid()) return {};
    const DateValue d = encode_date_time(dt);
    return d > 0 ? format_date_time("DD.MM.YYYY", d) : QString();
}

// The document table when it is an identifier that the company database knows.
bool known_document_table(const QString& table) { return is_sql_identifier(table) && table_exists(table); }

// Ignores outer spaces, so whoever converts the text afterwards has to trim it too.
bool is_number(const QString& text) {
    bool ok = false;
    text.trimmed().toLongLong(&ok);
    return ok;
}

}  // namespace

// Works with or without the leading "#": "#3" and "3" both give code 3. A token that is not an
// integer and a number without a case give an empty text.
QString template_code_value(const TemplateDocument& doc, const QString& token) {
    QString t = token;
    if (t.startsWith('#')) t.remove(0, 1);
    bool ok = false;
    const int code = t.toInt(&ok);
    if (!ok) return {};
    const QString partner = QString::number(doc.partner);
    const QString shop = QString::number(doc.prodajalna);
    const QString year = QString::number(doc.leto_dok);
    const bool racun = doc.dokument.compare("QO_RACUN", Qt::CaseInsensitive) == 0;
    switch (code) {
    case 1:
        return doc.stevilka_dok;
    case 2:
        return QString::number(doc.leto_dok);
    case 3:
        return format_date_time("DD.MM.YYYY", doc.datum_dok);
    case 4:
        // Partner 0 means that the document has none, so the query is spared.
        if (doc.partner == 0) return {};
        return first_value("SELECT NAZIV FROM PARTNER WHERE SIFRA = " + partner).toString().trimmed();
    case 5:
        return doc.prodajalna != 0 ? shop : QString();
    case 6:
        if (doc.prodajalna == 0) return {};
        return first_value("SELECT NAZIV FROM QO_PRODAJALNA WHERE KUPEC = " + partner + " AND SIFRA = " + shop)
            .toString()
            .trimmed();
    case 7:
    case 9: {
        const QString field = code == 7 ? QStringLiteral("DATUM_VALUTE") : QStringLiteral("NAROCILO_STEVILKA");
        // A table name cannot be bound as a parameter and is joined into the SQL text, so it has
        // to pass this test first. A document table without the wanted column gives an empty
        // value.
        if (!known_document_table(doc.dokument) || !field_exists(field, doc.dokument)) return {};
        // The invoices' numbers are integers; other documents compare it as text.
        if (code == 7 && racun && !is_number(doc.stevilka_dok)) return {};
        const QString sql = "SELECT " + field + " FROM " + doc.dokument + " WHERE LETO = " + year +
                            " AND STEVILKA = :STEVILKA";
        // For an invoice's due date the number is brought to its plain integer form, so " 0042" is
        // looked up as "42". is_number above has made sure that it converts.
        const QString number = code == 7 && racun ? QString::number(doc.stevilka_dok.trimmed().toLongLong())
                                                  : doc.stevilka_dok;
        const QVariant v = first_value(sql, {"STEVILKA", number});
        return code == 7 ? date_text(v) : v.toString().trimmed();
    }
    case 8:
        return first_value("SELECT KONTAKTNA_OSEBA FROM PARTNER WHERE SIFRA = " + partner).toString().trimmed();
    case 12: {
        if (!racun) return {};
        QVariant uporabnik = 0;
        get_program_parameter("UPORABNIK", uporabnik);
        if (uporabnik.toInt() != 4 || !is_number(doc.stevilka_dok)) return {};
        const QVariant v = first_value(
            "SELECT NAZIV1 FROM QO_DN_NALOG WHERE RACUN_LETO = " + year + " AND RACUN_STEVILKA = :STEVILKA",
            {"STEVILKA", QString::number(doc.stevilka_dok.trimmed().toLongLong())});
        // Without a row the label is left out as well, so it does not stand alone in the text.
        if (!v.isValid()) return {};
        return QString::fromUtf8("Št. škodnega spisa: ") + v.toString().trimmed();
    }
    default:
        return {};
    }
}

// Each round replaces one code throughout the unscanned pieces. With document number 7, "A #1 B
// #3" becomes "A ", "7" and " B #3 ", and the next round finds "#3" in the last piece. The loop
// ends because each round takes at least one "#" out of the pieces still to be scanned.
QString expand_template_codes(const TemplateDocument& doc, const QString& text) {
    // The work text as pieces: those still to be scanned and the values put in (or
    // the text after a lone "#"), which are never scanned again.
    struct Piece {
        QString text;
        bool scan;
    };
    std::vector<Piece> w{{text + ' ', true}};
    for (;;) {
        std::size_t at = 0;
        int pos = -1;
        for (; at < w.size(); ++at)
            if (w[at].scan && (pos = int(w[at].text.indexOf('#'))) >= 0) break;
        if (pos < 0) break;
        const QString& s = w[at].text;
        // Takes the whole run of digits, so "#12" is read as code 12 and not as code 1 followed by
        // a 2.
        int end = pos + 1;
        while (end < s.size() && (s[end] == '#' || (s[end] >= '0' && s[end] <= '9'))) ++end;
        const QString token = s.mid(pos, end - pos);
        if (token == "#") {
            for (Piece& p : w) p.scan = false;  // this "#" and every code after it stay
            break;
        }
        const QString value = template_code_value(doc, token);
        std::vector<Piece> next;
        for (const Piece& p : w) {
            if (!p.scan) {
                next.push_back(p);
                continue;
            }
            const QStringList parts = p.text.split(token);
            for (int i = 0; i < parts.size(); ++i) {
                // The value goes in between two parts, marked as not to be scanned: a partner's
                // name that contains "#3" stays as it is.
                if (i > 0) next.push_back({value, false});
                if (!parts[i].isEmpty()) next.push_back({parts[i], true});
            }
        }
        w = std::move(next);
    }
    QString result;
    for (const Piece& p : w) result += p.text;
    // Also takes off the space that was added to the text at the start.
    return result.trimmed();
}

}  // namespace zeter
