/*
 * Changes single entries or whole sections of an INI file while keeping the rest of its text. Each
 * change runs the same way: read_lines splits the file and notes its coding and line ends, the
 * function edits the list of lines in memory, and write_lines encodes the result and replaces the
 * file. Refusals are thrown before that replacement, so the old file stays as it was. Reading a
 * value does not use the lines; it passes the decoded bytes to ini_value. No state is kept between
 * calls, so each one reads the file anew.
 */
#include "core/paths/ini_values.h"

#include "core/paths/merko_ini.h"
#include "core/system/atomic_file.h"
#include "core/system/system_error_text.h"
#include "core/text/win1250.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace zeter {

namespace {

enum class IniCoding { Win1250, Utf8, Utf8Bom, Utf16Le, Utf16Be };

// The byte order marks are tested first because they decide alone. Without one, valid UTF-8 with
// at least one non-ASCII byte counts as UTF-8: C4 8D is "č" there, while a lone E8 is not valid
// and leads to code page 1250.
IniCoding coding_of(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return IniCoding::Utf8Bom;
    if (bytes.startsWith("\xFF\xFE")) return IniCoding::Utf16Le;
    if (bytes.startsWith("\xFE\xFF")) return IniCoding::Utf16Be;
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    // Plain ASCII reads alike in both codings; choosing 1250 means that letters added later are
    // written in that code page.
    if (ascii) return IniCoding::Win1250;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);  // the decoder works only when its result is taken
    return utf8.hasError() ? IniCoding::Win1250 : IniCoding::Utf8;
}

QByteArray encode(const QString& text, IniCoding coding, bool& ok) {
    ok = true;
    switch (coding) {
    case IniCoding::Win1250: {
        // Code page 1250 bytes that also form UTF-8 (or start as a byte order mark) would
        // be read back as another text: such a file cannot hold the text.
        QByteArray out = to_win1250(text, &ok);
        // For example "ÄŤ" becomes C4 8D, which would be read back as the UTF-8 letter "č".
        if (ok && coding_of(out) != IniCoding::Win1250) ok = false;
        return out;
    }
    case IniCoding::Utf8: return text.toUtf8();
    case IniCoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case IniCoding::Utf16Le: {
        // The encoder writes no byte order mark by default, so the mark is put in front by hand;
        // without it coding_of could not recognise the file next time.
        QStringEncoder e(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(e(text));
    }
    case IniCoding::Utf16Be: {
        QStringEncoder e(QStringEncoder::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(e(text));
    }
    }
    return {};
}

// The file's bytes; empty for a missing file. Throws when an existing one cannot be read.
QByteArray read_bytes(const QString& ini_file, bool& exists) {
    // A missing file and an empty one both give no bytes; only exists tells them apart.
    const QFileInfo info(ini_file);
    exists = info.exists();
    if (!exists) return {};
    QFile f(ini_file);
    // A folder of that name and a file above kMaxIniSize are refused like one that cannot be
    // opened. Treating them as empty would let a later write replace their content.
    if (!info.isFile() || info.size() > kMaxIniSize || !f.open(QIODevice::ReadOnly))
        throw IniFileError(QStringLiteral("Datoteke %1 ni mogoče prebrati.").arg(ini_file).toStdString());
    return f.readAll();
}

// "[ Server ] x" counts as a heading with the name "Server"; what follows the bracket is ignored.
// A line without "]" is no heading. Callers that need only the yes or no pass a null name.
bool is_section_line(QStringView line, QString* name) {
    line = line.trimmed();
    if (!line.startsWith(u'[')) return false;
    const qsizetype close = line.indexOf(u']');
    if (close <= 0) return false;
    if (name) *name = line.mid(1, close - 1).trimmed().toString();
    return true;
}

// Only the first "=" parts key from value, and blanks and letter case do not count, so " map =
// a=b" is a line of the key "Map". A line starting with ";" is a comment even when it contains the
// key.
bool is_key_line(QStringView line, const QString& key) {
    line = line.trimmed();
    if (line.startsWith(u';')) return false;
    const qsizetype eq = line.indexOf(u'=');
    return eq >= 0 && line.left(eq).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) == 0;
}

// A file taken apart for editing, with what write_lines needs to put it together again. The lines
// carry no line ends.
struct IniLines {
    QStringList lines;
    IniCoding coding = IniCoding::Win1250;
    QString eol;
    bool exists = false;
    // Whether the text ended with a line break.
    bool ended = false;
};

IniLines read_lines(const QString& ini_file) {
    IniLines r;
    const QByteArray bytes = read_bytes(ini_file, r.exists);
    r.coding = r.exists ? coding_of(bytes) : IniCoding::Win1250;
    const QString text = decode_ini_bytes(bytes);
    // One \r\n found anywhere sets the line end for the whole file; a new file gets \r\n too.
    r.eol = text.contains(QLatin1String("\r\n")) || !r.exists ? QStringLiteral("\r\n") : QStringLiteral("\n");
    r.lines = text.split(u'\n');
    for (QString& l : r.lines)
        if (l.endsWith(u'\r')) l.chop(1);
    // "a\nb\n" splits into "a", "b" and an empty text. That last piece only shows the final line
    // break, and kept as a line it would add a blank line at every write.
    r.ended = !r.lines.isEmpty() && r.lines.last().isEmpty();
    if (r.ended) r.lines.removeLast();
    return r;
}

// What a change of the file is, for its messages.
enum class IniChange { Value, Deletion, Section };

// The message of a refused change: the file cannot hold it in its code page (no reason)
// or the write failed for the system's reason.
QString refusal_text(IniChange change, const QString& what, const QString& ini_file, const QString& reason = {}) {
    // An empty reason stands for the code page case, so callers with another cause must pass a
    // text.
    switch (change) {
    case IniChange::Value:
        return reason.isEmpty()
                   ? QStringLiteral("Vrednosti ključa ") + what +
                         QStringLiteral(" ni mogoče zapisati v kodni strani datoteke ") + ini_file + u'.'
                   : QStringLiteral("Datoteke ") + ini_file + QStringLiteral(" ni mogoče zapisati: ") + reason;
    case IniChange::Deletion:
        return QStringLiteral("Ključa ") + what + QStringLiteral(" ni mogoče izbrisati iz datoteke ") + ini_file +
               (reason.isEmpty() ? QStringLiteral(": preostanek datoteke se v njeni kodni strani ne bi prebral enako.")
                                 : QStringLiteral(": ") + reason);
    case IniChange::Section:
        return QStringLiteral("Razdelka ") + what + QStringLiteral(" ni mogoče zapisati v datoteko ") + ini_file +
               (reason.isEmpty() ? QStringLiteral(": datoteka ga v svoji kodni strani ne more hraniti.")
                                 : QStringLiteral(": ") + reason);
    }
    return {};
}

// Every check comes before the write, since nothing may be refused once the file is replaced. The
// parameter what names the key or section for the message.
void write_lines(const QString& ini_file, const IniLines& r, IniChange change, const QString& what) {
    bool ok = true;
    // A file whose last line had no line break keeps it that way.
    const QByteArray out = encode(r.lines.join(r.eol) + (r.ended || !r.exists ? r.eol : QString()), r.coding, ok);
    if (!ok) throw IniFileError(refusal_text(change, what, ini_file).toStdString());
    // The reader takes no larger file: every value in it would be lost.
    if (out.size() > kMaxIniSize)
        throw IniFileError(
            refusal_text(change, what, ini_file, QStringLiteral("datoteka bi bila prevelika.")).toStdString());
    int error = 0;
    if (!write_file_atomically(ini_file, out, default_new_file_mode(), &error))
        throw IniFileError(refusal_text(change, what, ini_file, system_error_text(error)).toStdString());
}

// A line break would split the entry into two lines, and "=" in the key would end it early: "a=b"
// would be found as the key "a". A value may contain "=".
bool valid_entry(const QString& key, const QString& value) {
    return !(key.trimmed().isEmpty() || key.contains(u'=') || key.contains(u'\n') || key.contains(u'\r') ||
             value.contains(u'\n') || value.contains(u'\r'));
}

}  // namespace

void replace_ini_section(const QString& ini_file, const QString& section,
                         const std::vector<std::pair<QString, QString>>& entries) {
    // A "]" in the name would close the heading too soon: "[a]b]" reads as the section "a".
    bool valid = !section.contains(u']') && !section.contains(u'\n') && !section.trimmed().isEmpty();
    // All entries are checked before the file is read, so one bad entry refuses the whole set.
    for (const auto& [key, value] : entries) valid = valid && valid_entry(key, value);
    if (!valid)
        throw IniFileError(QStringLiteral("Neveljaven ključ ali vrednost za datoteko %1.").arg(ini_file).toStdString());
    IniLines r = read_lines(ini_file);
    QStringList body;
    for (const auto& [key, value] : entries) body << key + u'=' + ini_written_value(value);
    // Every section of the name: the reader finds a key in any of them, so the first takes
    // the entries and the later ones go whole.
    QStringList out;
    bool found = false;
    for (qsizetype i = 0; i < r.lines.size();) {
        QString name;
        // Lines outside the section, including headings of other sections, are copied unchanged.
        if (!is_section_line(r.lines[i], &name) || name.compare(section.trimmed(), Qt::CaseInsensitive) != 0) {
            out.append(r.lines[i++]);
            continue;
        }
        qsizetype end = i + 1;
        while (end < r.lines.size() && !is_section_line(r.lines[end], nullptr)) ++end;
        // With the heading at index 3, the next heading at 8 and blank lines at 6 and 7, last
        // stops at 6 and the two blank lines are copied behind the new entries. The search stops
        // short of the heading itself. Without entries nothing is copied, which removes the
        // section together with those blank lines.
        if (!found && !body.isEmpty()) {
            // The blank lines that part the section from the next stay.
            qsizetype last = end;
            while (last - 1 > i && r.lines[last - 1].trimmed().isEmpty()) --last;
            // The heading stays as the file spells it, whatever the letter case of the argument.
            out.append(r.lines[i]);
            out.append(body);
            out.append(r.lines.mid(last, end - last));
        }
        found = true;
        i = end;
    }
    if (!found) {
        // There is nothing to erase, so the file is not written.
        if (body.isEmpty()) return;
        if (!out.isEmpty() && !out.last().trimmed().isEmpty()) out.append(QString());
        out.append(u'[' + section.trimmed() + u']');
        out.append(body);
    }
    r.lines = out;
    write_lines(ini_file, r, IniChange::Section, section.trimmed());
}

// Walks the file once, and each heading decides whether the lines after it belong to the section.
// The file is rewritten only when a line was removed.
void delete_ini_value(const QString& ini_file, const QString& section, const QString& key) {
    IniLines r = read_lines(ini_file);
    if (!r.exists) return;
    // Every section of the name: the reader takes the first line of the key in any of them.
    bool in_section = false;
    bool removed = false;
    for (qsizetype i = 0; i < r.lines.size();) {
        QString name;
        if (is_section_line(r.lines[i], &name)) {
            in_section = name.compare(section.trimmed(), Qt::CaseInsensitive) == 0;
        } else if (in_section && is_key_line(r.lines[i], key)) {
            r.lines.removeAt(i);
            removed = true;
            // The next line has moved to index i, so i must not advance; otherwise the second of
            // two neighbouring lines of the key would be missed.
            continue;
        }
        ++i;
    }
    if (removed) write_lines(ini_file, r, IniChange::Deletion, key.trimmed());
}

void write_ini_value(const QString& ini_file, const QString& section, const QString& key, const QString& value) {
    if (key.trimmed().isEmpty() || key.contains(u'=') || key.contains(u'\n') || key.contains(u'\r') ||
        value.contains(u'\n') || value.contains(u'\r') || section.contains(u']') || section.contains(u'\n'))
        throw IniFileError(QStringLiteral("Neveljaven ključ ali vrednost za datoteko %1.").arg(ini_file).toStdString());
    IniLines r = read_lines(ini_file);
    QStringList& lines = r.lines;

    const QString entry = key + u'=' + ini_written_value(value);
    qsizetype section_at = -1;
    // The last line of the section that is not blank, at first the heading. A new entry goes right
    // after it, before the blank lines that part the next section: with the last entry at index 4
    // and a blank line at 5, it is inserted at 5.
    qsizetype last_in_section = -1;
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        QString name;
        if (is_section_line(lines[i], &name)) {
            if (section_at >= 0) break;  // the section ended; the first one is the one read
            if (name.compare(section.trimmed(), Qt::CaseInsensitive) == 0) {
                section_at = i;
                last_in_section = i;
            }
            continue;
        }
        if (section_at < 0) continue;
        if (is_key_line(lines[i], key)) {
            // The whole line is replaced, so the key takes the spelling given here.
            lines[i] = entry;
            done = true;
        } else if (!lines[i].trimmed().isEmpty()) {
            last_in_section = i;
        }
    }
    if (!done) {
        if (section_at >= 0) {
            lines.insert(last_in_section + 1, entry);
        } else {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines.append(QString());
            lines.append(u'[' + section.trimmed() + u']');
            lines.append(entry);
        }
    }
    write_lines(ini_file, r, IniChange::Value, key);
}

// Reading can also write: a default that replaces a missing or empty value is stored, so this mode
// can fail for write reasons too.
QString ini_value_read_write(const QString& ini_file, int mode, const QString& key, QString& value,
                             const QString& section, const QString& default_or_new) {
    const QString sec = section.toUpper();
    if (mode == kIniRead) {
        bool exists = false;
        const QByteArray bytes = read_bytes(ini_file, exists);
        const std::optional<QString> stored = ini_value(decode_ini_bytes(bytes), sec, key);
        // A stored empty value stays empty here; only the step below may put the default in its
        // place.
        value = stored.value_or(default_or_new);
        // A missing or empty value with a default: the default goes into the file.
        if ((!stored || stored->isEmpty()) && !default_or_new.isEmpty()) {
            value = default_or_new;
            write_ini_value(ini_file, sec, key, value);
        }
    } else if (mode == kIniWrite) {
        value = default_or_new;
        write_ini_value(ini_file, sec, key, value);
    }
    return value;
}

QString ini_write_failure_text(const QString& ini_file, const IniFileError& error) {
    return QStringLiteral("Ne morem zapisati parametrov v \"") + ini_file + QStringLiteral("\"!\r\n") +
           QString::fromStdString(error.what());
}

}  // namespace zeter
