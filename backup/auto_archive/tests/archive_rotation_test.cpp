// The names and the rotation of a company's safety archives, day by day with a test
// clock, and what a run stopped half way leaves.
#include "backup/auto_archive/archive_rotation.h"
#include "core/files/zip_files.h"
#include "core/system/atomic_file.h"
#include "core/system/sealed_journal.h"
#include "testsupport/fake_clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace zeter {
namespace {

TEST(ArchiveNames, DailyWeeklyAndMonthly) {
    // Thursday is weekday 5; the company number has at least two digits.
    EXPECT_EQ(daily_archive_name(123, QDate(2026, 3, 19)), "mq_123_d5.zip");
    EXPECT_EQ(daily_archive_name(3, QDate(2026, 3, 15)), "mq_03_d1.zip");   // Sunday
    EXPECT_EQ(daily_archive_name(3, QDate(2026, 3, 21)), "mq_03_d7.zip");   // Saturday
    EXPECT_EQ(weekly_archive_name(3, QDate(2026, 3, 9)), "mq_03_t2.zip");   // (9 + 6) div 7
    EXPECT_EQ(weekly_archive_name(3, QDate(2026, 3, 7)), "mq_03_t1.zip");
    EXPECT_EQ(weekly_archive_name(3, QDate(2026, 3, 29)), "mq_03_t5.zip");
    EXPECT_EQ(monthly_archive_name(3, QDate(2026, 12, 1)), "mq_03_m12.zip");
}

class Rotation : public ::testing::Test {
protected:
    QString folder() const { return dir_.path() + "/"; }
    // A new archive of the day, its content naming the day.
    void write_pending(const QDate& day) {
        const QString source = folder() + "src.mrk";
        ASSERT_TRUE(write_file_atomically(source, day.toString(Qt::ISODate).toUtf8()));
        QString error;
        ASSERT_TRUE(write_zip_archive({{source, "kopija.mrk"}}, pending_archive_path(folder(), 3), {}, &error)) << error.toStdString();
        QFile::remove(source);
    }
    // Each archive of the folder with the day its content names.
    std::map<QString, QString> archives() const {
        std::map<QString, QString> out;
        for (const QString& name : QDir(folder()).entryList(QDir::Files | QDir::Hidden)) {
            out[name] = file_day(folder() + name).toString(Qt::ISODate);
        }
        return out;
    }
    QTemporaryDir dir_;
};

TEST_F(Rotation, FortyDaysGiveThePartsSetOfFiles) {
    // Each day's run at 01:30 on a test clock that starts on Wednesday 28 January 2026.
    test::FakeClockGuard fake(0);
    const QDateTime start(QDate(2026, 1, 28), QTime(1, 30));
    auto now = [&] { return start.addMSecs(fake->now_ms()); };
    for (int day = 0; day < 40; ++day) {
        write_pending(now().date());
        QString error;
        ASSERT_TRUE(publish_daily_archive(folder(), 3, now(), false, &error)) << error.toStdString();
        fake->advance(24LL * 3600 * 1000);
    }
    // The last run was on Sunday 8 March. Each daily file is the last of its weekday; each
    // weekly one the last daily file pushed out whose day gave its number; the monthly
    // ones the weekly files pushed out in turn (January's: weekly 4 of 28 January, pushed
    // out on 1 March by the daily file of 22 February).
    const std::map<QString, QString> expected = {
        {"mq_03_d1.zip", "2026-03-08"}, {"mq_03_d2.zip", "2026-03-02"}, {"mq_03_d3.zip", "2026-03-03"},
        {"mq_03_d4.zip", "2026-03-04"}, {"mq_03_d5.zip", "2026-03-05"}, {"mq_03_d6.zip", "2026-03-06"},
        {"mq_03_d7.zip", "2026-03-07"},
        {"mq_03_t1.zip", "2026-03-01"}, {"mq_03_t2.zip", "2026-02-14"}, {"mq_03_t3.zip", "2026-02-21"},
        {"mq_03_t4.zip", "2026-02-28"}, {"mq_03_t5.zip", "2026-01-31"},
        {"mq_03_m1.zip", "2026-01-28"}, {"mq_03_m2.zip", "2026-02-07"},
    };
    EXPECT_EQ(archives(), expected);
}

TEST_F(Rotation, AFailedStepPutsEverythingBack) {
    const QDate monday(2026, 3, 16);
    // Last Monday's daily file, weekly 2 from February, and a monthly 2 that is replaced.
    struct Seed {
        const char* name;
        QDate day;
    };
    for (const Seed& s : {Seed{"mq_03_d2.zip", QDate(2026, 3, 9)}, Seed{"mq_03_t2.zip", QDate(2026, 2, 9)},
                          Seed{"mq_03_m2.zip", QDate(2025, 2, 10)}}) {
        ASSERT_TRUE(write_file_atomically(folder() + s.name, s.name));
        ASSERT_TRUE(set_file_time(folder() + s.name, QDateTime(s.day, QTime(1, 0))));
    }
    const auto before = archives();
    // The place where the replaced monthly file waits is taken: the first move fails.
    ASSERT_TRUE(QDir().mkpath(folder() + ".mq_03_m2.zip.old/x"));
    write_pending(monday);
    QString error;
    EXPECT_FALSE(publish_daily_archive(folder(), 3, QDateTime(monday, QTime(2, 0)), false, &error));
    EXPECT_FALSE(error.isEmpty());
    QDir(folder()).rmpath(".mq_03_m2.zip.old/x");
    EXPECT_EQ(archives(), before);

    // The journal cannot be written: nothing moves.
    ASSERT_TRUE(QDir().mkpath(folder() + ".mq_03_rotation"));
    write_pending(monday);
    EXPECT_FALSE(publish_daily_archive(folder(), 3, QDateTime(monday, QTime(2, 0)), false, &error));
    QDir(folder()).rmdir(".mq_03_rotation");
    EXPECT_EQ(archives(), before);

    // Then it works: the monthly file of February holds last month's weekly file.
    write_pending(monday);
    ASSERT_TRUE(publish_daily_archive(folder(), 3, QDateTime(monday, QTime(2, 0)), false, &error)) << error.toStdString();
    const std::map<QString, QString> expected = {
        {"mq_03_d2.zip", "2026-03-16"}, {"mq_03_t2.zip", "2026-03-09"}, {"mq_03_m2.zip", "2026-02-09"}};
    EXPECT_EQ(archives(), expected);
}

const QByteArray kRotation = "mq_03_m2.zip\t.mq_03_m2.zip.old\nmq_03_t2.zip\tmq_03_m2.zip\nmq_03_d2.zip\tmq_03_t2.zip\n";

TEST_F(Rotation, AStoppedRotationIsUndoneOrFinished) {
    const QDate monday(2026, 3, 16);
    auto seed = [&] {
        for (const QString& n : QDir(folder()).entryList(QDir::Files | QDir::Hidden)) QFile::remove(folder() + n);
        for (auto [name, day] : {std::pair{"mq_03_d2.zip", QDate(2026, 3, 9)}, std::pair{"mq_03_t2.zip", QDate(2026, 2, 9)},
                                 std::pair{"mq_03_m2.zip", QDate(2025, 2, 10)}}) {
            write_file_atomically(folder() + name, name);
            set_file_time(folder() + name, QDateTime(day, QTime(1, 0)));
        }
    };
    auto journal = [&] {
        write_file_atomically(folder() + ".mq_03_rotation", sealed_journal(kRotation));
    };
    auto move = [&](const char* from, const char* to) { ASSERT_TRUE(QFile::rename(folder() + from, folder() + to)); };
    seed();
    const auto before = archives();
    // Stopped after each of the three moves, before the new daily file was in place.
    for (int moves = 0; moves <= 3; ++moves) {
        seed();
        write_pending(monday);
        journal();
        if (moves >= 1) move("mq_03_m2.zip", ".mq_03_m2.zip.old");
        if (moves >= 2) move("mq_03_t2.zip", "mq_03_m2.zip");
        if (moves >= 3) move("mq_03_d2.zip", "mq_03_t2.zip");
        EXPECT_EQ(recover_interrupted_archive(folder(), 3), "");
        EXPECT_EQ(archives(), before) << moves << " moves";
    }
    // Stopped after the new daily file was published: the set is finished.
    move("mq_03_m2.zip", ".mq_03_m2.zip.old");
    move("mq_03_t2.zip", "mq_03_m2.zip");
    move("mq_03_d2.zip", "mq_03_t2.zip");
    write_pending(monday);
    journal();
    move(".mq_03_new.zip", "mq_03_d2.zip");
    recover_interrupted_archive(folder(), 3);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), (QStringList{"mq_03_d2.zip", "mq_03_m2.zip", "mq_03_t2.zip"}));
}

// Stopped after two of its renames, its journal then cut at every length or any byte of it
// changed (or written by an earlier version without its end line): no rename is undone,
// nothing is removed, the run says so and makes no archive; whole again, it is undone.
TEST_F(Rotation, AJournalThatIsNotWholeMovesNothing) {
    for (auto [name, day] : {std::pair{"mq_03_d2.zip", QDate(2026, 3, 9)}, std::pair{"mq_03_t2.zip", QDate(2026, 2, 9)},
                             std::pair{"mq_03_m2.zip", QDate(2025, 2, 10)}}) {
        write_file_atomically(folder() + name, name);
        set_file_time(folder() + name, QDateTime(day, QTime(1, 0)));
    }
    const auto before = archives();
    write_pending(QDate(2026, 3, 16));
    ASSERT_TRUE(QFile::rename(folder() + "mq_03_m2.zip", folder() + ".mq_03_m2.zip.old"));
    ASSERT_TRUE(QFile::rename(folder() + "mq_03_t2.zip", folder() + "mq_03_m2.zip"));
    const QByteArray whole = sealed_journal(kRotation);
    write_file_atomically(folder() + ".mq_03_rotation", whole);
    const QStringList stands = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    const auto recover_with = [&](const QByteArray& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        write_file_atomically(folder() + ".mq_03_rotation", bytes);
        const QString told = recover_interrupted_archive(folder(), 3);
        EXPECT_TRUE(told.contains("ni cel")) << told.toStdString();
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), stands);
        QString error;
        EXPECT_FALSE(publish_daily_archive(folder(), 3, QDateTime(QDate(2026, 3, 16), QTime(2, 0)), false, &error));
        write_pending(QDate(2026, 3, 16));
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), stands);
    };
    recover_with(kRotation, "without its end line");
    for (qsizetype length = 0; length < whole.size(); ++length) recover_with(whole.left(length), "cut to " + std::to_string(length));
    for (qsizetype at = 0; at < whole.size(); ++at) {
        QByteArray changed = whole;
        changed[at] = char(changed[at] ^ 0x10);
        recover_with(changed, "byte " + std::to_string(at) + " changed");
    }
    write_file_atomically(folder() + ".mq_03_rotation", whole);
    EXPECT_EQ(recover_interrupted_archive(folder(), 3), "");
    EXPECT_EQ(archives(), before);
}

}  // namespace
}  // namespace zeter
