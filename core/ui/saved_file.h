#pragma once
// A file the program has written and now opens with the desktop's program for it. The
// file is there either way: when no program opens it, an information box says it was
// saved and where, with why it did not open, as a note and not as an error.

#include <QString>

namespace zeter {

// The note shown when `file` was saved but could not be opened (`why`).
QString saved_file_note(const QString& file, const QString& why);

// Opens `file`; false (told in an information box) when no program opened it.
bool open_saved_file(const QString& file);

}  // namespace zeter
