#pragma once
// The button-layout store: the tables NASTAVITVE_GUMBOV (layouts), NASTAVITVE_GUMBOV_POS
// (their buttons), IZBRANI_GUMBI (the layout chosen per station or user) and CXGRID_GUMB
// (sets of grid layouts a button recalls). Every statement runs on
// layout_store_connection(); an empty name is the program database.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zeter {

struct TVarButtons;

QString& layout_store_connection();
// The program name the rows carry: set by the manager to running_program_name(); the
// same name is used before that.
QString& layout_store_program();
// The running program's name: the table definitions' program, else the company's.
QString running_program_name();
// The shared database connection's name, empty when there is none.
QString shared_connection_name();

// The tables the store misses after creating those that were missing (through the
// executor); empty when all four are there.
QStringList ensure_layout_tables();
// Once per caller that asks: the missing tables are reported and the feature works
// without them. True when the store can be used.
bool layout_store_ready();

enum class LayoutOwner { Vse = 0, Postaja = 1, Uporabnik = 2 };

struct LayoutRow {
    int sifra = 0;
    QString opis;
    int vrstic = 0;
    int sifra_uporabnik = 0;
    QString postaja;
    int izbrano = 0;
};

// The layouts of the form that the current user may use, by code.
std::vector<LayoutRow> layouts_for_form(const QString& form);
std::optional<LayoutRow> layout_by_code(int code);
// Which owner group a stored layout belongs to.
LayoutOwner owner_of(const LayoutRow& row);

// Writes the bar as layout `code` (0 = a new one) for the owner; `privzeta` makes it
// the preferred layout of "Vse". One transaction: returns the code, 0 when a statement
// failed (reported by the SQL helpers), and then the stored layout stays as it was.
int save_layout(const QString& form, int code, const QString& opis, LayoutOwner owner, bool privzeta,
                const TVarButtons& bar);
void delete_layout(int code);
// Records the chosen layout of the form for the station or, with IZBIRO_GRIDA_NA 1,
// for the user.
// False when a statement failed.
bool save_chosen_layout(const QString& form, int code);
// Grid-layout sets of the program that no button of its layouts recalls any more.
void delete_unreferenced_grid_sets();
// A new CXGRID_GUMB row; its code, none when it could not be written.
std::optional<int> insert_grid_layout_set(const QString& form, const QString& opis, const QString& gdata);

}  // namespace zeter
