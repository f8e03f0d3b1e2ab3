// The journals a start reads after a kill: the sealed journal reader and, behind it, the
// moves', the restore's and the transfer's journals. By the first byte the rest is a
// journal file as found, or a body the target seals as the writers do (then one byte of
// the file changed, or the file cut, by the second byte). A file reads as whole only when
// it is exactly the seal of its body; a sealed body reads back as itself, and a journal a
// reader takes, written again by its writer, reads back the same. A restore journal that
// is not whole moves no file; a whole one puts in place only what it names. The moves'
// recovery is given no kind of run, so it reads everything and applies nothing.

#include "fuzz/fuzz_support.h"

#include "admin/moves/guarded_moves.h"
#include "admin/moves/move_journal_file.h"
#include "backup/restore_unit.h"
#include "backup/transfer/database_transfer.h"
#include "core/system/sealed_journal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

using namespace zeter;

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sealed reader on the file, checked: whole only as the exact seal of its body.
JournalRead checked_read(const QString& path) {
    const JournalRead read = read_sealed_journal(path, 1 << 20);
    if (read.missing()) fuzz::fault("a journal there read as missing");
    if (read.whole() && sealed_journal(read.body) != file_bytes(path))
        fuzz::fault("a journal read as whole is no seal of its body");
    if (!read.whole() && read.sealed) fuzz::fault("a journal not whole read through its end line");
    return read;
}

// The file: the bytes as found (raw), else the body sealed, then changed or cut by how.
QByteArray journal_file(const QByteArray& body, bool raw, std::uint8_t how) {
    if (raw) return body;
    QByteArray file = sealed_journal(body);
    if (how < 0x40) return file;
    const qsizetype at = qsizetype(how) * file.size() / 256;
    if (how & 1)
        file.truncate(at);
    else
        file[at] = char(file[at] ^ (how | 1));
    return file;
}

void move_journal(const QString& path) {
    const JournalRead read = checked_read(path);
    const MoveJournalFile journal = read_move_journal(path);
    if (!journal.found) fuzz::fault("a moves' journal there is not found");
    if (journal.whole && !read.whole() && journal.journal.contains(QStringLiteral("format")))
        fuzz::fault("a journal of this version without its end line was taken");
    if (journal.whole) {
        const QString again = fuzz::scratch_folder() + QStringLiteral("/again.journal");
        if (!write_move_journal(again, journal.journal, nullptr)) fuzz::fault("the moves' journal was not written");
        const MoveJournalFile back = read_move_journal(again);
        QJsonObject expected = journal.journal;
        expected.insert(QStringLiteral("format"), 2);
        if (!back.whole || back.journal != expected)
            fuzz::fault("a moves' journal written again reads back as another");
    }
    const QByteArray before = file_bytes(path);
    const JournalRecovery r = recover_journal(path, {}, {});
    if (!r.found || r.ok || r.finished || r.text.isEmpty())
        fuzz::fault("a journal of no known kind was applied or not told");
    if (r.unproven == journal.whole) fuzz::fault("the recovery and the reader disagree on a whole journal");
    if (file_bytes(path) != before) fuzz::fault("a journal that was not applied changed");
}

void transfer_journal(const QString& path) {
    checked_read(path);
    const std::optional<QStringList> folders = transfer_journal_folders(path);
    if (!folders) return;
    const QString again = fuzz::scratch_folder() + QStringLiteral("/again.journal");
    if (!write_transfer_journal(again, *folders)) fuzz::fault("the transfer's journal was not written");
    if (transfer_journal_folders(again) != folders)
        fuzz::fault("a transfer's journal written again reads back as another");
}

// A folder with, for each plain name of the body, the database as before and its staged
// restored copy; the recovery then moves only what a whole journal names.
void restore_journal(const QByteArray& file, const QByteArray& body) {
    const QString folder = fuzz::fresh_folder(QStringLiteral("restore")) + u'/';
    QStringList names;
    for (const QString& n : QString::fromUtf8(body).split(u'\n', Qt::SkipEmptyParts)) {
        if (names.size() == 4 || n.size() > 40 || n.startsWith(u'.') || n.contains(u'/') || n.contains(QChar(0)) ||
            n.endsWith(staged_restore_name({})))
            continue;
        QFile before(folder + n), staged(folder + staged_restore_name(n));
        if (!before.open(QIODevice::WriteOnly) || !staged.open(QIODevice::WriteOnly)) continue;
        before.write("before");
        staged.write("restored");
        names << n;
    }
    const QString path = folder + QStringLiteral(".restavriranje.dnevnik");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size()) fuzz::fault("scratch journal");
    f.close();
    const bool whole = checked_read(path).whole();
    const RestoreRecovery r = finish_restore_journal(folder);
    if (!r.journal) fuzz::fault("the restore journal was not seen");
    if (!whole && (r.unproven.isEmpty() || !r.from_archive.isEmpty()))
        fuzz::fault("a restore journal not whole was applied");
    for (const QString& n : names) {
        const bool moved = file_bytes(folder + n) == "restored" && !QFile::exists(folder + staged_restore_name(n));
        const bool kept =
            file_bytes(folder + n) == "before" && file_bytes(folder + staged_restore_name(n)) == "restored";
        if (!moved && !kept) fuzz::fault("a database of the folder was lost");
        if (moved != r.from_archive.contains(n)) fuzz::fault("a database put in place is not told, or one told is not");
        if (moved && !whole) fuzz::fault("a journal not whole put a database in place");
    }
    if (whole && r.unproven.isEmpty() && r.error.isEmpty() && r.as_before.isEmpty() && QFile::exists(path))
        fuzz::fault("a restore journal done stays");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const QByteArray body = fuzz::input_bytes(data + 2, size - 2);
    const QByteArray file = journal_file(body, data[0] & 0x10, data[1]);
    const int kind = data[0] % 4;
    if (kind == 2) {
        restore_journal(file, body);
        return 0;
    }
    const QString path = fuzz::write_scratch_file(QStringLiteral("run.journal"), file);
    if (kind == 0 || kind == 1)
        move_journal(path);
    else
        transfer_journal(path);
    if (!(data[0] & 0x10) && data[1] < 0x40) {
        const auto read = read_sealed_journal(path, 1 << 20);
        if (!read.whole()) fuzz::fault("a sealed body does not read back whole");
        if (read.body != body) fuzz::fault("a sealed body reads back as another");
    }
    return 0;
}
