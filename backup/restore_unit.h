#pragma once
// Databases restored together go in place together. Each one is restored and verified
// under a staged name beside its own ("<name>.skupaj", a name no program opens; the engine
// takes no name that begins with a dot, whose temporaries would begin with two); then a
// journal naming them is written in their folder, then each staged database takes its
// name in one rename, and the journal goes. A kill before the journal leaves only staged
// files, which the next run removes; a kill after it leaves the journal, and the next run
// or the program's start finishes it: every staged database still there takes its name.
// The same holds for a server's data folder that this program reaches as files. Callers
// hold the data folder's lock.

#include <QString>
#include <QStringList>

namespace zeter {

// "merko.fdb.skupaj" for "merko.fdb".
QString staged_restore_name(const QString& database_file);

// The staged databases of the files named, all restored and verified in `folder`, put
// under their names, each no wider than the one it replaces. False (why in *error) when a
// rename failed: the journal then stays, and the next finish_restore_journal completes it.
bool put_restored_in_place(const QString& folder, const QStringList& database_files, QString* error);

// What a killed restore left in a folder, and what was done about it.
struct RestoreRecovery {
    bool journal = false;       // a journal was there
    QStringList from_archive;   // its databases that now stand restored
    QStringList as_before;      // its databases that still stand as before (error says why)
    QString unproven;           // the journal, when it does not prove itself whole: nothing was done
    QStringList unknown;        // then the databases of which the folder cannot tell whether they are restored
    QStringList removed;        // staged copies and partial restores of a run killed before its journal
    QStringList unpacked;       // unpack folders of killed extractions
    QString error;              // a journal that is not ours, or a rename that failed
    QString refused;            // a journal this user does not obey (journal_owner.h): why; nothing was done
    bool found() const {
        return journal || !removed.isEmpty() || !unpacked.isEmpty() || !error.isEmpty() || !refused.isEmpty();
    }
};

// What a killed put_restored_in_place or a killed restore left in `folder`: with a journal,
// every staged database it names that is still there takes its name (and the journal
// goes); without one, staged databases that no engine holds are removed. Then the partial
// restores of the databases named (and of their staged names) go. A journal that is not
// one of ours is left alone and said in error; one that is not whole (cut, changed) is
// applied in no part and nothing of the folder changes: unproven names it, as_before and
// unknown tell what the folder shows.
RestoreRecovery finish_restore_journal(const QString& folder, const QStringList& database_files = {});

// Whether the folder still holds a restore journal (one a recovery could not finish or
// would not apply): no new restore may go there until it is resolved.
bool restore_journal_left(const QString& folder);

// The same, and the unpack folders of the company's folder, for a company whose
// databases are in database_folder (its own folder, or a server's data folder).
RestoreRecovery recover_interrupted_restore(const QString& company_folder, const QString& database_folder,
                                            const QStringList& database_files);

// A folder of the company's folder, named for the backups a safety restore unpacks (a
// name of its own, never the names the archive cycles keep), made private; empty when it
// cannot be made. remove_unpacked_backups removes it with what is in it.
QString make_unpacked_backups_folder(const QString& company_folder);
// Removes this user's folders of make_unpacked_backups_folder's names in the company's
// folder with everything in them, through descriptors (leftover_trees.h); their names.
QStringList remove_unpacked_backups(const QString& company_folder);

// What a recovery found, told in one text ("" when nothing was found); whose: "podjetja 1".
QString restore_recovery_text(const RestoreRecovery& recovery, const QString& whose);

// recover_interrupted_restore for one company, and the mark of a restore through a server
// (see mark_server_restore) that a kill left, told in one text ("" when nothing was found).
QString recover_company_restore(int company, const QString& company_folder, const QString& database_folder,
                                const QStringList& database_files);

// recover_company_restore over the numbered company folders of a data folder (their
// databases in server_folder when given, the server's data folder as this program sees
// it), each found told as one text.
QStringList finish_restore_journals(const QString& installation_folder, const QString& server_folder = {});

// A restore through a server whose files this program cannot reach replaces the databases
// one by one: the mark, written in the company folder before the first is replaced and
// removed after the last, lets the next start say what may stand half restored.
bool mark_server_restore(const QString& company_folder, const QStringList& database_paths, QString* error);
void clear_server_restore_mark(const QString& company_folder);
// The databases of a mark a killed restore left (and the mark removed); empty when none. A
// mark this user does not obey stays as it is, why in *refused.
QStringList take_server_restore_mark(const QString& company_folder, QString* refused = nullptr);

}  // namespace zeter
