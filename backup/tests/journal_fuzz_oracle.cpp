/*
 * Turns one input into a journal file on disk, runs the program's own readers and recoveries over
 * it, and reports the first broken rule as a text. The check at the end of the file decodes the
 * first two bytes, writes the journal and reads it through the sealed reader; that result is then
 * the yardstick for the checker of the one kind chosen. The checkers share no state but the
 * folder: they compare what a recovery says with the bytes it leaves there. An empty text means no
 * rule was broken, so each step runs only while the fault is still empty.
 */
#include "backup/tests/journal_fuzz_oracle.h"

#include "admin/moves/guarded_moves.h"
#include "admin/moves/move_journal_file.h"
#include "backup/restore_unit.h"
#include "backup/transfer/database_transfer.h"
#include "core/system/sealed_journal.h"

#include <QFile>
#include <QJsonObject>

#include <cstdint>

namespace zeter::test {
namespace {

// A file that cannot be opened reads as empty, so a missing database matches neither "before" nor
// "restored" in the restore check.
QByteArray read_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The file: the bytes as found (raw), else the body sealed, then changed or cut by how.
QByteArray journal_file(const QByteArray& body, bool raw, std::uint8_t how) {
    if (raw) return body;
    QByteArray file = sealed_journal(body);
    // A quarter of the values of how leave the seal intact, so undamaged journals are tried too.
    if (how < 0x40) return file;
    // how scales to a position inside the file, always below its size: with 100 bytes, 0x80 gives
    // 128 * 100 / 256 = 50. Being even, it changes byte 50; 0x81 also gives 50 but, being odd,
    // cuts the file to 50 bytes.
    const qsizetype at = qsizetype(how) * file.size() / 256;
    if (how & 1)
        file.truncate(at);
    else
        file[at] = char(file[at] ^ (how | 1));
    return file;
}

// The sealed reader on the file: whole only as the exact seal of its body.
QString read_fault(const QString& path, JournalRead* read) {
    *read = read_sealed_journal(path, 1 << 20);
    if (read->missing()) return QStringLiteral("a journal there read as missing");
    // Sealing the body again and comparing every byte also catches extra bytes that the reader let
    // pass.
    if (read->whole() && sealed_journal(read->body) != read_bytes(path))
        return QStringLiteral("a journal read as whole is no seal of its body");
    if (!read->whole() && read->sealed) return QStringLiteral("a journal not whole read through its end line");
    return {};
}

QString move_journal_fault(const QString& path, const QString& folder, const JournalRead& read) {
    const MoveJournalFile journal = read_move_journal(path);
    if (!journal.found) return QStringLiteral("a moves' journal there is not found");
    // The moves' reader may take a file the sealed reader does not, but only if its JSON has no
    // format member.
    if (journal.whole && !read.whole() && journal.journal.contains(QStringLiteral("format")))
        return QStringLiteral("a journal of this version without its end line was taken");
    if (journal.whole) {
        const QString again = folder + QStringLiteral("again.journal");
        if (!write_move_journal(again, journal.journal, nullptr))
            return QStringLiteral("the moves' journal was not written");
        const MoveJournalFile back = read_move_journal(again);
        QJsonObject expected = journal.journal;
        // The writer sets the format itself, so a journal read without one comes back with 2; any
        // other difference is a fault.
        expected.insert(QStringLiteral("format"), 2);
        if (!back.whole || back.journal != expected)
            return QStringLiteral("a moves' journal written again reads back as another");
    }
    const QByteArray before = read_bytes(path);
    // With no kinds given, even a whole journal must be found, refused with a text and left byte
    // for byte as it was.
    const JournalRecovery r = recover_journal(path, {}, {});
    if (!r.found || r.ok || r.finished || r.text.isEmpty())
        return QStringLiteral("a journal of no known kind was applied or not told");
    // unproven must be the opposite of whole; equal values mean the two readers judged the same
    // file differently.
    if (r.unproven == journal.whole) return QStringLiteral("the recovery and the reader disagree on a whole journal");
    if (read_bytes(path) != before) return QStringLiteral("a journal that was not applied changed");
    return {};
}

QString transfer_journal_fault(const QString& path, const QString& folder) {
    const std::optional<QStringList> folders = transfer_journal_folders(path);
    // A file the reader does not take is no fault; only an accepted one has to survive the round
    // trip.
    if (!folders) return {};
    const QString again = folder + QStringLiteral("again.journal");
    if (!write_transfer_journal(again, *folders)) return QStringLiteral("the transfer's journal was not written");
    if (transfer_journal_folders(again) != folders)
        return QStringLiteral("a transfer's journal written again reads back as another");
    return {};
}

// For each plain name of the body (four at most), the database as before and its staged
// restored copy in the folder.
QStringList stage_databases(const QByteArray& body, const QString& folder) {
    QStringList names;
    for (const QString& n : QString::fromUtf8(body).split(u'\n', Qt::SkipEmptyParts)) {
        // Names starting with a dot could collide with the journal itself, and a slash would lead
        // out of the folder. A name that already has the staged ending could be another name's
        // staged copy, and writing it would spoil that pair.
        if (names.size() == 4 || n.size() > 40 || n.startsWith(u'.') || n.contains(u'/') || n.contains(QChar(0)) ||
            n.endsWith(staged_restore_name({})))
            continue;
        if (!write_file(folder + n, "before") || !write_file(folder + staged_restore_name(n), "restored")) continue;
        names << n;
    }
    return names;
}

// The recovery then moves only what a whole journal names.
QString restore_journal_fault(const QString& folder, const QStringList& names, const QString& path, bool whole) {
    // Read before the recovery, which may remove the journal.
    const QByteArray file = read_bytes(path);
    const RestoreRecovery r = finish_restore_journal(folder);
    if (!r.journal) return QStringLiteral("the restore journal was not seen");
    if (!whole && (r.unproven.isEmpty() || !r.from_archive.isEmpty()))
        return QStringLiteral("a restore journal not whole was applied");
    if (!whole && read_bytes(path) != file) return QStringLiteral("a restore journal not whole changed");
    for (const QString& n : names) {
        const QByteArray now = read_bytes(folder + n), staged = read_bytes(folder + staged_restore_name(n));
        // Only two end states are allowed for each database: the restored bytes under its name
        // with the staged copy gone, or both files untouched. Restored bytes with the staged copy
        // still there count as lost.
        const bool moved = now == "restored" && !QFile::exists(folder + staged_restore_name(n));
        const bool kept = now == "before" && staged == "restored";
        if (!moved && !kept) return QStringLiteral("a database of the folder was lost");
        if (moved != r.from_archive.contains(n))
            return QStringLiteral("a database put in place is not told, or one told is not");
        if (moved && !whole) return QStringLiteral("a journal not whole put a database in place");
    }
    // The journal may stay only while something is unproven, failed or still as before; otherwise
    // the next start would find it again.
    if (whole && r.unproven.isEmpty() && r.error.isEmpty() && r.as_before.isEmpty() && QFile::exists(path))
        return QStringLiteral("a restore journal done stays");
    return {};
}

}  // namespace

JournalCheck check_journal_input(const QByteArray& input, const QString& folder_path) {
    JournalCheck check;
    // Both control bytes are needed; a body may be empty.
    if (input.size() < 2) return check;
    check.checked = true;
    const QString folder = folder_path.endsWith(u'/') ? folder_path : folder_path + u'/';
    // The low two bits of mode choose the kind (2 the restore, 3 the transfer, 0 and 1 the moves)
    // and bit 0x10 takes the body raw. So 0x12 is a raw restore journal, for which how has no
    // effect.
    const auto mode = static_cast<std::uint8_t>(input[0]), how = static_cast<std::uint8_t>(input[1]);
    const bool raw = mode & 0x10;
    const QByteArray body = input.mid(2);
    const QByteArray file = journal_file(body, raw, how);
    const int kind = mode % 4;
    // The databases must stand in the folder before the recovery runs, since it acts on them.
    const QStringList names = kind == 2 ? stage_databases(body, folder) : QStringList();
    // The restore's recovery is given only the folder, so its journal needs this fixed name; the
    // other readers take a path.
    const QString path =
        folder + (kind == 2 ? QStringLiteral(".restavriranje.dnevnik") : QStringLiteral("run.journal"));
    if (!write_file(path, file)) {
        check.fault = QStringLiteral("the journal could not be written");
        return check;
    }
    JournalRead read;
    check.fault = read_fault(path, &read);
    check.whole = read.whole();
    if (!check.fault.isEmpty()) return check;
    if (kind == 2)
        check.fault = restore_journal_fault(folder, names, path, read.whole());
    else if (kind == 3)
        check.fault = transfer_journal_fault(path, folder);
    else
        check.fault = move_journal_fault(path, folder, read);
    // Only an undamaged seal must read back as its body. The restore is left out because its
    // recovery may already have removed the journal.
    if (!check.fault.isEmpty() || kind == 2 || raw || how >= 0x40) return check;
    const JournalRead again = read_sealed_journal(path, 1 << 20);
    if (!again.whole())
        check.fault = QStringLiteral("a sealed body does not read back whole");
    else if (again.body != body)
        check.fault = QStringLiteral("a sealed body reads back as another");
    return check;
}

}  // namespace zeter::test
