// The date of a file on a web server by a HEAD request, against a loopback server.

#include "scanning/ocr/ocr_environment.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

namespace zeter::scanning {
namespace {

TEST(RemoteFileDate, LastModifiedNoneAndFailures) {
    // No proxy of the environment for a loopback server.
    const QByteArray saved[] = {qgetenv("https_proxy"), qgetenv("http_proxy"), qgetenv("HTTPS_PROXY"), qgetenv("HTTP_PROXY")};
    for (const char* v : {"https_proxy", "http_proxy", "HTTPS_PROXY", "HTTP_PROXY"}) qunsetenv(v);
    httplib::Server server;
    int heads = 0;
    server.Get("/arhiv.zip", [&](const httplib::Request& request, httplib::Response& response) {
        if (request.method == "HEAD") ++heads;
        response.set_header("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT");
        response.set_content("vsebina", "application/zip");
    });
    server.Get("/brez.zip", [](const httplib::Request&, httplib::Response& response) { response.set_content("x", "text/plain"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread thread([&] { server.listen_after_bind(); });
    // Bound, so connections wait in the backlog until the accept loop runs.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QDateTime date;
    EXPECT_EQ(remote_file_date(base + "/arhiv.zip", &date), 1);
    EXPECT_EQ(date, QDateTime(QDate(2015, 10, 21), QTime(7, 28), Qt::UTC));
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(remote_file_date(base + "/brez.zip", &date), 0);
    EXPECT_FALSE(date.isValid());
    EXPECT_EQ(remote_file_date(base + "/ni.zip", &date), -1);  // 404
    EXPECT_EQ(remote_file_date("", &date), 0);
    server.stop();
    thread.join();
    EXPECT_EQ(remote_file_date(base + "/arhiv.zip", &date), -1);  // nobody listens
    const char* names[] = {"https_proxy", "http_proxy", "HTTPS_PROXY", "HTTP_PROXY"};
    for (int i = 0; i < 4; ++i)
        if (!saved[i].isEmpty()) qputenv(names[i], saved[i]);
}

}  // namespace
}  // namespace zeter::scanning
