/*
 * Keeps two independent parameter stores, one for the running program and one shared, each in its
 * own slot that owns it. Installing a store hands the former one back to the caller. Reads go
 * through a preset variable that is overwritten only when an open store has the name, so a default
 * survives a failed lookup. Program reads are also skipped when ime_programa is "ZETER"; shared
 * reads have no such exception.
 */
#include "core/settings/program_parameters.h"

#include "core/registration/registration_points.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"

namespace zeter {

namespace {
// The static is built on the first call, so code running during static initialisation finds a
// constructed, empty slot whatever the file order.
std::unique_ptr<ProgramParameterStore>& store_slot() {
    static std::unique_ptr<ProgramParameterStore> store;
    return store;
}

// Enrols through the initialiser of a constant nobody reads, hence maybe_unused. The check asks
// only whether a store is installed, not whether it is open.
[[maybe_unused]] const bool g_program_parameters_enrolled =
    enrol_registration_point("program_parameters", [] { return store_slot() != nullptr; });

std::unique_ptr<ProgramParameterStore>& shared_slot() {
    static std::unique_ptr<ProgramParameterStore> store;
    return store;
}

[[maybe_unused]] const bool g_shared_enrolled =
    enrol_registration_point("shared_parameters", [] { return shared_slot() != nullptr; });
}  // namespace

ProgramParameterStore* shared_parameters() { return shared_slot().get(); }

std::unique_ptr<ProgramParameterStore> set_shared_parameters(std::unique_ptr<ProgramParameterStore> store) {
    // The old store is moved out first; assigning over it would destroy it while callers may still
    // hold its raw pointer.
    std::unique_ptr<ProgramParameterStore> previous = std::move(shared_slot());
    shared_slot() = std::move(store);
    return previous;
}

void get_shared_parameter(const QString& name, QVariant& value) {
    const ProgramParameterStore* store = shared_parameters();
    if (!store || !store->is_open()) return;
    if (const std::optional<QVariant> v = store->value(name)) value = *v;
}

QString shared_parameter_text(const QString& name, const QString& default_value) {
    QVariant v = default_value;
    get_shared_parameter(name, v);
    return v.toString();
}

bool set_shared_parameter(const QString& name, const QVariant& value) {
    ProgramParameterStore* store = shared_parameters();
    if (!store || !store->is_open()) return false;
    store->set_value(name, value);
    return true;
}

ProgramParameterStore* program_parameters() { return store_slot().get(); }

std::unique_ptr<ProgramParameterStore> set_program_parameters(std::unique_ptr<ProgramParameterStore> store) {
    std::unique_ptr<ProgramParameterStore> previous = std::move(store_slot());
    store_slot() = std::move(store);
    return previous;
}

bool parameter_store_is_open() { return program_parameters() && program_parameters()->is_open(); }

void get_program_parameter(const QString& name, QVariant& value) {
    if (current_company().ime_programa == QLatin1String("ZETER")) return;
    const ProgramParameterStore* store = program_parameters();
    if (!store || !store->is_open()) return;
    if (const std::optional<QVariant> v = store->value(name)) value = *v;
}

QString program_parameter_text(const QString& name, const QString& default_value) {
    QVariant v = default_value;
    get_program_parameter(name, v);
    return v.toString();
}

bool get_program_parameter_bool(const QString& name) {
    // Left invalid on purpose: a skipped read keeps it invalid and so ends in the message, as does
    // a stored 1 or "true".
    QVariant v;
    get_program_parameter(name, v);
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    show_error(QStringLiteral("Parameter ni tipa Boolean!"));
    return false;
}

void set_program_parameter(const QString& name, const QVariant& value) {
    if (ProgramParameterStore* store = program_parameters()) store->set_value(name, value);
}

}  // namespace zeter
