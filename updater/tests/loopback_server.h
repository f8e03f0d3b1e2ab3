// A loopback HTTP server for the updater's tests, on a free port of 127.0.0.1.
#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <string>
#include <thread>

namespace upvane::test {

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();  // stops slow handlers, then the server

    // Register routes on http() before start().
    httplib::Server& http() { return server_; }
    void start();

    QString url(const QString& path) const;
    int port() const { return port_; }
    bool stopping() const { return stopping_; }

    // Serves body at path for HEAD and GET, with a Last-Modified header when asked.
    void serve(const std::string& path, const QByteArray& body, bool last_modified = true);

    std::atomic<int> heads{0};
    std::atomic<int> gets{0};

private:
    httplib::Server server_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
};

// Counts the request and answers whether it is a HEAD.
bool count_request(LoopbackServer& server, const httplib::Request& request);

}  // namespace upvane::test
