#pragma once
// The opener of the V3 user administration, for the main form.

#include <QStringList>

namespace zeter {

class TSplash;

// Shows "Administracija uporabnikov in gesel (V3)" modally on its own connection to the
// companies database. site_programs: the suite's programs present here (its first entry
// is empty); progress: the caller's progress window, or none.
void show_user_administration_v3(const QStringList& site_programs, TSplash* progress);

}  // namespace zeter
