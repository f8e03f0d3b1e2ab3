/*
 * Prints contact persons for a range of partners and types. A dialog collects the limits and two
 * orderings, one SELECT joins partners, contacts and types, and the report object prints two lines
 * per contact, grouped by the first ordering. The steps build on each other: the report is created
 * only once the query has a row, and its titles and columns are set before the first record.
 * Cancelling, a failed step or an empty result returns false.
 */
#include "codelists/contacts/kontaktne_osebe_izpis.h"

#include "core/db/query.h"
#include "core/lookups/lookups.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"
#include "forms/interfaces/report_object.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QStringList>

namespace zeter {

namespace {

// Pads with zeros but does not cut: 42 at width 6 gives "000042", 1234 at width 3 stays "1234".
QString digits(qint64 n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); }

QString type_name(qint64 code) {
    return code_list_name(QStringLiteral("TIP_KONTAKTNE_OSEBE"), code, 0, false, {}, QStringLiteral("NAZIV"),
                          QStringLiteral("SIFRA"));
}

}  // namespace

bool print_contact_persons(QWidget* parent, int partner) {
    // Both partner limits start at the caller's partner, so an unchanged dialog prints that
    // partner's contacts; 0 in a limit means no limit.
    int od_partnerja = partner, do_partnerja = partner, od_tipa = 0, do_tipa = 0, urejenost1 = 0, urejenost2 = 0,
        output = 0;
    {
        paramdialog::TForm_ekran d(parent, QStringLiteral("Izpis kontaktnih oseba"));
        d.add_sifrant_i(QStringLiteral("Od partnerja"), QStringLiteral("PARTNER"), od_partnerja, partner);
        d.add_sifrant_i(QStringLiteral("Do partnerja"), QStringLiteral("PARTNER"), do_partnerja, partner);
        d.add_sifrant_i(QStringLiteral("Od tipa kont. osebe"), QStringLiteral("TIP_KONTAKTNE_OSEBE"), od_tipa, 0);
        d.add_sifrant_i(QStringLiteral("Do tipa kont. osebe"), QStringLiteral("TIP_KONTAKTNE_OSEBE"), do_tipa, 0);
        d.add_combobox(QStringLiteral("Urejenost1"),
                       {QStringLiteral("Po partnerju"), QStringLiteral("Po tipu kontaktne osebe"),
                        QStringLiteral("Po abecedi")},
                       urejenost1, 0);
        d.add_combobox(QStringLiteral("Urejenost2"),
                       {QString::fromUtf8("Po šifri kont. osebe"), QStringLiteral("Po priimku kont. osebe"),
                        QStringLiteral("Po tipu kont. osebe")},
                       urejenost2, 0);
        d.add_izhod(QStringLiteral("Izhod"), output);
        // A result of 2 ends the print before anything is queried.
        if (d.ShowModal() == 2) return false;
    }
    QStringList conditions;
    // Limits left at 0 add no condition: from 5 and to 0 gives just "P.SIFRA >= 5".
    if (od_partnerja != 0) conditions << QStringLiteral("P.SIFRA >= %1").arg(od_partnerja);
    if (do_partnerja != 0) conditions << QStringLiteral("P.SIFRA <= %1").arg(do_partnerja);
    // A partner without contacts has NULL here and fails the comparison, so a type limit drops
    // such partners although the LEFT JOIN would keep them.
    if (od_tipa != 0) conditions << QStringLiteral("K.TIP_KONTAKTNE_OSEBE >= %1").arg(od_tipa);
    if (do_tipa != 0) conditions << QStringLiteral("K.TIP_KONTAKTNE_OSEBE <= %1").arg(do_tipa);
    // The aliases keep the partner's and the type's columns apart from SIFRA and NAZIV, which K.*
    // brings in for the contact.
    QString sql = QStringLiteral(
        "SELECT P.SIFRA AS SIFRA_P, P.NAZIV AS NAZIV_P, K.*, T.NAZIV AS NAZIV_T FROM PARTNER P LEFT JOIN "
        "KONTAKTNA_OSEBA K ON (P.SIFRA = K.PARTNER) LEFT JOIN TIP_KONTAKTNE_OSEBE T ON (K.TIP_KONTAKTNE_OSEBE = "
        "T.SIFRA) ");
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    const char* const order1[] = {" ORDER BY P.SIFRA", " ORDER BY K.TIP_KONTAKTNE_OSEBE", " ORDER BY K.PRIIMEK, K.IME"};
    const char* const order2[] = {",K.SIFRA", ",K.PRIIMEK, K.IME", ",K.TIP_KONTAKTNE_OSEBE"};
    // The second table continues the first one's ORDER BY: choices 0 and 1 give " ORDER BY
    // P.SIFRA,K.PRIIMEK, K.IME". The clamp keeps each index within its three entries.
    sql += QLatin1String(order1[std::clamp(urejenost1, 0, 2)]) + QLatin1String(order2[std::clamp(urejenost2, 0, 2)]);
    std::unique_ptr<db::Query> q;
    if (!odpri_q(sql, q, QString())) return false;
    if (q->eof()) {
        show_error(QStringLiteral("Noben zapis ne ustreza pogojem!"));
        return false;
    }
    std::unique_ptr<PForm> report = create_report_object();
    if (!report) {
        show_error(QStringLiteral("Tiskanje ni na voljo."));
        return false;
    }
    if (!report->Init(output, false, QStringLiteral("Izpis kontaktnih oseba"), QString(), 1, 0, 12, false))
        return false;
    const auto partner_line = [](int code) {
        return digits(code, 6) + QStringLiteral(" - ") + code_list_name(QStringLiteral("PARTNER"), code);
    };
    // Only the limits in use appear in the title, as in "Od partnerja: 000042 - " and the
    // partner's name.
    if (od_partnerja != 0) report->AddTitleLine(QStringLiteral("Od partnerja: ") + partner_line(od_partnerja), 10);
    if (do_partnerja != 0) report->AddTitleLine(QStringLiteral("Do partnerja: ") + partner_line(do_partnerja), 10);
    if (od_tipa != 0)
        report->AddTitleLine(QStringLiteral("Od tipa kont. osebe: ") + digits(od_tipa, 3) + QStringLiteral(" - ") +
                                 type_name(od_tipa),
                             10);
    if (do_tipa != 0)
        report->AddTitleLine(QStringLiteral("Do tipa kont. osebe: ") + digits(do_tipa, 3) + QStringLiteral(" - ") +
                                 type_name(do_tipa),
                             10);
    // The columns get the addresses of these two variables, so the loop must fill name before it
    // prints a record; empty stays blank.
    QString name, empty;
    db::Query* d = q.get();
    report->AddTextColumn(1, QString::fromUtf8("Šifra"), 5, nullptr, 0, d, QStringLiteral("SIFRA_P"));
    report->AddTextColumn(1, QStringLiteral("Priimek/E-mail"), 30, &name, 0, nullptr, {});
    report->AddTextColumn(1, QStringLiteral("Tip kont. osebe/Del. mesto"), 30, nullptr, 0, d, QStringLiteral("NAZIV_T"));
    report->AddTextColumn(1, QString::fromUtf8("Naslov/Pošta"),
                          25, nullptr, 0, d, QStringLiteral("NASLOV"));
    report->AddTextColumn(1, QStringLiteral("Tel. 1/Tel. 2"), 20, nullptr, 0, d, QStringLiteral("TELEFON1"));
    report->AddTextColumn(1, QStringLiteral("Mob./Fax"), 20, nullptr, 0, d, QStringLiteral("MOBITEL"));
    // The second line repeats the widths 5, 30, 30, 25, 20 and 20, so each value stands under the
    // second half of its caption. The blank column keeps EMAIL under the name.
    report->AddTextColumn(2, QString(), 5, &empty, 0, nullptr, {});
    report->AddTextColumn(2, QString(), 30, nullptr, 0, d, QStringLiteral("EMAIL"));
    report->AddTextColumn(2, QString(), 30, nullptr, 0, d, QStringLiteral("DELOVNO_MESTO"));
    report->AddTextColumn(2, QString(), 25, nullptr, 0, d, QStringLiteral("POSTA"));
    report->AddTextColumn(2, QString(), 20, nullptr, 0, d, QStringLiteral("TELEFON2"));
    report->AddTextColumn(2, QString(), 20, nullptr, 0, d, QStringLiteral("TELEFAX"));
    // The group field must be the one the rows are sorted by first, since a header is printed at
    // each change of value. The alphabetical order has no groups, hence -1.
    const int group_field = urejenost1 == 0 ? d->field_index(QStringLiteral("SIFRA_P"))
                            : urejenost1 == 1 ? d->field_index(QStringLiteral("TIP_KONTAKTNE_OSEBE"))
                                              : -1;
    bool first = true;
    QVariant group;
    for (d->first(); !d->eof(); d->next()) {
        // first forces a header on the first row, where an empty type could otherwise equal the
        // still empty group.
        if (group_field >= 0 && (first || d->value(group_field) != group)) {
            group = d->value(group_field);
            const qint64 code = d->field(group_field).as_integer();
            report->PrintGroupHeader1(urejenost1 == 0
                                          ? digits(code, 6) + QStringLiteral(" - ") +
                                                d->field(QStringLiteral("NAZIV_P")).as_string().trimmed()
                                          : digits(code, 3) + QStringLiteral(" - ") +
                                                d->field(QStringLiteral("NAZIV_T")).as_string().trimmed());
        }
        first = false;
        // The surname comes before the first name here, unlike in the list window; simplified
        // removes the gaps of empty parts.
        name = (d->field(QStringLiteral("NAZIV")).as_string().trimmed() + QLatin1Char(' ') +
                d->field(QStringLiteral("PRIIMEK")).as_string().trimmed() + QLatin1Char(' ') +
                d->field(QStringLiteral("IME")).as_string().trimmed())
                   .simplified();
        report->PrintRecord();
        report->PrintRule(u'-');
    }
    report->EndListing();
    // The result is the report's own: false from Finish reaches the caller.
    return report->Finish();
}

}  // namespace zeter
