/*
 * Checks a stored page by name and content, writes it to disk and starts the desktop's program on
 * the copy. The check comes before any writing, so a refused page never reaches the disk.
 * open_document_file reports each failure through *error, which must therefore not be null.
 */
#include "scanning/commands/open_document_file.h"

#include "core/system/open_with_program.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace zeter::scanning {

namespace {

// Lower case and without the dot, because they are compared with a lower-cased QFileInfo suffix.
const char* const kRefusedSuffixes[] = {"desktop", "sh", "bash", "zsh", "csh", "ksh", "fish", "run", "bin", "appimage",
                                        "exe", "com", "bat", "cmd", "msi", "jar", "py", "pl", "rb", "js", "jnlp",
                                        "deb", "rpm", "flatpakref", "service"};

// Matched with inherits(), so a type derived from one of these is refused as well.
const char* const kRefusedTypes[] = {"application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
                                     "application/x-shellscript", "application/x-desktop", "application/x-ms-dos-executable",
                                     "application/x-msdownload", "application/vnd.appimage", "application/x-perl",
                                     "text/x-python", "text/x-python3", "application/x-ruby", "application/java-archive",
                                     "application/x-java-jnlp-file", "application/vnd.debian.binary-package"};

}  // namespace

// Three tests in turn: suffix, leading bytes, then MIME type. Only the last suffix counts and
// outer blanks are trimmed, so "list.pdf.SH " is refused as "sh".
QString refused_open_kind(const QString& file_name, const QByteArray& content) {
    const QString suffix = QFileInfo(file_name.trimmed()).suffix().toLower();
    for (const char* s : kRefusedSuffixes)
        if (suffix == QLatin1String(s)) return QStringLiteral("Datoteke vrste \".%1\" ni dovoljeno odpreti!").arg(suffix);
    // The ELF literal is split because "\x7fE" would be read as one longer hex escape. A desktop
    // entry may follow leading white space, whereas the other two marks must be the very first
    // bytes.
    if (content.startsWith("#!") || content.startsWith("\x7f" "ELF") || content.trimmed().startsWith("[Desktop Entry]"))
        return QStringLiteral("Datoteka \"%1\" je program in je ni dovoljeno odpreti!").arg(file_name);
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(file_name, content);
    for (const char* t : kRefusedTypes)
        if (type.inherits(QLatin1String(t)))
            return QStringLiteral("Datoteka \"%1\" je program in je ni dovoljeno odpreti!").arg(file_name);
    return {};
}

bool open_document_file(const ShellPage& page, ShellFileState& state, QString* error, const QString& folder) {
    if (const QString refused = refused_open_kind(page.file_name, page.content); !refused.isEmpty()) {
        *error = refused;
        return false;
    }
    TSkenPriponke file;
    if (!VrniShellDatoteko(page, state, file, error, folder)) return false;
    // When the page was written with a SkenTIF, that file is the one to open.
    const QString path = file.SkenTIF.isEmpty() ? file.SkenKotPriponka : file.SkenTIF;
    const OpenResult opened = open_with_program(path);
    if (!opened.ok) {
        // A copy that no program took over is removed; after a successful start it stays, since
        // the program may still be reading it.
        QFile::remove(path);
        *error = opened.error.isEmpty() ? QStringLiteral("Datoteke %1 ni mogoče odpreti!").arg(path) : opened.error;
        return false;
    }
    return true;
}

}  // namespace zeter::scanning
