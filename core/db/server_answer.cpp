/*
 * Turns a database exception into Slovenian sentences saying which server and file are concerned
 * and what can be checked. The exception is sorted into a kind of trouble by its status code, or
 * by its message where the code does not tell; the database path is split into host, port and file
 * name. If the host is this machine, the server's program files and its port are looked at as
 * well. The last function runs these steps in order and gives up early when there is no server
 * trouble or no host, since the port test can take up to two seconds. Nothing is kept between
 * calls.
 */
#include "core/db/server_answer.h"

#include "core/db/db_error.h"

#include <QFileInfo>
#include <QSysInfo>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zeter::db {

namespace {

// Firebird's status codes of the troubles.
constexpr long kLogin = 335544472L;           // isc_login
constexpr long kConnLost = 335544648L;        // isc_conn_lost
constexpr long kNetworkError = 335544721L;    // isc_network_error
constexpr long kNetConnect = 335544722L;      // isc_net_connect_err
constexpr long kNetRead = 335544726L;         // isc_net_read_err
constexpr long kNetWrite = 335544727L;        // isc_net_write_err
constexpr long kLostConnection = 335544741L;  // isc_lost_db_connection
constexpr long kShutdown = 335544856L;        // isc_att_shutdown

// Where Debian's and Firebird's own packages put the server.
const char* const kServerPrograms[] = {"/usr/sbin/firebird", "/usr/sbin/fbguard", "/opt/firebird/bin/firebird"};

// A connection to 127.0.0.1 on the port is taken within the bound.
bool port_answers(int port) {
    // Non-blocking, so that connect() returns at once and the waiting is left to poll() with its
    // limit.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    // Any other error, such as a refused connection, is already the final answer; only a
    // connection still being made is waited for.
    if (!answered && errno == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // A socket also becomes ready when connecting has failed, so SO_ERROR decides whether it
        // was made. No result within 2000 ms counts as no answer, and so does a failed poll().
        answered = ::poll(&p, 1, 2000) == 1 && ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(s);
    return answered;
}

}  // namespace

// The status code is tried first and the message text only for codes not listed here. The network
// error codes need both, as they cover a server not found as well as a connection that broke.
ServerTrouble server_trouble_of(const DbException& e) {
    switch (e.gds_code()) {
    case kNetworkError:
    case kNetConnect:
        // An attach that found nobody, or a connection that broke off (the engine says which).
        return e.message().contains(QLatin1String("Unable to complete network request"), Qt::CaseInsensitive)
                   ? ServerTrouble::NotAnswering
                   : ServerTrouble::Lost;
    case kLogin: return ServerTrouble::LoginRefused;
    case kConnLost:
    case kNetRead:
    case kNetWrite:
    case kLostConnection:
    case kShutdown: return ServerTrouble::Lost;
    default: break;
    }
    // A reason passed on without its code is told by the engine's text.
    const QString& text = e.message();
    // Case is ignored, so a phrase is found however the message writes its capitals.
    const auto has = [&](const char* part) { return text.contains(QLatin1String(part), Qt::CaseInsensitive); };
    if (has("Unable to complete network request")) return ServerTrouble::NotAnswering;
    if (has("Your user name and password are not defined")) return ServerTrouble::LoginRefused;
    if (has("Error reading data from the connection") || has("Error writing data to the connection") ||
        has("connection lost") || has("connection shutdown"))
        return ServerTrouble::Lost;
    return ServerTrouble::None;
}

// "db1/3051:/data/x.fdb" gives host db1, port 3051 and file x.fdb. "C:\data\x.fdb" has its colon
// at index 1, so only the file name is filled in and the host stays empty.
ServerAddress server_address_of(const QString& database_path) {
    ServerAddress a;
    const QString path = database_path.trimmed();
    const qsizetype colon = path.indexOf(u':');
    // Backslashes become slashes first, because QFileInfo on Linux splits only at "/" and would
    // take a whole Windows path for the file name. The parameter is a copy, since replace()
    // changes it in place.
    const auto file_of = [](QString p) { return QFileInfo(p.replace(u'\\', u'/')).fileName(); };
    a.file = file_of(path);
    // One letter before the colon is a drive; a path from the root names no server.
    if (colon <= 1 || path.startsWith(u'/')) return a;
    // Taken again from behind the colon: for "db1:x.fdb", which has no slash, the first try gave
    // "db1:x.fdb" as the file.
    a.file = file_of(path.mid(colon + 1));
    QString host = path.left(colon);
    if (const qsizetype slash = host.indexOf(u'/'); slash >= 0) {
        bool ok = false;
        const int port = host.mid(slash + 1).toInt(&ok);
        // A port that is not a number, or is outside 1 to 65535, leaves the default 3050; the host
        // is still cut at the slash.
        if (ok && port > 0 && port < 65536) a.port = port;
        host = host.left(slash);
    }
    a.host = host;
    return a;
}

// Compares text only and looks up no names, so another name or network address of this machine
// gives false.
bool is_this_machine(const QString& host) {
    const QString h = host.trimmed().toLower();
    if (h == QLatin1String("localhost") || h == QLatin1String("::1") || h.startsWith(QLatin1String("127.")))
        return true;
    // The test for an empty host keeps it from matching a machine name that came back empty.
    return !h.isEmpty() && (h == QSysInfo::machineHostName().toLower());
}

// One executable program is enough for `installed`. The port is tried whatever the outcome, so a
// server installed in another place still shows as answering.
LocalServerState local_server_state(int port) {
    LocalServerState s;
    for (const char* program : kServerPrograms)
        s.installed = s.installed || QFileInfo(QString::fromLatin1(program)).isExecutable();
    s.answering = port_answers(port);
    return s;
}

// `local` is empty for a server elsewhere, and the closing advice is then a general one. With it
// set, the text tells whether the server here is not installed, installed but silent, or
// answering.
QString server_trouble_text(ServerTrouble trouble, const ServerAddress& address,
                            const std::optional<LocalServerState>& local) {
    if (trouble == ServerTrouble::None || address.host.isEmpty()) return {};
    // The port is named only when it is not the default: port 3051 adds " (vrata 3051)" after the
    // host.
    const QString at =
        QStringLiteral("Podatkovni strežnik na naslovu ") + address.host +
        (address.port != 3050 ? QStringLiteral(" (vrata ") + QString::number(address.port) + u')' : QString());
    // This form of the word fits only the sentence for NotAnswering; the other two need "bazo" and
    // build it themselves.
    const QString file = address.file.isEmpty() ? QStringLiteral("baze") : QStringLiteral("baze ") + address.file;
    QString text;
    switch (trouble) {
    case ServerTrouble::NotAnswering:
        text = at + QStringLiteral(" se ne odziva, zato ") + file + QStringLiteral(" ni mogoče odpreti.");
        break;
    case ServerTrouble::LoginRefused:
        text = at + QStringLiteral(" zavrača prijavo v ") +
               (address.file.isEmpty() ? QStringLiteral("bazo") : QStringLiteral("bazo ") + address.file) +
               QStringLiteral(": uporabniško ime ali geslo za strežnik ni pravo.");
        break;
    case ServerTrouble::Lost:
        text = at + QStringLiteral(" se je med delom z ") +
               (address.file.isEmpty() ? QStringLiteral("bazo") : QStringLiteral("bazo ") + address.file) +
               QStringLiteral(" prenehal odzivati.");
        break;
    // Already returned at the top; the case stands here so that the switch names each kind.
    case ServerTrouble::None: break;
    }
    const QString port = QString::number(address.port);
    if (local) {
        if (!local->installed && !local->answering)
            text += QStringLiteral(" Strežnik Firebird na tem računalniku ni nameščen (paket firebird3.0-server).");
        else if (!local->answering)
            text += QStringLiteral(" Strežnik Firebird je na tem računalniku nameščen, a ne teče: na vratih ") + port +
                    QStringLiteral(" se nihče ne oglasi (zaženite ga, npr. \"systemctl start firebird3.0\").");
        else
            text += QStringLiteral(" Strežnik Firebird na tem računalniku teče in se oglasi na vratih ") + port + u'.';
    } else if (trouble != ServerTrouble::LoginRefused) {
        // Left out for a refused login, because a server that refuses a login has been reached.
        text += QStringLiteral(" Preverite, ali strežnik na tem naslovu teče in je dosegljiv.");
    }
    return text;
}

// Tests for no trouble and no host before the other overload does the same, so that the port of
// this machine is not tried for a text that would be empty anyway.
QString server_trouble_text(const DbException& e, const QString& database_path) {
    const ServerTrouble trouble = server_trouble_of(e);
    const ServerAddress address = server_address_of(database_path);
    if (trouble == ServerTrouble::None || address.host.isEmpty()) return {};
    std::optional<LocalServerState> local;
    if (is_this_machine(address.host)) local = local_server_state(address.port);
    return server_trouble_text(trouble, address, local);
}

}  // namespace zeter::db
