/*
 * Keeps one process-wide callback that supplies the folder choice mode; it is asked afresh at each
 * call, and the mode is none until one is registered.
 */
#include "forms/dialogs/folder_rules.h"

namespace zeter {

namespace {

std::function<int()>& mode_reader() {
    static std::function<int()> reader;
    return reader;
}

}  // namespace

void set_folder_choice_mode_reader(std::function<int()> reader) { mode_reader() = std::move(reader); }

std::optional<int> folder_choice_mode() {
    if (!mode_reader())
        return std::nullopt;
    return mode_reader()();
}

}  // namespace zeter
