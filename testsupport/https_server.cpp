#include "testsupport/https_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace zeter::test {

HttpsLoopbackServer::HttpsLoopbackServer(const PemPair& certificate) {
    auto ssl = std::make_unique<httplib::SSLServer>(certificate.certificate.toLocal8Bit().constData(),
                                                    certificate.key.toLocal8Bit().constData());
    if (!ssl->is_valid()) throw std::runtime_error("HTTPS test server: certificate not accepted");
    // As a service's web server does: without it, an answer's records wait behind
    // unacknowledged ones (Nagle) for the client's delayed acknowledgement, some 40 ms a call.
    ssl->set_tcp_nodelay(true);
    server_ = std::move(ssl);
}

HttpsLoopbackServer::~HttpsLoopbackServer() { stop(); }

httplib::Server& HttpsLoopbackServer::server() { return *server_; }

void HttpsLoopbackServer::start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("HTTPS test server: no free loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // cpp-httplib 0.11 has no wait_until_ready(): its running flag is set inside listen.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > until) throw std::runtime_error("HTTPS test server: did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void HttpsLoopbackServer::stop() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

QString HttpsLoopbackServer::url(const QString& path, const QString& host) const {
    return QStringLiteral("https://%1:%2%3").arg(host).arg(port_).arg(path);
}

}  // namespace zeter::test
