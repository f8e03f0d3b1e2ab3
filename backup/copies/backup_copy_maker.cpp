/*
 * Packs the files of one numbered backup copy into a ZIP archive and puts it in place of the
 * previous one. make_backup_copy picks the items with that number, resolves the archive path,
 * takes the data folder's lock and starts the stall guard; only then are files collected and the
 * archive written. Folders and masks travel between the helpers as text, each mask carrying its
 * folder and ending in ";". The archive is built in a work file and takes its final name only by a
 * commit at the end. The helpers report failure as text, which make_backup_copy shows and returns.
 */
#include "backup/copies/backup_copy_maker.h"

#include "core/system/system_error_text.h"
#include "core/files/archive_folder_share.h"

#include "admin/stall_watch.h"

#include "core/files/file_mask.h"
#include "core/files/temp_files.h"
#include "core/files/zip_files.h"
#include "core/paths/folder_slash.h"
#include "core/system/atomic_file.h"
#include "core/system/data_folder_lock.h"
#include "core/system/private_files.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "core/state/company_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstring>


namespace zeter {

namespace {

struct Mask {
    QString folder;
    QString pattern;
};

std::vector<Mask> absolute_masks(const QString& list) {
    std::vector<Mask> masks;
    for (const QString& m : split_masks(list)) {
        const qsizetype cut = m.lastIndexOf(u'/');
        Mask mask{QDir::cleanPath(m.left(cut + 1)), m.mid(cut + 1)};
        if (!mask.pattern.isEmpty()) masks.push_back(mask);  // "folder/" alone names no file
    }
    return masks;
}

QString system_error(int error) { return system_error_text(error); }

// Copies the verified archive at work beside the final one and puts it in its place;
// work stays where it is until then, so a failure loses nothing.
bool publish_copy(const QString& work, AtomicFile& publisher, QString& error) {
    QFile in(work);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    // Copied in pieces of 1 MiB, so that a large archive is never held in memory whole and each
    // piece can report progress to the stall watch.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty read before the end of the file is a read error; without this check the loop
        // would never finish.
        if (chunk.isEmpty()) {
            error = in.errorString();
            return false;
        }
        stall_touch();
        if (!publisher.write(chunk)) {
            error = system_error(publisher.error_code());
            return false;
        }
    }
    if (!publisher.commit()) {
        error = system_error(publisher.error_code());
        return false;
    }
    // Only after the commit: until then this may be the one complete new copy.
    QFile::remove(work);
    return true;
}

// A copy is no wider than the most private file it holds: group-readable only when every
// file is readable by the same group, never by others.
FileAccess copy_access(const std::vector<ZipEntry>& entries) {
    // Files that share one group give that group's access. The first file without a usable group,
    // or with another group than the one before it, ends the search with the default FileAccess.
    // With no entries the result is the default as well.
    FileAccess access;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FileAccess one = access_like(entries[i].file);
        if (one.group == static_cast<gid_t>(-1) || (i > 0 && one.group != access.group)) return FileAccess{};
        access = one;
    }
    return access;
}

}  // namespace

// Each mask must be closed by a semicolon: "*.fdb;*.ini;" gives two masks, "*.fdb;*.ini" only the
// first. Splitting an empty string still yields one empty piece, so removeLast has something to
// remove and the result is an empty list.
QStringList split_masks(const QString& masks) {
    QStringList pieces = masks.split(u';');
    pieces.removeLast();  // what follows the last ";" (all of it when there is none)
    return pieces;
}

QString mask_list_for_folder(const QString& folder, const QString& masks) {
    const QString prefix = with_slash(folder);
    QString list;
    for (const QString& mask : split_masks(masks)) list += prefix + mask + u';';
    return list;
}

// Adds to entries the files that match an included mask and no excluded one of the same folder. It
// can be called repeatedly on the same list, as copy_entries does for each item and subfolder; a
// file that is already there is not added twice. Paths in skip must be absolute, since they are
// compared as text.
void zip_add_files(const QString& included, const QString& excluded, std::vector<ZipEntry>& entries,
                   const QStringList& skip) {
    const std::vector<Mask> out = absolute_masks(excluded);
    // Rebuilt from the entries of earlier calls, so duplicates are found across calls and not just
    // within this one.
    QHash<QString, std::size_t> by_name;
    for (std::size_t i = 0; i < entries.size(); ++i) by_name.insert(entries[i].name, i);
    for (const Mask& in : absolute_masks(included)) {
        const QDir dir(in.folder);
        // Only the folder itself is listed, without its subfolders; hidden files are left out
        // because QDir::Hidden is not given.
        for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name)) {
            if (!matches_file_mask(f.fileName(), in.pattern)) continue;
            const QString path = f.absoluteFilePath();
            if (skip.contains(path)) continue;
            bool excluded_file = false;
            // Folders are compared as text, which works because absolute_masks has cleaned both
            // sides. An excluded mask has no effect on files in a subfolder.
            for (const Mask& o : out)
                if (o.folder == in.folder && matches_file_mask(f.fileName(), o.pattern)) excluded_file = true;
            if (excluded_file) continue;
            // The name inside the archive is the absolute path without its leading slash:
            // "/srv/data/a.fdb" is stored as "srv/data/a.fdb". Files of the same name from
            // different folders therefore do not collide.
            ZipEntry entry{path, path.mid(1)};
            const auto known = by_name.constFind(entry.name);
            // A file matched by two masks, say "*.fdb;*.*;", keeps its first position and is
            // packed once.
            if (known != by_name.cend()) {
                entries[*known] = entry;
            } else {
                by_name.insert(entry.name, entries.size());
                entries.push_back(entry);
            }
        }
    }
}

// Relative paths in a copy's definition count from the data folder: "../kopije/a.zip" with
// "/srv/data" gives "/srv/kopije/a.zip". An empty path stays empty, which the callers test for,
// and without a data folder a relative path is returned as it is.
QString copy_definition_path(const QString& path, const QString& data_folder) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || QDir::isAbsolutePath(trimmed) || data_folder.isEmpty()) return trimmed;
    return QDir::cleanPath(QDir(data_folder).absoluteFilePath(trimmed));
}

// The caller chooses the line break, so the same text can serve different outputs. Each folder
// outside the data folder adds a line of its own.
QString backup_copy_result_line(const QString& what, const BackupCopyResult& made, const QString& line_break) {
    QString line = QStringLiteral("%1 je narejena (datotek: %2):").arg(what, QString::number(made.files)) + line_break + made.archive;
    for (const QString& folder : made.foreign_folders)
        line += line_break + QStringLiteral("Mapa %1 ni v podatkovni mapi v uporabi.").arg(folder);
    return line;
}

namespace {

// The files a copy packs: every item of copy n, its folder (and direct subfolders) by its
// masks. Empty with the reason in *error when a folder is missing or nothing is found.
std::vector<ZipEntry> copy_entries(const rec_kopije& list, const std::vector<std::size_t>& items, int n,
                                   const QString& data_folder, BackupCopyResult& result, TSplash& spl, QString* error) {
    const QString data_root = data_folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(data_folder).absoluteFilePath());
    const QString step = QStringLiteral("Kopija številka %1: ").arg(n);
    std::vector<ZipEntry> entries;
    // The previous archive may lie in one of the packed folders and match a mask; without this the
    // new copy would contain the old one.
    const QStringList skip{result.archive};
    // The entry at index 0 is not an item, so the highest index is also the number of items shown
    // after the slash.
    const int count = int(list.size()) - 1;
    for (const std::size_t i : items) {
        const rec_postavka& item = list[i];
        const QString direktorij = copy_definition_path(item.direktorij, data_folder);
        spl.SetText(QStringLiteral("%1 Kopija:%2/%3").arg(direktorij, QString::number(i), QString::number(count)), true);
        stall_step(step + QStringLiteral("pregled mape ") + direktorij);
        const QFileInfo folder(direktorij);
        // One missing folder fails the whole copy, even when earlier items have already found
        // files.
        if (direktorij.isEmpty() || !folder.isDir()) {
            *error = QStringLiteral("Direktorij %1 ne obstaja.").arg(direktorij);
            return {};
        }
        // An item without included masks takes all that "*.*" matches. The closing semicolon is
        // needed, or split_masks would drop the mask.
        const QString included = item.vkljucene.isEmpty() ? QStringLiteral("*.*;") : item.vkljucene;
        const QString path = QDir::cleanPath(folder.absoluteFilePath());
        // The slash after the root keeps "/srv/data2" from passing as a part of "/srv/data". A
        // folder outside is still packed; it is only noted, once, for the result's text.
        if (!data_root.isEmpty() && path != data_root && !path.startsWith(data_root + u'/') &&
            !result.foreign_folders.contains(path))
            result.foreign_folders << path;
        zip_add_files(mask_list_for_folder(path, included), mask_list_for_folder(path, item.izkljucene), entries, skip);
        if (item.poddirektorij != QLatin1String("DA")) continue;
        // Direct subfolders only; hidden ones and links are not plain folders.
        for (const QFileInfo& sub : QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
            zip_add_files(mask_list_for_folder(sub.absoluteFilePath(), included),
                          mask_list_for_folder(sub.absoluteFilePath(), item.izkljucene), entries, skip);
    }
    if (entries.empty()) *error = QStringLiteral("Kopija številka %1 ne vsebuje nobene datoteke.").arg(n);
    return entries;
}

// The archive written whole under its name (through a work file beside it or in a
// temporary folder of its own); empty, else why not.
QString write_copy_archive(const std::vector<ZipEntry>& entries, const QString& archive, bool in_temp, int n, TSplash& spl) {
    // Returns an empty string on success. The archive's old content stays until the commit, so
    // every error return before it leaves the previous copy in use.
    const ArchiveFolderShare share(archive);
    AtomicFile publisher(archive);
    const FileAccess access = copy_access(entries);
    // The mode is set on the publisher before any content is written, so the archive's bytes do
    // not pass through a file with wider access.
    publisher.force_mode(access.file_mode, access.group);
    if (!publisher.is_open())
        return QStringLiteral("Arhiva %1 ni mogoče zapisati: %2").arg(archive, system_error(publisher.error_code()));
    // The work file: beside the archive under a hidden name, or in a temporary folder of
    // its own, so that two copies of the same archive name never meet there.
    QString work_folder;
    QString work;
    if (in_temp) {
        work_folder = create_temp_folder();
        if (work_folder.isEmpty()) return QStringLiteral("Začasne mape ni mogoče uporabiti.");
        work = work_folder + u'/' + QFileInfo(archive).fileName();
    } else {
        // The ZIP writer opens its target by path, so the publisher's handle is closed and its own
        // temporary file becomes the work file. In the other case the publisher stays open and
        // publish_copy writes through it.
        publisher.close_temp();
        work = publisher.temp_path();
    }
    const QString publisher_temp = publisher.temp_path();
    // The paths are captured by value. Files go before the folder, because rmdir removes only an
    // empty one.
    const StallCleanup own_files([work, work_folder, publisher_temp] {
        QFile::remove(work);
        QFile::remove(publisher_temp);
        if (!work_folder.isEmpty()) QDir().rmdir(work_folder);
    });
    stall_step(QStringLiteral("Kopija številka %1: ").arg(n) + QStringLiteral("zapis arhiva ") + archive);
    // From here the watch has the growing work file to go by, besides the touches from the
    // progress callback.
    stall_follow(work);
    QString error;
    const auto progress = [&spl](double share) {
        stall_touch();
        spl.SetProgress(share * 100.0, 100.0);
    };
    if (!write_zip_archive(entries, work, {}, &error, progress)) {
        if (in_temp) QDir().rmdir(work_folder);
        return QStringLiteral("Arhiva %1 ni mogoče narediti: %2").arg(archive, error);
    }
    // On this failure the work file and its folder are left where they are, and the text tells the
    // user where to find the finished copy.
    if (in_temp && !publish_copy(work, publisher, error))
        return QStringLiteral("Arhiva %1 ni mogoče zamenjati: %2\r\nNova kopija je v %3.").arg(archive, error, work);
    if (!in_temp && !publisher.commit())
        return QStringLiteral("Arhiva %1 ni mogoče zamenjati: %2").arg(archive, system_error(publisher.error_code()));
    if (in_temp) QDir().rmdir(work_folder);
    return {};
}

}  // namespace

BackupCopyResult make_backup_copy(const rec_kopije& list, int n, const QString& data_folder_in) {
    BackupCopyResult result;
    const QString data_folder = data_folder_in.isEmpty() ? current_company().direktorij : data_folder_in;
    // Every failure goes through here, so the user sees the same text that the caller gets in
    // result.error.
    auto fail = [&result](const QString& text) {
        result.error = text;
        show_error(text);
        return result;
    };
    static bool running = false;  // one copy at a time
    if (running) return fail(QStringLiteral("Kopija se že dela."));

    // Indexes into the list rather than copies; the search starts at 1 because index 0 holds no
    // item.
    std::vector<std::size_t> items;
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i].zaporedna == n) items.push_back(i);
    if (items.empty()) return fail(QStringLiteral("Kopija številka %1 ne obstaja.").arg(n));
    // The archive's name and the choice of a temporary folder come from the first item of the
    // copy; those fields of its other items are not read.
    const rec_postavka& first = list[items.front()];
    if (first.zip_datoteka.trimmed().isEmpty())
        return fail(QStringLiteral("Kopija številka %1 nima imena arhiva.").arg(n));
    result.archive = QFileInfo(copy_definition_path(first.zip_datoteka, data_folder)).absoluteFilePath();

    // The archive and the restores replace the databases this copy reads.
    DataFolderLock lock;
    // The lock is held until the function returns. A refusal comes back as text and leaves before
    // the running flag is set, so there is nothing to undo.
    if (!data_folder.isEmpty())
        if (const QString refused = lock.take(data_folder, QStringLiteral("kopija številka ") + QString::number(n));
            !refused.isEmpty())
            return fail(refused);
    running = true;
    // Clears the flag on every way out; a return that left it set would refuse all later copies
    // until the program is restarted.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{running};
    // A folder that stops answering (a hung network share) ends the copy at its bound.
    StallGuard guard(stall_limit_ms(), {QStringLiteral("Kopija številka %1 ni narejena.").arg(n),
                                        QStringLiteral("kopiranje je prekinjeno")});
    TSplash spl;
    spl.Init(QStringLiteral("Kopiram..."));
    QString error;
    const std::vector<ZipEntry> entries = copy_entries(list, items, n, data_folder, result, spl, &error);
    // An empty list always comes with a reason in error, whether a folder was missing or no file
    // matched.
    if (entries.empty()) return fail(error);
    error = write_copy_archive(entries, result.archive, first.v_zacasen_dir != 0, n, spl);
    if (!error.isEmpty()) return fail(error);
    spl.Done();
    result.ok = true;
    result.files = int(entries.size());
    return result;
}

}  // namespace zeter
