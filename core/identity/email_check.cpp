#include "core/identity/email_check.h"

#include <QRegularExpression>

namespace zeter {

bool is_valid_email(const QString& text, bool allow_empty) {
    if (text.isEmpty()) return allow_empty;
    // The pattern every program of the suite uses; \w is ASCII only, as in the others.
    static const QRegularExpression pattern(QStringLiteral(
        "^((([!#$%&''*+\\-/=?^_`{|}~\\w])|([!#$%&''*+\\-/=?^_`{|}~\\w][!#$%&''*+\\-/=?^_`{|}~\\.\\w]{0,}"
        "[!#$%&''*+\\-/=?^_`{|}~\\w]))[@]\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*)$"));
    return pattern.match(text).hasMatch();
}

}  // namespace zeter
