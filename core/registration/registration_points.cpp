#include "core/registration/registration_points.h"

#include <QLoggingCategory>

#include <map>
#include <string>

namespace zeter {

namespace {
// A developer's note, off unless QT_LOGGING_RULES switches "zeter.registration.debug" on:
// the user sees only the function's own message.
Q_LOGGING_CATEGORY(registration_log, "zeter.registration", QtInfoMsg)

// Filled during static initialisation, so it must exist before its first use.
std::map<std::string, PointFilledTest>& points() {
    static std::map<std::string, PointFilledTest> enrolled;
    return enrolled;
}
}  // namespace

bool enrol_registration_point(const char* name, PointFilledTest filled) {
    points().emplace(name, filled);
    return true;
}

std::vector<RegistrationPointState> registration_points() {
    std::vector<RegistrationPointState> out;
    out.reserve(points().size());
    for (const auto& [name, filled] : points())
        out.push_back({QString::fromStdString(name), filled && filled()});
    return out;
}

QStringList empty_registration_points() {
    QStringList out;
    for (const RegistrationPointState& p : registration_points())
        if (!p.filled) out << p.name;
    return out;
}

QString function_unavailable_text() { return QStringLiteral("Funkcija ni na voljo."); }

QString point_unavailable(const char* name) {
    qCDebug(registration_log).noquote() << QStringLiteral("Registration point %1 is empty: no library registered it.")
                                .arg(QLatin1String(name));
    return function_unavailable_text();
}

}  // namespace zeter
