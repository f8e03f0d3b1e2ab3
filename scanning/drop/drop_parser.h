#pragma once
// Reading a dropped data object format by format: the file list (15), file contents (11),
// a file name (12) and a file group descriptor or Unicode text (13). One drop gives at most
// one file: the existing name found last, or the contents of a mail attachment written to
// a new file in the private temporary folder.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zeter::scanning {

enum DropKind : int { kDropFileContents = 11, kDropFileName = 12, kDropFileGroup = 13, kDropFileList = 15 };

// One offered format: its clipboard number, its registered name (for numbers that are no
// standard format) and its bytes; no bytes when the data object could not deliver them.
struct DropFormat {
    int number = 0;
    QString name;
    std::optional<QByteArray> data;
};

struct DropOutcome {
    QString file;   // the file to add; empty: nothing to add
    QString error;  // writing dropped contents failed: nothing is added
};

struct DropFileSystem {
    std::function<bool(const QString& path)> file_exists;  // default: an existing regular file
    // Writes dropped contents under the name's last part; default: create_temp_copy.
    std::function<QString(const QString& name, const QByteArray& bytes, QString* error)> store_contents;
};

// The kind of a format: 15 stays, the named formats FILECONTENTS, FILENAME(W) and
// FILEGROUPDESCRIPTOR(W) give 11, 12 and 13, other formats keep their number.
int drop_format_kind(const DropFormat& format);

// CleanDroppedFileName: a name whose 16-bit characters were read byte by byte is read
// again as UTF-16LE; a name without zero bytes is local 8-bit text.
QString CleanDroppedFileName(const QByteArray& text);

// An 8.3 short name ("ABCD~1.PDF"): "~" at position 5, 6 or 7 of the name part and the
// first "." after it two places later.
bool is_short_file_name(const QString& path);

DropOutcome parse_dropped_formats(const QList<DropFormat>& formats, const DropFileSystem& fs = {});

// The drop effect (copy 1, move 2, link 4): copy alone when copy is offered.
int drop_effect(int offered);

}  // namespace zeter::scanning
