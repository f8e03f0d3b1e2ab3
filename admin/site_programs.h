#pragma once
// The main form's program table: per program number 1 to 50 whether the program is
// installed at the site. A number counts as present when the installation folder holds
// its family's program file (the family code, upper or lower case, with or without
// ".exe").

#include <QString>

#include <array>

namespace zeter {

constexpr int kMaxSitePrograms = 50;

struct SitePrograms {
    std::array<bool, kMaxSitePrograms + 1> present{};  // element 0 unused
    bool loaded = false;
};

SitePrograms read_site_programs(const QString& installation_folder);

}  // namespace zeter
