#pragma once
// The two rights printouts of the V3 administration, user by user and company by
// company, built from the administration's records on a report object.

#include "users/v3/rights_store_v3.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

class PForm;

struct RightsPrintoutOptions {
    bool by_programs = false;    // "Izpis pravic po programih": one row per right
    bool per_user = false;       // "Izpis ločeno po uporabnikih": a group per user
    bool lookup_column = false;  // company printout: the integer lookup column "Podjetje"
};

// `users`: the names read for the range, in order; `report` is initialised by the caller.
void print_user_rights_v3(PForm& report, const RightsV3Buffers& buf, const QStringList& users,
                          const RightsPrintoutOptions& options);
// `companies`: the numbers read for the range, in order.
void print_company_rights_v3(PForm& report, const RightsV3Buffers& buf, const std::vector<int>& companies,
                             const QStringList& users, const RightsPrintoutOptions& options);

// The names of UPORABNIK_PODATKI between the bounds (empty: open), bound as parameters.
QStringList read_printout_users(const QString& connection, const QString& from, const QString& to, bool* ok);
// The numbers of ZAVIZ between the bounds (0: open), bound as parameters.
std::vector<int> read_printout_companies(const QString& connection, int from, int to, bool* ok);

}  // namespace zeter
