// The recovery's choice for each file of a move's journal, by what stands on disk: a move
// of one file is cut short once its journal says "moved" (by the kill hook), the file's
// two names are then set to each state, and the recovery, told to finish or to undo,
// leaves what the table says and keeps the journal exactly when something is left to tell.
#include "admin/moves/guarded_moves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace zeter {
namespace {

enum class At { Nothing, File, CopyOfSource, OtherFile, Folder };

struct EntryCase {
    const char* what;
    bool finish;
    At source, target;
    // Afterwards:
    At source_after, target_after;
    const char* told;  // part of the text; empty: the recovery is whole (ok, journal gone)
};

constexpr const char* kWhole = "";

const EntryCase kCases[] = {
    // Finished: the target stands.
    {"finish, both there: the copy's original goes", true, At::File, At::CopyOfSource, At::Nothing, At::CopyOfSource, kWhole},
    {"finish, a folder at the source stays", true, At::Folder, At::CopyOfSource, At::Folder, At::CopyOfSource,
     "(ni datoteka; ostaja)"},
    {"finish, only at the source: not moved", true, At::File, At::Nothing, At::File, At::Nothing, "(ni prenesena na"},
    {"finish, only at the target", true, At::Nothing, At::CopyOfSource, At::Nothing, At::CopyOfSource, kWhole},
    {"finish, under neither name", true, At::Nothing, At::Nothing, At::Nothing, At::Nothing, "(ni ne na"},
    // Undone: the source stands.
    {"undo, both there, a copy: the copy goes", false, At::File, At::CopyOfSource, At::File, At::Nothing, kWhole},
    {"undo, both there, another file at the source: both stay", false, At::OtherFile, At::CopyOfSource, At::OtherFile,
     At::CopyOfSource, "kjer je druga datoteka"},
    {"undo, only at the target: moved back", false, At::Nothing, At::CopyOfSource, At::CopyOfSource, At::Nothing, kWhole},
    {"undo, only at the source", false, At::File, At::Nothing, At::File, At::Nothing, kWhole},
    {"undo, under neither name", false, At::Nothing, At::Nothing, At::Nothing, At::Nothing, "(ni ne na"},
};

const QByteArray kBytes = "vsebina premaknjene datoteke";

void put(const QString& path, At what) {
    QFileInfo(path).isDir() ? (void)QDir(path).removeRecursively() : (void)QFile::remove(path);
    if (what == At::Nothing) return;
    if (what == At::Folder) {
        ASSERT_TRUE(QDir().mkpath(path));
        return;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(what == At::OtherFile ? QByteArray("druga datoteka na tem mestu") : kBytes);
}

At found(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return At::Folder;
    if (!info.exists()) return At::Nothing;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return At::Nothing;
    return f.readAll() == kBytes ? At::CopyOfSource : At::OtherFile;
}

// What the test's table names as a plain file of the source's bytes.
At as_found(At a) { return a == At::File ? At::CopyOfSource : a; }

TEST(JournalEntryRecovery, EachStateOnDiskGetsTheActionOfTheTable) {
    struct Killed : std::runtime_error {
        Killed() : std::runtime_error("killed") {}
    };
    for (const EntryCase& c : kCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString source = dir.filePath("izvor/datoteka.txt");
        const QString target = dir.filePath("cilj/datoteka.txt");
        const QString journal = dir.filePath(".premik.journal");
        ASSERT_TRUE(QDir().mkpath(dir.filePath("izvor")) && QDir().mkpath(dir.filePath("cilj")));
        put(source, At::File);
        // The program's own run writes the journal, cut short after every file moved.
        set_move_kill_hook([](const QString& point) {
            if (point == QLatin1String("moved")) throw Killed();
        });
        {
            GuardedMoves moves;
            moves.add({source, target, false, {}});
            moves.set_journal(journal, QStringLiteral("poskus"));
            QString error;
            EXPECT_THROW(moves.run(&error), Killed);
        }
        set_move_kill_hook({});
        ASSERT_TRUE(QFileInfo::exists(journal));
        put(source, c.source);
        put(target, c.target);

        const bool finish = c.finish;
        std::map<QString, JournalKind> kinds;
        kinds[QStringLiteral("poskus")].committed = [finish](const QJsonObject&, QString*) { return std::optional<bool>(finish); };
        const JournalRecovery r = recover_journal(journal, kinds, {dir.path()});
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.finished, c.finish);
        EXPECT_EQ(found(source), as_found(c.source_after));
        EXPECT_EQ(found(target), as_found(c.target_after));
        if (*c.told) {
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.text.contains(QString::fromUtf8(c.told))) << r.text.toStdString();
            EXPECT_TRUE(QFileInfo::exists(journal));
        } else {
            EXPECT_TRUE(r.ok) << r.text.toStdString();
            EXPECT_FALSE(QFileInfo::exists(journal));
        }
        // No temporary of a copy is left beside the target.
        EXPECT_EQ(QDir(dir.filePath("cilj")).entryList(QDir::Files | QDir::Hidden).filter(".datoteka"), QStringList());
    }
}

}  // namespace
}  // namespace zeter
