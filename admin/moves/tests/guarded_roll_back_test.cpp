// The put-back of moves that went through, by what stands on disk when it comes: a file
// renamed goes back only where nothing stands in its way, a copy goes only while its
// original stands whole at the source, and what stays is told with where it lies; the
// journal goes only when everything is back.
#include "admin/files/verified_move.h"
#include "admin/moves/guarded_moves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

const QByteArray kMovedBytes = "vsebina premaknjene datoteke, dovolj dolga za prirezano kopijo";
const QByteArray kOtherBytes = "druga datoteka na tem mestu";

QByteArray roll_back_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

enum class Meanwhile {
    Nothing,        // the put-back finds the move as it left it
    OtherAtSource,  // another file took the source's name
    BackAtSource,   // another start put the renamed file back already
    SourceGone,     // a copy's original is gone (another start finished the move)
    SourceCut,      // a copy's original is shorter than it was
    BothGone,       // neither name holds the file
};

struct RollBackCase {
    const char* what;
    bool copied;  // moved by a copy (across file systems), else by a rename
    Meanwhile meanwhile;
    QByteArray source_after, target_after;  // empty: no file there
    const char* told;                       // part of the text; empty: everything is back
};

// clang-format off
const RollBackCase kRollBackCases[] = {
    {"renamed, moves back", false, Meanwhile::Nothing, kMovedBytes, {}, ""},
    {"renamed, another file at the source stays and so does the moved one", false, Meanwhile::OtherAtSource,
     kOtherBytes, kMovedBytes, "(ni vrnjena na"},
    {"renamed, put back already", false, Meanwhile::BackAtSource, kMovedBytes, {}, ""},
    {"renamed, under neither name", false, Meanwhile::BothGone, {}, {}, "(ni ne na"},
    {"copied, the original whole: the copy goes", true, Meanwhile::Nothing, kMovedBytes, {}, ""},
    {"copied, the original gone: the copy stays", true, Meanwhile::SourceGone, {}, kMovedBytes,
     "(kopija ostaja, ker izvirnika ni cele na"},
    {"copied, the original cut: the copy stays", true, Meanwhile::SourceCut, kMovedBytes.left(10), kMovedBytes,
     "(kopija ostaja, ker izvirnika ni cele na"},
    {"copied, under neither name", true, Meanwhile::BothGone, {}, {}, "(ni ne na"},
};
// clang-format on

TEST(GuardedRollBack, WhatStandsOnDiskDecidesAndWhatStaysIsTold) {
    for (const RollBackCase& c : kRollBackCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString source = dir.path() + "/izvor/a.txt", target = dir.path() + "/cilj/a.txt";
        const QString journal = dir.path() + "/.premik.journal";
        ASSERT_TRUE(QDir().mkpath(QFileInfo(source).path()) && QDir().mkpath(QFileInfo(target).path()));
        put_bytes(source, kMovedBytes);
        GuardedMoves moves([&c](const QString& from, const QString& to, QString* error) {
            if (!c.copied) return rename_or_copy(from, to, error);
            return copy_file_verified(from, to, error) ? MoveOutcome::Copied : MoveOutcome::Failed;
        });
        moves.add({source, target});
        moves.set_journal(journal, "test");
        QString error;
        ASSERT_TRUE(moves.run(&error)) << error.toStdString();
        ASSERT_EQ(roll_back_bytes(target), kMovedBytes);
        switch (c.meanwhile) {
        case Meanwhile::Nothing: break;
        case Meanwhile::OtherAtSource: put_bytes(source, kOtherBytes); break;
        case Meanwhile::BackAtSource: ASSERT_TRUE(QFile::rename(target, source)); break;
        case Meanwhile::SourceGone: ASSERT_TRUE(QFile::remove(source)); break;
        case Meanwhile::SourceCut: put_bytes(source, kMovedBytes.left(10)); break;
        case Meanwhile::BothGone:
            QFile::remove(source);
            ASSERT_TRUE(QFile::remove(target));
            break;
        }
        ASSERT_TRUE(moves.journal_is_own());
        const QString left = moves.roll_back();
        EXPECT_EQ(QFileInfo::exists(source), !c.source_after.isEmpty());
        EXPECT_EQ(roll_back_bytes(source), c.source_after);
        EXPECT_EQ(QFileInfo::exists(target), !c.target_after.isEmpty());
        EXPECT_EQ(roll_back_bytes(target), c.target_after);
        if (*c.told) {
            EXPECT_TRUE(left.contains(QString::fromUtf8(kPutBackFailure))) << left.toStdString();
            EXPECT_TRUE(left.contains(QString::fromUtf8(c.told))) << left.toStdString();
        } else {
            EXPECT_EQ(left, "");
        }
        // The journal stays exactly when something is left for the next start.
        EXPECT_EQ(QFileInfo::exists(journal), *c.told != '\0');
    }
}

// A journal another run wrote in its place is that run's: the put-back leaves it alone.
TEST(GuardedRollBack, AJournalNoLongerItsOwnIsLeftAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.path() + "/a.txt", target = dir.path() + "/b.txt";
    const QString journal = dir.path() + "/.premik.journal";
    put_bytes(source, kMovedBytes);
    GuardedMoves moves;
    moves.add({source, target});
    moves.set_journal(journal, "test");
    QString error;
    ASSERT_TRUE(moves.run(&error)) << error.toStdString();
    {
        GuardedMoves other;
        other.add({dir.path() + "/c.txt", dir.path() + "/d.txt"});
        other.set_journal(journal, "test");
        put_bytes(dir.path() + "/c.txt", kOtherBytes);
        ASSERT_TRUE(other.run(&error)) << error.toStdString();
        EXPECT_FALSE(moves.journal_is_own());
        EXPECT_EQ(moves.roll_back(), "");
        EXPECT_EQ(roll_back_bytes(source), kMovedBytes);
        EXPECT_TRUE(QFileInfo::exists(journal));
        EXPECT_TRUE(other.journal_is_own());
        other.commit();
    }
    EXPECT_FALSE(QFileInfo::exists(journal));
}

}  // namespace
}  // namespace zeter
