/*
 * Carries an old database over in two steps: a backup with the old server's gbak into an .mrk file
 * beside it, then a restore of that file into the new path. Paths, the old file's structure
 * version and the presence of gbak are checked first, and each refusal shows its own warning and
 * returns false. Once the work starts, both steps run under one stall guard and the result of
 * either ends in a single message box.
 */
#include "backup/old_server/old_database_archive.h"

#include "admin/firebird_versions.h"
#include "admin/program_globals.h"
#include "backup/old_server/old_structure_transfer.h"
#include "admin/stall_watch.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/ui/message_marks.h"
#include "core/ui/messages.h"

#include <QFileInfo>

namespace zeter {

namespace {

// Matches anywhere in the upper-cased file name and ignores the folder, so firme.fdb.old counts as
// well.
bool names_register_database(const QString& path) {
    const QString name = QFileInfo(path).fileName().toUpper();
    for (const char* n : {"ZAVIZ.FDB", "FIRME.FDB", "SKUPNA.FDB"})
        if (name.contains(QLatin1String(n))) return true;
    return false;
}

// A path with either kind of slash is taken as complete; only a bare file name gets the data
// folder in front.
QString in_data_folder(const QString& path) {
    if (path.isEmpty() || path.contains(u'/') || path.contains(u'\\')) return path;
    return installation_folder() + path;
}

// Replaces only the last extension and keeps the folder as written: data/a.b.fdb with .mrk gives
// data/a.b.mrk.
QString path_with_extension(const QString& path, const QString& extension) {
    const QFileInfo f(path);
    return path.left(path.size() - f.fileName().size()) + f.completeBaseName() + extension;
}

// The caption's tag of the new database's structure.
QString structure_tag(const QString& database) {
    switch (database_file_version_code(database)) {
    case 25: return QStringLiteral("(FB-2.5)");
    case 30: return QStringLiteral("(FB-3.0)");
    case 40: return QStringLiteral("(FB-4.0)");
    default: return {};
    }
}

// The login of the program's own server user for the run, the previous one back after it.
class OwnServerUser {
public:
    OwnServerUser() : previous_(current_company().ib_user) {
        init_server_login();
        current_company().ib_user = TUporabnik::Merko;
    }
    // Runs on every way out of the scope, so the early returns after the switch also put the
    // previous user back.
    ~OwnServerUser() { current_company().ib_user = previous_; }
    OwnServerUser(const OwnServerUser&) = delete;
    OwnServerUser& operator=(const OwnServerUser&) = delete;

private:
    TUporabnik previous_;
};

}  // namespace

bool archive_old_restore_new_database(QString old_path, QString new_path) {
    old_path = old_path.trimmed();
    new_path = new_path.trimmed();
    if (old_path.isEmpty()) {
        show_warning(QStringLiteral("Stara baza ni nastavljena!"));
        return false;
    }
    const bool register_database = names_register_database(old_path);
    // Only these databases may go without a new path; the restore then targets the old file's own
    // place, which is why the equality test below exempts them.
    if (register_database && new_path.isEmpty()) new_path = old_path;
    if (new_path.isEmpty()) {
        show_warning(QStringLiteral("Nova baza ni nastavljena!"));
        return false;
    }
    old_path = in_data_folder(old_path);
    new_path = in_data_folder(new_path);
    // Compared after both paths are completed, so a bare name and the same file given with its
    // data folder count as equal, whatever their letter case.
    if (!register_database && old_path.compare(new_path, Qt::CaseInsensitive) == 0) {
        show_warning(QStringLiteral("Imeni datotek za staro bazo (") + old_path + QStringLiteral(" )") + kCrLf +
                     QStringLiteral("in za novo bazo (") + new_path + QStringLiteral(") sta enaki!"));
        return false;
    }
    if (!QFileInfo(old_path).isFile()) {
        show_warning(QStringLiteral("Stara baza (") + old_path + QStringLiteral(") ne obstaja!"));
        return false;
    }

    const OwnServerUser own_user;
    const QString backup = path_with_extension(old_path, QStringLiteral(".mrk"));
    const int code = database_file_version_code(old_path);
    // Codes are major times ten plus minor: 40 is named as FB-4.0 in the warning. Only 30, 40 and
    // 50 match here; a code such as 31 falls through to the unknown version below.
    if (code >= 30 && code <= 50 && code % 10 == 0) {
        show_warning(QStringLiteral("Stara baza že v verziji FB-%1.%2 in arhiv z FB-Embedded-2.5 ni mogoč!")
                         .arg(code / 10)
                         .arg(code % 10));
        return false;
    }
    // What remains for the old gbak is 1 to 29, so 25 passes while 0 is refused as unknown.
    if (code < 1 || code > 29) {
        show_warning(QStringLiteral("Nepoznana verzija stare baze!"));
        return false;
    }
    const QString gbak = old_server_gbak();
    if (gbak.isEmpty()) {
        show_warning(QStringLiteral("Stara baza (") + old_path + QStringLiteral(")") + kCrLf + old_server_missing_text(code));
        return false;
    }

    // Every wait on a server or gbak below has its bound: at the limit the run ends the program.
    StallGuard guard(stall_limit_ms(), {QStringLiteral("Arhiv (Embedded-FB-2.5) / Restore ni uspel!"),
                                        QStringLiteral("postopek je prekinjen")});
    guard.step(QStringLiteral("Arhiviranje stare baze ") + old_path);
    // Handed to the backup and then to the restore, so both calls must share this one map.
    QMap<QString, qint64> rows;
    const StructureTransferOutcome archived = backup_old_structure(old_path, backup, gbak, rows);
    QString text = QStringLiteral("Arhiviranje stare baze ") + old_path;
    bool ok = false;
    QString tag;
    // A failed backup skips the restore altogether, so the new path is not touched from here and
    // ok stays false.
    if (!archived.ok) {
        text += QStringLiteral(" ni bilo uspešno!") + kCrLf + kCrLf + QStringLiteral("Opis napake: ") +
                archived.error_text;
    } else {
        guard.step(QStringLiteral("Restore v novo bazo ") + new_path);
        const StructureTransferOutcome restored = restore_new_structure(backup, new_path, rows);
        ok = restored.ok;
        text += QStringLiteral(" je bilo uspešno.") + kCrLf + kCrLf + QStringLiteral("Restore v novo bazo ") + new_path +
                (ok ? QStringLiteral(" je bilo uspešno!") : QStringLiteral(" ni bilo uspešno!"));
        if (!ok) text += kCrLf + kCrLf + QStringLiteral("Opis napake: ") + restored.error_text;
        // The version is read from the new file only after a successful restore; otherwise the
        // caption carries no tag.
        if (ok) tag = structure_tag(new_path);
    }
    show_info(text, QStringLiteral("Arhiv (Embedded-FB-2.5) / Restore ") + tag);
    return ok;
}

}  // namespace zeter
