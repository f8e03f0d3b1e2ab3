#include "core/lookups/code_list_registry.h"

#include "core/registration/registration_points.h"

namespace zeter {

TSifrant& code_list_registry() {
    static TSifrant registry;
    return registry;
}

namespace {
[[maybe_unused]] const bool g_enrolled =
    enrol_registration_point("code_list_registry", [] { return !code_list_registry().empty(); });
}  // namespace

Trec_sifrant* find_code_list(const QString& name) {
    auto it = code_list_registry().find(name);
    return it == code_list_registry().end() ? nullptr : &it->second;
}

QString key_fields_of_code_list(const Trec_sifrant& d) {
    if (!d.ime_sifra2.isEmpty() && d.tip_sifre2 == u'I') return d.ime_sifra + ";" + d.ime_sifra2;
    return d.ime_sifra;
}

}  // namespace zeter
