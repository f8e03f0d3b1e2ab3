// The upvane program itself, run as a process.
#include "job_fixture.h"
#include "loopback_server.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace upvane::test {
namespace {

// Killed in the middle of a download, upvane leaves neither a partial file nor a
// changed program behind.
TEST(Program, KilledWhileDownloadingLeavesNothingBehind) {
    const QString dir = make_case_dir();
    const QString app = dir + "/podatki.dat";
    write_file(app, "stara verzija");

    LoopbackServer server;
    std::atomic<size_t> sent{0};
    server.http().Get("/slow/podatki.dat", [&](const httplib::Request& rq, httplib::Response& rs) {
        count_request(server, rq);
        rs.set_header("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT");
        rs.set_content_provider(1 << 24, "application/octet-stream",
                                [&](size_t, size_t, httplib::DataSink& sink) {
                                    if (server.stopping())
                                        return false;
                                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                    const std::string piece(8192, 'n');
                                    sent += piece.size();
                                    return sink.write(piece.data(), piece.size());
                                });
    });
    server.start();

    QProcess upvane;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("http_proxy");
    upvane.setProcessEnvironment(env);
    upvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    upvane.start(QStringLiteral(UPVANE_PROGRAM),
                 {"-App=" + app, "-Cap=Podatki", "-Url=" + server.url("/slow/podatki.dat")});
    ASSERT_TRUE(upvane.waitForStarted());

    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (sent < 256 * 1024 && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_GE(sent, 256u * 1024);
    upvane.kill();
    ASSERT_TRUE(upvane.waitForFinished());

    EXPECT_EQ(read_file(app), "stara verzija");
    EXPECT_EQ(entries(dir), QStringList{"podatki.dat"});
}

}  // namespace
}  // namespace upvane::test
