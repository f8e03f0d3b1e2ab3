#pragma once
// Reading merko.ini, the installation file of a data folder, as Windows reads INI files:
// section and key names without regard to case, blanks around keys and values dropped,
// one pair of enclosing quotes removed, the first occurrence winning. The file may be
// Windows-1250 (as written on Windows), UTF-8 or UTF-16 with a byte-order mark.

#include <QByteArray>
#include <QString>

#include <optional>

namespace zeter {

// INI files are small; a larger file is not one and is not read.
inline constexpr qint64 kMaxIniSize = 1024 * 1024;

QString decode_ini_bytes(const QByteArray& bytes);

std::optional<QString> ini_value(const QString& text, const QString& section, const QString& key);

// The value of a line's text after its "=", as ini_value reads it: blanks at either end
// dropped, then one pair of enclosing quotes.
QString ini_line_value(QStringView after_equals);

// A value as the writers put it after "key=", so that ini_value reads it back as it is: as
// it stands, or in double quotes when the reader would change it (blanks at either end, or
// one pair of enclosing quotes, "x" or 'x', which the reader removes).
QString ini_written_value(const QString& value);

// The merko.ini of a local folder (the name's case aside); empty when the folder is not
// an absolute local path or holds none.
QString merko_ini_file(const QString& folder);

// A value of the file; empty when the file or the key is missing or cannot be read.
QString read_ini_value(const QString& ini_file, const QString& key, const QString& section = QStringLiteral("PARAMS"));

}  // namespace zeter
