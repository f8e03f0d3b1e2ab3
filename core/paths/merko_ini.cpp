/*
 * Finds single values in an INI file held as raw bytes. read_ini_value runs the whole chain: size
 * check, reading, decode_ini_bytes, then ini_value, which scans line by line and passes the text
 * after "=" to ini_line_value. ini_written_value is the counterpart of ini_line_value and shares
 * its quote test, so the two must change together. Nothing is cached; a lookup reads and scans the
 * file again.
 */
#include "core/paths/merko_ini.h"

#include "core/text/win1250.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace zeter {

// Byte-order marks are tested first, then strict UTF-8, and Windows-1250 takes what is left. The
// order matters: a Windows-1250 "č" (byte E8) before a plain letter is invalid UTF-8, so the error
// flag tells the two apart. Pure ASCII reads the same either way.
QString decode_ini_bytes(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d(bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts when its result becomes a QString, so hasError is meaningful only after
    // this line.
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return from_win1250(bytes);
}

namespace {

bool enclosed_in_quotes(QStringView value) {
    // The length test keeps a lone quote character from counting as both ends of a pair.
    return value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front();
}

}  // namespace

QString ini_line_value(QStringView after_equals) {
    QStringView value = after_equals.trimmed();
    if (enclosed_in_quotes(value))
        value = value.mid(1, value.size() - 2);
    return value.toString();
}

// nullopt means the key was not found; a key with nothing after "=" gives an empty string instead.
std::optional<QString> ini_value(const QString& text, const QString& section, const QString& key) {
    bool in_section = false;
    const QString wanted_key = key.trimmed();
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // A "[" line without "]" leaves the current section in force.
            if (close > 0)
                in_section = line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!in_section)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Only the first "=" divides key and value, so "a=b=c" gives "b=c" for the key "a".
        if (eq < 0 || line.left(eq).trimmed().compare(wanted_key, Qt::CaseInsensitive) != 0)
            continue;
        return ini_line_value(line.mid(eq + 1));
    }
    return std::nullopt;
}

QString ini_written_value(const QString& value) {
    if (QStringView(value).trimmed().size() != value.size() || enclosed_in_quotes(value))
        return u'"' + value + u'"';
    return value;
}

QString merko_ini_file(const QString& folder) {
    if (!folder.startsWith(u'/'))
        return {};
    const QDir dir(folder);
    const QString exact = dir.filePath(QStringLiteral("merko.ini"));
    if (QFileInfo(exact).isFile())
        return exact;
    if (!dir.exists())
        return {};
    // The folder is listed only when the exact spelling is absent, to find names such as
    // MERKO.INI.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.compare(u"merko.ini", Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

QString read_ini_value(const QString& ini_file, const QString& key, const QString& section) {
    if (ini_file.isEmpty())
        return {};
    QFile file(ini_file);
    if (file.size() > kMaxIniSize || !file.open(QIODevice::ReadOnly))
        return {};
    return ini_value(decode_ini_bytes(file.readAll()), section, key).value_or(QString());
}

}  // namespace zeter
