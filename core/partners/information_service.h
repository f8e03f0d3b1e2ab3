#pragma once
// The client of the information service KSO (company register and versions), as far as
// the core library calls it. The versions subsystem registers the login dialog at
// start-up; the company-data search has no client in this program (the service's messages
// here are the version service's). Tests register a fake
// (testsupport/fake_information_service.h).

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zeter {

struct TTrr {
    QString Trr;  // the account
};

// The partner record the company-register search reads and fills.
struct BufPartner {
    QString Davcna;      // tax number
    QString IdZaDDV;     // VAT identification number
    QString Maticna;     // registration number
    int Sifra = 0;       // the partner's code
    std::vector<TTrr> Trr;
    QString PolniNaziv;  // full name; not empty after a successful search
};

// The arguments of a company-data search besides the partner record.
struct KsoSearchRequest {
    QString user;
    QString password;
    QString address;             // empty: the service's own
    QString program_name;
    QString caller_description;  // station;company number;company name;tax number;
    bool upper_case = false;
    bool show_notices = true;
    bool return_business_units = false;
    bool nothing_when_several_hits = false;
    bool several_shops = false;
    bool include_closed_accounts = false;
    bool return_all_accounts = false;
    QString server;
};

class TKSO {
public:
    virtual ~TKSO() = default;
    // Fills the partner by its tax number, registration number or first account; the
    // service's own result text goes to result_text. Shows its own notices when asked.
    virtual bool PridobiKSOPodatke(const KsoSearchRequest& request, BufPartner& partner, QString& result_text) = 0;
    // The access value the last company-data call returned.
    virtual int Vrni_GLB_Dostop() const = 0;
};

struct InformationServiceHooks {
    std::function<std::unique_ptr<TKSO>()> create_client;
    // The dialog "Nastavitve za dostop do KSO"; stores the login in current_company().KSO.
    std::function<void()> edit_kso_access_settings;
};

// Installs the hooks; returns the previous ones.
InformationServiceHooks set_information_service(InformationServiceHooks hooks);
const InformationServiceHooks& information_service();

}  // namespace zeter
