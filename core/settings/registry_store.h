#pragma once
// The per-user registry of this system: a tree of keys with typed values, kept in one
// INI file ($XDG_CONFIG_HOME/Merko/registry.ini, or the file MERKO_REGISTRY names).
// Keys are registry paths ("SOFTWARE\Merko\ZAVIZ"), compared without regard to case.
//
// Every change is one transaction under an exclusive lock of "<file>.lock": the file is
// read afresh, changed and replaced atomically, so concurrent writers lose nothing and
// readers never see half a file. A damaged, unreadable or refused file reads as an empty
// tree with one warning; a damaged one is moved aside before the first change, an
// unreadable or refused one is never replaced.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace zeter {

// Root keys with their Windows numbers; Default (0) means CurrentUser.
enum class RegistryRoot : std::uint32_t {
    Default = 0,
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
    CurrentConfig = 0x80000005u,
};

// "HKEY_CURRENT_USER" ...; Default gives the current user's name.
QString registry_root_name(RegistryRoot root);

enum class RegistryType { String, Dword, Binary };

struct RegistryValue {
    RegistryType type = RegistryType::String;
    QString text;              // String
    std::uint32_t dword = 0;   // Dword
    QByteArray bytes;          // Binary

    static RegistryValue string(const QString& text);
    static RegistryValue from_dword(std::uint32_t value);
    static RegistryValue binary(const QByteArray& bytes);
    bool operator==(const RegistryValue& other) const;
};

// The settings file in use now.
QString settings_file_path();

// Why this user may not use the settings file in use (a link's target), for a message:
// another user owns it, or its group or others may write it, or its folder lets someone
// else change its entries. Such a file is neither read nor written. Empty when it may be
// used, also when it does not exist yet (it is made this user's own, 0600).
QString settings_file_refusal();

// Reading. A missing, damaged or unreadable store holds nothing.
bool registry_key_exists(RegistryRoot root, const QString& key);
std::optional<RegistryValue> registry_read(RegistryRoot root, const QString& key, const QString& name);

// Changes: false when the store cannot be written (nothing is changed then).
// Deleting what does not exist succeeds.
bool registry_create_key(RegistryRoot root, const QString& key);
bool registry_write(RegistryRoot root, const QString& key, const QString& name, const RegistryValue& value);
bool registry_delete_value(RegistryRoot root, const QString& key, const QString& name);
bool registry_delete_key(RegistryRoot root, const QString& key);  // with every subkey

}  // namespace zeter
