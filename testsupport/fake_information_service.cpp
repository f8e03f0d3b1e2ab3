/*
 * Answers company lookups from a table held in memory. The guard, its hooks and the clients they
 * create share one state object through shared pointers, so a test can fill the table and read the
 * counters while clients come and go, and a client that outlives the guard still has a valid
 * state.
 */
#include "testsupport/fake_information_service.h"

#include "core/state/company_state.h"

namespace zeter::test {

namespace {

class FakeKso : public TKSO {
public:
    explicit FakeKso(std::shared_ptr<FakeInformationServiceState> s) : state_(std::move(s)) { ++state_->clients_created; }
    ~FakeKso() override { ++state_->clients_destroyed; }

    bool PridobiKSOPodatke(const KsoSearchRequest& request, BufPartner& partner, QString& result_text) override {
        state_->requests.push_back(request);
        // Only the partner's first account takes part in the search.
        const QString account = partner.Trr.empty() ? QString() : partner.Trr.front().Trr;
        for (const FakeCompany& c : state_->companies) {
            // One matching key is enough, and the first such company in table order wins. Empty
            // keys are skipped; otherwise a partner without a tax number would match a company
            // without one.
            if ((!partner.Davcna.isEmpty() && partner.Davcna == c.tax_number) ||
                (!partner.Maticna.isEmpty() && partner.Maticna == c.registration_number) ||
                (!account.isEmpty() && account == c.account)) {
                partner.PolniNaziv = c.full_name;
                partner.Davcna = c.tax_number;
                partner.Maticna = c.registration_number;
                result_text = QStringLiteral("OK");
                access_ = state_->access_value;
                return true;
            }
        }
        // A miss leaves the partner as it was but still updates the access value, which is 0 until
        // the first request.
        result_text = QStringLiteral("Ni zadetkov");
        access_ = state_->access_value;
        return false;
    }
    int Vrni_GLB_Dostop() const override { return access_; }

private:
    std::shared_ptr<FakeInformationServiceState> state_;
    int access_ = 0;
};

}  // namespace

FakeInformationServiceGuard::FakeInformationServiceGuard() : state_(std::make_shared<FakeInformationServiceState>()) {
    std::shared_ptr<FakeInformationServiceState> s = state_;
    InformationServiceHooks hooks;
    hooks.create_client = [s]() -> std::unique_ptr<TKSO> { return std::make_unique<FakeKso>(s); };
    hooks.edit_kso_access_settings = [s] {
        ++s->login_dialogs;
        current_company().KSO.Uporabnik = s->login_dialog_user;
        current_company().KSO.Geslo = s->login_dialog_password;
    };
    previous_ = set_information_service(std::move(hooks));
}

FakeInformationServiceGuard::~FakeInformationServiceGuard() { set_information_service(std::move(previous_)); }

}  // namespace zeter::test
