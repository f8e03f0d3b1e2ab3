// ZIP reading and unpacking on any archive bytes, into a fresh folder of the scratch
// folder: the program's extraction (with and without the stored folders, with and without
// a password) and the updater's unpacking of its one program file. Whatever the archive
// holds (links, "..", absolute names), nothing outside the target may change and no link
// may be left in it.

#include "fuzz/fuzz_support.h"

#include "core/files/unzip_files.h"
#include "updater/unzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

using zeter::fuzz::fault;

// The scratch folder's entries outside the target, with their sizes.
QStringList outside_entries(const QString& target) {
    QStringList out;
    QDirIterator it(zeter::fuzz::scratch_folder(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == target || path.startsWith(target + u'/')) continue;
        if (path.contains(QStringLiteral("/tmp/"))) continue;  // the private temporary folder
        const QFileInfo info(path);
        out << path + u' ' + QString::number(info.isSymLink() ? -1 : info.size());
    }
    out.sort();
    return out;
}

void check_target(const QString& target) {
    QDirIterator it(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (QFileInfo(it.next()).isSymLink()) fault("a link unpacked");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] % 5;
    const QByteArray archive_bytes = zeter::fuzz::input_bytes(data + 1, size - 1);
    const QString archive = zeter::fuzz::write_scratch_file(QStringLiteral("archive.zip"), archive_bytes);
    const QString beside = zeter::fuzz::fresh_folder(QStringLiteral("beside"));
    zeter::fuzz::write_scratch_file(QStringLiteral("beside/keep.txt"), "keep");
    const QString target = zeter::fuzz::fresh_folder(QStringLiteral("out"));
    const QStringList before = outside_entries(target);
    if (mode < 4) {
        const QString password = mode & 2 ? QStringLiteral("geslo") : QString();
        QStringList refused;
        const QString result = zeter::unzip_files(QStringLiteral("*"), archive, target, mode & 1, password, &refused);
        if (result.isEmpty()) fault("an extraction without a result");
        if (!refused.isEmpty() && result == QLatin1String("OK")) fault("refused entries reported as success");
    } else {
        (void)upvane::unpack_program(archive, QStringLiteral("zeter"), target + QStringLiteral("/zeter"), 0755);
    }
    check_target(target);
    if (outside_entries(target) != before) fault("a file outside the target changed");
    return 0;
}
