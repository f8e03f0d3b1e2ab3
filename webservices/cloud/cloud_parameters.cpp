/*
 * Looks up a named setting as a variant and builds on it a trimmed text and a whole number, so a
 * missing value ends as empty text or 0.
 */
#include "webservices/cloud/cloud_parameters.h"

#include "core/settings/program_parameters.h"
#include "schema/parameter_store.h"

namespace zeter::cloud {

QVariant cloud_parameter(const QString& name, const QString& program, QChar type) {
    if (!program.isEmpty()) {
        // Without a TParameterStore behind the program's parameters the program code is dropped,
        // and the lookup below goes by name alone.
        if (auto* store = dynamic_cast<TParameterStore*>(program_parameters()))
            return get_program_parameter(store, name, QString(), program, false, type);
    }
    QVariant value;
    get_program_parameter(name, value);
    return value;
}

QString cloud_parameter_text(const QString& name, const QString& program) {
    const QVariant v = cloud_parameter(name, program, u'C');
    return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString();
}

int cloud_parameter_int(const QString& name, const QString& program) {
    bool ok = false;
    const int n = cloud_parameter_text(name, program).toInt(&ok);
    return ok ? n : 0;
}

}  // namespace zeter::cloud
