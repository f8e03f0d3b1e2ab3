/*
 * Opens the program's help document in an external CHM viewer. open_help_topic works out the
 * document's path, has help_viewer_command choose the viewer and its arguments, and starts it as a
 * separate process. Failures come back as false with a text for the user, which show_help_topic
 * puts in a warning.
 */
#include "forms/base/help_viewer.h"

#include "core/files/help_file.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace zeter {

namespace {

const QString kViewerSetting = QStringLiteral("PREGLEDOVALNIK_POMOCI");

QString program_file_name() {
    const QString name = current_company().ime_programa;
    return name.isEmpty() ? QStringLiteral("Zeter") : name;
}

// A topic of 0 or less stands for the table of contents.
QString topic_text(int topic) {
    return QStringLiteral("Tema pomoči: ") + (topic > 0 ? QString::number(topic) : QStringLiteral("kazalo"));
}

QString what_was_asked(const QString& document, int topic) {
    return QStringLiteral("Dokument pomoči: ") + document + u'\n' + topic_text(topic);
}

// A program name is looked up on the PATH; a path must name an executable file.
QString find_program(const QString& program) {
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

}  // namespace

// The folder /opt/app and an empty program name give /opt/app/Zeter.chm; with an empty folder the
// path is relative to the working directory.
QString help_document_path() {
    QString folder = current_company().exe_dir;
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder + program_file_name() + QStringLiteral(".chm");
}

// command is filled in on success alone; on failure the caller's object stays as it was. error may
// be null.
bool help_viewer_command(const QString& document, int topic, HelpViewerCommand& command, QString* error) {
    const QString chosen =
        read_setting(QString(), kViewerSetting, QString(), true, RegistryRoot::CurrentUser).toString().trimmed();
    QString program;
    // A viewer named in the setting is binding: if it cannot be found the call fails and does not
    // fall back to the others, so the user learns that the setting does not work.
    if (!chosen.isEmpty()) {
        program = find_program(chosen);
        if (program.isEmpty()) {
            if (error)
                *error = QStringLiteral("Pregledovalnika pomoči \"%1\" iz nastavitve %2 ni mogoče najti.\n")
                             .arg(chosen, kViewerSetting) +
                         what_was_asked(document, topic);
            return false;
        }
    } else {
        // The order is the preference: xchm is taken when both are installed, as it can go
        // straight to a topic.
        for (const char* name : {"xchm", "kchmviewer"}) {
            program = find_program(QLatin1String(name));
            if (!program.isEmpty()) break;
        }
        if (program.isEmpty()) {
            if (error)
                *error = QStringLiteral("Za prikaz pomoči ni nameščen noben pregledovalnik datotek CHM.\n") +
                         what_was_asked(document, topic) +
                         QStringLiteral("\nNamestite paket xchm ali kchmviewer (apt install xchm) ali v nastavitvi "
                                        "%1 navedite svoj program.")
                             .arg(kViewerSetting);
            return false;
        }
    }
    command.program = program;
    // Clears what an earlier use left behind. Topic 120 in xchm gives --contextid=120 followed by
    // the document; a full path ending in xchm counts as well, since the file name is compared.
    command.arguments.clear();
    // Only xchm opens a topic by its number; the others show the document's contents.
    if (topic > 0 && QFileInfo(program).fileName() == u"xchm")
        command.arguments << QStringLiteral("--contextid=") + QString::number(topic);
    command.arguments << document;
    return true;
}

bool open_help_topic(int topic, QString* error) {
    const QString document = help_document_path();
    // The outcome is not looked at here; the isFile test below decides, and it also turns down a
    // folder of that name.
    if (!QFileInfo::exists(document)) extract_help_file(program_file_name());
    HelpViewerCommand command;
    QString no_viewer;
    // The viewer is looked up before the document is checked, so the message about a missing
    // document can also say which viewer was found or that there is none.
    const bool viewer = help_viewer_command(document, topic, command, &no_viewer);
    if (!QFileInfo(document).isFile()) {
        if (error)
            *error = QStringLiteral("Dokumenta pomoči ni: datoteka %1 ne obstaja (dokument pomoči je v podatkovni mapi, "
                                    "ime programa s končnico .chm).\n").arg(document) +
                     topic_text(topic) + u'\n' +
                     (viewer ? QStringLiteral("Pregledovalnik pomoči: ") + command.program
                             : no_viewer.section(u'\n', 0, 0) + QStringLiteral(" Namestite paket xchm ali kchmviewer."));
        return false;
    }
    if (!viewer) {
        if (error) *error = no_viewer;
        return false;
    }
    // Started detached, so the viewer stays open when the program ends.
    if (!QProcess::startDetached(command.program, command.arguments)) {
        if (error)
            *error = QStringLiteral("Pregledovalnika pomoči %1 ni bilo mogoče zagnati.\n").arg(command.program) +
                     what_was_asked(document, topic);
        return false;
    }
    return true;
}

void show_help_topic(int topic) {
    QString error;
    if (!open_help_topic(topic, &error)) show_warning(error);
}

}  // namespace zeter
