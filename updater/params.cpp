/*
 * Turns the argument list into a complete Params or nothing, and tells whether a path is a
 * program. The paths and file names are derived only after the three required values are known to
 * be present.
 */
#include "updater/params.h"

#include "updater/url.h"

#include <QDir>
#include <QFileInfo>

namespace upvane {

std::optional<Params> ProcessParamStr(const QStringList& arguments) {
    if (arguments.isEmpty())
        return std::nullopt;

    Params p;
    for (const QString& argument : arguments) {
        // Each key is 5 characters long. Trimming comes before the empty check, so "-Cap=  "
        // counts as missing.
        const QString value = argument.mid(5).trimmed();
        if (argument.startsWith(QLatin1String("-App=")))
            p.App = value;
        else if (argument.startsWith(QLatin1String("-Cap=")))
            p.Cap = value;
        else if (argument.startsWith(QLatin1String("-Url=")))
            p.Url = value;
        else if (argument.startsWith(QLatin1String("-Aut=")))
            p.Aut = value;
    }
    if (p.App.isEmpty() || p.Cap.isEmpty() || p.Url.isEmpty())
        return std::nullopt;

    if (QDir::isRelativePath(p.App))
        p.App = QDir::current().absoluteFilePath(p.App);
    // For "/opt/a/tool" this gives "/opt/a" and "tool"; for "/tool" the left part is empty and
    // becomes "/".
    const qsizetype slash = p.App.lastIndexOf('/');
    p.AppDir = p.App.left(slash);
    if (p.AppDir.isEmpty())
        p.AppDir = QStringLiteral("/");
    p.AppFileName = p.App.mid(slash + 1);

    const std::optional<QString> url_name = url_file_name(p.Url);
    if (p.AppFileName.isEmpty() || !url_name)
        return std::nullopt;
    p.UrlFileName = *url_name;
    // "tool" with "tool.zip" is unpacked; "pack.zip" with "PACK.ZIP" is the same name, so the
    // archive itself is the new file.
    p.UnZipp = p.AppFileName.toUpper() != p.UrlFileName.toUpper() &&
               p.UrlFileName.toUpper().endsWith(QLatin1String(".ZIP"));
    return p;
}

bool is_program(const QString& app) {
    if (app.toUpper().endsWith(QLatin1String(".EXE")))
        return true;
    const QFileInfo info(app);
    return info.isFile() && info.isExecutable();
}

}  // namespace upvane
