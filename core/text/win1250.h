#pragma once
// The one Windows-1250 converter of the program: the databases store WIN1250 and
// Windows-side files (merko.ini and others) are written in that code page.

#include <QByteArray>
#include <QString>

namespace zeter {

// Characters outside Windows-1250 become '?' and set *ok to false (ok may be null).
QByteArray to_win1250(const QString& text, bool* ok = nullptr);

// Every byte has a character: the five bytes Windows-1250 leaves unassigned
// (81, 83, 88, 90, 98) map to the C1 controls of the same number, so that any byte
// string survives a round trip.
QString from_win1250(const QByteArray& bytes);
QString from_win1250(const char* data, qsizetype size);

}  // namespace zeter
