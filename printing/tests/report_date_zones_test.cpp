// A text report's date and stamp columns over a Firebird table under zones that skip an
// hour: a day whose midnight the zone skips and a stamp in the skipped hour print as
// stored.
#include "report_fixture.h"

#include "core/db/query.h"
#include "testsupport/temp_database.h"
#include "testsupport/time_zone.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(ReportDateZones, SkippedMidnightsAndHoursPrintAsStored) {
    struct Zone {
        const char* name;
        const char* day;
        const char* stamp;
        const char* day_text;
        const char* stamp_text;
    };
    const Zone zones[] = {
        {"Europe/Ljubljana", "2024-03-31", "2024-03-31 02:30:00", "31.03.2024", "31.03.2024 02:30:00"},
        {"America/Sao_Paulo", "2018-11-04", "2018-11-04 00:00:00", "04.11.2018", "04.11.2018 00:00:00"},
        {"America/Santiago", "2024-09-08", "2024-09-08 00:30:00", "08.09.2024", "08.09.2024 00:30:00"},
    };
    test::TempDatabase db;
    db.exec("CREATE TABLE DNEVI (ID INTEGER NOT NULL PRIMARY KEY, DATUM DATE, CAS TIMESTAMP)");
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.name);
        const test::TimeZone zone(z.name);
        db.exec("DELETE FROM DNEVI");
        db.exec(QString("INSERT INTO DNEVI VALUES (1, '%1', '%2')").arg(z.day, z.stamp));
        test::ReportFixture f;
        auto r = f.text_report("#");
        ASSERT_TRUE(r);
        auto q = db.query("SELECT ID, DATUM, CAS FROM DNEVI");
        ASSERT_TRUE(r->AddDateColumn(1, "Datum", 10, nullptr, 0, q.get(), "DATUM"));
        ASSERT_TRUE(r->AddDateColumn(1, "Čas", 19, nullptr, 0, q.get(), "CAS", {}, 0, "dd.mm.yyyy hh:nn:ss"));
        for (q->first(); !q->eof(); q->next()) r->PrintRecord();
        r->EndListing();
        r->Finish();
        EXPECT_TRUE(f.handed.text.contains(QString("%1  %2").arg(z.day_text, z.stamp_text)))
            << f.handed.text.toStdString();
        // The same through the field itself, as every other reader takes a date.
        q->first();
        const QDateTime day = q->field("DATUM").as_date_time();
        EXPECT_TRUE(day.isValid());
        EXPECT_EQ(day.date(), QDate::fromString(z.day, Qt::ISODate));
        EXPECT_EQ(day.time(), QTime(0, 0));
    }
}

}  // namespace
}  // namespace zeter
