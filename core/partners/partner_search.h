#pragma once
// The search of a partner's company data in the company register (KSO).

#include <QString>

namespace zeter {

struct BufPartner;

// Fills the partner from the company register; true when a full name came back. False
// without a service login, with too little to search by (a tax number of 8 characters,
// a registration number of 7 or a first account of 15) or without a registered client.
bool fetch_partner_data(BufPartner& partner, bool show_progress = false, bool silent = false,
                        bool return_business_units = false, bool nothing_when_several_hits = false,
                        bool several_shops = false, bool include_closed_accounts = false,
                        bool ask_for_login = false);

// The access value the last search returned (the service login's Dostop).
int kso_last_access();

// The caller description sent with a search: station, company number, company name
// (blanks as "_") and tax number, each followed by ";", without line breaks.
QString kso_caller_description();

}  // namespace zeter
