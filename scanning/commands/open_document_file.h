#pragma once
// "Odpri s programom" for a stored page: the page is written as a temporary copy (mode
// 0600, never executable) and handed to the desktop's program for it. Kinds that would
// run something instead of showing it (programs, scripts, desktop entries) are refused.

#include "scanning/commands/shell_files.h"

#include <QString>

namespace zeter::scanning {

// Why a file of this name and content is not opened; empty when it may be opened.
QString refused_open_kind(const QString& file_name, const QByteArray& content);

// Writes the page and opens it; false with *error set when it was refused, could not be
// written or the opener failed (a refused or failed copy is not left behind).
bool open_document_file(const ShellPage& page, ShellFileState& state, QString* error, const QString& folder = {});

}  // namespace zeter::scanning
