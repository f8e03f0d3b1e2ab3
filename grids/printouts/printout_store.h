#pragma once
// The user-defined table printouts as they are stored: IZPISI_TABEL (one row per printout)
// and IZPISI_TABEL_STOLPCI (its columns by SIFRA and ZS) on the program's database, made
// at the first use; the field type classes that decide default widths, range inputs and
// the printed column kind; and the changes of a printout, each one transaction.

#include "grids/layout/grid_store.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zeter::db {
class Dataset;
class Query;
enum class FieldType;
struct FieldDef;
}  // namespace zeter::db

namespace zeter::grids {

// The four classes of dataset fields; every other type is in none.
enum class FieldClass { None = 0, Text = 1, Integer = 2, Amount = 3, Date = 4 };
FieldClass field_class(db::FieldType type);
// The default width of the field's class: its size, 8, 16 or 10; none outside the classes.
std::optional<int> default_width(const db::FieldDef& field);
// The class of a dataset's field; None when the dataset lacks it.
FieldClass field_class_of(const db::Dataset& dataset, const QString& field);

// A field may not be offered or printed: it is among the form's forbidden fields or
// falls under the purchase-price ban.
struct FieldBan {
    QString forbidden;  // PrepovedanaPolja
    bool purchase = false;  // SplosnaPrepovedNabavnihPolj
    bool hides(const QString& field) const;
};

// The properties a grid handler leaves on its grid for the printouts: the form's
// forbidden fields and the purchase-price ban.
inline constexpr const char* kForbiddenFieldsProperty = "zeter_prepovedana_polja";
inline constexpr const char* kPurchaseBanProperty = "zeter_prepoved_nabavnih_polj";

struct PrintoutColumn {
    int zs = 0;
    QString ime_polja;
    QString opis_stolpca;
    std::optional<int> sirina;
    int decimalk = 2;
    int sestevek = 0;
    int vmesna_vsota = 0;
    int urejenost = 0;
    int izbira_obmocja = 0;
    QString sifrant;
    int vrstica = 1;
    int izbira_datuma = 0;
    QString privzeto_od;
    QString privzeto_do;
};

struct PrintoutHeader {
    int sifra = 0;
    QString naziv;
    QString naslov_izpisa;
    QString ime_programa;
    QString form;
    QString grid;
};

// Who sees a list: the grid, the program, this workstation and this user (20 characters).
struct PrintoutFilter {
    QString form_key;
    QString grid_key;
    QString program;
    QString station;
    QString user;
};

QString printout_connection();
// Both tables exist (made from their definitions when missing); false (reported) when not.
bool ensure_printout_tables();
// The printouts of the filter ordered by SIFRA; none (reported) when they cannot be read.
std::unique_ptr<db::Query> open_printout_list(const PrintoutFilter& filter);
PrintoutHeader header_of(const db::Dataset& row);
// MAX(SIFRA) + 1 of the whole table, 1 when empty; 0 when it cannot be read.
int next_printout_code();
// The printout's columns in ZS order; none (reported) when they cannot be read.
std::optional<std::vector<PrintoutColumn>> read_printout_columns(int sifra);

// Writes the printout: a header with SIFRA 0 gets the next code (returned in it), else its
// row is updated; the stored columns are replaced by `columns` (renumbered 1, 2, 3 ...
// when one has no position).
// The change fields name the current user and workstation. One transaction.
bool save_printout(PrintoutHeader& header, const std::vector<PrintoutColumn>& columns);
// The statements of that write for the code, stamped as given.
std::vector<GridStatement> printout_statements(const PrintoutHeader& header, int sifra, bool is_new,
                                               const std::vector<PrintoutColumn>& columns, const ChangeStamp& stamp);
bool delete_printout(int sifra);
// A copy under a new code, same name; the new code or 0.
int copy_printout(int sifra);
bool clear_range_defaults(int sifra);
// Clears every remembered range value of the printout, then writes those given by ZS.
struct RangeDefault {
    int zs = 0;
    QString od;
    QString do_;
};
bool save_range_defaults(int sifra, const std::vector<RangeDefault>& values);

// The default printout of a grid: "Izpis iz maske " + caption, one column per given
// (field, caption), widths by the fields' classes in the dataset.
struct GridColumnRef {
    QString field;
    QString caption;
};
int create_default_printout(const PrintoutFilter& filter, const QString& form_caption,
                            const std::vector<GridColumnRef>& visible_columns, const db::Dataset* dataset);

}  // namespace zeter::grids
