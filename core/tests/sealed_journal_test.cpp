// A sealed journal reads back whole only as it was written: cut at any length, or with any
// one byte changed, it is unproven; a file without an end line comes back for its caller's
// own judgement, and what is no plain file of ours is refused.
#include "core/system/sealed_journal.h"

#include "testsupport/faults/failing_calls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {
namespace {

class SealedJournal : public ::testing::Test {
protected:
    QString path() const { return dir_.path() + "/.dnevnik"; }
    void put(const QByteArray& bytes) const {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QTemporaryDir dir_;
};

const QByteArray kBody = "merko.fdb\nmerko_priloge.fdb\n";

TEST_F(SealedJournal, WrittenWholeReadsBackAsWritten) {
    int code = 0;
    ASSERT_TRUE(write_sealed_journal(path(), kBody, 0600, &code)) << code;
    const JournalRead r = read_sealed_journal(path(), 4096);
    EXPECT_TRUE(r.whole());
    EXPECT_TRUE(r.sealed);
    EXPECT_EQ(r.body, kBody);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // An empty body and a body that holds the end mark itself are whole too.
    for (const QByteArray& body : {QByteArray(), sealed_journal("x") + "y"}) {
        put(sealed_journal(body));
        const JournalRead again = read_sealed_journal(path(), 4096);
        EXPECT_TRUE(again.whole());
        EXPECT_EQ(again.body, body);
    }
    EXPECT_TRUE(read_sealed_journal(dir_.path() + "/ni", 4096).missing());
}

TEST_F(SealedJournal, CutAtAnyLengthOrAnyByteChangedIsUnproven) {
    const QByteArray whole = sealed_journal(kBody);
    for (qsizetype length = 0; length < whole.size(); ++length) {
        put(whole.left(length));
        const JournalRead r = read_sealed_journal(path(), 4096);
        EXPECT_EQ(r.state, JournalRead::State::Unproven) << length;
        // Never taken as sealed: a cut before the end mark leaves only an older form to judge.
        EXPECT_FALSE(r.sealed) << length;
    }
    for (qsizetype at = 0; at < whole.size(); ++at) {
        for (const char mask : {char(0x01), char(0x80)}) {
            QByteArray changed = whole;
            changed[at] = char(changed[at] ^ mask);
            put(changed);
            const JournalRead r = read_sealed_journal(path(), 4096);
            EXPECT_EQ(r.state, JournalRead::State::Unproven) << at;
            EXPECT_FALSE(r.sealed) << at;
        }
    }
    // Bytes after the end line, or a second body glued on.
    for (const QByteArray& bytes : {whole + "x", whole + "\n", kBody + whole}) {
        put(bytes);
        EXPECT_FALSE(read_sealed_journal(path(), 4096).whole());
    }
}

TEST_F(SealedJournal, WhatIsNoPlainFileOfOursIsRefused) {
    put(kBody);
    JournalRead r = read_sealed_journal(path(), 4096);
    EXPECT_EQ(r.state, JournalRead::State::Unproven);
    EXPECT_EQ(r.body, kBody);  // an older form without its end line
    // Too long.
    put(sealed_journal(QByteArray(5000, 'a')));
    r = read_sealed_journal(path(), 4096);
    EXPECT_EQ(r.state, JournalRead::State::Unproven);
    EXPECT_TRUE(r.body.isEmpty());
    // A link to a whole journal (refused), a folder, a FIFO with no writer (the read must not block).
    const QString real = dir_.path() + "/pravi";
    ASSERT_TRUE(write_sealed_journal(real, kBody, 0600));
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QFile::link(real, path()));
    EXPECT_EQ(read_sealed_journal(path(), 4096).state, JournalRead::State::Refused);
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    EXPECT_EQ(read_sealed_journal(path(), 4096).state, JournalRead::State::Unproven);
    ASSERT_EQ(::unlink(QFile::encodeName(path()).constData()), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(path()).constData(), 0700), 0);
    EXPECT_EQ(read_sealed_journal(path(), 4096).state, JournalRead::State::Unproven);
}

mode_t mode_of(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QStringList entries_of(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Written and read through a folder's descriptor, the journal is of that folder even once its
// path leads elsewhere (renamed, a link in its place), with exactly the mode given.
TEST_F(SealedJournal, ThroughAFolderDescriptorItStaysInThatFolder) {
    const QString opened = dir_.path() + "/podjetje";
    const QString elsewhere = dir_.path() + "/drugje";
    ASSERT_TRUE(QDir().mkpath(opened) && QDir().mkpath(elsewhere));
    const int fd = ::open(QFile::encodeName(opened).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const QString shown = opened + "/.dnevnik";
    int code = -1;
    ASSERT_TRUE(write_sealed_journal_at(fd, ".dnevnik", "prvi", 0600, &code));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shown).constData(), 0644), 0);
    ASSERT_TRUE(QFile::rename(opened, opened + "-premaknjena"));
    ASSERT_TRUE(QFile::link(elsewhere, opened));
    // A replaced journal of a wider mode is not kept so.
    EXPECT_TRUE(write_sealed_journal_at(fd, ".dnevnik", kBody, 0600, &code));
    const JournalRead r = read_sealed_journal_at(fd, shown, 4096);
    EXPECT_TRUE(r.whole());
    EXPECT_EQ(r.body, kBody);
    EXPECT_EQ(entries_of(elsewhere), QStringList());
    EXPECT_EQ(entries_of(opened + "-premaknjena"), QStringList{".dnevnik"});
    EXPECT_EQ(mode_of(opened + "-premaknjena/.dnevnik"), 0600u);
    EXPECT_TRUE(read_sealed_journal_at(fd, elsewhere + "/ni", 4096).missing());
    // A name that is no bare name in that folder.
    for (const QString& name : {QStringLiteral("drugje/.dnevnik"), QStringLiteral(".."), QString()}) {
        EXPECT_FALSE(write_sealed_journal_at(fd, name, kBody, 0600, &code)) << name.toStdString();
        EXPECT_EQ(code, EINVAL);
    }
    ::close(fd);
}

// A write that fails at any step (the temporary cut short, its flush or rename refused) leaves
// the earlier journal as it was and no temporary; a refused flush of the folder is a failure
// with the new journal whole in place.
TEST_F(SealedJournal, AFailedStepLeavesTheEarlierJournalAndNoTemporary) {
    const QByteArray earlier = "prejsnji";
    const struct {
        const char* name;
        bool short_write;
        const char* sync_pattern;
        const char* rename_pattern;
        int error;
    } cases[] = {
        {"cut short (a file size limit)", true, nullptr, nullptr, EFBIG},
        {"the temporary's flush", false, "..dnevnik.*", nullptr, EIO},
        {"the rename", false, nullptr, ".dnevnik", ENOSPC},
    };
    const QByteArray big(64 * 1024, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_sealed_journal(path(), earlier, 0600));
        int code = 0;
        bool written = true;
        if (c.short_write) {
            struct rlimit was {};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
            const struct rlimit small = {4096, was.rlim_max};
            const auto signal_was = std::signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            written = write_sealed_journal(path(), big, 0600, &code);
            ::setrlimit(RLIMIT_FSIZE, &was);
            std::signal(SIGXFSZ, signal_was);
        } else {
            test::FailingCalls calls;
            if (c.sync_pattern) calls.fail_sync(c.sync_pattern, c.error);
            if (c.rename_pattern) calls.fail_rename(c.rename_pattern, c.error);
            written = write_sealed_journal(path(), big, 0600, &code);
            EXPECT_EQ(calls.failures(), 1);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(code, c.error);
        const JournalRead r = read_sealed_journal(path(), 1 << 20);
        EXPECT_TRUE(r.whole());
        EXPECT_EQ(r.body, earlier);
        EXPECT_EQ(entries_of(dir_.path()), QStringList{".dnevnik"});
    }
    test::FailingCalls calls;
    calls.fail_sync(QFileInfo(dir_.path()).fileName().toStdString(), EIO);
    int code = 0;
    EXPECT_FALSE(write_sealed_journal(path(), kBody, 0600, &code));
    EXPECT_EQ(code, EIO);
    EXPECT_EQ(read_sealed_journal(path(), 4096).body, kBody);
    EXPECT_EQ(entries_of(dir_.path()), QStringList{".dnevnik"});
}

}  // namespace
}  // namespace zeter
