// The batch log: runs appended one after another, and where the newest of them begins.
#include "backup/batch/batch_log.h"

#include "forms/dialogs/file_viewer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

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

// The reason of a stalled run goes to the log by name: a link put in its place meanwhile
// (toward a file of the run's user) or a FIFO is refused and nothing is written through it.
TEST(BatchLogTest, TheStallReasonGoesOnlyIntoAPlainLog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("NapakeRdx.txt");
    const QString victim = dir.filePath("tuja.txt");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("tuja vsebina");
    v.close();
    BatchLog log;
    ASSERT_TRUE(log.open(path, true));
    log.line("vrstica");
    ASSERT_TRUE(append_stall_reason(path, "brez napredka"));
    EXPECT_TRUE(read_text_lines(path).contains("brez napredka"));

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(victim, path));
    EXPECT_FALSE(append_stall_reason(path, "brez napredka"));
    QFile after(victim);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), QByteArray("tuja vsebina"));

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    EXPECT_FALSE(append_stall_reason(path, "brez napredka"));  // at once, no reader waited for
    log.close();
}

}  // namespace
}  // namespace zeter
