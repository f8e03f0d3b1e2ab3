#pragma once
// Moving one file so that it is never lost: a rename on the same file system; across file
// systems a copy published atomically beside the target, read back and compared with the
// source, and only then the source deleted.

#include <QString>

#include <atomic>

namespace zeter {

// Moves source to target, replacing a file of the target's name. On any failure the
// source stays where it was and error says why.
bool move_file_verified(const QString& source, const QString& target, QString* error = nullptr);

// The same, but a file of the target's name is never replaced: the move then fails.
bool move_file_keeping_target(const QString& source, const QString& target, QString* error = nullptr);

// The copy half of it: target (which must not exist) published atomically, read back and
// compared with the source; the source is left alone. On a failure no target remains. A
// stop set by another thread ends the copy between two blocks, as a failure.
bool copy_file_verified(const QString& source, const QString& target, QString* error = nullptr,
                        const std::atomic<bool>* stop = nullptr);

// Whether both are regular files with the same bytes.
bool same_file_content(const QString& a, const QString& b);

}  // namespace zeter
