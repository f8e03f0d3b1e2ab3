// The OCR worker reads the program's documents: a signal that dumps core leaves no core of it.
#include "testsupport/child_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(OcrWorker, NoCoreDumpOfTheWorker) {
    QTemporaryDir dir;
    test::ChildLaunch plain;
    plain.program = "/bin/sleep";
    plain.args = {"60"};
    plain.working_folder = dir.path().toStdString();
    const std::optional<bool> plain_dumps = test::dumps_core_on_quit(plain, [] { return true; });
    for (const QString& name : QDir(dir.path()).entryList({"core*"}, QDir::Files)) QFile::remove(dir.filePath(name));
    if (plain_dumps != true) GTEST_SKIP() << "this machine writes no core dumps";

    // A job the worker cannot read: it takes the file away and waits for the next one.
    const QString job = dir.filePath("ocr_P1.vcds");
    {
        QFile f(job);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ni delovna datoteka");
    }
    test::ChildLaunch worker;
    worker.program = ZETER_OCR_WORKER;
    worker.args = {"--pool", "P1", dir.path().toStdString()};
    worker.working_folder = dir.path().toStdString();
    worker.output_file = dir.filePath("worker.txt").toStdString();
    const std::optional<bool> dumps = test::dumps_core_on_quit(worker, [&] { return !QFile::exists(job); });
    EXPECT_FALSE(QFile::exists(job)) << test::read_file_tail(worker.output_file, 2000);
    EXPECT_EQ(dumps, false);
    EXPECT_TRUE(QDir(dir.path()).entryList({"core*"}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace zeter
