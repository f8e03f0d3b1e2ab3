/*
 * Walks a folder from its root downwards and writes what lstat and a file's bytes say about a path
 * as one string, in a map that can be compared with an earlier one.
 */
#include "testsupport/tree_state.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <functional>

#include <sys/stat.h>

namespace zeter::test {

namespace {

QString entry_state(const QString& path, const struct stat& st) {
    // The octal mode includes the file type bits: a plain 0644 file of user and group 1000 starts
    // "100644 1000:1000 ".
    QString what = QStringLiteral("%1 %2:%3 ").arg(st.st_mode, 0, 8).arg(st.st_uid).arg(st.st_gid);
    if (S_ISLNK(st.st_mode)) return what + QFile::symLinkTarget(path);
    if (!S_ISREG(st.st_mode)) return what;
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f)) return what + QStringLiteral("(unreadable)");
    return what + QString::fromLatin1(hash.result().toHex());
}

}  // namespace

std::map<QString, QString> tree_state(const QString& root) {
    std::map<QString, QString> out;
    const std::function<void(const QString&)> walk = [&](const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return;
        out[path] = entry_state(path, st);
        // lstat shows a link to a folder as a link, so the walk neither leaves root through it nor
        // loops.
        if (!S_ISDIR(st.st_mode)) return;
        for (const QString& name :
             QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            walk(path + u'/' + name);
    };
    walk(root);
    return out;
}

}  // namespace zeter::test
