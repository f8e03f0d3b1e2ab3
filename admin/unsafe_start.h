#pragma once
// What a start refuses before it touches any file of its data folder. Root works only in
// a data folder that root alone may write, with a merko.ini of root's own that no one
// else may write: in a folder that a group may write, a member could put there what root
// would open, change or run. Every user works only with a settings file it may trust.

#include <QString>
#include <QStringList>

#include <optional>

namespace zeter {

// Why this run may not start, for a message naming the folder or file, its owner, group
// and mode, and what to do instead; empty when it may. local_start: the LOCALSTART=
// folder, else the current folder is the data folder; words: the command line, whose
// first INIFILE= names merko.ini elsewhere. A data folder that cannot be opened is no
// refusal here (the start says so itself).
QString unsafe_start_reason(const std::optional<QString>& local_start, const QStringList& words);

}  // namespace zeter
