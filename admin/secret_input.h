#pragma once
// A secret read from standard input for the batch words (an installation script pipes it
// in), so that it never stands in the command line other processes can read.

#include <QString>

#include <optional>

namespace zeter {

// The first line of the descriptor without its line end (at most 1,000 characters, UTF-8).
// On a terminal the typing is not echoed and the prompt goes to standard error. nullopt
// when nothing was read before the end of the input or the line is too long.
std::optional<QString> read_secret_line(int fd, const QString& prompt);

}  // namespace zeter
