#include "backup/auto_archive/archive_restore.h"

#include "admin/attachments/attachment_list.h"
#include "admin/main_form.h"
#include "admin/data_folder.h"
#include "admin/files/program_files.h"
#include "admin/program_globals.h"
#include "backup/auto_archive/archive_rotation.h"
#include "backup/backup_engine.h"
#include "backup/database_archiver.h"
#include "backup/restore_unit.h"
#include "admin/stall_watch.h"
#include "core/files/unzip_files.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/paths/folder_slash.h"
#include "core/paths/merko_ini.h"
#include "core/state/company_state.h"
#include "core/settings/settings.h"
#include "core/system/private_files.h"
#include "core/system/data_folder_lock.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/binding/dataset_table_model.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

namespace zeter {

namespace {

constexpr std::size_t kMostArchives = 30;

const QString kinds[] = {QString(), QStringLiteral("Dnevni arhiv"), QStringLiteral("Tedenski arhiv"),
                         QStringLiteral("Mesečni arhiv"), QStringLiteral("Ročni arhiv")};

// Nobody else may be in a database that is restored; a check that cannot tell asks.
bool database_free(int company, const QString& file) {
    memdata::MemDataset list;
    create_attachment_list(list);
    const AttachmentCheck check = collect_company_database_attachments(company, QString(), file, list);
    if (check.result == UsersCheck::Found) {
        show_warning(QStringLiteral("Restavriranje ni mogoče: bazo ") + file + QStringLiteral(" uporablja še ") +
                     QString::number(check.rows) + QStringLiteral(" povezav. Naj vsi uporabniki zaprejo programe."));
        return false;
    }
    if (check.result == UsersCheck::Unknown)
        return ask_confirmation(QStringLiteral("Ni mogoče preveriti, ali je kdo v bazi ") + file + QStringLiteral(" (") +
                                    check.error.trimmed() + QStringLiteral(").\r\nAli jo vseeno restavriram?"),
                                QString(), false);
    return true;
}

// The backups a safety archive holds, unpacked for the restore into a folder of their own
// in the company's folder: a copy of what the archive keeps, so they go when the restore
// ends, whatever its outcome, and a killed run's are found by the folder's name.
class UnpackedBackups {
public:
    explicit UnpackedBackups(const QString& company_folder) : path_(make_unpacked_backups_folder(company_folder)) {}
    ~UnpackedBackups() {
        if (!path_.isEmpty()) QDir(path_).removeRecursively();
    }
    UnpackedBackups(const UnpackedBackups&) = delete;
    UnpackedBackups& operator=(const UnpackedBackups&) = delete;

    // With a trailing separator; empty when it could not be made.
    const QString& path() const { return path_; }
    // The name of an unpacked backup as the restore takes it in the company's folder.
    QString in_company_folder(const QString& name) const { return QDir(path_).dirName() + u'/' + name; }

private:
    QString path_;
};

struct SafetyChoice {
    std::size_t pick = 0;
    bool with_attachments = false;
};

// The archive ticked in the dialog and whether the attachments go too; nullopt: cancelled.
std::optional<SafetyChoice> choose_safety_archive(const std::vector<SafetyArchive>& archives, QWidget* parent) {
    // The dialog writes into these while it lives.
    std::deque<bool> chosen(archives.size(), false);
    bool with_attachments = false;
    paramdialog::TForm_ekran dialog(parent, QStringLiteral("Restavriranje vseh podatkov iz varnostnega arhiva"));
    // The two headings centred over the dialog's width, on caption panels.
    dialog.dodaj_text(QStringLiteral("Izberite enega od spodaj ponujenih obstoječih varnostnih arhivov."), 0, 0, true);
    dialog.dodaj_text(QStringLiteral("Če boste obkljukali več kot enega, bom izbral prvega med njimi."), 0, 0, true);
    dialog.dodaj_text(QStringLiteral(" "));
    for (std::size_t i = 0; i < archives.size(); ++i) {
        if (i > 0 && archives[i].kind != archives[i - 1].kind) dialog.dodaj_text(QStringLiteral(" "));
        dialog.add_checkbox(safety_archive_caption(archives[i]), chosen[i], false);
    }
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.dodaj_text(QStringLiteral("-"));
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.add_checkbox(QStringLiteral("Restavrira se tudi baza Merko-Priloge"), with_attachments, false);
    std::size_t pick = 0;
    for (;;) {
        if (dialog.ShowModal() == paramdialog::kPrekini) return std::nullopt;
        const auto ticked = std::count(chosen.begin(), chosen.end(), true);
        if (ticked == 1) {
            pick = static_cast<std::size_t>(std::find(chosen.begin(), chosen.end(), true) - chosen.begin());
            break;
        }
        dialog.javi_napako(QStringLiteral("Izberite (samo) enega od ponujenih varnostnih arhivov."), nullptr);
    }

    return SafetyChoice{pick, with_attachments};
}

// The chosen archive unpacked and restored in its steps, each wait a step of the run's
// bound; a step that fails has said why.
class ChosenRestore {
public:
    ChosenRestore(int company, const QString& folder, const QString& zip, bool with_attachments)
        : company_(company),
          folder_(folder),
          zip_(zip),
          with_attachments_(with_attachments),
          data_file_(company_database_path(-1, company)),
          attachments_file_(attachments_database_path(-1, company)),
          step_(QStringLiteral("Restavriranje ") + folder + QStringLiteral(": ")),
          archiver_(with_slash(installation_folder()), settings_ini_path()) {}
    SafetyRestore run();

private:
    bool databases_free();
    bool take_data_folder();
    void find_databases();
    bool journal_resolved() const;
    bool unpack(const UnpackedBackups& unpacked);
    bool mark_server();
    void restore_databases(const UnpackedBackups& unpacked);
    bool put_in_place();
    void tell_restored() const;
    // The cancel confirmed in the progress window: what was restored goes, the databases
    // stay as they were, said (true).
    bool stopped();
    void remove_partial() const;

    const int company_;
    const QString folder_, zip_;
    const bool with_attachments_;
    const QString data_file_, attachments_file_, step_;
    DatabaseArchiver archiver_;
    DataFolderLock lock_;
    QString db_folder_;  // where the databases are as files; empty: only through a server
    bool staged_ = false;
    QString data_name_, attachments_name_;  // what the restores write
    bool attachments_expected_ = false;
    bool data_ok_ = false, attachments_ok_ = false;
    TSplash splash_;  // the bar over the steps and the cancel, as the other long jobs have
};

bool ChosenRestore::databases_free() {
    stall_step(step_ + QStringLiteral("preverjanje uporabnikov baze ") + data_file_);
    if (!database_free(company_, data_file_)) return false;
    return !with_attachments_ || database_free(company_, attachments_file_);
}

// The safety archive writes the same backups in this folder.
bool ChosenRestore::take_data_folder() {
    const QString busy = lock_.take(installation_folder(), QStringLiteral("restavriranje podjetja ") + QString::number(company_) +
                                                               QStringLiteral(" iz varnostnega arhiva"));
    if (busy.isEmpty()) return true;
    show_error(busy);
    return false;
}

// Where the databases are as files: the company's folder or a server's data folder of this
// computer. Empty: only through a server of another computer, which replaces them one by
// one. What a killed restore of this company left: its journal finished, its parts
// removed, said.
void ChosenRestore::find_databases() {
    db_folder_ = archiver_.local_database_folder(company_);
    staged_ = !db_folder_.isEmpty();
    const QString recovered =
        recover_company_restore(company_, folder_, staged_ ? db_folder_ : folder_, {data_file_, attachments_file_});
    if (!recovered.isEmpty()) show_warning(recovered);
    data_name_ = staged_ ? staged_restore_name(data_file_) : data_file_;
    attachments_name_ = staged_ ? staged_restore_name(attachments_file_) : attachments_file_;
}

// A journal left unresolved says what stands where; a new restore would write over it.
bool ChosenRestore::journal_resolved() const {
    if (!restore_journal_left(staged_ ? db_folder_ : folder_)) return true;
    show_error(
        QStringLiteral("Restavriranje podatkov iz varnostnega arhiva NI mogoče: dnevnik prekinjenega "
                       "restavriranja ostaja nerešen."));
    return false;
}

bool ChosenRestore::unpack(const UnpackedBackups& unpacked) {
    if (unpacked.path().isEmpty() ||
        !unzip_archive(folder_, unpacked.path(), zip_, QStringLiteral("*.mrk"), {.show_progress = true})) {
        show_error(QStringLiteral("Ne morem odzipati datoteke \"") + folder_ + zip_ + QStringLiteral("\"!"));
        return false;
    }
    // The unpacked backups are no wider than the archive they came from.
    for (const QString& name : QDir(unpacked.path()).entryList({QStringLiteral("*.mrk")}, QDir::Files))
        restrict_file(unpacked.path() + name, access_like(folder_ + zip_));
    attachments_expected_ =
        with_attachments_ && QFileInfo::exists(unpacked.path() + QStringLiteral("kopija_priloge.mrk"));
    return true;
}

// Through a server that replaces the databases one by one: marked, for the next start to
// tell what stands.
bool ChosenRestore::mark_server() {
    if (staged_) return true;
    const QString server = archiver_.database_folder(company_, false);
    QStringList marked{server + data_file_};
    if (attachments_expected_) marked << server + attachments_file_;
    QString why;
    if (mark_server_restore(folder_, marked, &why)) return true;
    show_error(why);
    return false;
}

void ChosenRestore::restore_databases(const UnpackedBackups& unpacked) {
    stall_step(step_ + QStringLiteral("restavriranje baze ") + data_file_);
    // Each restore a quarter of the bar, moving with its tables.
    double step_at = 1;
    archiver_.run_share = [this, &step_at](double share) { splash_.SetProgress(step_at + share, 4); };
    splash_.SetProgress(1, 4);
    data_ok_ =
        archiver_.restore_database(folder_, data_name_, company_,
                                   unpacked.in_company_folder(QStringLiteral("kopija.mrk")), {.show_messages = true});
    // A server replaces the databases one by one: there the attachments follow the data whatever comes.
    if (data_ok_ && attachments_expected_ && !(staged_ && splash_.Cancelled)) {
        stall_step(step_ + QStringLiteral("restavriranje baze ") + attachments_file_);
        step_at = 2;
        splash_.SetProgress(2, 4);
        attachments_ok_ = archiver_.restore_database(folder_, attachments_name_, company_,
                                                     unpacked.in_company_folder(QStringLiteral("kopija_priloge.mrk")),
                                                     {.show_messages = true});
    }
    archiver_.run_share = {};
    splash_.SetProgress(3, 4);
    if (!staged_) clear_server_restore_mark(folder_);
}

void ChosenRestore::remove_partial() const {
    remove_restore_leftovers(staged_ ? db_folder_ : folder_,
                             {data_file_, attachments_file_, data_name_, attachments_name_}, true);
}

bool ChosenRestore::stopped() {
    if (!splash_.Cancelled) return false;
    if (staged_) {
        remove_partial();
        // Under their staged names the restored databases stand apart from the company's.
        for (const QString& name : {data_name_, attachments_name_}) QFile::remove(db_folder_ + name);
    }
    splash_.Done();
    show_info(
        QStringLiteral("Restavriranje podatkov iz varnostnega arhiva je bilo prekinjeno; podatki in priloge "
                       "ostanejo, kot so bili."));
    return true;
}

// Restored and verified under names no program opens: in place together. Data without
// the attachments that belong to them would not go together: both stay as they were.
bool ChosenRestore::put_in_place() {
    if (data_ok_ && staged_ && attachments_expected_ && !attachments_ok_) {
        recover_company_restore(company_, folder_, db_folder_, {data_file_, attachments_file_});
        show_error(QStringLiteral("Restavriranje podatkov iz varnostnega arhiva NI uspelo!\r\nNapaka je pri "
                                  "restavriranju prilog; podatki in priloge ostanejo, kot so bili."));
        return false;
    }
    if (data_ok_ && staged_) {
        QStringList names{data_file_};
        if (attachments_ok_) names << attachments_file_;
        stall_step(step_ + QStringLiteral("zamenjava baz"));
        QString why;
        data_ok_ = put_restored_in_place(db_folder_, names, &why);
        // A rename that failed: tried once more; what then stands is said.
        if (!data_ok_) {
            const RestoreRecovery again = finish_restore_journal(db_folder_, names);
            data_ok_ = again.journal && again.as_before.isEmpty() && again.error.isEmpty();
            if (!data_ok_)
                show_error(why + QStringLiteral("\r\n") +
                           restore_recovery_text(again, QStringLiteral("podjetja ") + QString::number(company_)));
        }
    }
    if (data_ok_) return true;
    show_error(QStringLiteral("Restavriranje podatkov iz varnostnega arhiva NI uspelo!\r\nNapaka je pri restavriranju podatkov."));
    return false;
}

void ChosenRestore::tell_restored() const {
    show_info(QStringLiteral("POZOR!!\r\n") +
              (attachments_ok_ ? QStringLiteral("Restavriranje podatkov in prilog je končano.")
                               : QStringLiteral("Restavriranje podatkov je končano.")) +
              QStringLiteral("\r\nČe med restavriranjem ni bil nihče v podatkovni bazi MERKO,"
                             "\r\npotem so se podatki restavrirali uspešno, v nasprotnem primeru"
                             "\r\npa ne. Preverite in če se podatki niso restavrirali, potem vi"
                             "\r\n(in ostali uporabniki v mreži) zaprite vse Merko-Windos programe"
                             "\r\nin ponovite postopek restavriranja."));
}

SafetyRestore ChosenRestore::run() {
    if (!databases_free() || !take_data_folder()) return SafetyRestore::Refused;
    find_databases();
    if (!journal_resolved()) return SafetyRestore::Refused;
    // A run that stalls leaves its partial databases to no one: they go with it (a stopped
    // server still holds them). What it staged, the next start's journal check finds.
    const StallCleanup partial([this] { remove_partial(); });
    stall_step(step_ + QStringLiteral("razširjanje arhiva ") + zip_);
    splash_.Init(QStringLiteral("Restavriranje podatkov iz varnostnega arhiva ") + folder_ + zip_, true);
    splash_.SetProgress(0, 4);
    archiver_.spl = &splash_;
    const UnpackedBackups unpacked(folder_);
    if (!unpack(unpacked)) return SafetyRestore::Failed;
    // Nothing is replaced yet: a cancel leaves all as it was.
    if (stopped()) return SafetyRestore::Cancelled;
    if (!mark_server()) return SafetyRestore::Failed;
    restore_databases(unpacked);
    // Staged, nothing stands in place until both go in together.
    if (staged_ && stopped()) return SafetyRestore::Cancelled;
    splash_.Done();
    if (!put_in_place()) return SafetyRestore::Failed;
    tell_restored();
    return SafetyRestore::Restored;
}

SafetyRestore restore_chosen_archive(int company, const QString& folder, const QString& zip, bool with_attachments) {
    return ChosenRestore(company, folder, zip, with_attachments).run();
}

}  // namespace

std::vector<SafetyArchive> list_safety_archives(const QString& company_folder, int company) {
    std::vector<SafetyArchive> out;
    const QString code = archive_company_code(company);
    const QStringList patterns = {"mq_" + code + "_d*.zip", "mq_" + code + "_t*.zip", "mq_" + code + "_m*.zip",
                                  QStringLiteral("podw.zip")};
    const QDir dir(company_folder);
    for (int k = 0; k < patterns.size() && out.size() < kMostArchives; ++k) {
        for (const QFileInfo& f : dir.entryInfoList({patterns[k]}, QDir::Files, QDir::Name)) {
            if (out.size() >= kMostArchives) break;
            out.push_back({k + 1, f.fileName(), f.lastModified().date()});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const SafetyArchive& a, const SafetyArchive& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.date < b.date;
    });
    return out;
}

QString safety_archive_caption(const SafetyArchive& a) {
    return kinds[std::clamp(a.kind, 1, 4)] + QStringLiteral("  z dne  ") + a.date.toString(QStringLiteral("dd.MM.yyyy")) +
           QStringLiteral("  (") + a.file_name + u')';
}

SafetyRestore restore_from_safety_archive(int company, QWidget* parent) {
    const QString folder = with_slash(installation_folder()) + QString::number(company) + u'/';
    if (company < 1 || !QFileInfo(folder).isDir()) {
        show_info(QStringLiteral("Na imeniku \"") + folder + QStringLiteral("\" trenutno še ni nobenih podatkov."));
        return SafetyRestore::NothingToRestore;
    }
    const std::vector<SafetyArchive> archives = list_safety_archives(folder, company);
    if (archives.empty()) {
        show_info(QStringLiteral("Ne obstaja noben varnostni arhiv za restavriranje podatkov."));
        return SafetyRestore::NothingToRestore;
    }
    const std::optional<SafetyChoice> choice = choose_safety_archive(archives, parent);
    if (!choice) return SafetyRestore::Cancelled;
    // Every wait on the server below has its bound: at the limit the run ends the program.
    StallGuard guard(stall_limit_ms(), {QStringLiteral("Restavriranje podatkov iz varnostnega arhiva NI uspelo!"),
                                        QStringLiteral("restavriranje je prekinjeno")});
    return restore_chosen_archive(company, folder, archives[choice->pick].file_name, choice->with_attachments);
}

int read_company_names(const QByteArray& text, memdata::MemDataset& companies) {
    companies.empty_table();
    int added = 0;
    // Valid UTF-8 as it is, any other text in the suite's Windows-1250.
    for (QString line : decode_ini_bytes(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const qsizetype semicolon = line.indexOf(u';');
        if (semicolon < 0) continue;
        bool number_ok = false;
        const int number = line.left(semicolon).trimmed().toInt(&number_ok);
        if (!number_ok || number < 1) continue;
        QString name = line.mid(semicolon + 1);
        const qsizetype next = name.indexOf(u';');
        if (next >= 0) name.remove(next, 1);
        if (companies.append_record({number, name})) ++added;
    }
    return added;
}

void restore_company_names_from_archive(Tform_zeti_v2& form) {
    QString folder;
    {
        paramdialog::TForm_ekran dialog(&form, QStringLiteral("Restore nazivov podjetij iz skupnega varnostega arhiva"));
        dialog.add_direktorij(QStringLiteral("Pot, kjer se nahajajo podatki"), folder,
                              read_setting(QString(), QStringLiteral("arhiv_pot"), QStringLiteral("c:\\")).toString());
        for (;;) {
            if (dialog.ShowModal() == paramdialog::kPrekini) return;
            if (folder.trimmed().isEmpty()) {
                dialog.javi_napako(QStringLiteral("Kje se nahajajo podatki?"), &folder);
                continue;
            }
            break;
        }
    }
    const QString zip = with_slash(folder.trimmed()) + QStringLiteral("mq_arhiv.zip");
    if (!QFileInfo(zip).isFile()) {
        show_error(QStringLiteral("Datoteka \"") + zip + QStringLiteral("\" ne obstaja!") +
                   QStringLiteral("\r\n\r\nSkupni varnostni arhiv mq_arhiv.zip hrani datoteko firme.mrk s številkami in "
                                  "nazivi podjetij (vrstica \"številka;naziv;\"). Ta program ga ne izdeluje: izberite mapo, "
                                  "v katero so ga shranili drugi programi Merko."));
        return;
    }
    // Read out in a folder of its own, so that nothing of the archive lands elsewhere.
    QTemporaryDir unpacked;
    const QString result = unpacked.isValid() ? unzip_files(QStringLiteral("firme.mrk"), zip, unpacked.path())
                                              : QStringLiteral("Ni začasne mape.");
    if (result != QLatin1String("OK")) {
        show_error(result, QStringLiteral("Napaka pri odpiranju arhiva:"));
        return;
    }
    QFile names(unpacked.path() + QStringLiteral("/firme.mrk"));
    if (!names.exists()) {
        show_error(QStringLiteral("V arhivu ne najdem datoteke \"firme.mrk\"!"));
        return;
    }
    if (!names.open(QIODevice::ReadOnly)) {
        show_info(QStringLiteral("Napaka! Datoteka \"firme.mrk\" ne obstaja!"));
        return;
    }
    const QByteArray text = names.readAll();
    read_company_names(text, form.mtFirme());
    form.set_modified(true);
    form.model()->reload();
    form.mtFirme().first();
}

}  // namespace zeter
