/*
 * Loads all postings that share the key of one posting, works out their kinds and running
 * balances, and then matches charges with payments in three passes. The first query gives the key
 * and the side of the account, the second the rows in id order, on which both the balances and the
 * matching depend. Everything is built in a local vector and moved to the caller at the end, so an
 * early return leaves the caller's data alone.
 */
#include "webservices/ledger/open_item_states.h"

#include "core/db/query.h"
#include "core/settings/program_parameters.h"
#include "core/sql/open_helpers.h"
#include "schema/parameter_store.h"

#include <cmath>
#include <map>
#include <memory>

namespace zeter::ledger {

namespace {

// A difference of 0.005 therefore counts as zero and one of 0.01 does not.
constexpr long double kTolerance = 0.006L;

// Amounts come as the database layer's currency: fixed point with four decimals.
long double currency(const db::Field& f) { return std::round(static_cast<long double>(f.as_double()) * 10000.0L) / 10000.0L; }

}  // namespace

bool money_positive(long double value) { return value > kTolerance; }
bool money_negative(long double value) { return value < -kTolerance; }
// Both this and money_nonzero() are strict, so a value exactly at the tolerance is neither zero
// nor nonzero.
bool money_zero(long double value) { return std::fabs(value) < kTolerance; }
bool money_nonzero(long double value) { return std::fabs(value) > kTolerance; }

bool program_parameter_flag(const QString& name, const QString& connection_name, const QString& program,
                            TParameterStore* store) {
    // The cast gives null when the program's parameters are of another class, and that null is
    // passed on.
    if (!store) store = dynamic_cast<TParameterStore*>(program_parameters());
    return get_program_parameter(store, name, connection_name, program, false, u'L').toBool();
}

void compute_open_item_states(int id, int& position, ttstanje_racuna& states, const QString& connection_name,
                              TParameterStore* store) {
    const bool by_cost_centre =
        program_parameter_flag(QStringLiteral("KONTNE_KARTICE_SALDAK_SM_ZAPIREM_PO_SM"), connection_name,
                               QStringLiteral("TQ"), store);
    std::unique_ptr<db::Query> head;
    // Although the join is a LEFT JOIN, a posting whose account is missing from KONTO is dropped,
    // because comparisons with its NULL columns are not true. is_empty() is reached only when the
    // query has opened.
    if (!odpri_q_param(QStringLiteral("SELECT TQ_KNJIZBA.KONTO,TQ_KNJIZBA.PARTNER,TQ_KNJIZBA.DEBET,TQ_KNJIZBA.KREDIT, "
                                      "TQ_KNJIZBA.SIFRA_VALUTE, TQ_KNJIZBA.VALUTA_DEBET,TQ_KNJIZBA.VALUTA_KREDIT, "
                                      "TQ_KNJIZBA.VEZA,TQ_KNJIZBA.LETO_VEZA,TQ_KNJIZBA.SM,KONTO.STRAN_SALDAKONTI "
                                      "FROM TQ_KNJIZBA LEFT JOIN KONTO ON (TQ_KNJIZBA.KONTO=KONTO.SIFRA) "
                                      "WHERE TQ_KNJIZBA.ID_KNJIZBA=:ID_KNJIZBA AND POSTAJA='' AND "
                                      "((KONTO.SALDAKONTO <> 0) OR ((KONTO.VNOS_VEZE <> 0) AND (TQ_KNJIZBA.VEZA <> '')))"),
                       head, {QStringLiteral("ID_KNJIZBA"), QString::number(id)}, connection_name) ||
        head->is_empty())
        return;

    QString sql = QStringLiteral(
        "SELECT * FROM TQ_KNJIZBA WHERE KONTO=:KONTO AND PARTNER=:PARTNER AND VEZA=:VEZA AND LETO_VEZA=:LETO_VEZA "
        "AND POSTAJA='' ");
    // Names and values alternate, and each name must match a placeholder in the statement.
    QStringList params = {QStringLiteral("KONTO"),     head->field(QStringLiteral("KONTO")).as_string(),
                          QStringLiteral("PARTNER"),   QString::number(head->field(QStringLiteral("PARTNER")).as_integer()),
                          QStringLiteral("VEZA"),      head->field(QStringLiteral("VEZA")).as_string(),
                          QStringLiteral("LETO_VEZA"), QString::number(head->field(QStringLiteral("LETO_VEZA")).as_integer())};
    if (by_cost_centre) {
        const db::Field sm = head->field(QStringLiteral("SM"));
        sql += QStringLiteral(" AND SM=:SM");
        // The cost centre column may be text or a number; text is passed on unchanged so that
        // codes such as "01" keep their zeros.
        params << QStringLiteral("SM")
               << (db::is_text_type(sm.type()) ? sm.as_string() : QString::number(sm.as_integer()));
    }
    // In posting order, so that balances and matching do not depend on how the database
    // happens to return the rows.
    sql += QStringLiteral(" ORDER BY ID_KNJIZBA");
    // Any value other than 1 makes the account credit-sided.
    const bool debit_side = head->field(QStringLiteral("STRAN_SALDAKONTI")).as_integer() == 1;
    std::unique_ptr<db::Query> rows;
    if (!odpri_q_param(sql, rows, params, connection_name)) return;

    // Dates become local date-times, which costs a time-zone lookup each: the few
    // distinct dates of an open item are converted once.
    std::map<QDate, QDateTime> dates;
    auto date_time = [&](const db::Field& f) {
        // Only plain dates go through the cache, since a QDate key would lose the time of day of
        // other values.
        if (f.type() != db::FieldType::Date || f.is_null()) return f.as_date_time();
        const QDate d = f.value().toDate();
        auto it = dates.find(d);
        if (it == dates.end()) it = dates.emplace(d, f.as_date_time()).first;
        return it->second;
    };
    ttstanje_racuna out;
    out.reserve(static_cast<std::size_t>(rows->record_count()));
    // Column positions are looked up once here instead of by name for every row.
    const int f_id = rows->field_index(QStringLiteral("ID_KNJIZBA"));
    const int f_debet = rows->field_index(QStringLiteral("DEBET"));
    const int f_kredit = rows->field_index(QStringLiteral("KREDIT"));
    const int f_valuta_debet = rows->field_index(QStringLiteral("VALUTA_DEBET"));
    const int f_valuta_kredit = rows->field_index(QStringLiteral("VALUTA_KREDIT"));
    const int f_datum = rows->field_index(QStringLiteral("DATUM_DOKUMENTA"));
    const int f_rok = rows->field_index(QStringLiteral("ROK_PLACILA"));
    const int f_valuta = rows->field_index(QStringLiteral("SIFRA_VALUTE"));
    for (rows->first(); !rows->eof(); rows->next()) {
        TStanjeRacuna s;
        s.id_knjizba = static_cast<int>(rows->field(f_id).as_integer());
        s.debet = currency(rows->field(f_debet));
        s.kredit = currency(rows->field(f_kredit));
        s.valuta_debet = currency(rows->field(f_valuta_debet));
        s.valuta_kredit = currency(rows->field(f_valuta_kredit));
        s.datum_dokumenta = date_time(rows->field(f_datum));
        s.rok_placila = date_time(rows->field(f_rok));
        s.sifra_valute = static_cast<int>(rows->field(f_valuta).as_integer());
        // On a debit-side account debit is the charge; elsewhere the roles swap.
        const long double charge = debit_side ? s.debet : s.kredit;
        const long double payment = debit_side ? s.kredit : s.debet;
        s.saldo = charge - payment;
        s.valuta_saldo = debit_side ? s.valuta_debet - s.valuta_kredit : s.valuta_kredit - s.valuta_debet;
        // The charge side is tested first, so a posting with amounts on both sides gets a charge
        // kind; the payment kinds apply only when the charge is within the tolerance of zero.
        s.tip = money_positive(charge)    ? kTipCharge
                : money_negative(charge)  ? kTipNegativeCharge
                : money_positive(payment) ? kTipPayment
                : money_negative(payment) ? kTipNegativePayment
                                          : kTipNone;
        // Adds the previous row's balance, which makes it a running one: a charge of 100 and then
        // a payment of 40 give 100 and 60.
        if (!out.empty()) {
            s.saldo += out.back().saldo;
            s.valuta_saldo += out.back().valuta_saldo;
        }
        out.push_back(std::move(s));
    }

    // The two differ only in the sign of the amount: open_of() looks at a row as a charge to be
    // closed, rest_of() as a payment that closes. A negative charge of -50 thus has a rest of 50
    // and closes charges as a payment would.
    auto open_of = [&](const TStanjeRacuna& s) { return (debit_side ? s.debet - s.kredit : s.kredit - s.debet) - s.koliko_zaprl; };
    auto rest_of = [&](const TStanjeRacuna& s) { return (debit_side ? s.kredit - s.debet : s.debet - s.kredit) - s.koliko_zaprl; };
    // Within a pass amounts go only to rows whose open amount is not zero, and the rows
    // closing (h) are never rows being closed (u): a row found closed stays closed for the
    // rest of the pass and leaves the candidates, which keeps the order of the others.
    std::vector<std::size_t> candidates;
    // The order decides who closes what: negative charges use up charges first, and payments get
    // what is left. Closed amounts carry over from pass to pass in koliko_zaprl.
    for (const int pass : {kTipNegativeCharge, kTipPayment, kTipNegativePayment}) {
        candidates.clear();
        for (std::size_t i = 0; i < out.size(); ++i) {
            const int tip = out[i].tip;
            if (pass == kTipNegativePayment ? (tip == kTipNegativeCharge || tip == kTipPayment) : tip == kTipCharge)
                candidates.push_back(i);
        }
        // With charges of 100 and 50, a payment of 120 takes 100 from the first and 20 from the
        // second, which keeps 30 open for the next payment. The vector does not change size here,
        // so the references h and u stay valid.
        for (TStanjeRacuna& h : out) {
            if (h.tip != pass) continue;
            long double rest = rest_of(h);
            // The list is compacted in place: kept never passes next, so no index is overwritten
            // before it is read.
            std::size_t kept = 0, next = 0;
            while (next < candidates.size()) {
                const std::size_t index = candidates[next++];
                TStanjeRacuna& u = out[index];
                const long double open = open_of(u);
                // Skipping without keeping is what removes a closed row. One closed just now stays
                // in the list until the next closing row meets it.
                if (!money_nonzero(open)) continue;
                candidates[kept++] = index;
                // When both have the same sign, this picks the amount nearer to zero: 20 of 20 and
                // 50, or -30 of -30 and -50.
                const long double amount = money_positive(rest) ? std::min(rest, open) : std::max(rest, open);
                h.koliko_zaprl += amount;
                u.koliko_zaprl += amount;
                // The link is recorded on both rows with the same amount and each other's id and
                // date, so the two lists must be changed together.
                h.zapiranje_koga.push_back({u.id_knjizba, amount, u.datum_dokumenta});
                u.zapiranje_kdo.push_back({h.id_knjizba, amount, h.datum_dokumenta});
                rest -= amount;
                if (money_zero(rest)) break;
            }
            while (next < candidates.size()) candidates[kept++] = candidates[next++];
            // The candidates not reached have been moved down behind the kept ones, so the cut
            // loses only rows found closed.
            candidates.resize(kept);
        }
    }
    rows.reset();
    head.reset();
    states = std::move(out);
    // The position is an index into the finished list and keeps its old value if the posting is
    // not among the rows.
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].id_knjizba == id) {
            position = static_cast<int>(i);
            break;
        }
}

}  // namespace zeter::ledger
