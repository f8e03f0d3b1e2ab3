/*
 * Opens a written file and, when that fails, reports the reason in an information box; the caller
 * learns the outcome from the result.
 */
#include "core/ui/saved_file.h"

#include "core/system/open_with_program.h"
#include "core/ui/messages.h"

#include <QDir>

namespace zeter {

QString saved_file_note(const QString& file, const QString& why) {
    QString note = QStringLiteral("Datoteka ") + QDir::toNativeSeparators(file) + QStringLiteral(" je shranjena.");
    // An empty reason leaves just the first sentence.
    if (!why.isEmpty()) note += QStringLiteral("\r\n\r\n") + why;
    return note;
}

bool open_saved_file(const QString& file) {
    const OpenResult opened = open_with_program(file);
    if (!opened.ok) show_info(saved_file_note(file, opened.error));
    return opened.ok;
}

}  // namespace zeter
