#pragma once
// One company of the register: the row type and the table of the register's columns, for
// the stored table ZAVIZ of the companies database and for the program's working copy
// (mtFirme), which also holds columns filled from each company's own data. A new column
// is a line of company_register_columns() (and a member of the row when the program
// writes it).

#include "core/db/dataset.h"
#include "core/sql/executor.h"

#include <QString>
#include <QStringList>

#include <span>
#include <vector>

namespace zeter {

struct CompanyRegisterRow {
    int number = 0;        // SIFRA
    QString name;          // NAZIV
    int inactive = 0;      // NEAKTIVNA
    int synchronised = 0;  // SINH: kept by the synchronisation once stored
    QString tax_number;    // DAVCNA
};

struct CompanyRegisterColumn {
    QLatin1StringView name;
    // Its type in ZAVIZ in the catalogue's notation ("C80"); empty: only the working copy has it.
    QLatin1StringView stored;
    // Its type and size in the working copy; Unknown: only ZAVIZ has it.
    db::FieldType type = db::FieldType::Unknown;
    int size = 0;
    const char* caption = nullptr;  // in the main window's grid (UTF-8)
    bool hidden = false;            // hidden in the grid until asked for
    bool name_view = false;         // shown by the name view (filled from the company's parameters)
    bool entry_check = false;       // read by the new company's entry check
    // The row's member of the column; none for a column the program does not write.
    QVariant (*get)(const CompanyRegisterRow&) = nullptr;
    void (*set)(CompanyRegisterRow&, const QVariant&) = nullptr;
    // The working copy's rows update the column of a stored row (the synchronisation's
    // columns are written only when a row is added).
    bool updated = false;
};

// The columns, in the order of ZAVIZ and then of the working copy.
std::span<const CompanyRegisterColumn> company_register_columns();
const CompanyRegisterColumn* company_register_column(QStringView name);

inline constexpr QLatin1StringView kCompanyNumberColumn{"SIFRA"};
inline constexpr QLatin1StringView kCompanyNameColumn{"NAZIV"};
inline constexpr QLatin1StringView kCompanyInactiveColumn{"NEAKTIVNA"};
inline constexpr QLatin1StringView kCompanyTaxNumberColumn{"DAVCNA"};

// ZAVIZ: its fields ("SIFRA:I", ...) and indexes for the catalogue.
QStringList company_register_field_definitions();
QStringList company_register_indexes();

// Statements over ZAVIZ with named parameters (company_register_params): a new row with
// every column of the row, and the update of the updated columns of the row of SIFRA.
QString company_register_insert_sql();
QString company_register_update_sql();
// The row's values; texts cut to their stored size.
SqlParams company_register_params(const CompanyRegisterRow& row);

// The row of the dataset's current record and of every record (texts trimmed; columns the
// dataset lacks keep the row's defaults).
CompanyRegisterRow company_register_row(const db::Dataset& companies);
std::vector<CompanyRegisterRow> company_register_rows(const db::Dataset& companies);
// Writes the row's columns that the dataset has into its record in edit or insert.
bool set_company_register_row(db::Dataset& companies, const CompanyRegisterRow& row);

// The working copy's column names with a flag, for the grid and the short list.
QStringList company_register_column_names(bool CompanyRegisterColumn::*flag);

}  // namespace zeter
