/*
 * Answers each connection on a loopback port with the same preset bytes, whatever the request
 * says, over plain TCP or TLS. One thread accepts and serves the connections one after another,
 * while the test may swap the answer under the mutex. The constructor starts that thread and the
 * destructor ends it through stop_.
 */
#include "testsupport/raw_answer_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace zeter::test {

namespace {

// Waits up to ms for the socket to be readable.
bool readable(int socket, int ms) {
    // An error from poll returns -1 and counts as not readable, like a timeout.
    pollfd p{socket, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

}  // namespace

// Owns the context, so it is freed even when the constructor throws after making it.
struct RawAnswerServer::Tls {
    SSL_CTX* ctx = nullptr;
    ~Tls() {
        if (ctx) SSL_CTX_free(ctx);
    }
};

RawAnswerServer::RawAnswerServer(const std::optional<PemPair>& certificate) {
    if (certificate) {
        tls_ = std::make_unique<Tls>();
        tls_->ctx = SSL_CTX_new(TLS_server_method());
        if (!tls_->ctx ||
            SSL_CTX_use_certificate_chain_file(tls_->ctx, certificate->certificate.toLocal8Bit().constData()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_->ctx, certificate->key.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("raw answer server: certificate not accepted");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("raw answer server: no socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The descriptor is a plain int and the destructor does not run after a throw here, so it is
    // closed by hand.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(listener_);
        throw std::runtime_error("raw answer server: no loopback port");
    }
    port_ = ntohs(a.sin_port);
    // Started last, since serve() uses the listener and the TLS context at once.
    thread_ = std::thread([this] { serve(); });
}

RawAnswerServer::~RawAnswerServer() {
    stop_ = true;
    // The join precedes the close so that the thread never polls a descriptor that is already
    // closed.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

void RawAnswerServer::set_answer(const QByteArray& answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
}

// Hands out a copy taken under the lock, so a set_answer() during sending affects only later
// connections.
QByteArray RawAnswerServer::current_answer() {
    std::lock_guard lock(mutex_);
    return answer_;
}

QString RawAnswerServer::url(const QString& path, const QString& host) const {
    // The path goes in last, so an escape such as %20 in it is not taken for a place marker.
    return QStringLiteral("%1://%2:%3%4").arg(tls_ ? "https" : "http", host).arg(port_).arg(path);
}

void RawAnswerServer::serve() {
    while (!stop_) {
        // The short wait lets an idle loop notice stop_ within about 50 ms.
        if (!readable(listener_, 50)) continue;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        // A client that stalls holds the server ten seconds at most.
        const timeval limit{10, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        answer(socket);
        ::close(socket);
    }
}

// Reads the request up to its blank line (or for at most ten seconds), then writes the
// answer and ends the connection.
void RawAnswerServer::answer(int socket) {
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_->ctx);
        SSL_set_fd(ssl, socket);
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            ERR_clear_error();
            return;
        }
    }
    QByteArray request;
    // Only idle waits are counted: 200 of 50 ms make the ten seconds.
    for (int waits = 0; !request.contains("\r\n\r\n") && waits < 200 && !stop_;) {
        // Bytes that OpenSSL has already decrypted no longer make the socket readable, so they are
        // asked for first; polling alone could wait for data that is already here.
        if ((!ssl || SSL_pending(ssl) == 0) && !readable(socket, 50)) {
            ++waits;
            continue;
        }
        char buffer[4096];
        const int n = ssl ? SSL_read(ssl, buffer, sizeof buffer) : int(::recv(socket, buffer, sizeof buffer, 0));
        // A closed or failed connection ends only the reading; the answer is still tried.
        if (n <= 0) break;
        request.append(buffer, n);
    }
    const QByteArray out = current_answer();
    for (qsizetype done = 0; done < out.size();) {
        // Keeps the length within an int: 150000 bytes are offered as 65536, 65536 and 18928 when
        // each write takes its whole chunk.
        const int chunk = int(std::min<qsizetype>(out.size() - done, 1 << 16));
        // MSG_NOSIGNAL turns a plain send to a client that has gone into an error instead of a
        // SIGPIPE.
        const int n = ssl ? SSL_write(ssl, out.constData() + done, chunk)
                          : int(::send(socket, out.constData() + done, size_t(chunk), MSG_NOSIGNAL));
        if (n <= 0) break;
        done += n;
    }
    if (ssl) {
        // Called once, it sends the closing alert without waiting for the client's own.
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ERR_clear_error();
    }
}

}  // namespace zeter::test
