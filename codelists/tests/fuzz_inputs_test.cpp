// The post offices' lists the fuzz runs keep (fuzz/corpus/post_offices), replayed as the
// target reads them: a refused list keeps no rows and says why; an accepted one holds no
// value past its limit. An import reading into its writer keeps all of a list or none.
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

// Holds the rows written until finish keeps or drops them, as the table's transaction.
class KeepingSink : public PostalRowSink {
public:
    bool write(const PostOffice& office) override {
        pending.push_back(office.id);
        return true;
    }
    PostalImportResult finish(bool keep, const QString& reason) override {
        ++finished;
        PostalImportResult r;
        r.error = reason;
        if (keep && reason.isEmpty()) {
            kept = pending;
            r.ok = true;
        }
        return r;
    }
    QStringList pending, kept;
    int finished = 0;
};

TEST(PostOfficesFuzzInputs, AnImportKeepsNoRowOfAListRefusedAfterItsFirstRows) {
    const QByteArray whole = ::zeter::test::fuzz_input("post_offices", "list.xml");
    const qsizetype cut = whole.lastIndexOf("</DataRow>");
    ASSERT_GT(cut, 0);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool ok;
    };
    const Case cases[] = {
        {"whole", whole, true},
        {"cut inside its last row", whole.left(cut), false},
        {"a stray end after its rows", whole.left(cut) + "</DataRow></Nobody>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        KeepingSink sink;
        const PostalImportResult r = read_post_offices_into(&buffer, sink);
        EXPECT_EQ(sink.finished, 1);
        EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
        if (c.ok) {
            EXPECT_EQ(sink.kept, sink.pending);
            EXPECT_FALSE(sink.kept.isEmpty());
        } else {
            EXPECT_FALSE(sink.pending.isEmpty()) << "rows came before the fault";
            EXPECT_TRUE(sink.kept.isEmpty());
            EXPECT_FALSE(r.error.isEmpty());
        }
    }
}

}  // namespace
}  // namespace zeter
