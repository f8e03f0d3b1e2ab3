// One message with one attachment sent the way the system's unattended callers send it:
// send_email_direct, through the own SMTP channel (no TLS, no login) to a loopback
// server. Run by send_bench.sh; prints the time of the send itself (the process's start
// left out) and the resident memory at the peak against the attachment's size, and exits
// 0 only when the send succeeded.
//
//   mail_send_bench FILE PORT
#include "mail/service/poslji_email.h"

#include "core/settings/settings.h"
#include "core/ui/batch_user_interaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE PORT\n", argv[0]);
        return 2;
    }
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>());
    const QString file = QString::fromLocal8Bit(argv[1]);
    zeter::write_setting("Uporabniki", "HOST_SMTP", "127.0.0.1");
    zeter::write_setting("Uporabniki", "PORT_SMTP", QString::fromLocal8Bit(argv[2]).toInt());
    zeter::write_setting("Uporabniki", "NASLOV_SMTP", "posiljatelj@example.com");
    zeter::write_setting("Uporabniki", "SSL_SMTP", 0);
    zeter::write_setting("Uporabniki", "AUTHENTICATION_SMTP", 0);

    zeter::SendEmailDirect o;
    o.Zadeva = "Priloga";
    o.Files = {file};
    o.Prejemnik = "prejemnik@example.com";
    o.Opis = "V prilogi je datoteka.";
    o.NoParam = true;
    o.BrezPosiljatelja = true;
    o.BrezPodpisa = true;
    QElapsedTimer timer;
    timer.start();
    try {
        const QString sent = zeter::send_email_direct(o);
        if (sent != file) {
            std::fprintf(stderr, "not sent\n");
            return 1;
        }
    } catch (const zeter::MailError& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double size = double(QFileInfo(file).size());
    const double peak = double(status_kb("VmHWM")) * 1024.0;
    std::fprintf(stderr, "send %.3f s; peak memory %.1f MiB, %.2f times the attachment of %.1f MiB\n", seconds,
                 peak / 1048576.0, peak / size, size / 1048576.0);
    return 0;
}
