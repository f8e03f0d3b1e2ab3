#include "admin/program_globals.h"

namespace zeter {

ProgramGlobals& program_globals() {
    static ProgramGlobals globals;
    return globals;
}

QString& installation_folder() { return program_globals().installation_folder; }

}  // namespace zeter
