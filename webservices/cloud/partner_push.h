#pragma once
// The invoicing program's push of partners to the cloud platform with its own credentials
// (parameters API_MERKO_USER, API_MERKO_PW, API_MERKO_URL and DAVCNA_STEVILKA of "QO"):
// partners the platform lacks are added, the active extra fields of the others updated.

#include <QString>

namespace zeter::db {
class Dataset;
}

namespace zeter::cloud {

// True when every partner handled went through (or the push is off: API_MERKO_USER
// empty, nothing else happens). False when the login failed, a partner was refused, an
// error ended the run, the user cancelled before any partner, or there was none;
// `error` then holds the first error ("type - message"). The progress window offers a
// cancel button unless only the current row is pushed.
bool cloud_push_partners(db::Dataset& partners, bool current_only, QString& error);

}  // namespace zeter::cloud
