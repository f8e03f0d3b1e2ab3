#pragma once
// Typed settings of the workstation and its user under the registry key
// "\SOFTWARE\Merko" (kept in the file of registry_store.h). A setting is addressed by a
// section and a value name; the section maps to a key:
//
//   empty                       \SOFTWARE\Merko
//   TISKALNIK... (any case)     \SOFTWARE\Merko\TISKALNIKn (upper-cased)
//   UPORABNIKI                  \SOFTWARE\Merko\Uporabniki\<user>
//   UPORABNIKI\BAZA             \SOFTWARE\Merko\Uporabniki\<user>\<selected company>
//   other, program-independent  \SOFTWARE\Merko\<section>
//   other                       \SOFTWARE\Merko\<program name>\<section>
//
// Values are stored by kind: integer kinds as DWORD (read back as 32-bit int), floats as
// an 8-byte double, date-times as an 8-byte day count (date_time_double.h), texts as
// strings, booleans as DWORD 0 or 1. Other kinds (unsigned 32-bit, null, byte arrays ...)
// are not written by write_setting, and a default of such a kind is returned unread.
// A stored value of another type than the default asks for gives the default and a
// warning. Failures to write show the store's error box (settings_error_box.h) and
// return false.

#include "core/settings/registry_store.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace zeter {

struct SettingsKey {
    RegistryRoot root = RegistryRoot::CurrentUser;
    QString path;  // "\SOFTWARE\Merko\..."; empty when the section has no key
    bool valid() const { return !path.isEmpty(); }
};

// Empty path for a program section while the table definitions have no program name.
SettingsKey settings_key_path(const QString& section, bool program_independent = false,
                              RegistryRoot root = RegistryRoot::Default);

QVariant read_setting(const QString& section, const QString& name, const QVariant& default_value = {},
                      bool empty_is_default = false, RegistryRoot root = RegistryRoot::Default,
                      bool program_independent = false);

// With log_change, a changed value goes to setting_change_logger (setting_change_log.h).
// False when nothing was written (a kind that is not stored, or a store that cannot be
// written, then with "Napaka pri zapisu v REGISTER!").
bool write_setting(const QString& section, const QString& name, const QVariant& value,
                   RegistryRoot root = RegistryRoot::Default, bool program_independent = false,
                   bool log_change = false);

// False for an empty name. Program sections are resolved with the program name.
bool setting_exists(const QString& section, const QString& name, RegistryRoot root = RegistryRoot::Default);

// An empty name deletes the section's key with its subkeys. False (after "Napaka pri
// brisanju REGISTRA!") when the store cannot be written.
bool delete_setting(const QString& section, const QString& name, RegistryRoot root = RegistryRoot::Default);

bool write_setting_binary(const QString& section, const QString& name, const QByteArray& data,
                          RegistryRoot root = RegistryRoot::Default);
bool write_setting_binary(const QString& section, const QString& name, const void* data, int size,
                          RegistryRoot root = RegistryRoot::Default);

// The stored bytes; empty when missing or not binary.
QByteArray read_setting_binary(const QString& section, const QString& name,
                               RegistryRoot root = RegistryRoot::Default);
// Copies the value into buffer (capacity: size on entry) and returns the bytes copied,
// 0 when missing. A value longer than the buffer is not copied: 0 is returned and size
// is set to the length needed.
int read_setting_binary(const QString& section, const QString& name, void* buffer, int& size,
                        RegistryRoot root = RegistryRoot::Default);

// Typed values under a whole key path: as write_setting, with unsigned 32-bit integers
// too, but no booleans.
bool write_registry_value(const QString& key_path, const QString& name, const QVariant& value,
                          RegistryRoot root = RegistryRoot::Default);
// Integer kinds (unsigned 32-bit included) read as 32-bit int, double, date-time and text
// by the default's kind; a default of any other kind (float, boolean ...) is returned.
QVariant read_registry_value(const QString& key_path, const QString& name, const QVariant& default_value,
                             RegistryRoot root = RegistryRoot::Default);
// An empty name deletes the key with its subkeys; a missing key or value is left alone.
bool delete_registry_value(const QString& key_path, const QString& name, RegistryRoot root = RegistryRoot::Default);

// The printer slot (1..9) whose "VRATA" (default 1) is port: the preferred slot when it
// is one, else the first; 0 when none.
int printer_slot_for_port(int port, int preferred_slot = 0);

}  // namespace zeter
