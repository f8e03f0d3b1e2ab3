/*
 * Turns the program's arguments into work and decides whether the program then ends and with which
 * exit code. dispatch_first_word finds the first word in the table of command words and passes it
 * to a helper, which checks the arguments, then whether the batch operation is filled, and only
 * then runs it. A default CommandOutcome lets the start go on, while one made by ended stops it.
 * The server-user words may stand at other positions and have their own loop. The runs_ functions
 * ask the same table without carrying anything out, so their conditions must agree with what the
 * dispatch does.
 */
#include "admin/command_line.h"

#include "admin/batch_operations.h"
#include "admin/command_words.h"
#include "admin/help_text.h"
#include "admin/program_globals.h"
#include "admin/secret_input.h"
#include "admin/server_users.h"
#include "core/paths/database_names.h"
#include "core/registration/registration_points.h"
#include "core/startup/service_passwords.h"
#include "core/state/company_state.h"
#include "core/ui/batch_run.h"
#include "core/ui/messages.h"

#include <cstdio>
#include <unistd.h>

namespace zeter {

namespace {

// A position past the end gives an empty text, so an omitted argument and an empty one are treated
// alike and no caller checks the count first.
QString arg(const QStringList& arguments, int i) { return arguments.value(i); }

// Three answers: an empty text is 0, "12" is 12, and "abc" is no value, which callers report as a
// usage error. Negative numbers pass and are left to the caller.
std::optional<int> number_or_empty(const QString& text) {
    if (text.isEmpty()) return 0;
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The first member says that the program ends. Returning {} instead means that the start goes on.
CommandOutcome ended(int code) { return {true, code}; }

// The outcome of an operation: its result and every failure it noted on the way.
CommandOutcome finished(bool ok) { return ended(ok && !batch_run_failed() ? kExitSuccess : kExitFailure); }

// Reached only after the arguments have been checked, so a mistyped command is reported as such
// even where the operation is not available.
CommandOutcome unavailable(const QString& word, const char* point, const char* what) {
    std::fputs(QStringLiteral("Zeter: %1: %2 (%3)\n")
                   .arg(word, point_unavailable(point), QLatin1String(what))
                   .toUtf8()
                   .constData(),
               stderr);
    return ended(kExitUsage);
}

CommandOutcome backup_copy(const QStringList& a) {
    // Characters 2 to 4 of the word: K12 is copy 12, K1234 copy 123.
    bool ok = false;
    const int n = arg(a, 0).mid(1, 3).toInt(&ok);
    if (!ok || n < 1) return ended(usage_error(QStringLiteral("%1: številka kopije mora biti celo število, večje od 0 (npr. K1).").arg(arg(a, 0))));
    if (!batch_operations().backup_copy) return unavailable(arg(a, 0), "batch.backup_copy", "kopije");
    return finished(batch_operations().backup_copy(n));
}

CommandOutcome auto_archive(const CommandWord& w, const QStringList& a) {
    const std::optional<ArchiveArguments> range = archive_arguments(a);
    if (!range)
        return ended(usage_error(QStringLiteral("%1 [Mapa] [P1 [P2]]: P1 in P2 morata biti številki podjetij.").arg(arg(a, 0))));
    // A to of 0 means that P2 was left out, so only a given P2 is compared: "7 3" is refused, "7"
    // alone passes.
    if (range->to > 0 && range->to < range->from)
        return ended(usage_error(QStringLiteral("%1: prva številka podjetja je večja od druge.").arg(arg(a, 0))));
    if (!batch_operations().auto_archive) return unavailable(arg(a, 0), "batch.auto_archive", "arhiviranje");
    // The braces fill ArchiveRequest in the order of its members. The two flags stand side by side
    // with the same type, so swapping them there would still compile.
    return finished(batch_operations().auto_archive({range->folder, w.all_companies, w.rewrite, range->from, range->to}));
}

QString example_name() { return database_file_name(QStringLiteral("Merko.fdb"), -1); }

// The checks of PRENOS source target, each failure with its own text. The paths keep
// their case (file names are case-sensitive here); the checks compare upper-cased.
CommandOutcome transfer(const QStringList& a) {
    const QString typed = arg(a, 1);
    const QString target = arg(a, 2);
    const QString fdb = database_file_name(QStringLiteral(".FDB"), -1).toUpper();
    const QString wrong_source = QStringLiteral("Parameter, od kje naj prenašam podatke, je napačen!\r\nVpiši npr.: \"1\\") + example_name();
    // The source must begin with a company folder, so its first character is a digit from 1 to 9.
    // This also turns away absolute paths and drive letters, which would be wrong behind the
    // installation folder.
    if (typed.isEmpty() || typed[0] < u'1' || typed[0] > u'9') return ended(usage_error(wrong_source));
    // Either separator may stand between the company folder and the file name.
    QString source = installation_folder() + typed;
    source.replace(u'\\', u'/');
    if (!source.toUpper().contains(fdb)) return ended(usage_error(wrong_source));
    if (!target.toUpper().contains(fdb))
        return ended(usage_error(QStringLiteral("Parameter, kam naj prenesem podatke, je napačen!\r\nVpiši npr.: \"f:\\merko\\1\\") +
                                 example_name()));
    const qsizetype cut = source.lastIndexOf(u'/');
    const QString file_name = source.mid(cut + 1);
    const QString folder = source.left(cut + 1);
    // Walks back from the last separator over the digits before it. For "/z/12/M.fdb" cut is 5 and
    // digits stops at 3, so the company is 12. A folder name that does not end in digits leaves an
    // empty text, which reads as 0 and is refused below, as is a number too large for an int.
    qsizetype digits = cut;
    while (digits > 0 && folder[digits - 1].isDigit()) --digits;
    const int company = folder.mid(digits, cut - digits).toInt();
    if (company == 0)
        return ended(usage_error(QStringLiteral("V parametru, od kje naj prenašam podatke, ne najdem zap. številke podjetja!\r\nVpiši npr.: \"C:\\Merko\\1\\") +
                                 example_name()));
    if (!batch_operations().transfer) return unavailable(arg(a, 0), "batch.transfer", "prenos podatkov");
    return finished(batch_operations().transfer({folder, file_name, target, company}));
}

// SERVISNO_GESLO n: service password n (1 to 4) from the first line of standard input,
// stored as its hash. The password is never written anywhere else, and never taken from
// the command line, which every process of the machine can read.
CommandOutcome service_password(const QStringList& a) {
    bool ok = false;
    const int which = arg(a, 1).toInt(&ok);
    // A third argument is refused too, so a password typed on the command line is not taken; the
    // message repeats only the command word.
    if (!ok || which < 1 || which > 4 || a.size() > 2)
        return ended(usage_error(QStringLiteral("%1 N: N je številka servisnega gesla od 1 do 4; geslo se prebere s "
                                                "standardnega vhoda.")
                                     .arg(arg(a, 0))));
    std::optional<QString> password =
        read_secret_line(STDIN_FILENO, QStringLiteral("Servisno geslo %1: ").arg(which));
    // Trimming serves only this test for an empty line. The password itself is passed on with its
    // blanks, and its buffer is overwritten on this way out as well as after storing.
    if (!password || password->trimmed().isEmpty()) {
        if (password) password->fill(u' ');
        return ended(usage_error(QStringLiteral("%1 %2: na standardnem vhodu ni gesla; nastavitev je ostala, kot je bila.")
                                     .arg(arg(a, 0), QString::number(which))));
    }
    const bool stored = set_service_password(which, *password);
    password->fill(u' ');
    if (!stored) {
        show_error(QStringLiteral("Servisnega gesla %1 ni bilo mogoče shraniti.").arg(which));
        return ended(kExitFailure);
    }
    return finished(true);
}

}  // namespace

// Texts written with line breaks for a dialog become one line on standard error. The exit code is
// returned so that callers can report and end in one expression.
int usage_error(const QString& text) {
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    std::fputs((QStringLiteral("Zeter: ") + line + u'\n').toUtf8().constData(), stderr);
    return kExitUsage;
}

// No value means that the start may go on. Only the first word is judged; later arguments belong
// to it and are checked by its own helper.
std::optional<int> refuse_unknown_first_word(const QStringList& arguments) {
    // An empty argument (a launcher's empty field) is no word at all.
    if (arguments.isEmpty() || arguments[0].trimmed().isEmpty() || find_command_word(arguments[0], 0))
        return std::nullopt;
    // A bare ? is a pattern to the shell: in a data folder it becomes the company folders "1", "2".
    QString text = QStringLiteral("Zeter: neznan parameter \"") + arguments[0] +
                   QStringLiteral(
                       "\".\nSeznam parametrov izpiše zeter '?' ali zeter /? (ukazna lupina sam ? zamenja "
                       "z imeni datotek in map z enim znakom, npr. mapami podjetij 1 in 2).\n\n");
    for (const QString& line : help_text_lines(program_globals().version_label)) text += line + u'\n';
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
    return kExitUsage;
}

// The second word decides between two forms. "3 7" after the command gives from 3 and to 7 with no
// folder, while "/arh 3" gives that folder, from 3 and to 0. A number below 1 is taken as a folder
// name, so "0" is a folder. The order of the two bounds is not checked here but in auto_archive.
std::optional<ArchiveArguments> archive_arguments(const QStringList& arguments) {
    ArchiveArguments r;
    const QString w2 = arg(arguments, 1);
    const std::optional<int> n2 = number_or_empty(w2);
    if (!w2.isEmpty() && (!n2 || *n2 < 1)) {
        r.folder = w2;
        const std::optional<int> from = number_or_empty(arg(arguments, 2));
        const std::optional<int> to = number_or_empty(arg(arguments, 3));
        if (!from || !to) return std::nullopt;
        r.from = *from;
        r.to = *to;
        return r;
    }
    const std::optional<int> to = number_or_empty(arg(arguments, 2));
    if (!to) return std::nullopt;
    // At this point n2 is 0 for an omitted word, otherwise at least 1.
    r.from = n2.value_or(0);
    r.to = *to;
    return r;
}

CommandOutcome dispatch_first_word(const QStringList& a) {
    if (a.isEmpty()) return {};
    const CommandWord* w = find_command_word(a[0], 0);
    if (!w) return {};
    switch (w->action) {
    case WordAction::BackupCopy: return backup_copy(a);
    case WordAction::SharedUser: {
        // The prefix SKUSER= is 7 characters long, so "skuser=ana" gives the user ANA. The name is
        // put into the current company's state and the program then starts normally.
        const QString user = a[0].toUpper().mid(7, 99).trimmed();
        if (user.isEmpty()) return ended(usage_error(QStringLiteral("SKUSER= potrebuje ime uporabnika.")));
        TPodatkiPodjetja& cc = current_company();
        cc.skupna_baza_uporabnikov = true;
        cc.user = user;
        cc.user_id = 0;
        return {};
    }
    case WordAction::AutoArchive: return auto_archive(*w, a);
    case WordAction::ArchiveSchedule:
        if (!batch_operations().archive_schedule) return unavailable(a[0], "batch.archive_schedule", "arhiv po urniku");
        // Unlike the other batch words, success does not end the program; only a failed start of
        // the schedule does.
        if (!batch_operations().archive_schedule()) return ended(kExitFailure);
        return {};
    case WordAction::EmbeddedArchive:
        // Without the old database it is no batch word: the program starts normally.
        if (arg(a, 1).isEmpty()) return {};
        if (arg(a, 2).isEmpty()) return ended(usage_error(QStringLiteral("ArhResFb4 StaraBaza NovaBaza: manjka NovaBaza.")));
        if (!batch_operations().embedded_archive_restore)
            return unavailable(a[0], "batch.embedded_archive_restore", "arhiv z vgrajenim strežnikom");
        // The paths as typed: upper-cased they would name other files here.
        return finished(batch_operations().embedded_archive_restore(arg(a, 1), arg(a, 2)));
    case WordAction::Transfer: return transfer(a);
    case WordAction::VersionChange:
        if (arg(a, 1).isEmpty()) return ended(usage_error(QStringLiteral("%1 ImeProg: manjka ime programa.").arg(a[0])));
        if (!batch_operations().version_change) return unavailable(a[0], "batch.version_change", "menjava verzije");
        // Only the program name is upper-cased. The parameters go on as typed and may be empty.
        return finished(batch_operations().version_change(arg(a, 1).toUpper(), arg(a, 2)));
    case WordAction::ServicePassword: return service_password(a);
    case WordAction::RenameDatabases:
        if (!batch_operations().rename_databases) return unavailable(a[0], "batch.rename_databases", "preimenovanje baz");
        return finished(batch_operations().rename_databases());
    // Words carried out elsewhere, such as those of run_server_user_words, end up here and leave
    // the start to go on.
    default: return {};
    }
}

// Goes through all positions, so several of these words can be carried out in one run. A failure
// does not stop the later ones, and a later success does not take the failure code back.
CommandOutcome run_server_user_words(const QStringList& arguments) {
    CommandOutcome outcome;
    for (int i = 0; i < arguments.size(); ++i) {
        const CommandWord* w = find_command_word(arguments[i], i);
        if (!w) continue;
        bool ok = true;
        switch (w->action) {
        case WordAction::MerkoUserIb: ok = install_merko_server_user(u'I', arguments); break;
        case WordAction::MerkoUserFb: ok = install_merko_server_user(u'F', arguments); break;
        case WordAction::PublicUser: ok = install_public_server_user(arguments); break;
        // This continues the for loop, not just the switch, so other words do not mark the outcome
        // as ending the program.
        default: continue;
        }
        outcome.ends = true;
        if (!ok || batch_run_failed()) outcome.exit_code = kExitFailure;
    }
    return outcome;
}

// True as soon as one word ends the program without needing anybody at the screen; Help does not
// count as such.
bool runs_unattended(const QStringList& arguments) {
    for (int i = 0; i < arguments.size(); ++i) {
        const CommandWord* w = find_command_word(arguments[i], i);
        if (!w || !w->ends_program || w->action == WordAction::Help) continue;
        // The server-user words ask their server in a dialog.
        if (w->action == WordAction::MerkoUserIb || w->action == WordAction::MerkoUserFb ||
            w->action == WordAction::PublicUser)
            continue;
        // Matches dispatch_first_word, where this word without an old database leads to a normal
        // start. The two conditions have to change together.
        if (w->action == WordAction::EmbeddedArchive && arguments.value(1).isEmpty()) continue;
        return true;
    }
    return false;
}

bool runs_without_windows(const QStringList& arguments) {
    if (arguments.isEmpty() || arguments[0].trimmed().isEmpty()) return false;
    const CommandWord* w = find_command_word(arguments[0], 0);
    // An unknown first word needs no window, because refuse_unknown_first_word answers it on
    // standard error.
    if (!w) return true;
    // The version change works through its window's objects, never shown.
    return w->action != WordAction::VersionChange && runs_unattended(arguments);
}

// The prefix is matched in either case and the first match decides: "gotoid= 12" gives 12. A value
// that is no number gives -1, the same as no such argument, and later ones are not looked at.
int goto_company_argument(const QStringList& arguments) {
    for (const QString& a : arguments) {
        if (!a.left(7).toUpper().startsWith(QLatin1String("GOTOID="))) continue;
        bool ok = false;
        const int n = a.mid(7).trimmed().toInt(&ok);
        return ok ? n : -1;
    }
    return -1;
}

}  // namespace zeter
