// Stands in for the program being updated.
//   --wait         runs until SIGTERM (at most two minutes, and not past its parent)
//   --ignore-term  the same, but ignores SIGTERM
//   anything else  a restart: writes started.txt into the working folder with the
//                  version line of its own file, the folder and the arguments, then ends
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--wait" || mode == "--ignore-term") {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (mode == "--ignore-term")
            std::signal(SIGTERM, SIG_IGN);
        std::printf("ready\n");
        std::fflush(stdout);
        for (int i = 0; i < 1200; ++i)
            ::usleep(100 * 1000);
        return 0;
    }

    std::ifstream self("/proc/self/exe", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
    const std::string::size_type at = bytes.rfind("\nversion=");
    const std::string version =
        at == std::string::npos ? "version=?" : bytes.substr(at + 1, bytes.find('\n', at + 1) - at - 1);

    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd))
        return 1;
    {
        std::ofstream out("started.txt.part");
        out << version << '\n' << cwd << '\n';
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
    }
    return std::rename("started.txt.part", "started.txt") == 0 ? 0 : 1;
}
