#pragma once
// A loopback server that answers every request with the same bytes, exactly as given (a
// status line no HTTP library would write, a body without a length), over plain TCP or
// TLS with a certificate of the test authority; it closes each connection after its
// answer. Listens on a free port of 127.0.0.1 from the constructor to the destructor.

#include "testsupport/test_certificates.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zeter::test {

class RawAnswerServer {
public:
    // Plain TCP without a certificate, else TLS (throws when the socket or TLS cannot start).
    explicit RawAnswerServer(const std::optional<PemPair>& certificate = std::nullopt);
    ~RawAnswerServer();
    RawAnswerServer(const RawAnswerServer&) = delete;
    RawAnswerServer& operator=(const RawAnswerServer&) = delete;

    void set_answer(const QByteArray& answer);
    int port() const { return port_; }
    // http(s)://host:port/path
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;

private:
    struct Tls;
    void serve();
    void answer(int socket);
    QByteArray current_answer();

    std::unique_ptr<Tls> tls_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    QByteArray answer_;
    std::thread thread_;
};

}  // namespace zeter::test
