/*
 * Reads one line from a descriptor byte by byte while a guard keeps the terminal's echo off, and
 * overwrites the byte buffer once it is decoded or found too long.
 */
#include "admin/secret_input.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace zeter {

namespace {

constexpr int kMaxSecretBytes = 4000;

// Echo off on a terminal for the guard's life.
class NoEcho {
public:
    explicit NoEcho(int fd) : fd_(fd) {
        if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards what was typed before the echo went off. A pipe never gets this
        // far, so active_ stays false and the destructor does nothing.
        active_ = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~NoEcho() {
        if (!active_) return;
        tcsetattr(fd_, TCSAFLUSH, &saved_);
        std::fputs("\n", stderr);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

}  // namespace

std::optional<QString> read_secret_line(int fd, const QString& prompt) {
    if (isatty(fd)) {
        std::fputs(prompt.toUtf8().constData(), stderr);
        std::fflush(stderr);
    }
    NoEcho quiet(fd);
    QByteArray line;
    bool ended = false;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);  // byte by byte: nothing after the line is taken
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (c == '\n') {
            ended = true;
            break;
        }
        if (line.size() >= kMaxSecretBytes) {
            line.fill('\0');
            return std::nullopt;
        }
        line.append(c);
    }
    if (line.endsWith('\r')) line.chop(1);
    // An empty line that ended with a newline gives an empty string, not nullopt.
    if (line.isEmpty() && !ended) return std::nullopt;
    QString text = QString::fromUtf8(line);
    line.fill('\0');
    // size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (text.size() > 1000) {
        text.fill(u' ');
        return std::nullopt;
    }
    return text;
}

}  // namespace zeter
