#pragma once
// Databases restored together go in place together. Each one is restored and verified
// under a staged name beside its own ("<name>.skupaj", a name no program opens; the engine
// takes no name that begins with a dot, whose temporaries would begin with two); then a
// journal naming them is written in their folder, then each staged database takes its
// name in one rename, and the journal goes. A kill before the journal leaves only staged
// files, which the next run removes; a kill after it leaves the journal, and the next run
// or the program's start finishes it: every staged database still there takes its name.
// Callers hold the data folder's lock.

#include <QString>
#include <QStringList>

namespace zeter {

// "merko.fdb.skupaj" for "merko.fdb".
QString staged_restore_name(const QString& database_file);

// The staged databases of the files named, all restored and verified in `folder`, put
// under their names. False (why in *error) when a rename failed: the journal then stays,
// and the next finish_restore_journal completes it.
bool put_restored_in_place(const QString& folder, const QStringList& database_files, QString* error);

// What a killed put_restored_in_place or a killed restore left in `folder`: with a journal,
// every staged database it names that is still there takes its name (the names so put in
// place are returned, and the journal goes); without one, staged databases that no engine
// holds are removed. A journal that is not one of ours is left alone and said in *error.
QStringList finish_restore_journal(const QString& folder, QString* error = nullptr);

// finish_restore_journal over the numbered company folders of a data folder, each finished
// journal told as one line ("... je dokončano: merko.fdb, merko_priloge.fdb").
QStringList finish_restore_journals(const QString& installation_folder);

}  // namespace zeter
