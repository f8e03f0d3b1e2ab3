// zeter's command line (arguments parted by NUL): the words and the parsing of their
// arguments as the start dispatches them. No batch operation is installed here, so a word
// that ends the program can only end it with a usage error, never claim a run; standard
// input is empty (a service password word finds none).

#include "fuzz/fuzz_support.h"

#include "admin/command_line.h"
#include "admin/command_words.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Standard input empty, and the usage texts (which go to stderr) kept out of the run's
// log: libFuzzer and the sanitizers write to the descriptor, not to this stream.
FILE* quiet_stderr() {
    static FILE* null = [] {
        const int fd = ::open("/dev/null", O_RDONLY);
        if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) zeter::fuzz::fault("no /dev/null");
        ::close(fd);
        return std::fopen("/dev/null", "w");
    }();
    return null;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter;
    QStringList arguments;
    for (const QByteArray& a : fuzz::input_bytes(data, size).split('\0')) {
        if (arguments.size() == 8) break;
        arguments << QString::fromUtf8(a);
    }
    FILE* const real_stderr = stderr;
    stderr = quiet_stderr();
    const std::optional<int> refused = refuse_unknown_first_word(arguments);
    const CommandOutcome outcome = dispatch_first_word(arguments);
    (void)runs_unattended(arguments);
    const std::optional<ArchiveArguments> range = archive_arguments(arguments);
    (void)goto_company_argument(arguments);
    std::fflush(stderr);
    stderr = real_stderr;

    const bool word = !arguments.isEmpty() && find_command_word(arguments[0], 0);
    if (refused && (*refused != kExitUsage || word)) fuzz::fault("a word of the program refused as unknown");
    if (outcome.ends && outcome.exit_code != kExitUsage) fuzz::fault("a run claimed without any operation installed");
    if (outcome.ends && !word) fuzz::fault("the program ends on no word");
    // A folder is taken only where a company number could not stand.
    if (range && !range->folder.isEmpty() && arguments.value(1).toInt() >= 1)
        fuzz::fault("a company number taken as a folder");
    return 0;
}
