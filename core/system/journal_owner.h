#pragma once
// Whose a journal is, and whether this user acts on it. A journal tells a start what to
// delete, move or put back; a start obeys only one its own user wrote (owner this user,
// root's own when root runs) and nobody else may write. Anything else is left as it is,
// with the reason.

#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace zeter {

// What a file of this lstat or fstat is to this user as a journal. Empty when it may be
// obeyed: a regular file of this user's own that neither its group nor others may write
// (content_shared: a database kept as a run's journal, which the data folder's group may
// write as it may the database itself, and which only its owner may rename or make).
// Else the text that names the file, its owner and mode, that nothing is done, and what
// makes it obeyed.
QString journal_owner_problem(const QString& path, const struct stat& st, bool content_shared = false);

// The text of a journal written without its seal, in a folder others may write: anyone
// could have written it, so it is not obeyed.
QString unsealed_journal_problem(const QString& path, const QString& folder);

// Whether a folder of this stat may be written by this user alone.
bool folder_private(const struct stat& st);

// Whether path lies under one of folders, reached from it without a link: absolute, with no
// "." or ".." part, every folder between walked under a descriptor without following a
// link (one not there yet cannot be a link). The file itself is not looked at.
bool path_under(const QString& path, const QStringList& folders);

// The name of a user id ("1001" when it has none).
QString user_name_of(uid_t uid);
// A mode's permission bits as four octal digits ("2770").
QString mode_text(mode_t mode);

}  // namespace zeter
