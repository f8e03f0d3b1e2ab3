#pragma once
// Which shared-password scheme the companies database switches on (register parameters
// SKUPNA_GESLA_V3, SKUPNA_GESLA_UPORABNIKOV, SKUPNA_BAZA_UPORABNIKOV), and the label
// text that shows it on the main form.

#include <QString>

namespace zeter {

// A register switch: on unless its value is empty or starts with a blank, "0" or "N".
bool register_switch_on(const QString& name, const QString& connection_name);

struct SharedPasswordMode {
    bool v3 = false;
    bool v2 = false;  // only when V3 is off
};

SharedPasswordMode read_shared_password_mode(const QString& connection_name);
// "Skupna gesla (V3)", "Skupna gesla (V2)" or empty.
QString shared_password_label(const SharedPasswordMode& mode);

}  // namespace zeter
