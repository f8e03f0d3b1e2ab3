// Dates and stamps as stored, under zones that skip an hour or a midnight: every reader of
// a date or a date and clock keeps them valid and as they were.
#include "core/memdata/field_values.h"
#include "core/settings/date_time_double.h"
#include "core/text/date_text.h"
#include "core/text/value_parsers.h"
#include "core/text/wall_clock.h"
#include "testsupport/time_zone.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace zeter {
namespace {

struct SkippedMoment {
    const char* zone;
    QDate date;
    QTime time;  // a clock the zone skips on that date
};
const SkippedMoment kSkipped[] = {
    {"Europe/Ljubljana", QDate(2024, 3, 31), QTime(2, 30)},
    {"America/Sao_Paulo", QDate(2018, 11, 4), QTime(0, 0)},
    {"America/Santiago", QDate(2024, 9, 8), QTime(0, 0)},
    {"America/Santiago", QDate(2024, 9, 8), QTime(0, 30)},
};

TEST(WallClock, SkippedClocksStayValidAndAsGiven) {
    for (const SkippedMoment& m : kSkipped) {
        SCOPED_TRACE(std::string(m.zone) + " " + m.date.toString(Qt::ISODate).toStdString());
        const test::TimeZone zone(m.zone);
        ASSERT_FALSE(QDateTime(m.date, m.time).isValid()) << "the zone skips that clock";
        for (const QDateTime& v :
             {wall_clock(m.date, m.time),
              *parse_date_time_text(m.date.toString("dd.MM.yyyy") + ' ' + m.time.toString("HH:mm:ss")),
              date_time_from_double(encode_date_time(m.date, m.time))}) {
            EXPECT_TRUE(v.isValid());
            EXPECT_EQ(v.date(), m.date);
            EXPECT_EQ(v.time(), m.time);
        }
        if (m.time == QTime(0, 0)) {
            EXPECT_EQ(wall_clock(m.date).date(), m.date);
            db::FieldDef stamp;
            stamp.name = "KDAJ";
            stamp.type = db::FieldType::Timestamp;
            const auto held = memdata::coerce_value(stamp, QVariant(m.date), memdata::TextFit::Check, nullptr);
            ASSERT_TRUE(held.has_value());
            EXPECT_EQ(held->toDateTime().date(), m.date);
            EXPECT_EQ(held->toDateTime().time(), QTime(0, 0));
        }
        // A clock the zone keeps is local time, as before.
        const QDateTime noon = wall_clock(m.date, QTime(12, 0));
        EXPECT_EQ(noon.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(noon, QDateTime(m.date, QTime(12, 0)));
    }
}

// Both days a zone changes its clocks: a date-time setting's day count and a serial stamp
// of the data layer hold every clock of the day as it reads, before the change and after.
TEST(WallClock, SettingsAndSerialStampsKeepTheClockOnChangeDays) {
    const struct {
        const char* zone;
        QDate day;
    } days[] = {
        {"Europe/Ljubljana", QDate(2024, 3, 31)},  {"Europe/Ljubljana", QDate(2024, 10, 27)},
        {"America/Sao_Paulo", QDate(2018, 11, 4)}, {"America/Sao_Paulo", QDate(2019, 2, 16)},
        {"America/Santiago", QDate(2024, 9, 8)},   {"America/Santiago", QDate(2024, 4, 6)},
    };
    const QTime clocks[] = {QTime(0, 0), QTime(0, 30), QTime(1, 30), QTime(2, 30), QTime(12, 0), QTime(23, 30)};
    db::FieldDef stamp;
    stamp.name = "KDAJ";
    stamp.type = db::FieldType::Timestamp;
    for (const auto& d : days) {
        const test::TimeZone zone(d.zone);
        for (const QTime& clock : clocks) {
            SCOPED_TRACE(std::string(d.zone) + " " + d.day.toString(Qt::ISODate).toStdString() + " " +
                         clock.toString().toStdString());
            const double serial = double(QDate(1899, 12, 30).daysTo(d.day)) + clock.msecsSinceStartOfDay() / 86400000.0;
            const QDateTime value = wall_clock(d.day, clock);
            EXPECT_EQ(date_time_to_double(value), serial);
            const QDateTime setting = date_time_from_double(date_time_to_double(value));
            EXPECT_EQ(setting.date(), d.day);
            EXPECT_EQ(setting.time(), clock);
            const auto held = memdata::coerce_value(stamp, QVariant(serial), memdata::TextFit::Check, nullptr);
            if (!held || !held->toDateTime().isValid()) {
                ADD_FAILURE() << "the serial stamp read as no value";
                continue;
            }
            EXPECT_EQ(held->toDateTime().date(), d.day);
            EXPECT_EQ(held->toDateTime().time(), clock);
        }
    }
}

// The system's zone named once in TZ is the same zone for glibc and for Qt: every local
// clock keeps its offset; a TZ that is set is left alone.
TEST(WallClock, TheSystemZoneReadOnceIsTheSameZone) {
    const bool had = qEnvironmentVariableIsSet("TZ");
    const QByteArray old = qgetenv("TZ");
    qunsetenv("TZ");
    tzset();
    const QByteArray system_id = QTimeZone::systemTimeZoneId();
    std::vector<int> offsets;
    for (int month = 1; month <= 12; ++month)
        for (const int hour : {0, 2, 12})
            offsets.push_back(QDateTime(QDate(2024, month, 27), QTime(hour, 30)).offsetFromUtc());
    read_local_zone_once();
    EXPECT_EQ(qgetenv("TZ"), ":/etc/localtime");
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), system_id);
    std::size_t i = 0;
    for (int month = 1; month <= 12; ++month)
        for (const int hour : {0, 2, 12})
            EXPECT_EQ(QDateTime(QDate(2024, month, 27), QTime(hour, 30)).offsetFromUtc(), offsets[i++]) << month;
    {
        const test::TimeZone zone("America/Santiago");
        read_local_zone_once();
        EXPECT_EQ(qgetenv("TZ"), "America/Santiago");
    }
    if (had)
        qputenv("TZ", old);
    else
        qunsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace zeter
