// The proxy texts, no_proxy lists and addresses the fuzz runs keep
// (fuzz/corpus/proxy_exemption, parted by NUL), checked as the fuzz target checks them
// (proxy_fuzz_oracle.h): against libcurl's own reading of the list, whose sockets are
// refused as it opens them, so nothing is resolved and nothing leaves the machine.
#include "updater/tests/proxy_fuzz_oracle.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace upvane {
namespace {

TEST(ProxyFuzzInputs, EveryKeptListExemptsAsLibcurlReadsIt) {
    const QDir corpus(QStringLiteral(ZETER_FUZZ_CORPUS "/proxy_exemption"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << corpus.path().toStdString();
    const bool had = qEnvironmentVariableIsSet("no_proxy");
    const QByteArray previous = qgetenv("no_proxy");
    const bool had_upper = qEnvironmentVariableIsSet("NO_PROXY");
    const QByteArray previous_upper = qgetenv("NO_PROXY");
    int compared = 0, exempted = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile f(corpus.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const test::ProxyCheck check = test::check_proxy_input(f.readAll());
        EXPECT_EQ(check.fault.toStdString(), "");
        if (!check.compared) continue;
        ++compared;
        exempted += check.exempted;
    }
    if (had) qputenv("no_proxy", previous);
    if (had_upper) qputenv("NO_PROXY", previous_upper);
    EXPECT_GT(compared, 0);
    EXPECT_GT(exempted, 0);
}

}  // namespace
}  // namespace upvane
