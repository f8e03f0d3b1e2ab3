#include "loopback_server.h"

#include <chrono>
#include <stdexcept>

namespace upvane::test {

LoopbackServer::LoopbackServer() {
    server_.set_keep_alive_max_count(1);
}

LoopbackServer::~LoopbackServer() {
    stopping_ = true;
    server_.stop();
    if (thread_.joinable())
        thread_.join();
}

void LoopbackServer::start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("no free loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

QString LoopbackServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void LoopbackServer::serve(const std::string& path, const QByteArray& body, bool last_modified) {
    const std::string content = body.toStdString();
    server_.Get(path, [this, content, last_modified](const httplib::Request& request,
                                                      httplib::Response& response) {
        count_request(*this, request);
        if (last_modified)
            response.set_header("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT");
        response.set_content(content, "application/octet-stream");
    });
}

bool count_request(LoopbackServer& server, const httplib::Request& request) {
    const bool head = request.method == "HEAD";
    ++(head ? server.heads : server.gets);
    return head;
}

}  // namespace upvane::test
