/*
 * Copies and moves files so that a source is removed only after its copy was compared with it byte
 * for byte. Both moves try a rename first and copy only when source and target lie on different
 * file systems. They differ in what they do with the target: move_file_verified lets the rename
 * replace an existing file, while move_file_keeping_target refuses one. Long reads and writes
 * report progress to the stall watch block by block.
 */
#include "admin/files/verified_move.h"

#include "admin/stall_watch.h"
#include "core/system/atomic_file.h"
#include "core/system/system_error_text.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <cstring>

namespace zeter {

namespace {

constexpr qint64 kBlock = 1 << 20;

// Returning false from here lets callers report and leave in a single statement; error may be
// null.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

QString errno_text(int code) { return system_error_text(code); }

// The sizes are compared first, so files of different length are told apart without reading them.
bool same_content(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
    while (!fa.atEnd()) {
        stall_touch();  // each block read is progress of a watched run
        const QByteArray x = fa.read(kBlock);
        // An empty block before the end is a failed read and counts as a difference, which also
        // keeps the loop from running forever.
        if (x.isEmpty() || x != fb.read(kBlock)) return false;
    }
    return fb.atEnd();
}

bool copy_across(const QString& source, const QString& target, QString* error, const std::atomic<bool>* stop = nullptr) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Datoteke %1 ni mogoče brati: %2").arg(source, in.errorString()));
    const QFileInfo info(source);
    // The copy is created readable by its owner alone; the source's permissions follow once it is
    // published.
    AtomicFile out(target, 0600);
    if (!out.is_open()) return fail(error, QStringLiteral("Datoteke %1 ni mogoče ustvariti.").arg(target));
    while (!in.atEnd()) {
        // The stop flag is looked at between blocks of the copy, before the commit. It is not
        // looked at during the comparison that follows.
        if (stop && stop->load()) return fail(error, QStringLiteral("Kopiranje datoteke %1 je bilo prekinjeno.").arg(source));
        stall_touch();
        const QByteArray block = in.read(kBlock);
        // A file that is not at its end but gives no data has failed to read; without this test a
        // shortened copy could be committed.
        if (block.isEmpty() && !in.atEnd())
            return fail(error, QStringLiteral("Datoteke %1 ni mogoče brati: %2").arg(source, in.errorString()));
        if (!out.write(block)) return fail(error, QStringLiteral("Datoteke %1 ni mogoče zapisati.").arg(target));
    }
    if (!out.commit())
        return fail(error, QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(target, errno_text(out.error_code())));
    QFile(target).setPermissions(info.permissions());
    // Qt sets a file time only through an open file, so the target is opened again. A failure here
    // does not fail the copy.
    QFile published(target);
    if (published.open(QIODevice::ReadWrite)) published.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
    published.close();
    // The comparison reads the published file back; a copy that differs is removed and the source
    // stays as it was.
    if (!same_content(source, target)) {
        QFile::remove(target);
        return fail(error, QStringLiteral("Kopija datoteke %1 se ne ujema z izvirnikom.").arg(source));
    }
    return true;
}

}  // namespace

bool same_file_content(const QString& a, const QString& b) {
    return QFileInfo(a).isFile() && QFileInfo(b).isFile() && same_content(a, b);
}

bool copy_file_verified(const QString& source, const QString& target, QString* error, const std::atomic<bool>* stop) {
    if (!QFileInfo(source).isFile()) return fail(error, QStringLiteral("Datoteke %1 ni.").arg(source));
    // The link test catches a link whose destination is missing, for which exists() answers false.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        return fail(error, QStringLiteral("Datoteka %1 že obstaja.").arg(target));
    return copy_across(source, target, error, stop);
}

bool move_file_verified(const QString& source, const QString& target, QString* error) {
    if (!QFileInfo(source).isFile())
        return fail(error, QStringLiteral("Datoteke %1 ni.").arg(source));
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (std::rename(from.constData(), to.constData()) == 0) return true;
    // errno is saved at once, because later calls may overwrite it.
    const int code = errno;
    // EXDEV means that the two paths are on different file systems; copying helps only then.
    if (code != EXDEV)
        return fail(error, QStringLiteral("Datoteke %1 ni mogoče prenesti v %2: %3").arg(source, target, errno_text(code)));
    if (!copy_across(source, target, error)) return false;
    // When the source cannot be removed, both files stay and the result is false, although the
    // target is complete.
    if (!QFile::remove(source))
        return fail(error, QStringLiteral("Datoteka %1 je prenesena, izvirnika pa ni mogoče pobrisati.").arg(source));
    return true;
}

bool move_file_keeping_target(const QString& source, const QString& target, QString* error) {
    if (!QFileInfo(source).isFile()) return fail(error, QStringLiteral("Datoteke %1 ni.").arg(source));
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    // RENAME_NOREPLACE makes the kernel check and rename in one step, so a target that appears at
    // the last moment is not overwritten.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
    const int code = errno;
    if (code == EEXIST) return fail(error, QStringLiteral("Datoteka %1 že obstaja.").arg(target));
    if (code != EXDEV)
        return fail(error, QStringLiteral("Datoteke %1 ni mogoče prenesti v %2: %3").arg(source, target, errno_text(code)));
    if (!copy_file_verified(source, target, error)) return false;
    if (!QFile::remove(source)) {
        // The copy is taken back, so after a failed removal the file is still only at its source,
        // unlike in move_file_verified.
        QFile::remove(target);
        return fail(error, QStringLiteral("Datoteke %1 ni mogoče pobrisati po kopiranju v %2.").arg(source, target));
    }
    return true;
}

}  // namespace zeter
