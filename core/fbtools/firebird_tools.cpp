/*
 * Finds the folder of the Firebird command-line tools that suits the current company's server and
 * runs gfix from it. The server's version gives a rule, which names the setting to read and tells
 * whether the system's own tools will do. Folder searches accept a folder only when it holds an
 * executable gfix, so the other tools are checked separately where a path is handed out.
 * run_gfix() builds on that search and turns the process's outcome into a single result with a
 * text for the user.
 */
#include "core/fbtools/firebird_tools.h"

#include "core/paths/folder_slash.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/system/process_runner.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

#include <QDir>
#include <QFileInfo>

namespace zeter {

namespace {

bool is_executable(const QString& path) {
    const QFileInfo f(path);
    return f.isFile() && f.isExecutable();
}

bool holds_gfix(const QString& folder) { return is_executable(with_slash(folder) + QStringLiteral("gfix")); }

QString folder_setting(const QString& name) {
    return read_setting(QStringLiteral("Firebird"), name, QString(), true, RegistryRoot::Default, true)
        .toString()
        .trimmed();
}

// A configured folder, or its "bin" subfolder when the tools lie there.
QString configured_folder(const QString& folder) {
    if (folder.isEmpty()) return {};
    // Both accepted forms come back with a closing slash, so callers append a tool name directly.
    // With gfix in /opt/firebird/bin, the setting /opt/firebird gives /opt/firebird/bin/.
    if (holds_gfix(folder)) return with_slash(folder);
    const QString bin = with_slash(folder) + QStringLiteral("bin");
    if (holds_gfix(bin)) return with_slash(bin);
    return {};
}

// Tries the setting for the server's version, then the general one, then the system folders if the
// rule allows them. A setting whose folder has no gfix is passed over without a message, and an
// empty result means nothing was found. The settings are read anew at each call, so a change takes
// effect at once.
QString find_folder() {
    const FirebirdToolsRule rule = firebird_tools_rule(current_company().IBInfo);
    for (const QString& name : {QStringLiteral("MapaOrodij_") + QLatin1String(rule.version_key), QStringLiteral("MapaOrodij")}) {
        const QString folder = configured_folder(folder_setting(name));
        if (!folder.isEmpty()) return folder;
    }
    if (!rule.system_tools_serve) return {};
    QStringList candidates = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    candidates << QStringLiteral("/usr/bin") << QStringLiteral("/usr/sbin");
    // Relative PATH entries are skipped, since their meaning would depend on the current
    // directory.
    for (const QString& folder : candidates)
        if (QDir::isAbsolutePath(folder) && holds_gfix(folder)) return with_slash(folder);
    return {};
}

}  // namespace

// The flags are tested from the newest version down, so the newest one set decides; with none set
// the rule is that of 2_0.
FirebirdToolsRule firebird_tools_rule(const TPodatkiIBInfo& info) {
    if (info.ver_fb_5x) return {"5_0", false};
    if (info.ver_fb_4x) return {"4_0", false};
    if (info.ver_fb_3x) return {"3_0", true};
    if (info.ver_fb_25) return {"2_5", true};
    if (info.ver_fb_21) return {"2_1", true};
    return {"2_0", true};
}

// An empty text means the system's tools would have served, and callers then use their own general
// message. For the key 5_0 the text names server 5.0 and the setting MapaOrodij_5_0.
QString missing_tools_folder_text(const FirebirdToolsRule& rule) {
    if (rule.system_tools_serve) return {};
    const QString key = QLatin1String(rule.version_key);
    return QStringLiteral("Za strežnik Firebird %1 mapa z orodji (gbak, gfix, isql) ni nastavljena: vpiši jo v "
                          "nastavitev MapaOrodij_%2 ali MapaOrodij razdelka Firebird.")
        .arg(QString(key).replace(u'_', u'.'), key);
}

// The folder matters only for isql, whose name depends on what is installed there. When neither
// name is found the result is isql-fb, so the caller's own check for an executable must catch
// that.
QString firebird_tool_file_name(FirebirdTool tool, const QString& folder) {
    switch (tool) {
    case FirebirdTool::Gbak: return QStringLiteral("gbak");
    case FirebirdTool::Gfix: return QStringLiteral("gfix");
    case FirebirdTool::Gsec: return QStringLiteral("gsec");
    case FirebirdTool::Fbsvcmgr: return QStringLiteral("fbsvcmgr");
    case FirebirdTool::Isql:
        // Debian's isql is isql-fb (/usr/bin/isql may be unixODBC's); other installations say isql.
        if (!is_executable(with_slash(folder) + QStringLiteral("isql-fb")) &&
            is_executable(with_slash(folder) + QStringLiteral("isql")))
            return QStringLiteral("isql");
        return QStringLiteral("isql-fb");
    }
    return {};
}

QString find_firebird_tools_folder() { return find_folder(); }

QString firebird_tools_folder(bool check) {
    const QString folder = find_folder();
    if (folder.isEmpty()) {
        // Servers newer than Debian's tools need a folder set up: that fails the operation,
        // not the program.
        const QString why = missing_tools_folder_text(firebird_tools_rule(current_company().IBInfo));
        if (!why.isEmpty())
            show_error(why);
        else
            show_fatal_error({QStringLiteral("Ne najdem FIREBIRD inštalacije (v registru).")});
        // The result still ends in a slash, so a caller that goes on builds an absolute path such
        // as /gbak.
        return QStringLiteral("/");
    }
    if (check) {
        for (FirebirdTool tool : {FirebirdTool::Gfix, FirebirdTool::Isql, FirebirdTool::Gbak}) {
            const QString name = firebird_tool_file_name(tool, folder);
            if (!is_executable(folder + name))
                show_fatal_error({QStringLiteral("Ne najdem programa (%1%2) za generiranje baze podatkov MERKO!").arg(folder, name)});
        }
    }
    return folder;
}

// Gives an empty path, without any message, both when no folder is found and when the folder lacks
// this tool.
QString firebird_tool_path(FirebirdTool tool) {
    const QString folder = find_folder();
    if (folder.isEmpty()) return {};
    const QString path = folder + firebird_tool_file_name(tool, folder);
    return is_executable(path) ? path : QString();
}

// Looks only at the setting of the version asked for, such as 3_0, whatever server the current
// company uses. Neither the general setting nor PATH steps in.
QString configured_firebird_tool_path(FirebirdTool tool, const QString& version_key) {
    const QString folder = configured_folder(folder_setting(QStringLiteral("MapaOrodij_") + version_key));
    if (folder.isEmpty()) return {};
    const QString path = folder + firebird_tool_file_name(tool, folder);
    return is_executable(path) ? path : QString();
}

// Any of three signs is enough: a nonzero exit code, text on standard error, or the word "error"
// in any case on standard output.
bool gfix_failed(int exit_code, const QString& standard_output, const QString& standard_error) {
    if (exit_code != 0) return true;
    if (!standard_error.trimmed().isEmpty()) return true;
    // Validation reports its findings on standard output and still exits 0.
    return standard_output.contains(QLatin1String("error"), Qt::CaseInsensitive);
}

GfixResult run_gfix(const QString& database, const QStringList& options, int timeout_ms) {
    GfixResult r;
    const QString gfix = firebird_tool_path(FirebirdTool::Gfix);
    if (gfix.isEmpty()) {
        const QString why = missing_tools_folder_text(firebird_tools_rule(current_company().IBInfo));
        r.error_text = why.isEmpty() ? QStringLiteral("Ne najdem programa gfix.") : why;
        return r;
    }
    const QString db = database.trimmed();
    // gfix would take a name with a leading dash for an option, so it is turned down before
    // anything is started.
    if (db.isEmpty() || db.startsWith(u'-')) {
        r.error_text = QStringLiteral("Neveljavno ime baze: \"%1\"").arg(database);
        return r;
    }
    const DatabaseLogin& login = database_login(current_company().ib_user);
    RunOptions run;
    // The login travels in the environment and not in the arguments, which are shown on the splash
    // below.
    run.environment.insert(QStringLiteral("ISC_USER"), login.user);
    if (login.password.isEmpty())
        run.environment.remove(QStringLiteral("ISC_PASSWORD"));
    else
        run.environment.insert(QStringLiteral("ISC_PASSWORD"), login.password);
    run.capture_output = true;
    run.timeout_ms = timeout_ms;
    QStringList args;
    // Blank options are dropped, as each would reach gfix as an empty argument; the database goes
    // last.
    for (const QString& o : options)
        if (!o.trimmed().isEmpty()) args << o.trimmed();
    args << db;

    // A shutdown waits for the attachments to end: the program stays painted meanwhile.
    TSplash splash;
    splash.Init();
    splash.SetText(QStringLiteral("gfix ") + args.join(u' '), true);
    const RunResult run_result = run_and_wait(gfix, args, run);
    splash.Done();

    // A failed start and a timeout are sorted out first, because the exit code and output describe
    // only a run that finished.
    if (!run_result.started) {
        r.error_text = QStringLiteral("Programa gfix ni mogoče zagnati: %1").arg(run_result.error_text);
        return r;
    }
    if (run_result.timed_out) {
        r.error_text = QStringLiteral("Program gfix se ni končal.");
        return r;
    }
    const QString out = QString::fromLocal8Bit(run_result.standard_output);
    const QString err = QString::fromLocal8Bit(run_result.standard_error);
    r.output = (out + err).trimmed();
    r.exit_code = run_result.exit_code;
    // A crash counts as failure whatever the exit code and output say.
    r.ok = !run_result.crashed && !gfix_failed(r.exit_code, out, err);
    // gfix's own words are preferred: a validation that exits 0 but prints an error gives that
    // output as the text, and the exit code is named only when nothing was printed.
    if (!r.ok) r.error_text = r.output.isEmpty() ? QStringLiteral("Program gfix je končal z napako %1.").arg(r.exit_code) : r.output;
    return r;
}

}  // namespace zeter
