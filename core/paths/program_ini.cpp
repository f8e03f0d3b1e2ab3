/*
 * Locates the program's INI file from the shared company state and table definitions, then looks
 * up one value in it with the merko.ini parser.
 */
#include "core/paths/program_ini.h"

#include "core/paths/merko_ini.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"

#include <QFile>

namespace zeter {

QString program_ini_path() {
    const TDatoteke* defs = table_definitions();
    if (!defs || defs->ime_programa.isEmpty()) return {};
    QString dir = current_company().exe_dir;
    // Either separator is accepted at the end; an empty folder stays empty, which leaves a
    // relative file name.
    if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(u'\\')) dir += u'/';
    return dir + defs->ime_programa + ".ini";
}

QString read_program_ini(const QString& section, const QString& key, const QString& default_value) {
    const QString path = program_ini_path();
    if (path.isEmpty()) return default_value;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return default_value;
    const std::optional<QString> v = ini_value(decode_ini_bytes(f.readAll()), section, key);
    // A key that is present but empty gives its empty value, not the default.
    return v ? *v : default_value;
}

}  // namespace zeter
