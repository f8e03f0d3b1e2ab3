// The batch log: runs appended one after another, and where the newest of them begins.
#include "backup/batch/batch_log.h"

#include "forms/dialogs/file_viewer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(BatchLogTest, TheLastRunBeginsAtItsOwnHeader) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("NapakeRdx.txt");
    BatchLog log;
    ASSERT_TRUE(log.open(path, true));
    log.line("brez glave");
    log.close();
    EXPECT_EQ(last_run_line(read_text_lines(path)), 0);  // no run header: nothing to point at

    for (const char* run : {"prvi", "drugi", "tretji"}) {
        ASSERT_TRUE(log.open(path, false));
        log.header(QString::fromLatin1("Reindeks ") + run, "F");
        log.line(QString::fromLatin1("vrstica ") + run);
        log.line("napaka", true);
        log.close();
    }
    const QStringList lines = read_text_lines(path);
    const int at = last_run_line(lines);
    ASSERT_GT(at, 1);
    EXPECT_TRUE(lines.at(at).startsWith("// Reindeks tretji")) << lines.at(at).toStdString();
    EXPECT_TRUE(lines.at(at - 1).startsWith("//---"));

    // A run that wrote only its header is still the last one.
    ASSERT_TRUE(log.open(path, false));
    log.header("Reindeks zadnji", "F");
    log.close();
    const QStringList more = read_text_lines(path);
    EXPECT_TRUE(more.value(last_run_line(more)).startsWith("// Reindeks zadnji"));
}

}  // namespace
}  // namespace zeter
