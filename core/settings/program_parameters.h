#pragma once
// The program-parameter stores (rows of PARAM) as far as the core library reads them.
// This program never opens a store: every read leaves the value the caller put in
// before the call, so callers preset their default. The schema library (and tests)
// install a store through this interface.

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace zeter {

class ProgramParameterStore {
public:
    virtual ~ProgramParameterStore() = default;
    // Loaded for the current company.
    virtual bool is_open() const = 0;
    virtual std::optional<QVariant> value(const QString& name) const = 0;
    virtual void set_value(const QString& name, const QVariant& value) = 0;
};

// The running program's store; none until a program installs one.
ProgramParameterStore* program_parameters();
// Installs a store and returns the previous one (nullptr removes it).
std::unique_ptr<ProgramParameterStore> set_program_parameters(std::unique_ptr<ProgramParameterStore> store);

// The program store exists and is loaded.
bool parameter_store_is_open();

// Reads into `value`; in the administration program (ime_programa "ZETER"), without a
// store, or for a name the store lacks, `value` keeps what the caller put in.
void get_program_parameter(const QString& name, QVariant& value);
QString program_parameter_text(const QString& name, const QString& default_value = {});
// A stored boolean; anything else (the administration program included) shows
// "Parameter ni tipa Boolean!" and gives false.
bool get_program_parameter_bool(const QString& name);
// Writes through the store; nothing happens without one.
void set_program_parameter(const QString& name, const QVariant& value);

// The shared parameters: the store of the shared database (skupna.fdb) that every company
// reads, installed by the library that opens it. Same interface, a slot of its own.
ProgramParameterStore* shared_parameters();
std::unique_ptr<ProgramParameterStore> set_shared_parameters(std::unique_ptr<ProgramParameterStore> store);
// Reads into `value`; without an open store, or for a name it lacks, `value` keeps what the
// caller put in.
void get_shared_parameter(const QString& name, QVariant& value);
QString shared_parameter_text(const QString& name, const QString& default_value = {});
// Writes through the store; false (nothing written) without an open one.
bool set_shared_parameter(const QString& name, const QVariant& value);

}  // namespace zeter
