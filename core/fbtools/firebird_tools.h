#pragma once
// Where the Firebird command-line tools of the machine are, and running gfix.
//
// Lookup, by the version of the connected server (current_company().IBInfo):
//   1. the setting "MapaOrodij_X_Y" of section "Firebird" for that version (X_Y = 2_5,
//      3_0, 4_0, 5_0 ...), then "MapaOrodij"; a configured folder without the tools may
//      hold them in its "bin" subfolder;
//   2. for servers that Debian's Firebird 3.0 tools serve (up to 3.x): PATH, then
//      /usr/bin and /usr/sbin. Firebird 4 and 5 servers need a configured folder: a
//      3.0 gbak would write their backups without the newer data.

#include <QString>
#include <QStringList>

namespace zeter {

struct TPodatkiIBInfo;

enum class FirebirdTool { Gbak, Gfix, Gsec, Isql, Fbsvcmgr };

// One row of the version table.
struct FirebirdToolsRule {
    const char* version_key;  // "3_0": the suffix of the version's folder setting
    bool system_tools_serve;  // Debian's packaged (3.0) tools may be used
};
// The row for the server's version flags (the highest flag set wins; none: 2.0).
FirebirdToolsRule firebird_tools_rule(const TPodatkiIBInfo& info);

// Why a server of this rule has no tools without a configured folder (Firebird 4 and 5);
// empty when Debian's tools serve it.
QString missing_tools_folder_text(const FirebirdToolsRule& rule);

// The folder of the tools with a trailing "/", or "/" when none is found: for a server
// that needs a configured folder after the error missing_tools_folder_text (the operation
// fails, the program goes on), otherwise after the fatal error "Ne najdem FIREBIRD
// inštalacije (v registru).". With check, each missing tool among gfix, isql and gbak gets
// its fatal error too.
QString firebird_tools_folder(bool check = false);

// The same folder, found without any message: empty when there is none (for the tests
// whether a server version is installed on this computer).
QString find_firebird_tools_folder();

// The file name of a tool in a folder: Debian calls isql "isql-fb".
QString firebird_tool_file_name(FirebirdTool tool, const QString& folder);
// The tool's full path in the tools folder; empty when it is not there (no message).
QString firebird_tool_path(FirebirdTool tool);
// The tool of one version's configured folder only ("MapaOrodij_" + version_key, e.g.
// "2_5"): for a server other than the connected one. Empty when it is not set up.
QString configured_firebird_tool_path(FirebirdTool tool, const QString& version_key);

struct GfixResult {
    bool ok = false;
    int exit_code = -1;
    QString output;      // standard output and error of gfix
    QString error_text;  // why it failed, for the caller's message
};

// Runs gfix with the options and the database (a path or server:path) and waits for it
// with the progress window open and the event loop running. The login of current_company().ib_user goes in ISC_USER/ISC_PASSWORD, never on
// the command line. Success needs exit code 0 and no error text from gfix (it exits 0
// after reporting validation errors).
GfixResult run_gfix(const QString& database, const QStringList& options, int timeout_ms = 600000);

// The failure test of a finished gfix run.
bool gfix_failed(int exit_code, const QString& standard_output, const QString& standard_error);

}  // namespace zeter
