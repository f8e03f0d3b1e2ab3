#pragma once
// The dispatch of zeter's command line: the batch word of the first argument, then the
// server-user words anywhere. A batch word runs unattended (the batch log is its user
// interaction) and decides the exit code: 0 success, 1 failure, 2 a usage error or an
// operation this program does not carry yet.

#include <QString>
#include <QStringList>

#include <optional>

namespace zeter {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The folder and company range after an ARHIV word: a second argument that is not a
// number of at least 1 is the folder (as typed) and the range follows it. Missing
// numbers are 0; an argument that should be a number and is not gives nullopt.
struct ArchiveArguments {
    QString folder;
    int from = 0;
    int to = 0;
};
std::optional<ArchiveArguments> archive_arguments(const QStringList& arguments);

// The outcome of a word: whether the program ends, and with which code.
struct CommandOutcome {
    bool ends = false;
    int exit_code = kExitSuccess;
};

// The batch word of the first argument (the main form's creation). Not ending: the
// program starts normally (also after SKUSER=).
CommandOutcome dispatch_first_word(const QStringList& arguments);

// The server-user words IBUSER, FBUSER and PUBLIC, wherever they stand; each one found
// runs. Not ending: there was none.
CommandOutcome run_server_user_words(const QStringList& arguments);

// Whether the command line holds a word that runs unattended and ends the program: the
// batch log is then the user interaction from the start, whatever the screen.
bool runs_unattended(const QStringList& arguments);

// Whether the run needs no window system at all: a first word that runs unattended and
// makes no window object (all but the version change), or a first argument that is no
// word (its usage goes to the error output). main starts such a run without one.
bool runs_without_windows(const QStringList& arguments);

// A usage error: "Zeter: " + text on standard error; returns kExitUsage.
int usage_error(const QString& text);

// A first argument that is no word of the program (a typo, an option of another
// program): the word and the help text on standard error, kExitUsage; nullopt when the
// first argument is a word or there is none.
std::optional<int> refuse_unknown_first_word(const QStringList& arguments);

// The number after GOTOID= of the first such argument; -1 when it is none or not a
// whole number.
int goto_company_argument(const QStringList& arguments);

}  // namespace zeter
