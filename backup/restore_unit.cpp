/*
 * Puts databases restored under staged names in place as a group, and completes or clears away
 * such a run after a kill. The sealed journal is the turning point: until it is written the old
 * databases stand and staged files are disposable, and once it is written each remaining staged
 * file still has to be renamed. Recovery collects its findings in a RestoreRecovery, which
 * restore_recovery_text turns into the message for the user. A separate mark in the company folder
 * covers restores through a server, which can only be reported here, not finished.
 */
#include "backup/restore_unit.h"

#include "backup/backup_engine.h"
#include "backup/restore_verification.h"
#include "core/files/file_helpers.h"
#include "core/files/unique_names.h"
#include "core/files/unzip_files.h"
#include "core/paths/database_names.h"
#include "core/paths/folder_slash.h"
#include "core/system/atomic_file.h"
#include "core/system/leftover_trees.h"
#include "core/system/private_files.h"
#include "core/system/sealed_journal.h"
#include "core/system/system_error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

namespace {

// The leading dot keeps the journal apart from the databases: put_restored_in_place and
// read_journal both turn down a database name that begins with one.
const QString kJournal = QStringLiteral(".restavriranje.dnevnik");
// Always appended at the end, so chopping its length gives the database name back.
const QString kStagedSuffix = QStringLiteral(".skupaj");
const QString kServerMark = QStringLiteral(".restavriranje.streznik");
// Not hidden: the engine reads the backups there.
const QString kUnpackedPrefix = QStringLiteral("zeter-restavriranje-");
// Size limit handed to read_sealed_journal for the journal and for the server mark alike.
constexpr qint64 kJournalLimit = 4096;
// A journal naming more than this is rejected as a whole, while a mark is cut to its first 16
// names.
constexpr int kMostDatabases = 16;

// A bare file name: no folder, no way out of the folder.
bool plain_name(const QString& name) {
    // Names read from a journal are joined to a folder path and renamed there, so a slash or the
    // entries . and .. would reach outside the folder's own files.
    return !name.isEmpty() && name.size() < 256 && !name.contains(u'/') && !name.contains(QChar(0)) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// The names of a whole journal. Empty when it does not prove itself whole (cut, changed,
// or written without its end line, as a line list cut at a line's end would look whole
// too: *unproven set) or names other files (why in *error).
QStringList read_journal(const QString& path, const JournalRead& read, bool* unproven, QString* error) {
    if (!read.whole()) {
        *unproven = true;
        // Both failures return an empty list; only the flag tells the caller a damaged journal
        // from a whole one whose names are not acceptable.
        return {};
    }
    // The body ends with a line feed, which would otherwise add an empty last name.
    const QStringList names = QString::fromUtf8(read.body).split(u'\n', Qt::SkipEmptyParts);
    bool ours = !names.isEmpty() && names.size() <= kMostDatabases;
    // One bad name rejects the entire list, because applying the rest would break the rule that
    // these databases go in place together.
    for (const QString& n : names) ours = ours && plain_name(n) && !n.startsWith(u'.');
    if (!ours) {
        if (error) *error = QStringLiteral("Dnevnik restavriranja %1 ni pravilen; ostane, kot je.").arg(path);
        return {};
    }
    return names;
}

// What stands where beside a journal that is not whole, as the folder shows it: a database
// whose restored copy still waits under its staged name is as before; of one without a
// waiting copy the folder cannot tell.
void describe_unproven(const QString& folder, const QStringList& database_files, RestoreRecovery& r) {
    // The journal's own list cannot be relied on here, so the caller's names are joined by those
    // derived from the staged files. A name with neither a staged copy nor a database file ends up
    // in neither result list.
    QStringList names = database_files;
    for (const QString& entry : QDir(folder).entryList({QStringLiteral("*") + kStagedSuffix}, QDir::Files | QDir::Hidden))
        names << entry.chopped(kStagedSuffix.size());
    names.removeDuplicates();
    for (const QString& name : names) {
        // The staged copy is tested first: while it waits, its rename has not happened, even if a
        // database of that name exists too.
        if (QFileInfo::exists(folder + staged_restore_name(name)))
            r.as_before << name;
        else if (QFileInfo::exists(folder + name))
            r.unknown << name;
    }
}

// Staged databases of a folder without a journal: the parts of a run that never got so far.
void remove_staged(const QString& folder, QStringList& removed) {
    const QDir dir(folder);
    for (const QString& entry : dir.entryList({QStringLiteral("*") + kStagedSuffix}, QDir::Files | QDir::Hidden)) {
        const QString path = dir.filePath(entry);
        struct stat st {};
        // lstat does not follow links, so a symbolic link bearing the staged suffix is left alone,
        // as is an entry that vanished after the listing.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A file that an engine holds open stays, since a restore may still be working on it; only
        // names really removed are recorded.
        if (!database_file_held(path) && QFile::remove(path)) removed << entry;
    }
}

// The partial restores (".<name>.restore-<tag>") of the names and their staged names, and
// of every staged name the folder shows one of.
void remove_partial_restores(const QString& folder, const QStringList& database_files, QStringList& removed) {
    QStringList names;
    for (const QString& n : database_files) names << n << staged_restore_name(n);
    const QString pattern = QStringLiteral(".*") + kStagedSuffix + QStringLiteral(".restore-*");
    // The staged name is cut out of the partial's name. For ".merko.fdb.skupaj.restore-x" the
    // searched part starts at 10 and the suffix has 7 characters, so 10 + 7 - 1 = 16 characters
    // from position 1 give "merko.fdb.skupaj".
    for (const QString& entry : QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System))
        names << entry.mid(1, entry.indexOf(kStagedSuffix + QStringLiteral(".restore-")) + kStagedSuffix.size() - 1);
    names.removeDuplicates();
    // remove_restore_leftovers does not hand back names here, so the folder is listed before and
    // after, and the entries that disappeared are the ones reported.
    const QStringList before = QDir(folder).entryList({QStringLiteral(".*.restore-*")}, QDir::Files | QDir::Hidden | QDir::System);
    if (remove_restore_leftovers(folder, names) == 0) return;
    const QStringList after = QDir(folder).entryList({QStringLiteral(".*.restore-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : before)
        if (!after.contains(entry)) removed << entry;
}

// Leaves *error untouched on success, so a caller must start with an empty string and take any
// text in it as failure. Mode 0600 keeps the file to its owner.
void write_private(const QString& path, const QByteArray& bytes, QString* error, const QString& what) {
    int code = 0;
    if (write_file_atomically(path, bytes, 0600, &code) || !error) return;
    *error = QStringLiteral("%1 %2 ni mogoče zapisati: %3").arg(what, path, system_error_text(code));
}

QString joined(const QStringList& names) { return names.join(QStringLiteral(", ")); }

}  // namespace

QString staged_restore_name(const QString& database_file) { return database_file + kStagedSuffix; }

// The order is fixed: check each staged copy, narrow the permissions, write the journal, rename,
// sync, remove the journal. A failure up to the journal leaves the old databases in place; a
// failed rename after it leaves work that finish_restore_journal can take up.
bool put_restored_in_place(const QString& folder_in, const QStringList& database_files, QString* error) {
    const QString folder = with_slash(folder_in);
    for (const QString& name : database_files) {
        // The whole list is checked before anything changes, so one missing staged copy stops the
        // run with no database replaced. The name rules are those read_journal applies, as a
        // journal with other names would be refused at recovery.
        if (plain_name(name) && !name.startsWith(u'.') && QFileInfo(folder + staged_restore_name(name)).isFile())
            continue;
        if (error) *error = QStringLiteral("Restavrirane baze %1 ni.").arg(folder + staged_restore_name(name));
        return false;
    }
    // Each restored database is no wider than the one it replaces.
    for (const QString& name : database_files)
        restrict_file(folder + staged_restore_name(name),
                      replacing_database_access(QFileInfo::exists(folder + name) ? folder + name : QString()));
    // Private: it names only files of this folder, but nobody else has to read it.
    QString why;
    write_private(folder + kJournal, sealed_journal(database_files.join(u'\n').toUtf8() + '\n'), &why,
                  QStringLiteral("Dnevnika restavriranja"));
    if (!why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    for (const QString& name : database_files) {
        // If the first of two renames succeeds and the second fails, the first database is already
        // the restored one. The journal stays, and recovery finds only the second still staged.
        if (rename_over(folder + staged_restore_name(name), folder + name)) continue;
        if (error)
            *error = QStringLiteral("Baze %1 ni mogoče postaviti na mesto %2: %3")
                         .arg(folder + staged_restore_name(name), folder + name, system_error_text(errno));
        return false;
    }
    // The renames are synced before the journal goes. In the other order a crash could lose a
    // rename together with the only record that it was still due.
    sync_folder(folder);
    remove_file_in(folder, kJournal);
    return true;
}

// The journal decides the course: refused, nothing is touched; absent, leftovers are deleted; not
// whole or with unacceptable names, it is only reported; accepted, the outstanding renames are
// made.
RestoreRecovery finish_restore_journal(const QString& folder_in, const QStringList& database_files) {
    const QString folder = with_slash(folder_in);
    const QString journal = folder + kJournal;
    RestoreRecovery r;
    const JournalRead read = read_sealed_journal(journal, kJournalLimit);
    // Another user's, or one others may write: nothing of the folder changes.
    if (!read.obeyed()) {
        // Set although the journal was not applied, because one does stand in the folder; the
        // reason travels in refused.
        r.journal = true;
        r.refused = read.refused;
        return r;
    }
    // A journal killed while it was written: its temporary; the run had put nothing in place.
    remove_atomic_leftovers(folder, {kJournal});
    r.journal = !read.missing();
    if (!r.journal) {
        // With no journal no rename is pending, so the staged copies are mere leftovers and the
        // databases under their own names are the ones to keep.
        remove_staged(folder, r.removed);
        remove_partial_restores(folder, database_files, r.removed);
        return r;
    }
    bool unproven = false;
    const QStringList names = read_journal(journal, read, &unproven, &r.error);
    // Not whole: nothing of it is applied, nothing of the folder changed.
    if (unproven) {
        r.unproven = journal;
        describe_unproven(folder, database_files, r);
    }
    // Reached for a damaged journal and for one with unacceptable names. The journal stays in both
    // cases, so restore_journal_left keeps returning true.
    if (names.isEmpty()) return r;
    for (const QString& name : names) {
        const QString staged = folder + staged_restore_name(name);
        // A named database without a staged copy was renamed before the interruption, so it counts
        // as restored with no more work. This is what lets recovery be repeated after a partial
        // failure.
        if (QFileInfo::exists(staged) && !rename_over(staged, folder + name)) {
            // Only the first failure's text is kept, but each failed name goes to as_before and
            // the loop carries on with the rest.
            if (r.error.isEmpty())
                r.error = QStringLiteral("Baze %1 ni mogoče postaviti na mesto %2: %3")
                              .arg(staged, folder + name, system_error_text(errno));
            r.as_before << name;
            continue;
        }
        r.from_archive << name;
    }
    sync_folder(folder);
    // A single failed rename keeps the journal, so the next run tries again.
    if (r.as_before.isEmpty()) remove_file_in(folder, kJournal);
    // The journal's names are added because the caller may pass none, as finish_restore_journals
    // does for a server's folder.
    remove_partial_restores(folder, database_files + names, r.removed);
    return r;
}

QString make_unpacked_backups_folder(const QString& company_folder) {
    const QString path = with_slash(company_folder) + kUnpackedPrefix + random_unique_name();
    // mkdir fails on a path that already exists, so a folder somebody else made is not taken over,
    // and mode 0700 applies from the moment of creation.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) return {};
    return path + u'/';
}

QStringList remove_unpacked_backups(const QString& company_folder) {
    return remove_own_leftover_folders(company_folder, kUnpackedPrefix);
}

bool restore_journal_left(const QString& folder) {
    struct stat st {};
    // Only the entry itself is looked at, so even a dangling link under the journal's name counts
    // as a journal left.
    return ::lstat(QFile::encodeName(with_slash(folder) + kJournal).constData(), &st) == 0;
}

RestoreRecovery recover_interrupted_restore(const QString& company_folder, const QString& database_folder,
                                            const QStringList& database_files) {
    RestoreRecovery r = finish_restore_journal(database_folder, database_files);
    // A journal that was refused also stops the cleanup of the company folder.
    if (!r.refused.isEmpty()) return r;
    // Clears the temporary of a server mark whose writing was cut off; the mark itself is left for
    // take_server_restore_mark.
    remove_atomic_leftovers(company_folder, {kServerMark});
    r.unpacked << remove_own_leftover_folders(company_folder, QStringLiteral(".unzip-"));
    r.unpacked << remove_unpacked_backups(company_folder);
    return r;
}

namespace {

// A journal that is not whole: what the folder shows, and that nothing was done.
QString unproven_text(const RestoreRecovery& r, const QString& whose) {
    QString text = QStringLiteral("Dnevnik restavriranja %1 (%2) ni cel (prekinjen ali poškodovan zapis), zato ga program "
                                  "ne uporabi in ne spremeni ničesar.")
                       .arg(whose, r.unproven);
    // One clause for each database, joined by semicolons; with no clause the sentence on the state
    // is left out.
    QStringList stands;
    for (const QString& name : r.as_before)
        stands << QStringLiteral("baza %1 je kot pred restavriranjem (restavrirana baza čaka v %2)")
                      .arg(name, staged_restore_name(name));
    for (const QString& name : r.unknown)
        stands << QStringLiteral("za bazo %1 ni znano, ali je iz varnostnega arhiva (restavrirana baza ne čaka več)").arg(name);
    if (!stands.isEmpty()) text += QStringLiteral(" Stanje: ") + stands.join(QStringLiteral("; ")) + u'.';
    return text + QStringLiteral(" Dnevnik in datoteke ostanejo, kot so: preverite baze, pobrišite dnevnik in ponovite "
                                 "restavriranje.");
}

}  // namespace

// A refusal is told alone, as recovery stopped there. Otherwise each finding adds its own line,
// and no findings give an empty text.
QString restore_recovery_text(const RestoreRecovery& r, const QString& whose) {
    if (!r.refused.isEmpty()) return r.refused;
    QStringList text;
    if (!r.unproven.isEmpty()) text << unproven_text(r, whose);
    if (r.unproven.isEmpty() && r.journal && r.as_before.isEmpty() && !r.from_archive.isEmpty())
        text << QStringLiteral("Prekinjeno restavriranje %1 je dokončano: %2 zdaj iz varnostnega arhiva.")
                    .arg(whose, (r.from_archive.size() == 1 ? QStringLiteral("baza %1 je") : QStringLiteral("baze %1 so"))
                                    .arg(joined(r.from_archive)));
    // as_before is filled by a damaged journal as well as by failed renames. Only with unproven
    // empty does it mean a half finished restore that the next start will take up again.
    if (r.unproven.isEmpty() && !r.as_before.isEmpty()) {
        QString half = QStringLiteral("Restavriranje %1 je le delno končano: ").arg(whose);
        if (!r.from_archive.isEmpty())
            half += QStringLiteral("iz varnostnega arhiva je %1, ").arg(joined(r.from_archive));
        half += QStringLiteral("kot pred restavriranjem je %1. Ob naslednjem zagonu bo dokončano.").arg(joined(r.as_before));
        text << half;
    }
    if (!r.error.isEmpty()) text << r.error;
    // Removed files prove that no database was replaced only when there was no journal; with one
    // they are simply listed.
    if (!r.journal && !r.removed.isEmpty())
        text << QStringLiteral("Prekinjeno restavriranje %1 ni zamenjalo nobene baze: baze so, kot so bile pred njim. "
                               "Odstranjeno: %2.")
                    .arg(whose, joined(r.removed));
    else if (!r.removed.isEmpty())
        text << QStringLiteral("Odstranjeno: %1.").arg(joined(r.removed));
    if (!r.unpacked.isEmpty())
        text << QStringLiteral("Odstranjene so začasne mape prekinjenega razpakiranja %1: %2.").arg(whose, joined(r.unpacked));
    return text.join(QStringLiteral("\r\n"));
}

QString recover_company_restore(int company, const QString& company_folder, const QString& database_folder,
                                const QStringList& database_files) {
    const QString whose = QStringLiteral("podjetja ") + QString::number(company);
    QString text = restore_recovery_text(recover_interrupted_restore(company_folder, database_folder, database_files), whose);
    QString refused;
    // Taking the mark removes it, so the returned text is the one place where the interrupted
    // server restore is told. A refused mark stays and is told again at the next start.
    const QStringList marked = take_server_restore_mark(company_folder, &refused);
    if (!refused.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\r\n")) + refused;
    if (marked.isEmpty()) return text;
    if (!text.isEmpty()) text += QStringLiteral("\r\n");
    return text + QStringLiteral("Restavriranje %1 na strežniku je bilo prekinjeno: baze %2 so morda le delno "
                                 "restavrirane. Ponovite restavriranje.")
                      .arg(whose, joined(marked));
}

QStringList finish_restore_journals(const QString& installation_folder, const QString& server_folder) {
    const QString data = with_slash(installation_folder);
    QStringList told;
    // A server's data folder is shared by every company: its journal is finished once.
    if (!server_folder.isEmpty()) {
        // No database names are given here: they come from the journal or from the staged files.
        // The loop below looks at this folder again, with each company's own names.
        const QString text = restore_recovery_text(finish_restore_journal(server_folder), QStringLiteral("v mapi ") + server_folder);
        if (!text.isEmpty()) told << text;
    }
    for (const QString& entry : QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int company = entry.toInt(&number);
        // Only the plain spelling of a positive number is a company folder: "7" passes, while "07"
        // converts to 7 but does not match when written back.
        if (!number || company < 1 || QString::number(company) != entry) continue;
        const QString folder = data + entry + u'/';
        const QStringList names{company_database_path(-1, company), attachments_database_path(-1, company)};
        const QString text = recover_company_restore(company, folder, server_folder.isEmpty() ? folder : server_folder, names);
        if (!text.isEmpty()) told << text;
    }
    return told;
}

// Sealed like the journal, so a cut mark can be recognized. Its paths are only shown to the user
// and never drive a rename.
bool mark_server_restore(const QString& company_folder, const QStringList& database_paths, QString* error) {
    QString why;
    write_private(with_slash(company_folder) + kServerMark, sealed_journal(database_paths.join(u'\n').toUtf8() + '\n'), &why,
                  QStringLiteral("Oznake restavriranja"));
    if (error) *error = why;
    return why.isEmpty();
}

void clear_server_restore_mark(const QString& company_folder) { remove_file_in(company_folder, kServerMark); }

QStringList take_server_restore_mark(const QString& company_folder, QString* refused) {
    const QString path = with_slash(company_folder) + kServerMark;
    const JournalRead read = read_sealed_journal(path, kJournalLimit);
    if (read.missing()) return {};
    if (!read.obeyed()) {
        if (refused) *refused = read.refused;
        return {};
    }
    QStringList names;
    // Unlike the journal, the names are not checked, since they only go into a message.
    if (read.whole()) names = QString::fromUtf8(read.body).split(u'\n', Qt::SkipEmptyParts).mid(0, kMostDatabases);
    // A mark that is not whole names no database for sure: it names itself.
    if (names.isEmpty()) names << path;
    // Removed whether or not it was whole, after its names have been read; a mark that stayed
    // would repeat the warning at each start.
    remove_file_in(company_folder, kServerMark);
    return names;
}

}  // namespace zeter
