/*
 * Runs the version commands of the main form, either by fetching programs from the version service
 * or by copying them from a folder. The interactive and the unattended service change both hand a
 * user and password to Tform_verzije_win, let it check the access, and go on only if it agrees.
 * They share the remembered login in the settings: the interactive one saves it, the unattended
 * one can only read it. The folder copy needs no service and puts files straight into the
 * installation folder, which is the process's current directory, so that directory must be right
 * when a command starts.
 */
#include "versions/version_commands.h"

#include "admin/files/program_files.h"
#include "admin/main_form.h"
#include "core/crypto/scramble_text.h"
#include "core/files/temp_files.h"
#include "core/partners/service_credentials.h"
#include "core/paths/server_names.h"
#include "core/settings/setting_change_log.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/user_interaction.h"
#include "paramdialog/ekran/form_ekran.h"
#include "versions/form_verzije_win.h"
#include "versions/kso_client.h"
#include "versions/version_files.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <deque>

namespace zeter::versions {

namespace {

// The last argument is true here and false in write_secret_setting, which makes its own log record
// so that the value stays out of it.
void write_text_setting(const QString& name, const QVariant& value) {
    write_setting(QString(), name, value, RegistryRoot::CurrentUser, false, true);
}

// Callers join folder and file name by plain concatenation, so the separator has to be there
// exactly once: "C:/app" becomes "C:/app/", while "C:/" stays as it is.
QString with_separator(QString folder) {
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// Read afresh on each call, so it follows any change of the current directory. A command that may
// change the directory has to take this value first.
QString installation_dir() { return with_separator(QDir::currentPath()); }

// What a valid user of the version service looks like.
const QString kValidServiceUser =
    QStringLiteral("Uporabnik je MERKO s tri- ali štirimestno številko stranke (na primer MERKO012).");

// Told before anything is asked when the version service has no address.
bool service_address_known() {
    if (version_service_address_known()) return true;
    show_error(QStringLiteral("Naslov storitve za menjavo verzij ni nastavljen: vpišite ga v nastavitve KSOX2, KSOX3 "
                              "in KSOX4 ali ga podajte programu z argumentom URLSERVER=https://..."));
    return false;
}

// Expects upper-case text; ask_service_login converts the entry before it calls this.
bool valid_service_user(const QString& upper) { return is_company_folder_name(upper) || is_default_service_user(upper); }

// The credentials dialog; false on Cancel. user comes back upper-cased.
bool ask_service_login(QWidget* owner, QString& user, QString& password) {
    paramdialog::TForm_ekran dialog(owner, QStringLiteral("Menjava verzije preko interneta"));
    // The dialog fills these two locals. The caller's user and password are assigned only after
    // both checks pass, so Cancel leaves them untouched.
    QString u, p;
    dialog.add_edit(QStringLiteral("Uporabnik"), u, user);
    dialog.add_password(QStringLiteral("Geslo"), p, password, 20);
    dialog.nastavi([] { edit_proxy_settings(); }, QStringLiteral("Nastavitve"), 1);
    // The same dialog is shown again after each error, so what was typed is kept. The user is
    // checked before the password, and one error is reported per round.
    for (;;) {
        if (dialog.ShowModal() != paramdialog::kPotrdi) return false;
        u = u.trimmed().toUpper();
        if (!valid_service_user(u)) {
            dialog.javi_napako(QStringLiteral("Pravilno vnesi uporabnika!\n") + kValidServiceUser, &u);
        } else if (p.isEmpty()) {
            dialog.javi_napako(QStringLiteral("Vnesi geslo uporabnika!"), &p);
        } else {
            break;
        }
    }
    user = u;
    password = p;
    return true;
}

}  // namespace

bool write_secret_setting(const QString& name, const QString& plain) {
    // An empty secret is stored as an empty string and not scrambled, which lets
    // read_secret_setting tell "no secret" from a scrambled one.
    const QString stored = plain.isEmpty() ? QString() : scramble_text(plain, false);
    // The old value must be read before the write, as it decides whether anything changed. The
    // scrambled forms are compared, a failed write logs nothing, and the log record carries only
    // the word "changed".
    const QString old = text_setting(name);
    if (!write_setting(QString(), name, stored, RegistryRoot::CurrentUser, false, false)) return false;
    if (old != stored && setting_change_logger)
        if (const auto record = setting_change_record(name, QString(), QStringLiteral("changed")))
            setting_change_logger(record->task, record->sub_task, record->code, record->description,
                                  record->description2);
    return true;
}

QString read_secret_setting(const QString& name) {
    const QString stored = text_setting(name);
    // Passes the same false flag as the scrambling in write_secret_setting; the two calls have to
    // stay a matching pair.
    return stored.isEmpty() ? QString() : unscramble_text(stored, false);
}

// CopyNewVersionFromFolder compares these codes with the upper-cased file name without ".exe", so
// "Wyrn.exe" matches "WYRN". A code with a lower-case letter would never match. The titles are
// decoded as UTF-8.
const std::vector<CopyProgram>& copy_program_table() {
    static const std::vector<CopyProgram> table = {
        {"WYRN", "Knjiga prejetih faktur (WYRN)"},
        {"HZU", "Potni nalogi (HZU)"},
        {"QUNTO", "Plače (QUNTO)"},
        {"QUNTOKE", "Plače-Kadrovska (Qunto-KE)"},
        {"TQV", "Lorvana (TQV)"},
        {"QOX", "Fakturiranje (QOX)"},
        {"NIRB", "Blagajna (NIRB)"},
        {"VEPIK", "Šolska evidenca (VEPIK)"},
        {"JQC", "Osnovna sredstva (JQC)"},
        {"CUQY", "Honorarji, pogodbe (CUQY)"},
        {"XEPH", "Nalogi (XEPH)"},
        {"ROQ", "Drobni inventar (ROQ)"},
        {"WEBQO", "WebQO"},
        {"YKAL", "Obresti (YKAL)"},
        {"BEF", "Poslovni informacijski sistem (BEF)"},
        {"WUD", "Materialno knjigovodstvo (WUD)"},
        {"NEZ", "Trgovska knjiga (NEZ)"},
        {"GOSV", "Rabljena vozila (GOSV)"},
        {"ZNIR", "Škofijska blagajna (ZNIR)"},
        {"LIZ", "Knjiga prometa (LIZ)"},
        {"QUNTOLT", "Plače Lite (QuntoLt)"},
        {"TQVLT", "Lorvana Lite (TqvLt)"},
        {"QOXLT", "Fakturiranje Lite (QoxLt)"},
        {"JQCLT", "Osnovna sredstva Lite (JqcLt)"},
        {"WYRNLT", "Knjiga prejetih faktur Lite (WyrnLt)"},
        {"SKEN", "Skeniranje dokumentov"},
        {"QOXM", "Fakturiranje Mini (QOXM)"},
        {"ZUZADUV", "Zuzaduv"},
        {"OMU", "Evidenca"},
        {"JQCPOPIS", "Osnovna sredstva Popis (JqcPopis)"},
    };
    return table;
}

void edit_proxy_settings() {
    // The stored values only prefill the dialog. The entries land in separate variables, so
    // nothing is written until the dialog is confirmed. A port that is missing or not a number
    // shows as 0.
    QString server = text_setting(QStringLiteral("PROXY_SERVER"));
    int port = read_setting(QString(), QStringLiteral("PROXY_PORT"), 0, false, RegistryRoot::CurrentUser).toInt();
    QString user = text_setting(QStringLiteral("PROXY_USER"));
    QString password = read_secret_setting(QStringLiteral("PROXY_PWD"));
    paramdialog::TForm_ekran dialog(nullptr, QStringLiteral("Nastavitve PROXY-ja"));
    QString new_server, new_user, new_password;
    int new_port = 0;
    dialog.add_edit(QStringLiteral("Proxy strežnik"), new_server, server);
    dialog.add_integer(QStringLiteral("Proxy vrata"), new_port, port);
    dialog.add_edit(QStringLiteral("Proxy uporabnik"), new_user, user);
    dialog.add_password(QStringLiteral("Proxy geslo"), new_password, password);
    if (dialog.ShowModal() != paramdialog::kPotrdi) return;
    write_text_setting(QStringLiteral("PROXY_SERVER"), new_server);
    write_text_setting(QStringLiteral("PROXY_PORT"), new_port);
    write_text_setting(QStringLiteral("PROXY_USER"), new_user);
    write_secret_setting(QStringLiteral("PROXY_PWD"), new_password);
    // Confirming also sets this switch to "N", the value OpenVersionChangeOverInternet puts in
    // place of a "D".
    write_text_setting(QStringLiteral("ZETER_OLD_DOWNLOAD"), QStringLiteral("N"));
}

void OpenVersionChangeOverInternet(QWidget* owner) {
    QString user = text_setting(QStringLiteral("VERZIJE_USER"));
    QString password = read_secret_setting(QStringLiteral("VERZIJE_GESLO"));
    // The default user's password is not remembered: a stored one is erased and the dialog opens
    // with an empty password field.
    if (is_default_service_user(user)) {
        password.clear();
        write_secret_setting(QStringLiteral("VERZIJE_GESLO"), QString());
    }
    if (!service_address_known()) return;
    if (!ask_service_login(owner, user, password)) return;
    if (text_setting(QStringLiteral("ZETER_OLD_DOWNLOAD"), QStringLiteral("N")) == u"D")
        write_text_setting(QStringLiteral("ZETER_OLD_DOWNLOAD"), QStringLiteral("N"));
    Tform_verzije_win window(owner);
    window.uporabnik = user;
    window.geslo = password;
    // Needs uporabnik and geslo set beforehand. When it leaves OKOdpriFormo false, the command
    // ends before the login is saved, so a refused password does not replace a working one.
    window.preglej_dostop();
    if (!window.OKOdpriFormo) return;
    // Kept only once the service has taken them.
    if (!is_default_service_user(user)) {
        write_text_setting(QStringLiteral("VERZIJE_USER"), user);
        write_secret_setting(QStringLiteral("VERZIJE_GESLO"), password);
    }
    window.ShowModal();
}

bool unattended_version_change(const QString& program, const QString& parameters, QWidget* owner) {
    const QString name = program.trimmed();
    // Only a bare "*.exe" name passes, since it is later joined to the installation folder and
    // turned into an archive name. A folder part, a leading dot and ".exe" alone are turned down.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.') ||
        !name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) {
        show_error(QStringLiteral("Neveljavno ime programa za menjavo verzije: ") + name);
        return false;
    }
    if (!service_address_known()) return false;
    QString user = text_setting(QStringLiteral("VERZIJE_USER"));
    QString password = read_secret_setting(QStringLiteral("VERZIJE_GESLO"));
    // Clearing the password sends the default user into the refusal below, the same as when no
    // login is stored.
    if (is_default_service_user(user)) password.clear();
    // Nobody answers a login dialog here: without a remembered login the change ends.
    if (user.isEmpty() || password.isEmpty()) {
        show_error(QStringLiteral("Menjava verzije programa %1 ni mogoča: prijava v storitev za menjavo verzij ni "
                                  "shranjena.\nPrijavite se enkrat z ukazom \"F3 Nova verzija (internet)\" kot "
                                  "uporabnik MERKO s številko stranke; privzeti uporabnik se ne shrani.")
                       .arg(name));
        return false;
    }
    const QString failed = QStringLiteral("Menjava verzije programa %1 ni uspela").arg(name);
    // Both results are copied out of the window, which is destroyed at the end of the inner block,
    // before the summary is shown and the program is started.
    bool replaced = false;
    QString failures;
    {
        Tform_verzije_win window(owner);
        window.uporabnik = user;
        window.geslo = password;
        window.preglej_dostop();
        if (!window.OKOdpriFormo) {
            show_error(failed + QStringLiteral(": prijava v storitev ali seznam programov ni uspel."));
            return false;
        }
        // The service lists archives, so the last four characters are exchanged: "Prog7.exe"
        // becomes "Prog7.zip". The window compares names without regard to case and narrows its
        // list to the match.
        window.OznaciProgramZaAvtoZamenjavo(name.left(name.size() - 4) + QStringLiteral(".zip"));
        window.show();
        // Must be set before AutomaticDownload starts the run. The window is shown without a modal
        // loop because that call drives the run itself, and its results are read right after it.
        window.AutomaticInstallCloseForm = true;
        window.AutomaticDownload();
        replaced = window.last_run_replaced;
        failures = window.last_failures.trimmed();
    }
    // The run's notice closes by itself; the summary stays in the log (standard error).
    if (!replaced) {
        show_error(failed + (failures.isEmpty() ? QStringLiteral(": program ni bil zamenjan.") : QStringLiteral(":\n") + failures));
        return false;
    }
    if (replaced && !parameters.isEmpty()) {
        const QString folder = installation_dir();
        // Takes the spelling found in the folder, which matters where file names are
        // case-sensitive.
        const QString file = find_file_any_case(folder, name);
        // The program is started detached, so it lives on when this process ends. splitCommand
        // keeps quoted parts together. A failed start only warns, and the result stays true
        // because the replacement itself succeeded.
        if (!QProcess::startDetached(folder + file, QProcess::splitCommand(parameters), current_company().exe_dir))
            show_warning(QStringLiteral("Programa %1 ni mogoče zagnati.").arg(file));
    }
    return replaced;
}

namespace {

// Every "*.exe" member of the ZIP under its bare name, unpacked aside and put in place whole
// one by one, the program (exe, which must be among them) last; a member keeps the spelling
// of a file already installed. True when all are in place.
bool copy_programs_from_zip(const QString& zip, const QString& folder, const QString& exe) {
    // Unpacking goes to a temporary folder, so a broken archive fails before any installed file is
    // touched. The folder and its contents are removed on every return.
    QTemporaryDir aside(QDir(temp_folder()).filePath(QStringLiteral("zeter-kopija-XXXXXX")));
    const QFileInfo archive(zip);
    if (!aside.isValid() || !unzip_archive(with_separator(archive.absolutePath()), with_separator(aside.path()),
                                           archive.fileName(), QStringLiteral("*.exe"), {.show_progress = true}))
        return false;
    QStringList members = QDir(aside.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const auto own = std::find_if(members.begin(), members.end(),
                                  [&](const QString& m) { return m.compare(exe, Qt::CaseInsensitive) == 0; });
    if (own == members.end()) return false;
    // Moves the program to the end and keeps the others in order: a, prog, z becomes a, z, prog.
    // If another member fails, the program itself is still the old one.
    std::rotate(own, own + 1, members.end());
    for (const QString& member : members) {
        const QString installed =
            member.compare(exe, Qt::CaseInsensitive) == 0 ? exe : find_file_any_case(folder, member);
        const QString name = installed.isEmpty() ? member : installed;
        if (name != member && !QFile::rename(aside.filePath(member), aside.filePath(name))) return false;
        // The first failure stops the loop. Members already copied stay in the installation
        // folder; they are not rolled back.
        if (!copy_program_file(with_separator(aside.path()), folder, name)) return false;
    }
    return true;
}

}  // namespace

void CopyNewVersionFromFolder(QWidget* owner) {
    // Taken before the dialog opens, because choosing a folder may change the current directory.
    // Both ways out of the dialog set it back to this value.
    const QString folder = installation_dir();
    struct Entry {
        QString exe;
        QString code;
        QString title;
        bool chosen = false;
    };
    std::deque<Entry> entries;
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.exe")});
    dir.setFilter(QDir::Files);
    for (const QString& file : dir.entryList()) {
        // This check guarantees the four-character ending that the next statement cuts off. A
        // program whose code is not in the table is not offered.
        if (!file.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) continue;
        const QString code = file.left(file.size() - 4);
        for (const CopyProgram& p : copy_program_table())
            if (code.toUpper() == QLatin1String(p.code)) entries.push_back({file, code, QString::fromUtf8(p.title)});
    }
    if (entries.empty()) {
        show_info(QStringLiteral("Ne najdem nobenega instaliranega programa\nza kopiranje nove verzije!"));
        return;
    }
    paramdialog::TForm_ekran dialog(owner, QStringLiteral("Kopiranje nove verzije programa"));
    // The dialog writes its ticks into e.chosen, so the entries must outlive it and must not be
    // moved or removed while it is in use.
    for (Entry& e : entries) dialog.add_checkbox(e.title, e.chosen, false);
    dialog.dodaj_text(QString());
    dialog.dodaj_text(QString());
    QString source;
    dialog.add_direktorij(QStringLiteral("Od kje kopiram novo verzijo"), source,
                          text_setting(QStringLiteral("Kopiram_verzijo_dir"), folder));
    for (;;) {
        if (dialog.ShowModal() != paramdialog::kPotrdi) {
            QDir::setCurrent(folder);
            return;
        }
        // An empty path would resolve to the current directory, hence the separate test for it.
        // The comparison with the installation folder uses canonical paths, so a link or a ".."
        // detour to the same folder is recognised too.
        const QString chosen = QDir(source.trimmed()).absolutePath();
        if (source.trimmed().isEmpty() || !QFileInfo(chosen).isDir())
            dialog.javi_napako(QStringLiteral("Mapa z novo verzijo ne obstaja!"), &source);
        else if (QFileInfo(chosen).canonicalFilePath() == QFileInfo(folder).canonicalFilePath())
            dialog.javi_napako(QStringLiteral("Nove verzije ni mogoče kopirati iz instalacijske mape!"), &source);
        else
            break;
    }
    write_text_setting(QStringLiteral("Kopiram_verzijo_dir"), source);
    QDir::setCurrent(folder);
    const QString from = with_separator(QDir(source.trimmed()).absolutePath());

    int chosen = 0;
    QStringList failed;
    for (const Entry& e : entries) {
        if (!e.chosen) continue;
        ++chosen;
        const QString zip = find_file_any_case(from, e.code + QStringLiteral(".zip"));
        const QString exe = find_file_any_case(from, e.exe);
        bool ok = false;
        // A ZIP named after the code wins over a loose program file. With neither in the source
        // folder ok stays false, and the title joins the failures.
        if (!zip.isEmpty()) {
            ok = copy_programs_from_zip(from + zip, folder, e.exe);
            if (!ok)
                show_error(QStringLiteral("Pri kopiranju nove verzije je prišlo do napake!\n") + e.title + u'\n' + from + zip);
        } else if (!exe.isEmpty() && exe == e.exe) {
            ok = copy_program_file(from, folder, exe);
        } else if (!exe.isEmpty()) {
            // Spelled otherwise in the source: put in place under the installed name.
            QTemporaryDir aside(QDir(temp_folder()).filePath(QStringLiteral("zeter-kopija-XXXXXX")));
            // Copied aside under the installed name first, because copy_program_file takes a
            // single name for both source and target. For example "WYRN.EXE" in the source
            // replaces an installed "Wyrn.exe".
            ok = aside.isValid() && QFile::copy(from + exe, aside.filePath(e.exe)) &&
                 copy_program_file(with_separator(aside.path()), folder, e.exe);
        }
        if (!ok) failed << e.title;
    }
    QDir::setCurrent(folder);
    // With nothing ticked the command ends without a message, though the source folder has already
    // been remembered.
    if (chosen == 0) return;
    // One failure is enough to keep the application running; programs copied successfully stay
    // replaced. Quitting is requested only when every chosen program was copied.
    if (!failed.isEmpty()) {
        show_error(QStringLiteral("Nova verzija ni bila kopirana za programe:\n") + failed.join(u'\n'));
        return;
    }
    show_info(QStringLiteral("Kopiranje programa zaključeno."));
    user_interaction().request_quit();
}

}  // namespace zeter::versions
