// The archives the fuzz runs keep (fuzz/corpus/zip_unpack) given to the updater's
// unpacking: each one replaces the program or is refused, and nothing beside the program
// file changes.
#include "updater/unzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace upvane {
namespace {

QStringList entries(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        out << path.mid(folder.size()) + u' ' + QString::number(info.isSymLink() ? -1 : info.size());
    }
    out.sort();
    return out;
}

TEST(UpdaterFuzzInputs, EveryKeptArchiveReplacesOnlyTheProgramOrIsRefused) {
    const QDir corpus(QStringLiteral(ZETER_FUZZ_CORPUS "/zip_unpack"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << corpus.path().toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile in(corpus.filePath(name));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-upvane-XXXXXX");
        ASSERT_TRUE(dir.isValid());
        QFile archive(dir.filePath("archive.zip"));
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
        archive.write(bytes.mid(1));
        archive.close();
        ASSERT_TRUE(QDir(dir.path()).mkpath("out"));
        QFile old(dir.filePath("out/zeter"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old program");
        old.close();
        const QStringList before = entries(dir.path());

        const bool unpacked = unpack_program(archive.fileName(), "zeter", old.fileName(), 0755);
        QStringList after = entries(dir.path());
        if (unpacked) {
            after.removeIf([](const QString& e) { return e.startsWith("/out/zeter "); });
            QStringList without = before;
            without.removeIf([](const QString& e) { return e.startsWith("/out/zeter "); });
            EXPECT_EQ(after, without);
            EXPECT_FALSE(QFileInfo(old.fileName()).isSymLink());
        } else {
            EXPECT_EQ(after, before) << "a refused archive changed the folder";
        }
    }
}

}  // namespace
}  // namespace upvane
