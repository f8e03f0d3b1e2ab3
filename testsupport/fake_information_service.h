#pragma once
// A fake company register in place of the information-service client: it answers from a
// table of companies by tax number, registration number or account and records every
// request it got. Installed for a scope by FakeInformationServiceGuard.

#include "core/partners/information_service.h"

#include <map>
#include <memory>
#include <vector>

namespace zeter::test {

struct FakeCompany {
    QString tax_number;
    QString registration_number;
    QString account;
    QString full_name;
};

struct FakeInformationServiceState {
    std::vector<FakeCompany> companies;
    int access_value = 7;
    std::vector<KsoSearchRequest> requests;
    int clients_created = 0;
    int clients_destroyed = 0;
    int login_dialogs = 0;
    QString login_dialog_user;  // what the fake dialog stores as the service user
    QString login_dialog_password;
};

class FakeInformationServiceGuard {
public:
    FakeInformationServiceGuard();
    ~FakeInformationServiceGuard();
    FakeInformationServiceGuard(const FakeInformationServiceGuard&) = delete;
    FakeInformationServiceGuard& operator=(const FakeInformationServiceGuard&) = delete;

    FakeInformationServiceState& state() { return *state_; }
    FakeInformationServiceState* operator->() { return state_.get(); }

private:
    std::shared_ptr<FakeInformationServiceState> state_;
    InformationServiceHooks previous_;
};

}  // namespace zeter::test
