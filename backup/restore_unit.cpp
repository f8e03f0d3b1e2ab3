#include "backup/restore_unit.h"

#include "backup/restore_verification.h"
#include "core/files/file_helpers.h"
#include "core/paths/folder_slash.h"
#include "core/system/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

namespace {

const QString kJournal = QStringLiteral(".restavriranje.dnevnik");
const QString kStagedSuffix = QStringLiteral(".skupaj");
constexpr qint64 kJournalLimit = 4096;
constexpr int kMostDatabases = 16;

// A bare file name: no folder, no way out of the folder.
bool plain_name(const QString& name) {
    return !name.isEmpty() && name.size() < 256 && !name.contains(u'/') && !name.contains(QChar(0)) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// The names of the journal; empty (why in *error) when it is none of ours.
QStringList read_journal(const QString& path, QString* error) {
    QFile f(path);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kJournalLimit ||
        !f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Dnevnik restavriranja %1 ni berljiv.").arg(path);
        return {};
    }
    const QStringList names = QString::fromUtf8(f.read(kJournalLimit)).split(u'\n', Qt::SkipEmptyParts);
    bool ours = !names.isEmpty() && names.size() <= kMostDatabases;
    for (const QString& n : names) ours = ours && plain_name(n) && !n.startsWith(u'.');
    if (!ours) {
        if (error) *error = QStringLiteral("Dnevnik restavriranja %1 ni pravilen; ostane, kot je.").arg(path);
        return {};
    }
    return names;
}

// Staged databases of a folder without a journal: the parts of a run that never got so far.
void remove_staged(const QString& folder) {
    const QDir dir(folder);
    for (const QString& entry : dir.entryList({QStringLiteral("*") + kStagedSuffix}, QDir::Files | QDir::Hidden)) {
        const QString path = dir.filePath(entry);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!database_file_held(path)) QFile::remove(path);
    }
}

}  // namespace

QString staged_restore_name(const QString& database_file) { return database_file + kStagedSuffix; }

bool put_restored_in_place(const QString& folder_in, const QStringList& database_files, QString* error) {
    const QString folder = with_slash(folder_in);
    for (const QString& name : database_files) {
        if (plain_name(name) && !name.startsWith(u'.') && QFileInfo(folder + staged_restore_name(name)).isFile())
            continue;
        if (error) *error = QStringLiteral("Restavrirane baze %1 ni.").arg(folder + staged_restore_name(name));
        return false;
    }
    int code = 0;
    // Private: it names only files of this folder, but nobody else has to read it.
    if (!write_file_atomically(folder + kJournal, database_files.join(u'\n').toUtf8() + '\n', 0600, &code)) {
        if (error) *error = QStringLiteral("Dnevnika restavriranja %1 ni mogoče zapisati: %2")
                                .arg(folder + kJournal, QString::fromLocal8Bit(std::strerror(code)));
        return false;
    }
    for (const QString& name : database_files) {
        if (rename_over(folder + staged_restore_name(name), folder + name)) continue;
        if (error) *error = QStringLiteral("Baze %1 ni mogoče postaviti na mesto %2: %3")
                                .arg(folder + staged_restore_name(name), folder + name,
                                     QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    sync_folder(folder);
    QFile::remove(folder + kJournal);
    return true;
}

QStringList finish_restore_journal(const QString& folder_in, QString* error) {
    const QString folder = with_slash(folder_in);
    const QString journal = folder + kJournal;
    if (!QFileInfo::exists(journal)) {
        remove_staged(folder);
        return {};
    }
    const QStringList names = read_journal(journal, error);
    if (names.isEmpty()) return {};
    QStringList placed;
    for (const QString& name : names) {
        const QString staged = folder + staged_restore_name(name);
        if (!QFileInfo::exists(staged)) continue;
        if (!rename_over(staged, folder + name)) {
            if (error) *error = QStringLiteral("Baze %1 ni mogoče postaviti na mesto %2.").arg(staged, folder + name);
            return placed;
        }
        placed << name;
    }
    sync_folder(folder);
    QFile::remove(journal);
    return placed.isEmpty() ? names : placed;
}

QStringList finish_restore_journals(const QString& installation_folder) {
    const QString data = with_slash(installation_folder);
    QStringList told;
    for (const QString& entry : QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int company = entry.toInt(&number);
        if (!number || company < 1 || QString::number(company) != entry) continue;
        const QString folder = data + entry + u'/';
        const bool had_journal = QFileInfo::exists(folder + kJournal);
        QString why;
        const QStringList placed = finish_restore_journal(folder, &why);
        if (!why.isEmpty()) told << why;
        else if (had_journal)
            told << QStringLiteral("Prekinjeno restavriranje podjetja %1 je dokončano: %2").arg(entry, placed.join(QStringLiteral(", ")));
    }
    return told;
}

}  // namespace zeter
