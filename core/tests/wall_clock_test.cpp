// Dates and stamps as stored, under zones that skip an hour or a midnight: every reader of
// a date or a date and clock keeps them valid and as they were.
#include "core/memdata/field_values.h"
#include "core/settings/date_time_double.h"
#include "core/text/date_text.h"
#include "core/text/value_parsers.h"
#include "core/text/wall_clock.h"
#include "testsupport/time_zone.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zeter
