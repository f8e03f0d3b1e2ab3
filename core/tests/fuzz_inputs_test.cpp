// The inputs the fuzz runs keep for the settings file reader and for ZIP unpacking
// (fuzz/corpus), replayed as the fuzz targets read them: every one ends in a result or a
// clear refusal, and nothing outside an archive's target changes.
#include "core/files/unzip_files.h"
#include "core/settings/registry_format.h"
#include "testsupport/fuzz_inputs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using registry_detail::parse_registry_text;

TEST(RegistryFuzzInputs, EveryKeptTextReadsBackOrIsRefusedAtItsLine) {
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("registry_ini")) {
        SCOPED_TRACE(in.name.toStdString());
        const auto parsed = parse_registry_text(in.bytes);
        if (!parsed.ok) {
            EXPECT_GE(parsed.error_line, 1);
            EXPECT_FALSE(parsed.error.isEmpty());
            continue;
        }
        const auto again = parse_registry_text(registry_detail::format_registry_text(parsed.tree));
        ASSERT_TRUE(again.ok) << again.error.toStdString();
        EXPECT_EQ(again.tree.keys.keys(), parsed.tree.keys.keys());
    }
}

// Every entry below the folder, with its size (-1 for a link).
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

// The first byte of a kept archive is the fuzz target's mode: 0 to 3 the program's
// extraction (1: with the stored folders, 2: with the password), 4 the updater's.
TEST(ZipFuzzInputs, EveryKeptArchiveUnpacksInsideItsTargetOrIsRefused) {
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("zip_unpack")) {
        if (in.bytes.isEmpty() || in.bytes[0] % 5 == 4) continue;
        SCOPED_TRACE(in.name.toStdString());
        const int mode = in.bytes[0] % 5;
        QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-zip-XXXXXX");
        ASSERT_TRUE(dir.isValid());
        const QString archive = dir.filePath("archive.zip");
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(in.bytes.mid(1));
        f.close();
        ASSERT_TRUE(QDir(dir.path()).mkpath("beside"));
        QFile keep(dir.filePath("beside/keep.txt"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("keep");
        keep.close();
        ASSERT_TRUE(QDir(dir.path()).mkpath("out"));
        const QStringList before = entries(dir.path());

        QStringList refused;
        const QString result = unzip_files("*", archive, dir.filePath("out"), mode & 1,
                                           mode & 2 ? QStringLiteral("geslo") : QString(), &refused);
        EXPECT_FALSE(result.isEmpty());
        if (!refused.isEmpty()) {
            EXPECT_NE(result, "OK");
        }
        QStringList after = entries(dir.path());
        after.removeIf([](const QString& e) { return e.startsWith("/out/"); });
        EXPECT_EQ(after, before) << result.toStdString();
        for (const QString& e : entries(dir.filePath("out"))) EXPECT_FALSE(e.endsWith(" -1")) << "a link: " << e.toStdString();
        if (result != "OK") {
            EXPECT_TRUE(entries(dir.filePath("out")).isEmpty()) << "a refused archive left files";
        }
    }
}

// A member whose compression method libzip cannot decode is refused before any file is
// made (libzip 1.7 leaked what it had set up for opening it).
TEST(ZipFuzzInputs, MemberOfUnknownMethodIsRefusedCleanly) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-zip-XXXXXX");
    const QByteArray bytes = ::zeter::test::fuzz_input("zip_unpack", "leak_unknown_method.zip");
    QFile f(dir.filePath("a.zip"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.mid(1));
    f.close();
    ASSERT_TRUE(QDir(dir.path()).mkpath("out"));
    const QString result = unzip_files("*", f.fileName(), dir.filePath("out"), false, "geslo");
    EXPECT_TRUE(result.contains("nepodprt način")) << result.toStdString();
    EXPECT_TRUE(QDir(dir.filePath("out")).isEmpty());
}

}  // namespace
}  // namespace zeter
