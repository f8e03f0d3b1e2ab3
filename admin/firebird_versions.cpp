#include "admin/firebird_versions.h"

#include "core/state/company_state.h"

namespace zeter {

namespace {

struct VersionRow {
    int code;
    const char* name;
    int index;
};

constexpr VersionRow kVersions[] = {
    {5, "Interbase-5.6", 0},  {6, "Interbase-6.0", 0},  {10, "Firebird-1.0", 8}, {15, "Firebird-1.5", 7},
    {20, "Firebird-2.0", 6},  {21, "Firebird-2.1", 5},  {25, "Firebird-2.5", 4}, {30, "Firebird-3.0", 3},
    {40, "Firebird-4.0", 2},  {50, "Firebird-5.0", 1},
};

const VersionRow* row_of(int code) {
    for (const VersionRow& r : kVersions)
        if (r.code == code) return &r;
    return nullptr;
}

}  // namespace

int firebird_version_code(const TPodatkiIBInfo& info) {
    if (info.ver_fb_5x) return 50;
    if (info.ver_fb_4x) return 40;
    if (info.ver_fb_3x) return 30;
    if (info.ver_fb_25) return 25;
    if (info.ver_fb_21) return 21;
    if (info.ver_fb_20) return 20;
    if (info.ver_fb_15x) return 15;
    if (info.ver_firebird) return 10;
    switch (info.major_version) {
    case 11: return info.minor_version == 1 ? 21 : info.minor_version == 2 ? 25 : 20;
    case 12: return 30;
    case 13: return info.minor_version == 1 ? 50 : 40;
    default: return 0;
    }
}

QString firebird_version_name(int code) {
    const VersionRow* r = row_of(code);
    return r ? QString::fromLatin1(r->name) : QStringLiteral("Firebird-X.Y");
}

int firebird_version_index(int code) {
    const VersionRow* r = row_of(code);
    return r ? r->index : 0;
}

int firebird_version_by_index(int index) {
    for (const VersionRow& r : kVersions)
        if (r.index == index && index >= 1) return r.code;
    return 0;
}

}  // namespace zeter
