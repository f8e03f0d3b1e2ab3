#pragma once
// The font every window of the program takes: the family stored in the settings, Arial
// when none is stored, at the size of the platform's default font. Header-only, so that
// the shared test main, which links no library of ours, shows widgets in the same font.

#include <QFont>
#include <QString>

namespace zeter {

inline QFont program_font(QFont base, const QString& stored_family = {}) {
    const QString family = stored_family.trimmed();
    base.setFamily(family.isEmpty() ? QStringLiteral("Arial") : family);
    return base;
}

}  // namespace zeter
