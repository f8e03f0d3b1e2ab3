/*
 * Builds the text of a code field; the code is trimmed only for the unchosen test, so " 0" counts
 * as unchosen among integer codes.
 */
#include "forms/lookup/code_field_text.h"

namespace zeter {

bool is_unchosen_code(const QString& code, bool integer_codes) {
    const QString c = code.trimmed();
    return c.isEmpty() || (integer_codes && c == QLatin1String("0"));
}

QString shown_code_text(const QString& code, const QString& name, bool integer_codes) {
    if (is_unchosen_code(code, integer_codes)) return {};
    return QStringLiteral("(") + code + QStringLiteral(") ") + name;
}

}  // namespace zeter
