// The command lines the fuzz runs keep (fuzz/corpus/command_line, arguments parted by
// NUL), dispatched with no batch operation installed and an empty standard input: a word
// that ends the program ends it with a usage error, never claiming a run it had no
// operation for, and no word is refused as unknown.
#include "admin/batch_operations.h"
#include "admin/command_line.h"
#include "admin/command_words.h"
#include "testsupport/fuzz_inputs.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Standard input from /dev/null for as long as the guard lives.
class EmptyStdin {
public:
    EmptyStdin() : saved_(::dup(STDIN_FILENO)) {
        const int fd = ::open("/dev/null", O_RDONLY);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    }
    ~EmptyStdin() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

TEST(CommandLineFuzzInputs, EveryKeptCommandLineEndsOnlyInAUsageErrorWithoutOperations) {
    const EmptyStdin stdin_guard;
    const BatchOperations installed = batch_operations();
    batch_operations() = {};
    int ended = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("command_line")) {
        SCOPED_TRACE(in.name.toStdString());
        QStringList arguments;
        for (const QByteArray& a : in.bytes.split('\0')) arguments << QString::fromUtf8(a);
        const bool word = !arguments.isEmpty() && find_command_word(arguments[0], 0);
        const std::optional<int> refused = refuse_unknown_first_word(arguments);
        EXPECT_FALSE(refused && word);
        const CommandOutcome outcome = dispatch_first_word(arguments);
        if (!outcome.ends) continue;
        ++ended;
        EXPECT_TRUE(word);
        EXPECT_EQ(outcome.exit_code, kExitUsage);
    }
    batch_operations() = installed;
    EXPECT_GT(ended, 0);
}

}  // namespace
}  // namespace zeter
