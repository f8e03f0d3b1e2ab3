// Unpacking the program from a downloaded ZIP archive.
#pragma once

#include <QString>

#include <sys/types.h>

namespace upvane {

// Replaces target with the one member of archive whose file name (stored path left
// out, case ignored) is file_name. Refused, with target untouched: an archive that
// does not open or whose members fail their CRC; a member name that is absolute or
// climbs out with ".."; no such member, more than one, or one that is a link.
// The member is written beside target and renamed over it, with the given mode.
bool unpack_program(const QString& archive, const QString& file_name, const QString& target,
                    mode_t mode);

}  // namespace upvane
