#include "core/system/workstation.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace zeter {

QString windows_user_name() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size < 1024) size = 16384;
    std::vector<char> buf(static_cast<std::size_t>(size));
    passwd pw{};
    passwd* found = nullptr;
    // A user without an entry is no error to getpwuid_r: it returns 0 and leaves found null.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
        return QStringLiteral("???");
    const QString name = QString::fromLocal8Bit(found->pw_name).left(254).trimmed();
    return name.isEmpty() ? QStringLiteral("???") : name;
}

QString station_name_of(const QString& client_name, const QString& computer_name) {
    QString name = client_name.trimmed();
    // "pc-7.example.local" gives "PC-7". A client name is used as given, neither upper-cased nor
    // cut at a dot.
    if (name.isEmpty()) name = computer_name.section(u'.', 0, 0).toUpper().left(255).trimmed();
    return name.isEmpty() ? QStringLiteral("???") : name;
}

QString station_name() {
    char host[256] = {};
    QString computer;
    // One byte less than the buffer, so that a name cut to fit still ends in a zero.
    if (::gethostname(host, sizeof host - 1) == 0) computer = QString::fromLocal8Bit(host);
    return station_name_of(terminal_client_name(), computer);
}

QString terminal_client_name() { return {}; }

QString host_name_by_address(const QString& address) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.trimmed().toLatin1().constData(), &sa.sin_addr) != 1) return {};
    char host[NI_MAXHOST] = {};
    // Without NI_NAMEREQD an address that has no name would come back as its own digits, and the
    // cut below would leave just the first number.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    QString name = QString::fromLocal8Bit(host);
    const int dot = static_cast<int>(name.indexOf(u'.'));
    if (dot > 0) name.truncate(dot);
    return name;
}

QString host_address_by_name(const QString& host) {
    if (host.trimmed().isEmpty()) return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.trimmed().toLocal8Bit().constData(), nullptr, &hints, &list) != 0 || !list) return {};
    QString result;
    for (addrinfo* a = list; a && result.isEmpty(); a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) result = QString::fromLatin1(text);
    }
    ::freeaddrinfo(list);
    return result;
}

}  // namespace zeter
