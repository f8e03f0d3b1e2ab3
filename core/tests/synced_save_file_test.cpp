// A save committed only when the disk took it: a sync or a rename that fails, a write the
// disk cut short and a flush it refused leave the earlier file under its name, nothing
// beside it, and say why in Slovenian.

#include "core/system/synced_save_file.h"
#include "core/system/system_error_text.h"

#include "testsupport/faults/failing_calls.h"
#include "testsupport/file_bytes.h"
#include "testsupport/small_folder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace zeter {
namespace {

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(ni datoteke)");
}

TEST(SyncedSaveFile, TheEarlierFileStaysUnlessTheNewOneIsOnDisk) {
    struct Case {
        const char* name;
        bool fail_sync;
        bool fail_rename;
    } cases[] = {{"taken", false, false}, {"sync fails", true, false}, {"rename fails", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("izpis.txt");
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("prej");
        }
        SyncedSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("novo");
        QString reason;
        bool ok = false;
        {
            test::FailingCalls calls;
            if (c.fail_sync) calls.fail_sync("*", ENOSPC);
            if (c.fail_rename) calls.fail_rename("izpis.txt", EIO);
            ok = commit_synced(file, &reason);
            EXPECT_EQ(calls.failures() > 0, c.fail_sync || c.fail_rename);
        }
        const bool taken = !c.fail_sync && !c.fail_rename;
        EXPECT_EQ(ok, taken);
        EXPECT_EQ(bytes_of(path), taken ? QByteArray("novo") : QByteArray("prej"));
        EXPECT_EQ(reason, taken ? QString() : system_error_text(c.fail_sync ? ENOSPC : EIO)) << reason.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"izpis.txt"});
    }
}

// On a small file system filled but for a little: one large block (the disk takes part of
// it and the write returns a short count with no error) and many small ones (held in the
// buffer, refused when flushed). Each is run in a child of its own, which reports by its
// exit code.
TEST(SyncedSaveFile, AFullDiskNeverPutsACutFileInPlace) {
    struct Case {
        const char* name;
        qint64 block;  // bytes a write is handed
        int blocks;
        bool cut;  // told as a file the disk cut short, beyond the full disk's own words
    } cases[] = {{"one large block", 3 << 20, 1, true}, {"small blocks refused by the flush", 1000, 3000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString small = dir.filePath("majhen");
        const int code = test::run_with_small_folder(small, 4 << 20, [&] {
            const QString path = small + "/izpis.txt";
            QFile old(path);
            if (!old.open(QIODevice::WriteOnly) || old.write("prej") != 4 || !old.flush()) return 2;
            old.close();
            // leave 1 MiB free
            QFile filler(small + "/polnilo");
            if (!filler.open(QIODevice::WriteOnly) || filler.write(QByteArray(3 << 20, 'p')) != (3 << 20) ||
                !filler.flush())
                return 3;
            filler.close();
            SyncedSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly)) return 4;
            const QByteArray block(c.block, 'n');
            for (int i = 0; i < c.blocks; ++i) file.write(block);
            QString reason;
            if (commit_synced(file, &reason)) return 10;
            const QRegularExpression cut(" \\(zapisanih je le [0-9]+ od 3145728 bajtov\\)$");
            if (!reason.startsWith(system_error_text(ENOSPC)) ||
                (c.cut ? !cut.match(reason).hasMatch() : reason != system_error_text(ENOSPC)))
                return 11;
            if (test::file_bytes(path) != "prej") return 12;
            if (QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) !=
                QStringList({"izpis.txt", "polnilo"}))
                return 13;
            return 0;
        });
        if (code < 0) GTEST_SKIP() << "no file system of our own can be made here";
        // 10: put in place; 11: another reason; 12: the earlier file changed; 13: a file left beside it
        EXPECT_EQ(code, 0);
    }
}

}  // namespace
}  // namespace zeter
