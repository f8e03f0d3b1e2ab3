// Logs and other appended files: never opened through a link or onto anything but a plain
// file; the reason is told.
#include "core/system/log_file.h"
#include "testsupport/file_mode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zeter {
namespace {

class LogFile : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
};

TEST_F(LogFile, AppendsAndTruncatesPlainFilesAndMakesNewOnesPrivate) {
    const mode_t old_mask = ::umask(022);
    QFile f;
    ASSERT_TRUE(open_log_file(f, path("new.log")));
    f.write("a\n");
    f.close();
    EXPECT_EQ(test::file_mode(path("new.log")), 0600u);
    ASSERT_TRUE(open_log_file(f, path("new.log")));
    f.write("b\n");
    f.close();
    EXPECT_EQ(read("new.log"), "a\nb\n");
    ASSERT_TRUE(open_log_file(f, path("new.log"), LogOpen::Truncate));
    f.write("c\n");
    f.close();
    EXPECT_EQ(read("new.log"), "c\n");
    ASSERT_TRUE(open_log_file(f, path("shared.log"), LogOpen::Append, nullptr, 0666));
    f.close();
    EXPECT_EQ(test::file_mode(path("shared.log")), 0644u);
    ::umask(old_mask);
}

TEST_F(LogFile, RefusesLinksFoldersAndPipesAndSaysWhy) {
    write("victim", "keep");
    ASSERT_TRUE(QFile::link(path("victim"), path("link.log")));
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling.log")));
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.log"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.log")).constData(), 0600), 0);
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {{"link.log", "simbolna povezava"},
                          {"dangling.log", "simbolna povezava"},
                          {"folder.log", ""},
                          {"pipe.log", ""}};
    for (const Case& c : cases)
        for (const LogOpen how : {LogOpen::Append, LogOpen::Truncate}) {
            QFile f;
            QString error;
            // A pipe without a reader would block an ordinary open.
            EXPECT_FALSE(open_log_file(f, path(c.name), how, &error)) << c.name;
            EXPECT_FALSE(f.isOpen());
            EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path(c.name)))) << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        }
    EXPECT_EQ(read("victim"), "keep");
    EXPECT_FALSE(QFile::exists(path("nowhere")));
}

}  // namespace
}  // namespace zeter
