#pragma once
// Extra SQL columns of grids (DODATNA_POLJA_NA_GRIDU for database grids,
// CXDODATNA_POLJA_NA_GRIDU for cx grids): the user's query, in which "@FIELD@" stands for
// a field of the grid's record, is translated, probed and then run per record. The text
// is the user's and runs with the program's login, so only a prepared SELECT that changes
// no state while it reads (user_sql_error) is accepted and every run reads in a read-only
// transaction; record values reach it only as bound parameters. The computed values are columns of a proxy over the grid's model.

#include "core/db/dataset.h"
#include "grids/rules/colour_rules.h"

#include <QIdentityProxyModel>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTableView;

namespace zeter::grids {
class CxGridView;
}

namespace zeter::db {
class Query;
}

namespace zeter::grids {

// The three texts of the translation: ":NAME" parameters, the probe with "NULL" in their
// place, the names in order; missing: the first name that is not a field of the dataset.
struct ExtraSqlScan {
    QString parameterised;
    QString probe;
    QStringList params;
    QString missing;
};
// stop_at_missing (check and create): the scan ends at the first missing field, with
// parameterised and probe "NOK".
ExtraSqlScan scan_extra_column_sql(const QString& sql, const db::Dataset& dataset, bool stop_at_missing);

struct ExtraColumn {
    QString name;       // the result column's name
    QString calc_name;  // unique_calc_field_name
    db::FieldType type = db::FieldType::VarChar;
    int size = 0;
    QString format;     // floating-point: "#,##0" ... "#,##0.0000" by ST_DECIMALK
    QString caption;    // empty: the name
};

// "#,##0", "#,##0.0", ... for 0 to 4 decimals; empty otherwise.
QString decimals_format(int decimals);
// "f_" + column + "_" + the time as "ss_zzz", with "X" appended while `taken` says the
// name is in use.
QString unique_calc_field_name(const QString& column, const QTime& now, const std::function<bool(const QString&)>& taken);

enum class ExtraSqlMode { Run, Check, Create };

// Check and create: "OK", or "NOK" (an empty text when nothing was probed); the created
// columns in `columns` (create mode). Run: the parameterised SQL. A missing field shows
// the listing of the dataset's fields.
QString parse_extra_column_sql(const db::Dataset& dataset, const QString& sql, QStringList& params, ExtraSqlMode mode,
                               int decimals, const QString& caption = {}, std::vector<ExtraColumn>* columns = nullptr);

// define_extra_fields: probes the query and checks (or makes) one column per result
// column. "OK" or "NOK".
QString define_extra_fields(const QString& probe_sql, const db::Dataset& dataset, ExtraSqlMode mode, int decimals,
                            const QString& caption, std::vector<ExtraColumn>* columns);

// The model of a grid with extra columns: the source's columns as they are, then the
// extra ones, whose values the calculator gives per row (kept until the source changes).
class ExtraColumnsModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    using Calculator = std::function<std::optional<std::vector<QVariant>>(int row)>;
    explicit ExtraColumnsModel(QObject* parent = nullptr);

    void set_extra_columns(std::vector<ExtraColumn> columns);
    const std::vector<ExtraColumn>& extra_columns() const { return columns_; }
    void set_calculator(Calculator calculator);
    // The raw value of extra column i in the row (invalid: none).
    QVariant extra_value(int row, int i) const;
    int source_columns() const;
    void forget_values();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void setSourceModel(QAbstractItemModel* source) override;

private:
    std::vector<ExtraColumn> columns_;
    Calculator calculator_;
    mutable std::vector<std::optional<std::vector<QVariant>>> values_;
};

// The definition a grid uses.
struct ExtraDefinition {
    QString sql;
    bool inactive = false;
    int decimals = 2;
    QString naziv;
};
// FindExtraColumns: the user's (workstation empty, name and id), then the workstation's,
// then everybody's; the first found decides, also when it is switched off.
std::optional<ExtraDefinition> find_extra_definition(memdata::MemDataset& cache, const QString& form_key,
                                                     const QString& grid_key, const QString& station,
                                                     const QString& user, int user_id);

// The extra columns of one grid: the definition set up once (create mode), then the
// query prepared at the first record and run per record (database grids: again only
// when a parameter differs from the previous record's).
class ExtraColumns {
public:
    ExtraColumns(RuleGrid grid, db::Dataset* dataset);
    ~ExtraColumns();

    bool active = false;  // the extra-columns-active flag
    RuleGrid grid() const { return grid_; }
    const QString& sql() const { return sql_; }
    ExtraColumnsModel* model() const { return model_.get(); }

    // LoadExtraColumns for a found definition: false when it is off, empty or refused.
    bool set_up(const ExtraDefinition& definition);
    // Puts the model between the grid and its model (taken out again at destruction).
    void attach(QTableView* grid);
    // A cx view: the proxy becomes the view's source, its columns hidden at first.
    void attach(CxGridView* view);

    // CalcExtraColumns: the values of the extra columns for the dataset's row.
    std::optional<std::vector<QVariant>> CalcExtraColumns(int row);
    int refresh_count() const { return refreshes_; }

private:
    RuleGrid grid_;
    db::Dataset* dataset_;
    QString sql_;
    QString parameterised_;
    QStringList params_;
    std::unique_ptr<ExtraColumnsModel> model_;
    QPointer<QTableView> view_;  // the grid the model is attached to
    QPointer<CxGridView> cx_view_;
    std::unique_ptr<db::Query> query_;
    std::vector<QVariant> last_params_;
    std::vector<QVariant> last_values_;
    bool has_result_ = false;
    int refreshes_ = 0;
};

}  // namespace zeter::grids
