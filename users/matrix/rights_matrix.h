#pragma once
// The users and rights held in memory while the user administration is open: the
// company list, the program list and for every user one rights entry per company and
// program. All lists are numbered from 1; index 0 stands for "none".

#include "users/store/rights_store.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

class TSplash;

struct RecUporabnikProgram {
    QString ImeProg;
    QString Menuji;
    QString Opombe;
    int SifraSqlStavka = 0;
    QString DovoljeniIzpisi;
    bool SpremembaPravic = false;
    bool UporabnikObstaja = false;
    bool UporabnikTabela = false;
    bool BrisanjeUporabnika = false;
};

struct RecUporabnikFirma {
    int Stevilka = 0;
    std::vector<RecUporabnikProgram> Programi;  // [0] unused
};

struct RecUporabnikFirmeProgrami {
    QString Naziv;  // "--" for a user deleted in this window
    QString WinUser;
    QString SprGeslo;  // the clear password set in this window, only in memory
    QString HashGeslo;
    QString Ime;
    QString Priimek;
    QString GSM;
    QString EMail;
    bool ObvSprGesla = false;
    bool Neaktiven = false;
    QDate DatSprGesla;
    std::vector<RecUporabnikFirma> Firme;  // [0] unused; empty until the user has a matrix
};

// The 18 program codes used when nothing else names a program, in their column order.
const QStringList& default_program_codes();

// Executables of the working folder that stand for a program: file name (upper case,
// without ".EXE") -> code.
QString program_of_executable(const QString& file_name);

class RightsMatrix {
public:
    explicit RightsMatrix(QString connection_name = QString::fromLatin1(kRightsConnection));

    std::vector<RecFirme> BufFirme{RecFirme{}};
    QStringList BufProgrami{QString()};
    std::vector<RecUporabnikFirmeProgrami> Users{RecUporabnikFirmeProgrami{}};
    int MemFx = 0;
    int MemUx = 0;

    // Handed over by the opener: the site's program codes (element 0 unused) and the
    // folder searched for executables (empty: the current working folder).
    QStringList SiteProgramCodes;
    QString WorkingFolder;

    int MaxBufFirme() const { return static_cast<int>(BufFirme.size()) - 1; }
    int MaxBufProgrami() const { return static_cast<int>(BufProgrami.size()) - 1; }
    int MaxUsers() const { return static_cast<int>(Users.size()) - 1; }
    const QString& connection_name() const { return connection_; }

    void BeriSeznamPodjetij();
    void BeriSeznamProgramov();
    void BeriSeznamUporabnikov();
    void BeriPraviceUporabnikov(TSplash* progress = nullptr);
    // The four loaders in their order.
    void load_all(TSplash* progress = nullptr);

    int FindUser(const QString& name, int hint) const;
    int FindCompany(int number, int start) const;
    int ProgramColumnIndex(const QString& code) const;

    // stored_code: the code as the row holds it, for the write-back of cleaned notes.
    void DodajPopraviProgram(int Ux, int Fx, const RecUporabnikProgram& EnProg, bool APopravi,
                             const QString& stored_code = {});
    void BuildUserMatrix(int user, int source);
    RecUporabnikProgram BeriUserProgramPraviceGeslo(int IxUser, int IxFirma, int IxProgram) const;
    void PisiUserProgramPravice(int IxUser, int IxFirma, int IxProgram, const QString& Menuji, const QString& Opombe,
                                bool UserJeSkupina, const QString& SkupinaNaziv, int BrisanjeNacin,
                                bool BrisanjeOpombe);

    // When the user list is empty: the three-line warning and, with no program either,
    // the default programs as the columns. True when the warning was shown.
    bool warn_when_no_users();

    // Rights rows whose notes were longer than the part read: "user / company / program"
    // each. Their notes are not rewritten; the load names them in one warning.
    QStringList cut_notes;

private:
    RecUporabnikProgram* entry(int IxUser, int IxFirma, int IxProgram);
    void add_program(const QString& code);
    void give_companies(RecUporabnikFirmeProgrami& user) const;

    QString connection_;
    bool rights_unreadable_ = false;
};

// The notes with duplicate lines removed (case-insensitive, the first stays); empty
// lines dropped, joined with CR LF and trimmed. Sets removed when a line went.
QString remove_duplicate_note_lines(const QString& notes, bool* removed);

}  // namespace zeter
