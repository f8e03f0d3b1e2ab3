/*
 * Places a copy of a program where another user can start it. The folder is made and opened first,
 * then the path to it is checked, and only then is the program copied, so a folder out of reach
 * costs no copy.
 */
#include "testsupport/other_user_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace zeter::test {

namespace {

bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// Every folder from the root down to folder lets others through.
bool others_may_reach(const QString& folder, QString* error) {
    // Made absolute so that the climb by absolutePath() ends at the root.
    QString path = QFileInfo(folder).absoluteFilePath();
    for (;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return fail(error, QStringLiteral("folder %1 cannot be read").arg(path));
        // Entering a folder takes its execute bit, not its read bit: 0711 passes, 0750 fails and
        // is reported as mode 750.
        if (!(st.st_mode & S_IXOTH))
            return fail(error, QStringLiteral("other users may not enter folder %1 (mode %2)")
                                   .arg(path, QString::number(st.st_mode & 07777, 8)));
        if (path == u'/') return true;
        path = QFileInfo(path).absolutePath();
    }
}

}  // namespace

QString program_for_other_user(const QString& program, const QString& folder, QString* error) {
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0755) != 0) {
        fail(error, QStringLiteral("folder %1 cannot be made").arg(folder));
        return {};
    }
    if (!others_may_reach(folder, error)) return {};
    const QString copy = QDir(folder).filePath(QFileInfo(program).fileName());
    // QFile::copy never overwrites, so a copy already in the folder is used again as it is.
    if (!QFileInfo::exists(copy) && !QFile::copy(program, copy)) {
        fail(error, QStringLiteral("%1 cannot be copied into %2").arg(program, folder));
        return {};
    }
    if (::chmod(QFile::encodeName(copy).constData(), 0755) != 0) {
        fail(error, QStringLiteral("%1 cannot be made executable").arg(copy));
        return {};
    }
    return copy;
}

}  // namespace zeter::test
