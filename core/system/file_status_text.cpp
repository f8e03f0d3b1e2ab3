/*
 * Puts a file status into words for messages and judges from a status whether other users could
 * change a folder's entries.
 */
#include "core/system/file_status_text.h"

#include "core/system/journal_owner.h"

#include <grp.h>
#include <unistd.h>

#include <vector>

namespace zeter {

namespace {

QString group_name_of(gid_t gid) {
    // A group entry too large for this buffer makes the lookup fail, so the message shows the
    // number.
    std::vector<char> buffer(16384);
    group gr{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

}  // namespace

QString owner_group_mode_text(const struct stat& st) {
    return QStringLiteral("lastnik %1, skupina %2, način %3")
        .arg(user_name_of(st.st_uid), group_name_of(st.st_gid), mode_text(st.st_mode));
}

bool folder_entries_safe(const struct stat& st) {
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    // Mode 0775 fails here, while 1777 passes through its sticky bit.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

}  // namespace zeter
