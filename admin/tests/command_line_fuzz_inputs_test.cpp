// The command lines the fuzz runs keep (fuzz/corpus/command_line, arguments parted by
// NUL), dispatched with no batch operation installed and an empty standard input: a word
// that ends the program ends it with a usage error, never claiming a run it had no
// operation for, and no word is refused as unknown.
#include "admin/batch_operations.h"
#include "admin/command_line.h"
#include "admin/command_words.h"
#include "testsupport/fuzz_inputs.h"

#include <cstdio>
#include <map>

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
    // The seeds, as a reader of the usage text takes them: a word of the program or not, and
    // whether it ends the start (a batch word without its operation) or lets it go on.
    struct Seed {
        bool unknown;
        bool ends;
    };
    const std::map<QString, Seed> seeds = {
        {"archive.bin", {false, true}},
        {"archive_folder.bin", {false, true}},
        {"backup_copy.bin", {false, true}},
        {"embedded.bin", {false, true}},
        {"help.bin", {false, false}},
        {"ini.bin", {false, false}},
        {"service_password.bin", {false, true}},
        {"shared_user.bin", {false, false}},
        {"transfer.bin", {false, true}},
        {"unknown.bin", {true, false}},
        {"users.bin", {true, false}},
        {"version.bin", {false, true}},
    };
    const EmptyStdin stdin_guard;
    const BatchOperations installed = batch_operations();
    batch_operations() = {};
    int ended = 0;
    int seen = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("command_line")) {
        SCOPED_TRACE(in.name.toStdString());
        QStringList arguments;
        for (const QByteArray& a : in.bytes.split('\0')) arguments << QString::fromUtf8(a);
        const std::optional<int> refused = refuse_unknown_first_word(arguments);
        EXPECT_EQ(refused.value_or(kExitUsage), kExitUsage);
        const CommandOutcome outcome = dispatch_first_word(arguments);
        if (const auto seed = seeds.find(in.name); seed != seeds.end()) {
            ++seen;
            EXPECT_EQ(refused.has_value(), seed->second.unknown);
            EXPECT_EQ(outcome.ends, seed->second.ends);
        }
        if (!outcome.ends) continue;
        ++ended;
        EXPECT_FALSE(refused) << "a word that ends the start was refused as unknown";
        EXPECT_EQ(outcome.exit_code, kExitUsage);
    }
    batch_operations() = installed;
    EXPECT_EQ(seen, int(seeds.size()));
    EXPECT_GT(ended, 0);
}

}  // namespace
}  // namespace zeter
