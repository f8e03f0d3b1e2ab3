#pragma once
// Colouring rules of grids (BARVANJE_GRIDA for database grids, CXBARVANJE_GRIDA for cx
// grids): the rule record, the selection of a grid's rules from the main form's cache,
// and the evaluation of a rule on one record. Evaluation is pure: it reads the record
// through RuleRecord and decides; painting is in rule_painter.

#include "core/db/dataset.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace zeter::memdata {
class MemDataset;
}

namespace zeter::grids {

// The two grid kinds evaluate a few cases differently (cx: only shown columns count, an
// empty value or operand is false).
enum class RuleGrid { Db, Cx };

inline const QString kFormulaMarker = QStringLiteral("#FORMULA#");

// The operators the entry form offers, in its order.
const QStringList& colour_rule_operators();

struct ColourRule {
    int sifra = 0;
    QString naziv;
    QString polje_1, operator_1, polje_2, formula_1, formula_2;
    QString operator_2;
    QString polje_3, operator_3, polje_4, formula_3, formula_4;
    QString polje_pobarvaj;
    int barva_teksta = 0;   // BGR integers as the tables keep them
    int barva_podlage = 0;
    bool uses_formula() const;
};

// The current row of a dataset with the rule table's columns (missing ones stay empty).
ColourRule colour_rule_from(const db::Dataset& rows);

// The record a rule is tested on.
class RuleRecord {
public:
    virtual ~RuleRecord() = default;
    // The kind of the dataset's field; none when the dataset has no such field.
    virtual std::optional<db::FieldType> field_type(const QString& name) const = 0;
    // cx grids: the field is bound to a column of the view.
    virtual bool has_column(const QString& name) const = 0;
    // Invalid: NULL.
    virtual QVariant value(const QString& name) const = 0;
};

// One row of a dataset; with columns (cx), the fields the view's columns are bound to.
class DatasetRowRecord : public RuleRecord {
public:
    DatasetRowRecord(const db::Dataset& dataset, int row, const QStringList* columns = nullptr)
        : dataset_(dataset), row_(row), columns_(columns) {}
    void set_row(int row) { row_ = row; }
    bool row_valid() const;
    std::optional<db::FieldType> field_type(const QString& name) const override;
    bool has_column(const QString& name) const override;
    QVariant value(const QString& name) const override;

private:
    const db::Dataset& dataset_;
    int row_;
    const QStringList* columns_;
};

// A placeholder of a formula that does not name a number field.
enum class FormulaFieldProblem { Missing, NotNumeric };
using FormulaProblemHandler = std::function<void(const QString& field, FormulaFieldProblem problem)>;

// The formula with every "@NAME@" replaced by the field's value (integers "0" + digits,
// numbers and dates with 4 decimals in 20 characters, text fields and missing fields a
// marker that no evaluation accepts) and every "," made ".". A marker sets error and
// calls the handler.
QString expand_formula(const QString& text, const RuleRecord& record, RuleGrid grid, bool& error,
                       const FormulaProblemHandler& on_problem = {});

// What the evaluation needs beyond the record: the formula-error flag of the grid and
// what is done about a placeholder that names no number field.
struct RuleContext {
    bool formula_error = false;
    FormulaProblemHandler on_problem;
};

bool TestCondition(const QString& field, const QString& op, const QString& operand, const QString& field_formula,
                   const QString& operand_formula, const RuleRecord& record, RuleGrid grid, RuleContext& context);
bool RuleMatches(const ColourRule& rule, const RuleRecord& record, RuleGrid grid, RuleContext& context);

// The today marker "#DANASNJI_DATUM#", "#DANASNJI_DATUM+n#", "#DANASNJI_DATUM-n#" against
// entry_today(); none when the text is no such marker.
std::optional<QDate> today_marker_date(const QString& text);

// The main form's settings caches: 2 BARVANJE_GRIDA, 3 DODATNA_POLJA_NA_GRIDU,
// 6 CXBARVANJE_GRIDA, 7 CXDODATNA_POLJA_NA_GRIDU, each the running program's rows. This
// program's main form holds none; a program that has them installs a provider.
using SettingsCacheProvider = std::function<memdata::MemDataset*(int number)>;
SettingsCacheProvider set_settings_cache_provider(SettingsCacheProvider provider);  // returns the previous one
memdata::MemDataset* settings_cache(int number);
// Asks the provider's program to read the cache again (after the settings forms).
using SettingsCacheReload = std::function<void(int number)>;
SettingsCacheReload set_settings_cache_reload(SettingsCacheReload reload);
void reload_grid_settings_cache(int number);

// The rules of a grid in the cache, by SIFRA: the workstation's and the user's together,
// else those for everybody. Empty when the query fails.
std::vector<ColourRule> select_colour_rules(memdata::MemDataset& cache, RuleGrid grid, const QString& form_key,
                                            const QString& grid_key, const QString& station, const QString& user);

}  // namespace zeter::grids
