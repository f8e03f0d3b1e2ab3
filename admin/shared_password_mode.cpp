/*
 * Reads the register's switches into a mode and turns the mode into its label; V3 is asked first,
 * and when it is on the V2 parameter is not read, so both are never set together.
 */
#include "admin/shared_password_mode.h"

#include "core/text/text_helpers.h"
#include "schema/companies/named_parameters.h"

namespace zeter {

bool register_switch_on(const QString& name, const QString& connection_name) {
    const QString value = read_db_param(name, connection_name);
    // The empty test has to come first, since at(0) needs a character.
    return !value.isEmpty() && flag_char_set(value.at(0));
}

SharedPasswordMode read_shared_password_mode(const QString& connection_name) {
    SharedPasswordMode m;
    m.v3 = register_switch_on(QStringLiteral("SKUPNA_GESLA_V3"), connection_name);
    m.v2 = !m.v3 && register_switch_on(QStringLiteral("SKUPNA_GESLA_UPORABNIKOV"), connection_name);
    return m;
}

QString shared_password_label(const SharedPasswordMode& mode) {
    return mode.v3 ? QStringLiteral("Skupna gesla (V3)") : mode.v2 ? QStringLiteral("Skupna gesla (V2)") : QString();
}

}  // namespace zeter
