/*
 * Adjusts and checks a scan folder entry without writing to the database. One function resets the
 * input switches of a folder tied to a program, symbol or document kind. The confirmation check
 * runs its rules in order and stops at the first refusal; it follows the parent chain through
 * SKEN_MAPA only once the parent is known to exist.
 */
#include "scanning/folders/folder_entry.h"

#include "core/db/query.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "scanning/store/store_sql.h"

namespace zeter::scanning {

namespace {

bool exists(const QString& sql, const QVariant& value, const QString& connection = {}) {
    auto q = store_query(sql, {{{}, value}}, connection);
    return q && !q->is_empty();
}

}  // namespace

// Past the guard the three program switches are rebuilt from the program alone: program 3 leaves
// only VNOS_JQ at 1, while a folder with just a symbol ends with all eight at 0.
void normalise_folder_switches(ScanFolderEntry& f) {
    if (f.RAZVRSCANJE_PROGRAM == 0 && f.SIMBOL == 0 && f.VRSTA_DOK_WYRN == 0 && f.VRSTA_DOK_QO == 0) return;
    f.VNOS_SM = f.VNOS_SM2 = f.VNOS_SM3 = f.VNOS_PARTNER = f.VNOS_NASLOVNIK = 0;
    f.VNOS_JQ = f.RAZVRSCANJE_PROGRAM == 3 ? 1 : 0;
    f.VNOS_DELAVEC = f.RAZVRSCANJE_PROGRAM == 4 ? 1 : 0;
    f.VNOS_CUQ_DELAVEC = f.RAZVRSCANJE_PROGRAM == 5 ? 1 : 0;
}

// Climbs one NADMAPA per pass until a 0 parent, a missing row or a folder naming itself. With
// folder 7 and parent 5, a row 5 that names 7 leads back to 7 and gives false.
bool parent_is_valid(int folder, int parent, QString* error) {
    if (parent == folder) return true;
    int code = parent;
    for (int steps = 0; code > 0; ++steps) {
        // The step limit ends the walk when the rows above loop among themselves, such as 5 to 3
        // and 3 to 5, without touching the folder.
        if (code == folder || steps > 20) return false;
        auto q = store_query(QStringLiteral("select NADMAPA from SKEN_MAPA where SIFRA=?"), {{{}, code}}, {}, error);
        if (!q || q->is_empty()) return true;
        const int next = int(q->field(QStringLiteral("NADMAPA")).as_integer());
        if (next == code) return true;  // a top folder naming itself
        code = next;
    }
    return true;
}

QString folder_entry_error(const ScanFolderEntry& f, bool new_row, FolderEntryField* field) {
    auto refuse = [&](FolderEntryField which, const char* text) {
        if (field) *field = which;
        return QString::fromUtf8(text);
    };
    if (field) *field = FolderEntryField::None;
    if (new_row && f.SIFRA <= 0) return refuse(FolderEntryField::Code, "Vnesi šifro");
    if (new_row && exists(QStringLiteral("select SIFRA from SKEN_MAPA where SIFRA=?"), f.SIFRA))
        return refuse(FolderEntryField::Code, "Mapa s to šifro že obstaja!");
    if (f.NAZIV.trimmed().isEmpty()) return refuse(FolderEntryField::Name, "Vnesi naziv mape!");
    // A new folder may name its own code as parent; its row is not in the table yet, so the lookup
    // has to be skipped.
    if (f.NADMAPA != 0 && f.NADMAPA != f.SIFRA &&
        !exists(QStringLiteral("select SIFRA from SKEN_MAPA where SIFRA=?"), f.NADMAPA))
        return refuse(FolderEntryField::Parent, "Nadmapa z vneseno šifro ne obstaja!");
    if (f.NADMAPA != 0 && !parent_is_valid(f.SIFRA, f.NADMAPA))
        return refuse(FolderEntryField::Parent, "Nadmapa ni ustrezna (povzroči zaciklanje)!");
    if (f.VNOS_KLASIFIKACIJA != 0 && !f.KLASIFIKACIJA.trimmed().isEmpty() &&
        !exists(QStringLiteral("select SIFRA from KLASIFIKACIJA_PP where SIFRA=?"), win1250_text(f.KLASIFIKACIJA.trimmed()),
                default_connection_name()))
        return refuse(FolderEntryField::Classification, "Klasifikacija z vneseno šifro ne obstaja!");
    if (f.SIMBOL != 0) {
        if (!exists(QStringLiteral("select SIFRA from SIMBOL where SIFRA=?"), f.SIMBOL, default_connection_name()))
            return refuse(FolderEntryField::Symbol, "Simbol knjiženja z vneseno šifro ne obstaja!");
        if (f.VNOS_DATUM_DOK != 0)
            return refuse(FolderEntryField::DateSwitch, "Pri vnosu simbola ni dovoljen vnos datuma dokumenta!");
        if (f.VNOS_OPIS_DOK != 0)
            return refuse(FolderEntryField::DescriptionSwitch, "Pri vnosu simbola ni dovoljen vnos opisa dokumenta!");
    }
    return {};
}

}  // namespace zeter::scanning
