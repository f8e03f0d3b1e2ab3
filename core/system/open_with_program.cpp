/*
 * Checks a target, turns it into one URL and hands that to an opener. A local path or file URL
 * must exist and becomes an absolute file URL; a web address must have a host. The opener is
 * chosen at each call: a replacement if set, else the window library's under a GUI application,
 * else xdg-open. Refusals come before an opener is called and leave the result's URL empty.
 */
#include "core/system/open_with_program.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <atomic>

namespace zeter {

namespace {

// A static inside the function is built on first use, so an opener can be set even while other
// static objects are being built.
DesktopOpener& opener_slot() {
    static DesktopOpener opener;
    return opener;
}

// Kept apart from opener_slot, so that clearing a replacement brings this opener back.
DesktopOpener& window_opener_slot() {
    static DesktopOpener opener;
    return opener;
}

// By name: a program without windows loads no GUI library for this test.
bool default_open(const QUrl& url) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && app->inherits("QGuiApplication") && window_opener_slot()) return window_opener_slot()(url);
    return xdg_open(url);
}

OpenResult refused(const QString& error) { return {false, error, {}}; }

std::atomic<bool> g_handed_local_files{false};

}  // namespace

DesktopOpener set_desktop_opener(DesktopOpener opener) {
    DesktopOpener previous = std::move(opener_slot());
    opener_slot() = std::move(opener);
    return previous;
}

void set_window_desktop_opener(DesktopOpener opener) { window_opener_slot() = std::move(opener); }

bool xdg_open(const QUrl& url) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) return false;
    // Full encoding turns a space into %20. True means that xdg-open started, not that it found a
    // program for the URL.
    return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
}

bool handed_local_files() { return g_handed_local_files; }

OpenResult open_with_program(const QString& target) {
    if (target.trimmed().isEmpty()) return refused(QStringLiteral("Ni datoteke ali naslova za odpiranje."));
    for (QChar c : target)
        if (c == u'\n' || c == u'\r' || c == QChar(0))
            return refused(QStringLiteral("Ime za odpiranje vsebuje prelom vrstice ali nedovoljen znak."));

    QUrl url;
    // A scheme is two or more letters before a colon; anything else is a path.
    static const QRegularExpression scheme_re(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    // "C:/x" counts as a path, since one letter is no scheme. A file called "notes:1.txt" is taken
    // for scheme "notes" and refused, while "./notes:1.txt" is a path.
    const QRegularExpressionMatch m = scheme_re.match(target);
    if (m.hasMatch()) {
        const QString scheme = m.captured(1).toLower();
        if (scheme != u"http" && scheme != u"https" && scheme != u"file")
            return refused(QStringLiteral("Naslov s shemo \"%1\" se ne odpira.").arg(m.captured(1)));
        url = QUrl(target, QUrl::TolerantMode);
        if (!url.isValid()) return refused(QStringLiteral("Naslov %1 ni veljaven.").arg(target));
        if (scheme == u"file") {
            if (!url.host().isEmpty() && url.host() != u"localhost")
                return refused(QStringLiteral("Datoteka na drugem računalniku se ne odpira: %1").arg(target));
            const QString path = url.toLocalFile();
            if (path.isEmpty() || !QFileInfo::exists(path))
                return refused(QStringLiteral("Datoteka %1 ne obstaja.").arg(path.isEmpty() ? target : path));
            // Rebuilt from the path, the URL loses any query or fragment it came with.
            url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        } else if (url.host().isEmpty()) {
            // Reached by an address such as "https:page", which has a scheme but no host.
            return refused(QStringLiteral("Naslov %1 ni veljaven.").arg(target));
        }
    } else {
        const QFileInfo info(target);
        if (!info.exists()) return refused(QStringLiteral("Datoteka %1 ne obstaja.").arg(target));
        url = QUrl::fromLocalFile(info.absoluteFilePath());
    }

    // Set before the opener runs, so it stays true even when the start fails.
    if (url.isLocalFile()) g_handed_local_files = true;
    const bool started = opener_slot() ? opener_slot()(url) : default_open(url);
    if (!started) return {false, QStringLiteral("Programa za odpiranje %1 ni bilo mogoče zagnati.").arg(target), url};
    return {true, {}, url};
}

}  // namespace zeter
