/*
 * Walks the offered formats in order and settles on one file. Each name read is kept in
 * remembered, because file contents carry no name of their own and take the one from a format
 * before them; the order of the list therefore matters. A later existing name replaces an earlier
 * one in the outcome. Raw bytes pass through the trimming helper and CleanDroppedFileName before
 * they count as a name.
 */
#include "scanning/drop/drop_parser.h"

#include "scanning/commands/temp_copies.h"

#include <QFileInfo>

namespace zeter::scanning {

namespace {

// Trim as the suite's text routines do: every byte up to blank, zero bytes included.
QByteArray trimmed_bytes(const QByteArray& s) {
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed, which
    // would strip them as blanks. Input of blanks alone ends with b == e and gives an empty array.
    qsizetype b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.mid(b, e - b);
}

QString name_part(const QString& path) {
    // With no separator cut stays -1 and the whole path is returned; "C:a.pdf" gives "a.pdf".
    qsizetype cut = -1;
    for (QChar c : {QChar(u'/'), QChar(u'\\'), QChar(u':')}) cut = std::max(cut, path.lastIndexOf(c));
    return path.mid(cut + 1);
}

// The explicit lengths are needed: taken as plain C strings, both literals would end at their
// first zero byte and be empty.
const QByteArray kPair("\0\0", 2);
const QByteArray kRun("\0\0\0", 3);

}  // namespace

int drop_format_kind(const DropFormat& format) {
    if (format.number == kDropFileList) return kDropFileList;
    const QString name = format.name.toUpper();
    if (name == u"FILECONTENTS") return kDropFileContents;
    if (name == u"FILENAME" || name == u"FILENAMEW") return kDropFileName;
    if (name == u"FILEGROUPDESCRIPTOR" || name == u"FILEGROUPDESCRIPTORW") return kDropFileGroup;
    // An unnamed format falls through to its number, which is how the MIME side passes 13 with an
    // empty name.
    return format.number;
}

QString CleanDroppedFileName(const QByteArray& text) {
    if (!text.contains('\0')) return QString::fromLocal8Bit(text);
    QByteArray bytes = trimmed_bytes(text);
    // Trimming also cuts the zero high byte of a last ASCII letter. The added zeros put it back
    // and close the string: "a\0b\0" is trimmed to "a\0b" and then reads as the units a, b, 0.
    bytes.append(kRun);
    QString wide;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = char16_t(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (unit == 0) break;
        wide.append(QChar(unit));
    }
    return wide.trimmed().remove(QChar(0));
}

bool is_short_file_name(const QString& path) {
    const QString name = name_part(path);
    // t counts from 1 and is 0 without a "~", which the range check refuses. For "ABCD~1.PDF" t is
    // 5 and the "." is at 7, so the name is short.
    const qsizetype t = name.indexOf(u'~') + 1;
    if (t < 5 || t > 7) return false;
    return name.indexOf(u'.', t - 1) + 1 == t + 2;
}

DropOutcome parse_dropped_formats(const QList<DropFormat>& formats, const DropFileSystem& fs) {
    const auto exists = fs.file_exists ? fs.file_exists : [](const QString& p) { return QFileInfo(p).isFile(); };
    const auto store = fs.store_contents ? fs.store_contents : [](const QString& name, const QByteArray& bytes, QString* e) {
        return create_temp_copy(name, bytes, e);
    };
    DropOutcome out;
    QString remembered;
    QString last_accepted;
    for (const DropFormat& format : formats) {
        if (!format.data) continue;
        const QByteArray& data = *format.data;
        switch (drop_format_kind(format)) {
        case kDropFileList: {
            // The trim also removes the list header wide_file_list writes, since none of its bytes
            // is above a blank. A lone name then holds no zero pair, so it goes round twice;
            // last_accepted keeps the second round from checking it again.
            QByteArray rest = trimmed_bytes(data);
            do {
                QByteArray candidate;
                const qsizetype p = rest.indexOf(kPair);
                if (p >= 0) {
                    // p + 1 keeps the high zero byte of the last letter with its name; the rest
                    // starts in the terminator, which the trim removes.
                    candidate = trimmed_bytes(rest.left(p + 1));
                    rest = trimmed_bytes(rest.mid(p + 1));
                } else {
                    candidate = trimmed_bytes(rest);
                }
                const QString name = CleanDroppedFileName(candidate);
                remembered = name;
                if (!is_short_file_name(name) && name != last_accepted) {
                    if (!name.isEmpty() && exists(name)) out.file = name;
                    last_accepted = name;
                }
                if (!rest.isEmpty()) rest.append(kPair);
            } while (rest.contains(kPair));
            break;
        }
        case kDropFileName:
        case kDropFileGroup: {
            QByteArray candidate = trimmed_bytes(data);
            // Keeps what follows the last run of three zeros. Trimming leaves no run at either
            // end, so each pass shortens the candidate and the loop ends.
            for (qsizetype r = candidate.indexOf(kRun); r >= 0; r = candidate.indexOf(kRun))
                candidate = trimmed_bytes(candidate.mid(r + 1));
            remembered = CleanDroppedFileName(candidate);
            if (!remembered.isEmpty() && exists(remembered)) out.file = remembered;
            break;
        }
        case kDropFileContents: {
            if (remembered.isEmpty()) break;
            QString name = remembered;
            name.remove(u'?');
            QString error;
            const QString written = store(name_part(name), data, &error);
            // A failed write also discards a file found by an earlier format.
            if (written.isEmpty()) return {{}, error};
            out.file = written;
            break;
        }
        default:
            break;
        }
    }
    return out;
}

int drop_effect(int offered) { return (offered & 1) ? 1 : offered; }

}  // namespace zeter::scanning
