/*
 * Looks up a partner's company data through the registered information service client.
 * fetch_partner_data settles the login, derives a tax number if none is given, checks that there
 * is enough to search by, and only then creates a client and passes it the request. The client
 * writes into the caller's partner record. The access value it reports is kept for the whole
 * program and read with kso_last_access.
 */
#include "core/partners/partner_search.h"

#include "core/identity/tax_number.h"
#include "core/partners/information_service.h"
#include "core/partners/service_credentials.h"
#include "core/registration/registration_points.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

namespace zeter {

namespace {
// Stays 0 until a search has reached a client.
int& last_access() {
    static int value = 0;
    return value;
}
}  // namespace

int kso_last_access() { return last_access(); }

QString kso_caller_description() {
    const TPodatkiPodjetja& cc = current_company();
    // The parameters NAZIV_PODJETJA and DAVCNA_STEVILKA hand back the preset value: the
    // company's own name and tax number.
    QString text = station_name() + u';' + QString::number(cc.izbrano_podjetje) + u';' +
                   QString(cc.naziv).replace(u' ', u'_') + u';' + cc.davcna + u';';
    // Done on the joined text, so a line break from any of the fields is removed.
    text.remove(u'\r').remove(u'\n');
    return text;
}

bool fetch_partner_data(BufPartner& partner, bool show_progress, bool silent, bool return_business_units,
                        bool nothing_when_several_hits, bool several_shops, bool include_closed_accounts,
                        bool ask_for_login) {
    TPodatkiPodjetja& cc = current_company();
    const TDatoteke* defs = table_definitions();
    const QString program = defs ? defs->ime_programa : cc.ime_programa;
    // A reference on purpose: what the settings dialog stores in the current company is seen by
    // the checks below, and the default login set here stays in the company's state.
    KsoLogin& login = cc.KSO;
    if (cc.user_id == -1 || program.compare(QLatin1String("ZOLT"), Qt::CaseInsensitive) == 0) {
        login.Uporabnik = default_service_user();
        login.Geslo = builtin_service_password();
    } else if (ask_for_login && login.Uporabnik.isEmpty() && information_service().edit_kso_access_settings) {
        information_service().edit_kso_access_settings();
    }

    // The VAT identification number takes precedence over the partner's code as a source. The
    // derived tax number stays in the caller's record even when the search is then not made.
    if (partner.Davcna.isEmpty() && !partner.IdZaDDV.isEmpty()) partner.Davcna = format_vat_id(0, partner.IdZaDDV, true);
    if (partner.Davcna.isEmpty() && partner.Sifra > 0) partner.Davcna = QString::number(partner.Sifra);

    if (login.Uporabnik.isEmpty() || login.Geslo.isEmpty()) return false;
    const QString first_account = partner.Trr.empty() ? QString() : partner.Trr.front().Trr;
    // One sufficient key is enough. A code used as the tax number counts only with 8 digits or
    // more: 12345678 passes, 123 needs one of the other two.
    if (partner.Davcna.size() < 8 && partner.Maticna.size() < 7 && first_account.size() < 15) return false;
    if (!information_service().create_client) {
        if (!silent) show_error(point_unavailable("information_service.create_client"));
        return false;
    }

    // Created after the early returns, so none of them has a progress window to close.
    TSplash splash;
    if (show_progress) splash.Init(QStringLiteral("Iskanje partnerja..."));

    KsoSearchRequest request;
    request.user = login.Uporabnik;
    request.password = login.Geslo;
    request.program_name = program;
    request.caller_description = kso_caller_description();
    request.upper_case = false;
    request.show_notices = !silent;
    request.return_business_units = return_business_units;
    request.nothing_when_several_hits = nothing_when_several_hits;
    request.several_shops = several_shops;
    request.include_closed_accounts = include_closed_accounts;
    request.return_all_accounts = false;

    {
        // The inner block destroys the client before the progress window is closed.
        std::unique_ptr<TKSO> client = information_service().create_client();
        if (client) {
            QString result_text;
            client->PridobiKSOPodatke(request, partner, result_text);
            // Without a client the value of the previous search remains.
            last_access() = client->Vrni_GLB_Dostop();
        }
    }
    splash.Done();
    return !partner.PolniNaziv.isEmpty();
}

}  // namespace zeter
