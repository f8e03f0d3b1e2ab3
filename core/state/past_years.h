#pragma once
// Databases of a company's closed business years, filled by the past-year search.
// Entry 0 stands for the current year; entries 1 and on are past years, latest first.

#include <QtGlobal>

#include <vector>

namespace zeter {

struct TPastYearDatabase {
    qint32 Leto = 0;             // year (0 in entry 0)
    bool Viden = false;          // shown
    bool Arhiv = false;          // archive
    bool OkBazaPriloge = false;  // an attachments database exists for the year
    bool OkDbPath2 = false;      // found on the second database folder DBPath2
};

std::vector<TPastYearDatabase>& past_year_databases();

}  // namespace zeter
