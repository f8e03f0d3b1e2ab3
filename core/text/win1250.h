#pragma once
// Windows-1250, the code page of the suite's databases and INI files. The one converter
// of the project: text inside the program is always QString.

#include <QByteArray>
#include <QString>

namespace zeter {

// ok is set false when a character has no Windows-1250 byte (it is then written as '?').
QByteArray to_win1250(const QString& text, bool* ok = nullptr);
QString from_win1250(const QByteArray& bytes);
QString from_win1250(const char* data, int size);

}  // namespace zeter
