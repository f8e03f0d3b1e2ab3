/*
 * Holds the four process-wide records and hands them out by reference, so a change made by one
 * caller is seen by all.
 */
#include "core/state/company_state.h"

namespace zeter {

namespace {
TPodatkiPodjetja g_company;
std::array<DatabaseLogin, 2> g_logins;
WorkAreas g_work_areas;
CommandSwitches g_switches;
}  // namespace

TPodatkiPodjetja& current_company() { return g_company; }
std::array<DatabaseLogin, 2>& database_logins() { return g_logins; }
// The enum value is the index: Sysdba 0, Merko 1. A further login kind needs a larger array.
DatabaseLogin& database_login(TUporabnik kind) { return g_logins[static_cast<std::size_t>(kind)]; }
WorkAreas& work_areas() { return g_work_areas; }
CommandSwitches& command_switches() { return g_switches; }

void reset_company_state() {
    g_company = TPodatkiPodjetja{};
    g_logins = {};
    g_work_areas = WorkAreas{};
    g_switches = CommandSwitches{};
}

}  // namespace zeter
