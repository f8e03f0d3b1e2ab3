/*
 * Translates between version flags, on-disk structure numbers, codes, names and list positions. A
 * code is ten times the major version plus the minor one, and 0 means unknown or not chosen. The
 * items and both index functions rest on the order of kCodes, so they stay in step when it
 * changes.
 */
#include "admin/firebird_versions.h"

#include "core/state/company_state.h"

#include <array>

namespace zeter {

namespace {

// In the order of the dialog's list, after "(verzija ni izbrana)".
constexpr std::array<int, 8> kCodes{50, 40, 30, 25, 21, 20, 15, 10};

}  // namespace

int firebird_version_code(const TPodatkiIBInfo& info) {
    // Tested from the newest down: with several flags set, the highest version wins.
    if (info.ver_fb_5x) return 50;
    if (info.ver_fb_4x) return 40;
    if (info.ver_fb_3x) return 30;
    if (info.ver_fb_25) return 25;
    if (info.ver_fb_21) return 21;
    if (info.ver_fb_20) return 20;
    if (info.ver_fb_15x) return 15;
    if (info.ver_firebird) return 10;
    // No flag: the on-disk structure tells.
    switch (info.major_version) {
    // An unlisted minor number still gets a code here: 11.3 gives 20, where ods_version_code gives
    // 0.
    case 11: return info.minor_version == 1 ? 21 : info.minor_version == 2 ? 25 : 20;
    case 12: return 30;
    case 13: return info.minor_version == 1 ? 50 : 40;
    default: return 0;
    }
}

int ods_version_code(int major, int minor) {
    switch (major) {
    case 10: return minor == 0 ? 10 : minor == 1 ? 15 : 0;
    case 11: return minor == 0 ? 20 : minor == 1 ? 21 : minor == 2 ? 25 : 0;
    case 12: return 30;
    case 13: return minor == 0 ? 40 : minor == 1 ? 50 : 0;
    default: return 0;
    }
}

QString firebird_version_name(int code) {
    if (code == 5) return QStringLiteral("Interbase-5.6");
    if (code == 6) return QStringLiteral("Interbase-6.0");
    for (int c : kCodes)
        if (c == code) return QStringLiteral("Firebird-%1.%2").arg(code / 10).arg(code % 10);
    return QStringLiteral("Firebird-X.Y");
}

QStringList firebird_version_items() {
    QStringList items{QStringLiteral("(verzija ni izbrana)")};
    for (int c : kCodes) items << QStringLiteral("Firebird-Verzija-%1.%2").arg(c / 10).arg(c % 10);
    return items;
}

// The leading item shifts positions by one: code 30, third in kCodes, is item 3. Codes outside the
// table, 5 and 6 among them, give 0.
int firebird_version_index(int code) {
    for (size_t i = 0; i < kCodes.size(); ++i)
        if (kCodes[i] == code) return int(i) + 1;
    return 0;
}

int firebird_version_by_index(int index) {
    return index >= 1 && index <= int(kCodes.size()) ? kCodes[size_t(index) - 1] : 0;
}

}  // namespace zeter
