// A sealed journal reads back whole only as it was written: cut at any length, or with any
// one byte changed, it is unproven; a file without an end line comes back for its caller's
// own judgement, and what is no plain file of ours is refused.
#include "core/system/sealed_journal.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zeter
