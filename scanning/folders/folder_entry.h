#pragma once
// The rules of a scan folder's entry: the switches a program folder may keep, the
// parent chain without cycles, and the checks of a confirmed entry in their order.

#include <QString>

namespace zeter::scanning {

struct ScanFolderEntry {
    int SIFRA = 0;
    int NADMAPA = 0;
    QString NAZIV;
    int RAZVRSCANJE_PROGRAM = 0;
    int SIMBOL = 0;
    int VRSTA_DOK_WYRN = 0;
    int VRSTA_DOK_QO = 0;
    QString KLASIFIKACIJA;
    int VNOS_KLASIFIKACIJA = 0;
    int VNOS_DATUM_DOK = 0;
    int VNOS_OPIS_DOK = 0;
    int VNOS_SM = 0, VNOS_SM2 = 0, VNOS_SM3 = 0, VNOS_PARTNER = 0, VNOS_NASLOVNIK = 0;
    int VNOS_JQ = 0, VNOS_DELAVEC = 0, VNOS_CUQ_DELAVEC = 0;
};

// A folder of a program, or with a symbol or a document kind, asks for no cost centres,
// partner or addressee, and for the asset, worker or fees worker of its program only.
void normalise_folder_switches(ScanFolderEntry& folder);

// Following NADMAPA from the parent in SKEN_MAPA never comes back to the folder (nor
// takes more than 20 steps). A folder naming itself as parent passes.
bool parent_is_valid(int folder, int parent, QString* error = nullptr);

// Which field a refusal belongs to.
enum class FolderEntryField { None, Code, Name, Parent, Classification, Symbol, DateSwitch, DescriptionSwitch };
// The first refusal of a confirmed entry (empty when it may be saved), read from the
// documents database (SKEN_MAPA, SIMBOL) and the company database (KLASIFIKACIJA_PP).
QString folder_entry_error(const ScanFolderEntry& folder, bool new_row, FolderEntryField* field = nullptr);

}  // namespace zeter::scanning
