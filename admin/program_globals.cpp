/*
 * Holds the program-wide settings in one object created on first use, and picks the program folder
 * from it or from its fallbacks.
 */
#include "admin/program_globals.h"

#include <QCoreApplication>

namespace zeter {

ProgramGlobals& program_globals() {
    static ProgramGlobals globals;
    return globals;
}

namespace {
QString& default_program_folder() {
    static QString folder;
    return folder;
}
}  // namespace

QString program_folder() {
    const QString& folder = program_globals().program_folder;
    if (!folder.isEmpty()) return folder;
    const QString& fallback = default_program_folder();
    // Qt returns the executable's directory without a trailing slash, so it is added here; a
    // folder that was set is returned as given.
    return fallback.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : fallback;
}

void set_default_program_folder(const QString& folder) { default_program_folder() = folder; }

QString& installation_folder() { return program_globals().installation_folder; }

}  // namespace zeter
