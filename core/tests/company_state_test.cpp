/*
 * Checks that reset_company_state() clears the chosen company and the database logins, which
 * otherwise outlive a test.
 */
#include "core/state/company_state.h"

#include <gtest/gtest.h>

namespace zeter {

TEST(CompanyState, ResetClearsCompanyAndLogins) {
    current_company().izbrano_podjetje = 7;
    database_login(TUporabnik::Merko).user = "MERKO";
    reset_company_state();
    EXPECT_EQ(current_company().izbrano_podjetje, 0);
    EXPECT_TRUE(database_login(TUporabnik::Merko).user.isEmpty());
}

}  // namespace zeter
