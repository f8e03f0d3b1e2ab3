#pragma once
// Text form of the registry file: one INI section per key, named by the key's full path,
// and one line per value, tagged with its type:
//
//   [HKEY_CURRENT_USER\SOFTWARE\Merko\ZAVIZ\GRIDI]
//   Font Name=sz:Arial
//   Sirina=dword:0000002a
//   Okno=hex:0000000000c05e40
//
// "@" names a key's default (unnamed) value. Names, key names and texts are UTF-8 with
// %XX escapes for the characters the line syntax needs ("%", "=", controls, leading and
// trailing blanks, ...). Parsing is strict: a file this code did not write as such counts
// as damaged rather than being half understood.

#include "core/settings/registry_store.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace zeter::registry_detail {

struct Entry {
    QString name;  // as first written
    RegistryValue value;
};

struct Key {
    QString path;                 // full path as first written, root name first
    QMap<QString, Entry> values;  // by upper-cased name
};

struct Tree {
    QMap<QString, Key> keys;  // by upper-cased full path

    // Full path of a key under a root, empty segments dropped.
    static QString full_path(RegistryRoot root, const QString& key);
    static QString fold(const QString& s) { return s.toUpper(); }

    bool key_exists(const QString& full) const;  // the key or any subkey
    const Entry* find(const QString& full, const QString& name) const;
    Key& create(const QString& full);
    bool remove_value(const QString& full, const QString& name);
    bool remove_key(const QString& full);  // with subkeys
};

struct ParseResult {
    bool ok = false;
    int error_line = 0;  // 1-based line of the first fault
    QString error;
    Tree tree;
};

ParseResult parse_registry_text(const QByteArray& text);
QByteArray format_registry_text(const Tree& tree);

}  // namespace zeter::registry_detail
