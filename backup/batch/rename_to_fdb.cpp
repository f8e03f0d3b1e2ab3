/*
 * Renames the ".gdb" databases of an installation to ".fdb" in place and tells the result. A run
 * first refuses or asks, then opens the log, renames the companies database, the shared one and
 * those of the company folders, and last writes DBEXT to merko.ini. Each rename goes through one
 * helper, which logs a failure and adds a success to the outcome's list; the closing text is built
 * from that list. A failure keeps DBEXT from being written, but files already renamed keep their
 * new names, so a repeated run must accept them.
 */
#include "backup/batch/rename_to_fdb.h"

#include "backup/batch/batch_log.h"
#include "core/paths/ini_values.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace zeter {

namespace {

// The flag is only ever lowered, so one bool can collect the result of several reads; the caller
// sets it to true first. A failed read is not thrown on.
QString ini_value(const QString& ini, const QString& key, bool* ok) {
    QString value;
    try {
        ini_value_read_write(ini, kIniRead, key, value, QStringLiteral("PARAMS"), QString());
    } catch (const IniFileError&) {
        *ok = false;
    }
    return value.trimmed();
}

// Renames one file; false (logged) when it fails. A missing source is logged only when
// the target does not exist either (then there is no database at all).
bool rename_one(BatchLog& log, QStringList& renamed, const QString& from, const QString& to, bool missing_is_error) {
    const bool exists = QFileInfo::exists(from);
    if (!exists && !missing_is_error) return true;
    // An earlier run has already renamed this file: counts as success, but is not added to the
    // renamed list.
    if (!exists && QFileInfo::exists(to)) return true;
    // The target is checked first, so a database already under the new name is not replaced.
    if (exists && !QFileInfo::exists(to) && QFile::rename(from, to)) {
        renamed << from + QStringLiteral(" -> ") + to;
        return true;
    }
    // Three endings: a bare full stop when the rename itself failed, "does not exist" when the
    // source is missing, "already exists" when both names are there.
    QString why = exists ? QStringLiteral(".") : QStringLiteral(" (datoteka ne obstaja).");
    if (exists && QFileInfo::exists(to)) why = QStringLiteral(" (datoteka ") + to + QStringLiteral(" že obstaja).");
    log.line(QStringLiteral("Ne morem preimenovati datoteke ") + from + QStringLiteral("\nv datoteko ") + to + why +
                 u'\n',
             true);
    return false;
}

}  // namespace

QString rename_outcome_text(const RenameOutcome& outcome, const QString& installation_folder) {
    QString text = QStringLiteral("Preimenovanje podatkovnih baz v končnico FDB je končano.\r\n\r\n");
    if (outcome.renamed.isEmpty()) {
        text += QStringLiteral("Nobena datoteka ni bila preimenovana: v mapi ") + installation_folder +
                QStringLiteral(" in mapah podjetij ni podatkovnih baz s končnico GDB (vse že imajo končnico FDB).");
    } else {
        // A message box has limited room: with 35 files renamed, 30 are listed and the last line
        // says 5 more. The heading still gives the full count.
        constexpr qsizetype kShown = 30;
        text += QStringLiteral("Preimenovane datoteke (%1):").arg(outcome.renamed.size());
        for (qsizetype i = 0; i < outcome.renamed.size() && i < kShown; ++i) text += QStringLiteral("\r\n") + outcome.renamed[i];
        if (outcome.renamed.size() > kShown)
            text += QStringLiteral("\r\n... in še %1.").arg(outcome.renamed.size() - kShown);
    }
    return text + QStringLiteral("\r\n\r\nDnevnik napak (brez napak): ") + outcome.log_path;
}

std::vector<int> company_folders(const QString& installation_folder) {
    std::vector<int> numbers;
    for (const QString& name : QDir(installation_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int n = name.toInt(&ok);
        // The number must print back as the same name: "12" is taken, while "012" or "+12" also
        // parse as 12 but would lead to a folder of another name.
        if (ok && n > 0 && QString::number(n) == name) numbers.push_back(n);
    }
    // The folder listing comes in name order, with "10" before "2".
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Returns early with ran false when it refuses, is declined or cannot open the log. Later failures
// only lower ok, and the run goes on, except after a failed companies database in a run from the
// menu.
RenameOutcome rename_databases_to_fdb(const RenameOptions& o) {
    RenameOutcome outcome;
    const QString folder = o.installation_folder;
    const QString ini = folder + QStringLiteral("merko.ini");
    bool ini_ok = true;
    const QString db_path = ini_value(ini, QStringLiteral("DBPATH"), &ini_ok);
    // A database path set in memory or in the ini means the databases need not lie under this
    // folder, which is where the renames look for them.
    if (!current_company().DBPath.isEmpty() || !db_path.isEmpty()) {
        show_warning(QStringLiteral("Preimenovanje podatkovnih baz ni možno (Ini-Params-DbPath)!"));
        return outcome;
    }
    QString ext = ini_value(ini, QStringLiteral("DBEXT"), &ini_ok);
    if (!ini_ok) {
        show_error(QStringLiteral("Ne morem prebrati datoteke ") + ini + u'.');
        return outcome;
    }
    if (ext.isEmpty()) ext = current_company().dbExt;
    // Asked from the menu: the run renames every company's databases, without a backup.
    if (!o.unattended) {
        const std::size_t companies = o.companies.empty() ? company_folders(folder).size() : o.companies.size();
        if (!ask_confirmation(QStringLiteral("Preimenujem podatkovne baze vseh podjetij (%1) v končnico FDB?\r\n\r\n"
                                             "Preimenovanje poteka brez arhiviranja podatkov.")
                                  .arg(companies),
                              QStringLiteral("Preimenovanje v končnico FDB (Rename)"), false))
            return outcome;
    }
    outcome.log_path = folder + QStringLiteral("NapakeRnm.txt");
    BatchLog log;
    if (!log.open(outcome.log_path, true)) {
        show_error(QStringLiteral("Ne morem odpreti (kreirati) datoteke \"") + outcome.log_path + QStringLiteral("\"!"));
        return outcome;
    }
    outcome.ran = true;
    TSplash splash;
    splash.Init(QStringLiteral("Trenutek..."));
    bool ok = true;
    bool stop = false;
    if (ext.compare(QLatin1String("GDB"), Qt::CaseInsensitive) == 0 && QFileInfo::exists(folder + "firme.gdb")) {
        // Must come before the rename, so that the caller's connection no longer holds the file.
        if (o.before_companies_db) o.before_companies_db();
        if (!rename_one(log, outcome.renamed, folder + QStringLiteral("firme.gdb"), folder + QStringLiteral("firme.fdb"), true)) {
            log.line(QStringLiteral("Preimenovanja nisem naredil, ker ne morem preimenovati datoteke \"") + folder +
                         QStringLiteral("firme.gdb\"\n"),
                     true);
            ok = false;
            // From the menu nothing more is renamed after this failure; an unattended run goes on
            // with the other databases, yet ends with ok false.
            stop = !o.unattended;
        }
    }
    if (!stop) {
        current_company().dbExt = QStringLiteral("fdb");
        // The call stands left of "&& ok" here and below, so that the rename is still tried after
        // an earlier failure.
        ok = rename_one(log, outcome.renamed, folder + QStringLiteral("skupna.gdb"), folder + QStringLiteral("skupna.fdb"), false) && ok;
        // Takes "merko_priloge.gdb", "2019_merko.gdb" or "2019_merko_dokumenti.gdb" in either
        // letter case, but not "merko_rdx.gdb" or "19_merko.gdb".
        static const QRegularExpression kDatabase(QStringLiteral("^((\\d{4})_)?merko(_priloge|_dokumenti)?\\.gdb$"),
                                                  QRegularExpression::CaseInsensitiveOption);
        const std::vector<int> companies = o.companies.empty() ? company_folders(folder) : o.companies;
        for (int n : companies) {
            // The menu passes a single 0 when its register names no company, because an empty list
            // would mean every numbered folder.
            if (n <= 0) continue;
            splash.SetText(QStringLiteral("Preimenovanje baze: (%1)").arg(n));
            const QString company = folder + QString::number(n) + u'/';
            // The data database must be there under one of its names.
            ok = rename_one(log, outcome.renamed, company + QStringLiteral("merko.gdb"), company + QStringLiteral("merko.fdb"), true) &&
                 ok;
            for (const QString& file : QDir(company).entryList(QDir::Files)) {
                // The data database was handled above, where its absence is an error; the others
                // are optional.
                if (!kDatabase.match(file).hasMatch() || file.compare(QLatin1String("merko.gdb"), Qt::CaseInsensitive) == 0)
                    continue;
                // Cuts the four characters of the extension: "2019_merko.gdb" becomes
                // "2019_merko.fdb".
                const QString target = file.left(file.size() - 4) + QStringLiteral(".fdb");
                ok = rename_one(log, outcome.renamed, company + file, company + target, false) && ok;
            }
        }
    }
    log.close();
    splash.Done();
    // The ini changes last, since the extension there applies to the whole installation and must
    // not name files that kept their old one.
    if (ok) {
        try {
            QString value;
            ini_value_read_write(ini, kIniWrite, QStringLiteral("DBEXT"), value, QStringLiteral("PARAMS"),
                                 QStringLiteral("fdb"));
        } catch (const IniFileError& e) {
            // The log was closed above; it is reopened with false to add this line after those
            // already written.
            log.open(outcome.log_path, false);
            log.line(QString::fromUtf8(e.what()), true);
            log.close();
            ok = false;
        }
    }
    outcome.ok = ok;
    return outcome;
}

}  // namespace zeter
