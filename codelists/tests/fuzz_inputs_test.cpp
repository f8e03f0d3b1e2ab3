// The post offices' lists the fuzz runs keep (fuzz/corpus/post_offices), replayed as the
// target reads them: a refused list keeps no rows and says why; an accepted one holds no
// value past its limit. (The import of a list refused after its first rows is tested with
// the table's writer, beside the other imports.)
#include "codelists/postal/postal_import.h"
#include "testsupport/fuzz_inputs.h"

#include <QBuffer>
#include <QStringList>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(PostOfficesFuzzInputs, EveryKeptListIsReadWithinItsLimitsOrRefusedWhole) {
    int accepted = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("post_offices")) {
        SCOPED_TRACE(in.name.toStdString());
        QByteArray bytes = in.bytes;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        std::vector<PostOffice> rows;
        QString error;
        if (!read_post_offices(&buffer, rows, &error)) {
            EXPECT_TRUE(rows.empty());
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ++accepted;
        for (const PostOffice& p : rows) {
            EXPECT_LE(p.id.size(), kPostalValueLimit);
            EXPECT_LE(p.short_name.size(), kPostalValueLimit);
            EXPECT_LE(p.long_name.size(), kPostalValueLimit);
        }
    }
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace zeter
