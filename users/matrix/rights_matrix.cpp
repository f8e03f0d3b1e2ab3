/*
 * Builds an in-memory matrix of users, companies and programs with the rights each user holds, and
 * offers lookups and edits on it. The lists are counted from 1, slot 0 is a placeholder, and an
 * index of 0 means not found. Companies, program codes and users are loaded first; the rights rows
 * are then attached to them and the gaps filled with blank entries. BuildUserMatrix and
 * PisiUserProgramPravice change only memory, but loading can write to the database when it takes
 * repeated lines out of a right's notes.
 */
#include "users/matrix/rights_matrix.h"

#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "users/line_break.h"

#include <QCollator>
#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace zeter {

namespace {

}  // namespace

// The fallback of warn_when_no_users, for when neither users nor programs were found.
const QStringList& default_program_codes() {
    static const QStringList codes{"CUQY", "NIR", "ROQ", "OMU",    "QO",  "TQ", "WYRN",  "LIZ", "WUD",
                                   "ZIGMAR", "YKA", "JQ", "QUNTO", "HZU", "GOSV", "XEPH", "VEPI", "NEZ"};
    return codes;
}

// Expects the file name in upper case without its extension. An unknown name gives an empty
// string, which the caller skips; HAQP is the one name whose code differs, giving HAQ.
QString program_of_executable(const QString& file_name) {
    static const QHash<QString, QString> known{{"ROQ", "ROQ"}, {"XEPH", "XEPH"}, {"DUTR", "DUTR"},
                                               {"KYF", "KYF"}, {"YQ", "YQ"},     {"VRIL", "VRIL"},
                                               {"HAQP", "HAQ"}, {"ZOLT", "ZOLT"}};
    return known.value(file_name);
}

// Lines are compared trimmed and without regard to case, and the first spelling stays: "Abc", "X",
// "ABC" gives "Abc", "X" and sets removed to true. DodajPopraviProgram uses that flag to decide
// whether the stored row has to be rewritten.
QString remove_duplicate_note_lines(const QString& notes, bool* removed) {
    QStringList kept;
    QSet<QString> seen;
    bool any = false;
    for (const QString& line : text_lines(notes)) {
        const QString t = line.trimmed();
        if (t.isEmpty()) continue;
        const QString key = t.toUpper();
        if (seen.contains(key)) {
            any = true;
            continue;
        }
        seen.insert(key);
        kept << t;
    }
    if (removed) *removed = any;
    // Without a repeat the text keeps its blank lines and inner spacing; it is rebuilt from the
    // trimmed lines only when a line was dropped.
    return any ? kept.join(users::kCrLf).trimmed() : notes.trimmed();
}

RightsMatrix::RightsMatrix(QString connection_name) : connection_(std::move(connection_name)) {}

void RightsMatrix::BeriSeznamPodjetij() {
    for (RecFirme& f : read_company_list(connection_)) BufFirme.push_back(std::move(f));
}

void RightsMatrix::add_program(const QString& code) {
    const QString c = code.toUpper();
    // The search starts behind the placeholder, so a hit is at least 1 and a miss gives -1.
    if (c.isEmpty() || BufProgrami.indexOf(c, 1) > 0) return;
    BufProgrami << c;
}

// Gathers codes from the site's list, the executables in the folder and the rights in use.
// add_program drops repeats and the list is sorted at the end, so the order of the sources does
// not show in the result.
void RightsMatrix::BeriSeznamProgramov() {
    for (qsizetype i = 1; i < SiteProgramCodes.size(); ++i) add_program(SiteProgramCodes[i]);
    const QDir folder(WorkingFolder.isEmpty() ? QDir::currentPath() : WorkingFolder);
    // "*.exe" in any letter case, as the original file system matched it.
    for (const QString& name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name)) {
        if (!name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) continue;
        QString base = name.toUpper();
        // The suffix test above guarantees that indexOf finds a match: "haqp.exe" becomes
        // "HAQP.EXE" and then "HAQP".
        base.remove(base.indexOf(QLatin1String(".EXE")), 4);
        const QString code = program_of_executable(base);
        if (!code.isEmpty()) add_program(code);
    }
    bool ok = true;
    for (const QString& code : read_program_codes_in_use(connection_, &ok)) add_program(code);
    // Without the rights table one error is enough: the rights are not read either.
    rights_unreadable_ = !ok;
    // Slot 0 stays in front. BeriPraviceUporabnikov sorts each company's programs by the same
    // plain comparison, so both run in the same order.
    std::sort(BufProgrami.begin() + 1, BufProgrami.end());
}

// Firme stays empty here; the companies are added with the user's first right, or at the end of
// BeriPraviceUporabnikov for a user without rights.
void RightsMatrix::BeriSeznamUporabnikov() {
    for (UserRecord& r : read_user_records(connection_)) {
        RecUporabnikFirmeProgrami u;
        u.Naziv = r.naziv;
        u.WinUser = r.win_user;
        u.HashGeslo = r.geslo;
        u.Ime = r.ime;
        u.Priimek = r.priimek;
        u.GSM = r.gsm;
        u.EMail = r.email;
        u.ObvSprGesla = r.obv_spr_gesla;
        u.DatSprGesla = r.dat_spr_gesla;
        u.Neaktiven = r.neaktiven;
        Users.push_back(std::move(u));
    }
}

// Slot f of Firme stands for slot f of BufFirme, so one company index serves both.
void RightsMatrix::give_companies(RecUporabnikFirmeProgrami& user) const {
    user.Firme.resize(BufFirme.size());
    for (std::size_t f = 1; f < BufFirme.size(); ++f) user.Firme[f].Stevilka = BufFirme[f].Sifra;
}

// Reads the rights in one pass, sorts the users and then completes each of them to the full set of
// companies and programs. When the rights table could not be read, the pass is skipped and the
// users get blank entries only. Without a splash from the caller it opens its own and closes it at
// the end.
void RightsMatrix::BeriPraviceUporabnikov(TSplash* progress) {
    std::optional<TSplash> own;
    TSplash* splash = progress;
    if (!splash) {
        own.emplace();
        own->Init(QStringLiteral("Trenutek..."));
        splash = &*own;
    }
    splash->SetText(QStringLiteral("Branje pravic uporabnikov..."), true);

    if (!rights_unreadable_) {
        // The first index of every name: the linear search's answer without its cost.
        QHash<QString, int> first_index;
        // Running downwards lets a lower index overwrite a higher one: a name at 5 and 2 ends up
        // as 2, the same answer FindUser gives.
        for (int i = MaxUsers(); i >= 1; --i) first_index.insert(Users[static_cast<std::size_t>(i)].Naziv, i);
        const auto find_user = [&](const QString& name, int hint) {
            if (hint > 0 && hint <= MaxUsers() && Users[static_cast<std::size_t>(hint)].Naziv == name) return hint;
            return first_index.value(name, 0);
        };

        bool first_row = true;
        bool have_group = false;
        int group = 0;
        int company_ix = 0;
        int previous_company_ix = 0;
        int user_hint = 0;
        RightsReadHooks hooks;
        hooks.company_known = [&](int firma) {
            if (first_row) {
                splash->SetText(QStringLiteral("Branje uporabnikov za podjetje..."));
                first_row = false;
            }
            // group starts at 0, so have_group is needed to let a first row of company 0 count as
            // a new group.
            if (!have_group || firma != group) {
                have_group = true;
                group = firma;
                user_hint = 0;
                // The search goes on from the last company found, so it relies on the rows coming
                // in the order of BufFirme.
                company_ix = FindCompany(firma, previous_company_ix);
                if (company_ix > 0) {
                    previous_company_ix = company_ix;
                    splash->SetProgress(company_ix, MaxBufFirme());
                    splash->SetText(QStringLiteral("Branje uporabnikov za podjetje: ") + QString::number(firma) +
                                    QStringLiteral("..."));
                }
            }
            return company_ix > 0;
        };
        // Uses the company_ix that company_known set last, so that hook has to run before this one
        // for a new company.
        hooks.use = [&](const RightRow& row) {
            const int ux = find_user(row.naziv, user_hint);
            user_hint = ux;
            // A right whose user name is not among the users is left out of the matrix.
            if (ux == 0) return;
            RecUporabnikFirmeProgrami& user = Users[static_cast<std::size_t>(ux)];
            // DodajPopraviProgram rejects a company index beyond Firme, so the companies must be
            // there before the call.
            if (user.Firme.empty()) give_companies(user);
            RecUporabnikProgram e;
            e.ImeProg = row.ime_programa;
            e.Menuji = row.menuji;
            e.Opombe = row.opombe;
            e.SifraSqlStavka = row.sifra_sql_stavka;
            e.DovoljeniIzpisi = row.dovoljeni_izpisi;
            if (row.opombe_cut) {
                cut_notes << row.naziv + QStringLiteral(" / ") + QString::number(row.firma) + QStringLiteral(" / ") +
                                 row.ime_programa;
                // The cleaned notes would lose the part not read: this row keeps its text.
                DodajPopraviProgram(ux, company_ix, e, false, QString());
                return;
            }
            // The code is passed on as the row spells it, for writing back cleaned notes, while
            // the entry itself gets it in upper case.
            DodajPopraviProgram(ux, company_ix, e, false, row.ime_programa);
        };
        read_rights(connection_, hooks);
    }
    if (!cut_notes.isEmpty())
        show_warning(QString::fromUtf8("Opombe spodnjih pravic so daljše od 6000 znakov. Prebranih je prvih 6000 "
                                       "znakov, zapisi v bazi ostanejo nespremenjeni:\r\n") +
                     cut_notes.join(users::kCrLf));

    splash->SetText(QStringLiteral("Sortiranje uporabnikov..."), true);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sorting has to wait until the rights are read, because first_index and user_hint hold
    // positions in the unsorted list.
    std::stable_sort(Users.begin() + 1, Users.end(),
                     [&](const RecUporabnikFirmeProgrami& a, const RecUporabnikFirmeProgrami& b) {
                         return collator.compare(a.Naziv, b.Naziv) < 0;
                     });
    for (std::size_t u = 1; u < Users.size(); ++u) {
        RecUporabnikFirmeProgrami& user = Users[u];
        const std::size_t had = user.Firme.size();
        user.Firme.resize(BufFirme.size());
        // A user without rights has had = 0 and is filled from slot 1; for one who got the
        // companies with a right there is nothing left to fill.
        for (std::size_t f = std::max<std::size_t>(had, 1); f < BufFirme.size(); ++f)
            user.Firme[f].Stevilka = BufFirme[f].Sifra;
        for (std::size_t f = 1; f < user.Firme.size(); ++f) {
            std::vector<RecUporabnikProgram>& programs = user.Firme[f].Programi;
            if (programs.empty()) programs.emplace_back();
            QSet<QString> present;
            for (std::size_t p = 1; p < programs.size(); ++p) present.insert(programs[p].ImeProg);
            // Each program column needs an entry, even a blank one: with columns A, B, C and a
            // right for B, the entries A and C are appended and the sort below gives A, B, C.
            for (int k = 1; k <= MaxBufProgrami(); ++k)
                if (!present.contains(BufProgrami[k])) {
                    RecUporabnikProgram e;
                    e.ImeProg = BufProgrami[k];
                    programs.push_back(std::move(e));
                }
            std::stable_sort(programs.begin() + 1, programs.end(),
                             [](const RecUporabnikProgram& a, const RecUporabnikProgram& b) {
                                 return a.ImeProg < b.ImeProg;
                             });
        }
    }
    if (own) own->Done();
}

// The order matters: the rights need the companies and users to attach to, and reading the
// programs sets rights_unreadable_. Companies and users are appended without clearing, so a second
// call on the same matrix would list them twice.
void RightsMatrix::load_all(TSplash* progress) {
    BeriSeznamPodjetij();
    BeriSeznamProgramov();
    BeriSeznamUporabnikov();
    BeriPraviceUporabnikov(progress);
}

// The hint is only a shortcut and is checked before use; a wrong one costs a full search. Names
// must match exactly, including case.
int RightsMatrix::FindUser(const QString& name, int hint) const {
    if (hint > 0 && hint <= MaxUsers() && Users[static_cast<std::size_t>(hint)].Naziv == name) return hint;
    for (int i = 1; i <= MaxUsers(); ++i)
        if (Users[static_cast<std::size_t>(i)].Naziv == name) return i;
    return 0;
}

// A start above 1 leaves the companies before it unsearched, so pass one only when the number
// cannot lie there.
int RightsMatrix::FindCompany(int number, int start) const {
    for (int i = std::max(start, 1); i <= MaxBufFirme(); ++i)
        if (BufFirme[static_cast<std::size_t>(i)].Sifra == number) return i;
    return 0;
}

int RightsMatrix::ProgramColumnIndex(const QString& code) const {
    for (int i = 1; i <= MaxBufProgrami(); ++i)
        if (BufProgrami[i] == code) return i;
    return 0;
}

// Adds a right to a user's company, or replaces it when APopravi is true. Indexes out of range are
// ignored. Notes are cleaned of repeated lines only for a newly added entry, and the cleaned text
// is written to the database unless stored_code is empty.
void RightsMatrix::DodajPopraviProgram(int Ux, int Fx, const RecUporabnikProgram& EnProg, bool APopravi,
                                       const QString& stored_code) {
    if (Fx < 0 || Ux < 1 || Ux > MaxUsers()) return;
    RecUporabnikFirmeProgrami& user = Users[static_cast<std::size_t>(Ux)];
    if (Fx < 1 || static_cast<std::size_t>(Fx) >= user.Firme.size()) return;
    std::vector<RecUporabnikProgram>& programs = user.Firme[static_cast<std::size_t>(Fx)].Programi;
    if (programs.empty()) programs.emplace_back();
    const QString code = EnProg.ImeProg.toUpper();
    RecUporabnikProgram* target = nullptr;
    for (std::size_t p = 1; p < programs.size(); ++p)
        if (programs[p].ImeProg == code) {
            target = &programs[p];
            break;
        }
    const bool appended = target == nullptr;
    if (appended) {
        programs.emplace_back();
        target = &programs.back();
    }
    // While the rights are being read APopravi is false, so of several rows for the same user,
    // company and code the first one wins.
    if (!appended && !APopravi) return;
    target->ImeProg = code;
    target->Menuji = EnProg.Menuji.trimmed();
    target->Opombe = EnProg.Opombe.trimmed();
    target->SifraSqlStavka = EnProg.SifraSqlStavka;
    target->DovoljeniIzpisi = EnProg.DovoljeniIzpisi;
    target->SpremembaPravic = false;
    target->UporabnikObstaja = true;
    target->UporabnikTabela = true;
    target->BrisanjeUporabnika = false;
    if (!appended || target->Opombe.isEmpty()) return;
    bool removed = false;
    const QString cleaned = remove_duplicate_note_lines(target->Opombe, &removed);
    if (!removed) return;
    target->Opombe = cleaned;
    // A row whose notes were not read whole keeps its stored text (stored_code empty).
    if (stored_code.isEmpty()) return;
    RightColumns columns;
    // Only the notes column is set for this write. It gets upper case, while the entry in memory
    // keeps the letters as read.
    columns.opombe = cleaned.toUpper();
    write_right(connection_, user.Naziv, BufFirme[static_cast<std::size_t>(Fx)].Sifra, stored_code, columns);
}

// Gives user a one entry per company and program, and with a valid b then overwrites the rights
// with those of user b. Every entry is marked as changed. Rights for a company or program outside
// the current lists are not carried over.
void RightsMatrix::BuildUserMatrix(int a, int b) {
    if (a < 1 || a > MaxUsers()) return;
    RecUporabnikFirmeProgrami& user = Users[static_cast<std::size_t>(a)];
    // Rights the user already holds stay; the matrix is rebuilt around them.
    std::vector<RecUporabnikFirma> old = std::move(user.Firme);
    user.Firme.assign(BufFirme.size(), RecUporabnikFirma{});
    for (std::size_t f = 1; f < BufFirme.size(); ++f) {
        RecUporabnikFirma& firma = user.Firme[f];
        firma.Stevilka = BufFirme[f].Sifra;
        firma.Programi.resize(BufProgrami.size());
        const RecUporabnikFirma* before = nullptr;
        // Old companies are matched by number, not by position, so a company list that has since
        // changed does not shift rights to another company.
        for (std::size_t o = 1; o < old.size(); ++o)
            if (old[o].Stevilka == firma.Stevilka) {
                before = &old[o];
                break;
            }
        for (int k = 1; k <= MaxBufProgrami(); ++k) {
            RecUporabnikProgram& e = firma.Programi[static_cast<std::size_t>(k)];
            if (before)
                for (std::size_t p = 1; p < before->Programi.size(); ++p)
                    if (before->Programi[p].ImeProg == BufProgrami[k]) {
                        e = before->Programi[p];
                        break;
                    }
            e.ImeProg = BufProgrami[k];
            e.SpremembaPravic = true;
        }
    }
    if (b < 1 || b > MaxUsers() || b == a) return;
    const RecUporabnikFirmeProgrami& source = Users[static_cast<std::size_t>(b)];
    // Source and target are paired by position, so both users' program lists must hold the same
    // codes in the same order.
    for (std::size_t f = 1; f < user.Firme.size() && f < source.Firme.size(); ++f)
        for (std::size_t p = 1; p < user.Firme[f].Programi.size() && p < source.Firme[f].Programi.size(); ++p) {
            RecUporabnikProgram& e = user.Firme[f].Programi[p];
            const RecUporabnikProgram& s = source.Firme[f].Programi[p];
            e.Menuji = s.Menuji;
            e.Opombe = s.Opombe;
            e.SifraSqlStavka = s.SifraSqlStavka;
            e.DovoljeniIzpisi = s.DovoljeniIzpisi;
            // A copied right counts as existing if it has menus or notes: empty menus with notes
            // "X" give true, and a statement code alone gives false.
            e.UporabnikObstaja = !s.Menuji.isEmpty() || !s.Opombe.isEmpty();
        }
}

// Turns the program column into its code and searches for that code, so the entries need not stand
// in column order. The pointer leads into the user's own vector and is lost when that vector grows
// or is rebuilt.
RecUporabnikProgram* RightsMatrix::entry(int IxUser, int IxFirma, int IxProgram) {
    if (IxUser < 1 || IxUser > MaxUsers() || IxProgram < 1 || IxProgram > MaxBufProgrami()) return nullptr;
    RecUporabnikFirmeProgrami& user = Users[static_cast<std::size_t>(IxUser)];
    if (IxFirma < 1 || static_cast<std::size_t>(IxFirma) >= user.Firme.size()) return nullptr;
    for (RecUporabnikProgram& e : user.Firme[static_cast<std::size_t>(IxFirma)].Programi)
        if (!e.ImeProg.isEmpty() && e.ImeProg == BufProgrami[IxProgram]) return &e;
    return nullptr;
}

// Returns a trimmed copy, so the caller can change it without touching the matrix; a missing entry
// gives a default one. The const_cast only reaches the non-const lookup, and nothing is modified
// through it.
RecUporabnikProgram RightsMatrix::BeriUserProgramPraviceGeslo(int IxUser, int IxFirma, int IxProgram) const {
    RecUporabnikProgram* e = const_cast<RightsMatrix*>(this)->entry(IxUser, IxFirma, IxProgram);
    if (!e) return {};
    RecUporabnikProgram copy = *e;
    copy.Menuji = copy.Menuji.trimmed();
    copy.Opombe = copy.Opombe.trimmed();
    return copy;
}

// Changes the entry in memory and sets its flags. The menus are replaced, while BrisanjeOpombe
// decides whether the notes are replaced or added to. BrisanjeNacin 0 marks a change and 1 marks a
// change with deletion.
void RightsMatrix::PisiUserProgramPravice(int IxUser, int IxFirma, int IxProgram, const QString& Menuji,
                                          const QString& Opombe, bool UserJeSkupina, const QString& SkupinaNaziv,
                                          int BrisanjeNacin, bool BrisanjeOpombe) {
    (void)UserJeSkupina;
    (void)SkupinaNaziv;
    RecUporabnikProgram* e = entry(IxUser, IxFirma, IxProgram);
    if (!e) return;
    e->Menuji = Menuji.trimmed();
    e->Opombe = BrisanjeOpombe ? Opombe.trimmed() : e->Opombe.trimmed() + Opombe.trimmed();
    e->SpremembaPravic = true;
    if (BrisanjeNacin == 0) {
        e->BrisanjeUporabnika = false;
    } else if (BrisanjeNacin == 1) {
        e->BrisanjeUporabnika = true;
    } else {
        // Other values keep the new texts but clear both flags, so the entry does not count as
        // changed.
        e->SpremembaPravic = false;
        e->BrisanjeUporabnika = false;
    }
}

// Returns true when there are no users, after the warning has been shown.
bool RightsMatrix::warn_when_no_users() {
    if (MaxUsers() > 0) return false;
    show_warning(QStringLiteral("POZOR!\r\nV podatkovnih bazah podjetij ni nastavljenih nobenih uporabnikov.\r\n"
                                "Nastavil bom vse programe, ne bom pa nastavil nobenega uporabnika."));
    // Programs already found are kept; the defaults go in only when the list is empty, in their
    // listed order and without sorting.
    if (MaxBufProgrami() == 0)
        for (const QString& code : default_program_codes()) BufProgrami << code;
    return true;
}

}  // namespace zeter
