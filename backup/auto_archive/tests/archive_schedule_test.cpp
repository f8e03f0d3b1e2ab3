// The archive schedule of tray mode: the time from the dialog's number and from the
// settings file, the dialog, and the timer driven by a test clock over days and a month
// end.
#include "backup/auto_archive/archive_schedule.h"
#include "core/paths/ini_values.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/fake_clock.h"
#include "testsupport/recording_ui.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace zeter {
namespace {

// The whole part of the number is the hour and its two decimals are the minutes, so 7.5 means 7:50
// and 7.05 means 7:05. 7.75 is refused because 75 is no minute, and 24 because the last hour is
// 23. Values such as 7.05 and 23.59 have no exact binary form: 7.05 - 7 is slightly below 0.05, so
// cutting instead of rounding would lose a minute.
TEST(ArchiveSchedule, TimeFromTheDialogsNumber) {
    struct Case {
        double number;
        std::optional<std::pair<int, int>> time;
    };
    const Case cases[] = {
        {7.5, std::pair{7, 50}},  {7.05, std::pair{7, 5}},  {14.30, std::pair{14, 30}}, {0.30, std::pair{0, 30}},
        {23.59, std::pair{23, 59}}, {0, std::pair{0, 0}},   {25, std::nullopt},        {24, std::nullopt},
        {7.75, std::nullopt},     {-1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(schedule_time_from_number(c.number), c.time) << c.number;
}

class Schedule : public ::testing::Test {
protected:
    QString ini() const { return dir_.path() + "/merko.ini"; }
    void set(const char* key, const QString& value) { write_ini_value(ini(), "AVTOMATSKI_ARHIV", key, value); }
    // The default passed here is empty, so a "0" that a test expects must come from the settings
    // file.
    QString get(const char* key) {
        QString v;
        ini_value_read_write(ini(), kIniRead, key, v, "AVTOMATSKI_ARHIV", QString());
        return v;
    }
    QTemporaryDir dir_;
    // Catches the messages the code under test shows, so the dialog test can read the refusal text
    // afterwards.
    test::RecordingUiGuard ui_;
};

// The first read finds no settings file: it must succeed with hour 0 and leave the defaults in the
// file. After that, one bad value of the pair is enough to refuse the whole schedule, and a
// scheduler on such settings stays unarmed.
TEST_F(Schedule, SettingsOutOfRangeAreRefusedAndDefaultsWritten) {
    std::optional<ArchiveSchedule> s = read_archive_schedule(ini());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->hour, 0);
    EXPECT_EQ(get("OB_URI"), "0");
    EXPECT_EQ(get("LOKALNI_ARHIV"), "0");
    for (auto [hour, minute] : {std::pair{"25", "0"}, std::pair{"7", "75"}, std::pair{"-1", "0"}}) {
        set("OB_URI", hour);
        set("OB_MIN", minute);
        QString error;
        EXPECT_FALSE(read_archive_schedule(ini(), &error)) << hour << ":" << minute;
        EXPECT_TRUE(error.contains("med 0 in 23")) << error.toStdString();
        ArchiveScheduler scheduler(ini(), [] { return QDateTime::currentDateTime(); }, [] {});
        EXPECT_FALSE(scheduler.arm());
        EXPECT_FALSE(scheduler.armed());
    }
}

TEST_F(Schedule, RunsOnceADayWhenTheTimeHasPassed) {
    set("OB_URI", "2");
    set("OB_MIN", "30");
    test::FakeClockGuard fake(0);
    // Sunday 29 March 2026, 00:00, then every tick ten seconds later.
    const QDateTime start(QDate(2026, 3, 29), QTime(0, 0));
    auto now = [&] { return start.addMSecs(fake->now_ms()); };
    std::vector<QDateTime> runs;
    // Declared before the callback, which captures it by reference and ticks it, and filled only
    // once the callback exists.
    std::unique_ptr<ArchiveScheduler> scheduler;
    auto archive = [&] {
        runs.push_back(now());
        // The archive takes minutes and the timer keeps ticking meanwhile.
        for (int i = 0; i < 30; ++i) {
            fake->advance(10000);
            scheduler->tick();
        }
    };
    scheduler = std::make_unique<ArchiveScheduler>(ini(), now, archive);
    ASSERT_TRUE(scheduler->arm());
    EXPECT_TRUE(scheduler->armed());
    // From midnight, steps of ten seconds land exactly on 02:30:00, and the five minutes spent in
    // the callback keep to that grid. That is why each run can be expected at minute 30.
    auto run_until = [&](const QDateTime& end) {
        while (now() < end) {
            scheduler->tick();
            fake->advance(10000);
        }
    };
    // Over the month end: 29, 30 and 31 March, 1 April.
    run_until(QDateTime(QDate(2026, 4, 1), QTime(23, 59)));
    ASSERT_EQ(runs.size(), 4u);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].date(), QDate(2026, 3, 29).addDays(qint64(i)));
        EXPECT_EQ(runs[i].time().hour(), 2);
        EXPECT_EQ(runs[i].time().minute(), 30);
    }
    EXPECT_EQ(get("OB_DATUM"), "01.04.2026");
    EXPECT_EQ(get("OB_DAN"), "1");

    // A missed minute (the machine was busy from 02:29 to 02:41) is not a missed day.
    fake->advance(QDateTime(QDate(2026, 4, 2), QTime(2, 29)).toMSecsSinceEpoch() - now().toMSecsSinceEpoch());
    // At 02:29 nothing may start yet; the count of five below covers this tick as well as the late
    // one.
    scheduler->tick();
    fake->advance(12 * 60 * 1000);
    scheduler->tick();
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs.back().time().hour(), 2);
    EXPECT_EQ(runs.back().time().minute(), 41);

    // A program started again that day does not archive again; one started late on a
    // day without an archive does so at once.
    ArchiveScheduler again(ini(), now, [&] { runs.push_back(now()); });
    ASSERT_TRUE(again.arm());
    again.tick();
    EXPECT_EQ(runs.size(), 5u);
    fake->advance(24LL * 3600 * 1000 + 12LL * 3600 * 1000);  // 3 April, 14:41
    ArchiveScheduler late(ini(), now, [&] { runs.push_back(now()); });
    ASSERT_TRUE(late.arm());
    late.tick();
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs.back().date(), QDate(2026, 4, 3));
}

// Steps are queued before the dialog opens, because the call returns only when editing has ended.
// The first step enters an hour out of range, the second corrects it.
TEST_F(Schedule, TheDialogValidatesAndWritesTheSchedule) {
    set("OB_URI", "3");
    set("OB_MIN", "15");
    set("EMAIL_ARHIV", "staro@example.com");
    {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) {
            EXPECT_EQ(d.dialog().windowTitle(), "Nastavitve za avtomatski arhiv");
            // Hour 3 and minute 15 are shown as one number with a decimal comma.
            EXPECT_EQ(d.text("VNOS_1"), "3,15");
            d.set_text("VNOS_1", "25");
            d.f9();
        });
        script.then([](test::EkranDriver& d) {
            d.set_text("VNOS_1", "7,05");
            d.set_check("VNOS_2", true);
            d.set_text("VNOS_3", "admin@example.com");
            d.f9();
        });
        EXPECT_TRUE(edit_archive_schedule(nullptr, ini()));
        // Both steps played means that the refused F9 left the user in the editing instead of
        // ending it.
        EXPECT_EQ(script.played(), 2);
    }
    EXPECT_TRUE(ui_->take_message_texts().join("\n").contains("med 0 in 23"));
    EXPECT_EQ(get("OB_URI"), "7");
    // The minutes of "7,05" are stored as a plain number, without the leading zero.
    EXPECT_EQ(get("OB_MIN"), "5");
    EXPECT_EQ(get("LOKALNI_ARHIV"), "1");
    EXPECT_EQ(get("EMAIL_ARHIV"), "admin@example.com");

    // Cancelled: nothing is written.
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        // A valid time, so only the Esc can be the reason that hour 7 stays in the file.
        d.set_text("VNOS_1", "9,00");
        d.esc();
    });
    EXPECT_FALSE(edit_archive_schedule(nullptr, ini()));
    EXPECT_EQ(get("OB_URI"), "7");
}

}  // namespace
}  // namespace zeter
