#pragma once
// The in-memory records of the V3 rights scheme: one user's data, one right, and one
// user with all his rights. All are values: a copy owns its lists and arrays.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

struct TUporabnikPodatki {
    QString Naziv;
    QString WinUser;
    QString Ime;
    QString Priimek;
    QString GSM;
    QString EMail;
    // The new password typed while the administration is open, upper case; memory only.
    QString SprGeslo;
    QString HashGeslo;
    bool ObvSprGesla = false;
    bool Neaktiven = false;
    QDateTime DatSprGesla;
};

struct TUporabnikFirmaProg {
    int Firma = 0;  // 0: a program right; otherwise the company of an individual right
    QString ImeProg;
    QString Menuji;
    QString Opombe;
    int SifraSqlStavka = 0;
    QString DovoljeniIzpisi;
    bool SpremembaPravic = false;  // edited while the administration is open
};

struct RecUporabnik {
    TUporabnikPodatki Podatki;
    QStringList Programi;                        // sorted, ordinal
    std::vector<TUporabnikFirmaProg> ProgPravice;  // Firma 0
    std::vector<TUporabnikFirmaProg> FirmaProg;    // reading order: company, then program
    std::vector<int> PrepovedFirma;              // sorted ascending

    // No program, forbidden company or individual right.
    bool no_rights() const { return Programi.isEmpty() && FirmaProg.empty() && PrepovedFirma.empty(); }
    // The program right of the code, null when none.
    const TUporabnikFirmaProg* program_right(const QString& code) const;
};

// The merge rules: each adds only what is not there yet (codes upper-cased).
void dodaj_user_program(RecUporabnik& rec, const QString& code);
void dodaj_program_pravice(RecUporabnik& rec, TUporabnikFirmaProg right);
void dodaj_firma_program(RecUporabnik& rec, TUporabnikFirmaProg right);
void dodaj_prepoved_firma(RecUporabnik& rec, int company);

// The record a deleted user leaves at his position: named "--", with empty lists.
RecUporabnik deleted_user_record();
inline constexpr char kDeletedUserName[] = "--";

}  // namespace zeter
