/*
 * Keeps the register's columns in one constant table and derives everything else from it: the
 * catalogue's field definitions, the insert and update statements with their parameters, and the
 * copying between dataset records and CompanyRegisterRow. Each function walks the table and picks
 * columns by what their entry fills in, such as a stored type, accessors or a flag. Statements and
 * parameters meet only through the column names, so the conditions that choose them have to stay
 * in step.
 */
#include "schema/companies/company_register_row.h"

#include <array>

namespace zeter {

namespace {

using db::FieldType;
using Row = CompanyRegisterRow;

// clang-format off
const std::array<CompanyRegisterColumn, 11> kColumns = {{
    {QLatin1StringView("SIFRA"), QLatin1StringView("I"), FieldType::Integer, 0, "Številka",
     false, false, true,
     [](const Row& r) { return QVariant(r.number); }, [](Row& r, const QVariant& v) { r.number = v.toInt(); }},
    {QLatin1StringView("NAZIV"), QLatin1StringView("C80"), FieldType::VarChar, 100, "Naziv podjetja",
     false, false, true,
     [](const Row& r) { return QVariant(r.name); }, [](Row& r, const QVariant& v) { r.name = v.toString().trimmed(); },
     true},
    {QLatin1StringView("NEAKTIVNA"), QLatin1StringView("B"), FieldType::Integer, 0, "Neaktivna",
     true, false, false,
     [](const Row& r) { return QVariant(r.inactive); }, [](Row& r, const QVariant& v) { r.inactive = v.toInt(); },
     true},
    {QLatin1StringView("SINH"), QLatin1StringView("B"), FieldType::Unknown, 0, nullptr,
     false, false, false,
     [](const Row& r) { return QVariant(r.synchronised); }, [](Row& r, const QVariant& v) { r.synchronised = v.toInt(); }},
    {QLatin1StringView("OPIS"), {}, FieldType::VarChar, 100, "Naziv podjetja (parametri)",
     true, true, false},
    {QLatin1StringView("DAVCNA"), QLatin1StringView("C20"), FieldType::VarChar, 20, "Davčna številka",
     true, true, true,
     [](const Row& r) { return QVariant(r.tax_number); },
     [](Row& r, const QVariant& v) { r.tax_number = v.toString().trimmed(); }, true},
    {QLatin1StringView("GUID"), QLatin1StringView("C60")},
    {QLatin1StringView("MATICNA"), {}, FieldType::VarChar, 20, "Matična številka",
     true, true, false},
    // The archive kinds as the name view writes them ("0-Brez arhiva prilog").
    {QLatin1StringView("TIP_ARHIV"), {}, FieldType::VarChar, 30, "Tip-Varnostni-Arhiv",
     true, true, false},
    {QLatin1StringView("TIP_ARH_PRILOGE"), {}, FieldType::VarChar, 30, "Tip-Var-Arh-Priloge",
     true, true, false},
    {QLatin1StringView("PRETEKLA_LETA"), {}, FieldType::VarChar, 100, "Podatki preteklih let",
     true, false, false},
}};
// clang-format on

// The size of a stored text column ("C80": 80); 0 for the others.
int stored_text_size(const CompanyRegisterColumn& c) {
    return c.stored.startsWith(u'C') ? QString(c.stored).mid(1).toInt() : 0;
}

// SINH and GUID leave the type Unknown, which keeps them out of dataset writes and the name lists.
bool in_copy(const CompanyRegisterColumn& c) { return c.type != FieldType::Unknown; }

}  // namespace

std::span<const CompanyRegisterColumn> company_register_columns() { return kColumns; }

// The result points into the constant table, so it stays valid; an unknown name gives nullptr.
const CompanyRegisterColumn* company_register_column(QStringView name) {
    for (const CompanyRegisterColumn& c : kColumns)
        if (name.compare(c.name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// Needs only a stored type, so GUID is defined here although it has no accessors and no statement
// writes it.
QStringList company_register_field_definitions() {
    QStringList fields;
    for (const CompanyRegisterColumn& c : kColumns)
        if (!c.stored.isEmpty()) fields << QString(c.name) + u':' + QString(c.stored);
    return fields;
}

QStringList company_register_indexes() { return {QString(kCompanyNumberColumn), QString(kCompanyNameColumn)}; }

// Takes the columns with both a getter and a stored type: SIFRA, NAZIV, NEAKTIVNA, SINH and
// DAVCNA. company_register_params must use the same condition, or a placeholder would have no
// value.
QString company_register_insert_sql() {
    QStringList names, values;
    for (const CompanyRegisterColumn& c : kColumns)
        if (c.get && !c.stored.isEmpty()) {
            names << QString(c.name);
            values << u':' + QString(c.name);
        }
    return QStringLiteral("insert into ZAVIZ (%1) values (%2)")
        .arg(names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

// Sets NAZIV, NEAKTIVNA and DAVCNA where SIFRA=:SIFRA. SINH is not flagged as updated, so its
// stored value survives. A newly flagged column also needs a getter and a stored type to get its
// parameter.
QString company_register_update_sql() {
    QStringList sets;
    for (const CompanyRegisterColumn& c : kColumns)
        if (c.updated) sets << QString(c.name) + QStringLiteral("=:") + QString(c.name);
    return QStringLiteral("update ZAVIZ set %1 where %2=:%2")
        .arg(sets.join(QStringLiteral(", ")), QString(kCompanyNumberColumn));
}

SqlParams company_register_params(const CompanyRegisterRow& row) {
    SqlParams params;
    for (const CompanyRegisterColumn& c : kColumns) {
        if (!c.get || c.stored.isEmpty()) continue;
        QVariant value = c.get(row);
        // NAZIV holds 100 characters in the working copy but 80 in ZAVIZ, so a name of 95 is bound
        // as its first 80.
        if (const int size = stored_text_size(c); size > 0) value = value.toString().left(size);
        params.push_back({QString(c.name), value});
    }
    return params;
}

CompanyRegisterRow company_register_row(const db::Dataset& companies) {
    CompanyRegisterRow row;
    const db::Row* record = companies.current_row();
    // Without a current record the caller gets the defaults, with number 0.
    if (!record) return row;
    for (const CompanyRegisterColumn& c : kColumns) {
        // A column without a setter counts as absent, like one the dataset lacks.
        const int col = c.set ? companies.field_index(QString(c.name)) : -1;
        if (col >= 0 && std::size_t(col) < record->size()) c.set(row, (*record)[std::size_t(col)]);
    }
    return row;
}

std::vector<CompanyRegisterRow> company_register_rows(const db::Dataset& companies) {
    // Field positions are looked up once here rather than again for every record.
    std::vector<std::pair<const CompanyRegisterColumn*, int>> present;
    for (const CompanyRegisterColumn& c : kColumns)
        if (const int col = c.set ? companies.field_index(QString(c.name)) : -1; col >= 0)
            present.emplace_back(&c, col);
    std::vector<CompanyRegisterRow> rows;
    for (const db::Row& record : companies.rows()) {
        CompanyRegisterRow row;
        // The size check leaves the default in place when a record has fewer values than the
        // dataset has fields.
        for (const auto& [c, col] : present)
            if (std::size_t(col) < record.size()) c->set(row, record[std::size_t(col)]);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Columns the dataset lacks are skipped without failing. The first refused set_value ends the loop
// with false, and columns earlier in the table have been written by then.
bool set_company_register_row(db::Dataset& companies, const CompanyRegisterRow& row) {
    for (const CompanyRegisterColumn& c : kColumns)
        if (c.get && in_copy(c) && companies.field_index(QString(c.name)) >= 0 &&
            !companies.set_value(QString(c.name), c.get(row)))
            return false;
    return true;
}

// The flag is a pointer to member, so one loop serves them all:
// &CompanyRegisterColumn::entry_check gives SIFRA, NAZIV and DAVCNA, in table order.
QStringList company_register_column_names(bool CompanyRegisterColumn::*flag) {
    QStringList names;
    for (const CompanyRegisterColumn& c : kColumns)
        if (in_copy(c) && c.*flag) names << QString(c.name);
    return names;
}

}  // namespace zeter
