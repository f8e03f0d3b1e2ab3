#include "admin/program_globals.h"

#include <QCoreApplication>

namespace zeter {

ProgramGlobals& program_globals() {
    static ProgramGlobals globals;
    return globals;
}

QString program_folder() {
    const QString& folder = program_globals().program_folder;
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : folder;
}

QString& installation_folder() { return program_globals().installation_folder; }

}  // namespace zeter
