#pragma once
// An HTTPS server on the loopback address for client tests, with a certificate of the
// test authority (testsupport/test_certificates.h): routes are added on server() (the test
// includes <httplib.h>), then start() listens on a free port in a thread of its own.

#include "testsupport/test_certificates.h"

#include <QString>

#include <memory>
#include <thread>

namespace httplib {
class Server;
}

namespace zeter::test {

class HttpsLoopbackServer {
public:
    explicit HttpsLoopbackServer(const PemPair& certificate);
    ~HttpsLoopbackServer();
    HttpsLoopbackServer(const HttpsLoopbackServer&) = delete;
    HttpsLoopbackServer& operator=(const HttpsLoopbackServer&) = delete;

    httplib::Server& server();
    // Listens on 127.0.0.1 and returns when it accepts connections (throws when it cannot).
    void start();
    void stop();
    int port() const { return port_; }
    // https://host:port/path
    QString url(const QString& path, const QString& host = QStringLiteral("localhost")) const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace zeter::test
