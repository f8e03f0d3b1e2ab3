// The rights printouts of the V3 administration: their dialogs, the reading of the ranges
// and the report object. A printout whose reading failed is dropped, never finished.
#include "users/v3/rights_printouts_v3.h"
#include "users/v3/vp_skupna_gesla_v3.h"

#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/output_code.h"
#include "forms/interfaces/report_object.h"
#include "paramdialog/ekran/form_ekran.h"

#include <algorithm>

namespace zeter {

namespace {

// Takes both rights printouts from their parameter dialog to a finished report. Each command
// collects ranges and options, initialises a report object, reads the user names (and company
// numbers) of the range from the database, and prints them with the rights already held in buf. So
// the range decides who is listed, while the rights come from memory. The dialog is closed before
// the report is created, and nothing is printed until Init has succeeded. The ok flag of the
// readings reaches finish_report, which ends the report or discards it.
void finish_report(PForm& report, bool read_ok) {
    if (!read_ok) {
        report.Discard();
        return;
    }
    report.EndListing();
    report.Finish();
}

// A range of users given backwards ("ZZZ" to "AAA") lists nobody: said at the dialog,
// which stays open.
QString reversed_users_range(const QString& from, const QString& to) {
    const QString a = from.trimmed(), b = to.trimmed();
    // A blank bound leaves that side open, so it cannot be reversed. The comparison ignores case:
    // "ana" to "ANA" compares as equal and passes.
    if (a.isEmpty() || b.isEmpty() || QString::compare(b, a, Qt::CaseInsensitive) >= 0) return {};
    return QString::fromUtf8("Obseg uporabnikov je obrnjen: uporabnik \"do\" (") + b +
           QString::fromUtf8(") je pred uporabnikom \"od\" (") + a + QStringLiteral(")!");
}

}  // namespace

void Tvf_skupna_gesla_v3::actIzpisPravicUsersExecute() {
    QString name;
    if (CurrentUser(&name) == 0) return;
    QString from, to;
    bool by_programs = false, per_user = false;
    int output = 0;
    paramdialog::TForm_ekran d(this, QStringLiteral("Izpis pravic Uporabnikov"));
    d.dodaj_text(QString());
    d.add_sifrant_c(QStringLiteral("Izpis pravic od Uporabnika"), QStringLiteral("UPORABNIK_PODATKI"), from, {});
    d.dodaj_text(QString());
    d.add_sifrant_c(QStringLiteral("Izpis pravic do Uporabnika"), QStringLiteral("UPORABNIK_PODATKI"), to, {});
    d.dodaj_text(QString());
    d.add_checkbox(QStringLiteral("Izpis pravic po programih"), by_programs, false);
    d.add_checkbox(QString::fromUtf8("Izpis ločeno po uporabnikih"), per_user, false);
    d.dodaj_text(QString());
    d.add_izhod_ekran_grid(QStringLiteral("Kam izpis"), output);
    // The lambda captures from and to by reference, so it judges the values they hold when the
    // check runs, not the empty strings they hold here.
    d.set_confirm_check([&] { return reversed_users_range(from, to); });
    if (d.ShowModal() == paramdialog::kPrekini) return;
    d.close();
    std::unique_ptr<PForm> report = create_report_object();
    if (!report) return;
    TSplash progress;
    progress.Init(QStringLiteral("Trenutek..."));
    // When Init fails, the progress window has to be closed by hand; the report is released by its
    // unique_ptr, neither discarded nor finished.
    if (!report->Init(output, false, QStringLiteral("Seznam pravic uporabnikov"), QString(), 1, 0, 12, true)) {
        progress.Done();
        return;
    }
    bool ok = false;
    const QStringList users = read_printout_users(connection_name(), from, to, &ok);
    if (ok) {
        RightsPrintoutOptions options;
        options.by_programs = by_programs;
        options.per_user = per_user;
        print_user_rights_v3(*report, buf, users, options);
    }
    progress.Done();
    finish_report(*report, ok);
}

void Tvf_skupna_gesla_v3::actIzpisPravicFirmeExecute() {
    int first = 0, last = 0;
    QString from, to;
    bool by_programs = false, per_user = false;
    int output = 0;
    paramdialog::TForm_ekran d(this, QStringLiteral("Izpis pravic za podjetje"));
    d.dodaj_text(QString());
    d.add_sifrant_i(QStringLiteral("Izpis pravic za Podjetje"), QStringLiteral("ZAVIZ"), first, 0);
    d.add_sifrant_i(QStringLiteral("Izpis pravic do Podjetja"), QStringLiteral("ZAVIZ"), last, 0);
    d.dodaj_text(QString());
    d.add_sifrant_c(QStringLiteral("Izpis pravic od Uporabnika"), QStringLiteral("UPORABNIK_PODATKI"), from, {});
    d.add_sifrant_c(QStringLiteral("Izpis pravic do Uporabnika"), QStringLiteral("UPORABNIK_PODATKI"), to, {});
    d.dodaj_text(QString());
    d.add_checkbox(QStringLiteral("Izpis pravic po programih"), by_programs, false);
    d.add_checkbox(QString::fromUtf8("Izpis ločeno po uporabnikih"), per_user, false);
    d.dodaj_text(QString());
    d.add_izhod_ekran_grid(QStringLiteral("Kam izpis"), output);
    d.set_confirm_check([&] { return reversed_users_range(from, to); });
    // A wrong company brings the same dialog up again with its entries kept. Zero is tested first
    // so that an empty field gets its own message instead of the one for an unknown number.
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return;
        if (first <= 0)
            d.javi_napako(QStringLiteral("Izberi podjetje!"), &first);
        else if (!buf.firme.count(first))
            d.javi_napako(QString::fromUtf8("Izberi obstoječe Podjetje!"), &first);
        else
            break;
    }
    d.close();
    // An empty or lower upper bound means one company: 5 to 0 and 5 to 3 both become 5 to 5.
    // Unlike the range of users, this is adjusted without a message.
    if (last < first) last = first;
    std::unique_ptr<PForm> report = create_report_object();
    if (!report) return;
    TSplash progress;
    progress.Init(QStringLiteral("Trenutek..."));
    if (!report->Init(output, false, QStringLiteral("Seznam pravic za podjetje"), QString(), 1, 0, 12, true)) {
        progress.Done();
        return;
    }
    bool ok = false;
    const std::vector<int> companies = read_printout_companies(connection_name(), first, last, &ok);
    QStringList users;
    // Read only after the companies succeeded: this call overwrites ok, and a good reading of
    // users would hide the failed one before it.
    if (ok) users = read_printout_users(connection_name(), from, to, &ok);
    if (ok) {
        RightsPrintoutOptions options;
        options.by_programs = by_programs;
        options.per_user = per_user;
        // Sheet and grid output get the company as a column of its own; in other outputs the
        // report title names it.
        options.lookup_column = report->SheetOutput() || decode_output(output).grid;
        print_company_rights_v3(*report, buf, companies, users, options);
    }
    progress.Done();
    finish_report(*report, ok);
}

}  // namespace zeter
