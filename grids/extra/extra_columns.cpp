#include "grids/extra/extra_columns.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/memdata/sql_over_datasets.h"
#include "core/sql/sql_error_report.h"
#include "core/sql/sql_monitor.h"
#include "core/sql/user_sql_check.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"
#include "core/ui/messages.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/typing/number_mask.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/rules/field_listing.h"

#include <QDateTime>
#include <QTableView>

namespace zeter::grids {

namespace {

// A query over the user's text: on the main connection (the default one without it),
// refused unless it is a SELECT, reading in a read-only transaction.
std::unique_ptr<db::Query> user_query(const QString& sql) {
    auto q = std::make_unique<db::Query>();
    if (db::Connection* c = main_connection())
        q->set_connection(c);
    else
        q->set_connection_name(default_connection_name());
    q->set_param_create(true);
    q->set_select_only(true);
    q->set_sql(sql);
    return q;
}

QString not_select_text() {
    return QStringLiteral("Poizvedba za dodatna polja mora biti SELECT; drugih stavkov ne izvajam.");
}

// Prepares and checks the type; false (shown) when it does not prepare, is no SELECT or
// would change state while it reads (sequences, context variables, procedures).
bool prepare_select(db::Query& q) {
    try {
        if (q.statement_type() != db::StatementType::Select) {
            show_error(not_select_text());
            return false;
        }
    } catch (const db::DbException& e) {
        show_sql_error(QString(), q.sql(), e.message(), QString());
        return false;
    }
    const db::Connection* c = q.connection();
    if (const QString why = user_sql_error(q.sql(), UserSqlKind::Select, c ? c->name() : q.connection_name());
        !why.isEmpty()) {
        show_error(why);
        return false;
    }
    return true;
}

db::FieldType extra_type(db::FieldType t, bool& usable) {
    usable = true;
    if (db::is_text_type(t) || t == db::FieldType::TextBlob || t == db::FieldType::Blob)
        return db::FieldType::VarChar;
    if (db::is_integer_type(t))
        return db::FieldType::Integer;
    if (db::is_float_type(t))
        return db::FieldType::Double;
    if (t == db::FieldType::Date || t == db::FieldType::Time || t == db::FieldType::Timestamp)
        return db::FieldType::Timestamp;
    usable = false;
    return t;
}

QString display_text(const ExtraColumn& c, const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    switch (c.type) {
    case db::FieldType::Double:
        return c.format.isEmpty() ? QString::number(v.toDouble()).replace(u'.', u',')
                                  : format_number_mask(c.format, v.toDouble());
    case db::FieldType::Timestamp: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    }
    default:
        return v.toString();
    }
}

}  // namespace

ExtraSqlScan scan_extra_column_sql(const QString& sql, const db::Dataset& dataset, bool stop_at_missing) {
    ExtraSqlScan out;
    qsizetype i = 0;
    while (i < sql.size()) {
        if (sql[i] != u'@') {
            out.parameterised += sql[i];
            out.probe += sql[i];
            ++i;
            continue;
        }
        const qsizetype end = sql.indexOf(u'@', i + 1);
        const QString name = sql.mid(i + 1, end < 0 ? -1 : end - i - 1);
        i = end < 0 ? sql.size() : end + 1;
        if (dataset.field_index(name) < 0) {
            if (out.missing.isEmpty())
                out.missing = name;
            if (stop_at_missing) {
                out.parameterised = out.probe = QStringLiteral("NOK");
                return out;
            }
        }
        out.parameterised += u':' + name;
        out.probe += QStringLiteral("NULL");
        out.params << name;
    }
    return out;
}

QString decimals_format(int decimals) {
    if (decimals < 0 || decimals > 4)
        return {};
    return decimals == 0 ? QStringLiteral("#,##0") : QStringLiteral("#,##0.") + QString(decimals, u'0');
}

QString unique_calc_field_name(const QString& column, const QTime& now,
                               const std::function<bool(const QString&)>& taken) {
    QString name = QStringLiteral("f_") + column + u'_' + now.toString(QStringLiteral("ss_zzz"));
    while (taken && taken(name))
        name += u'X';
    return name;
}

QString define_extra_fields(const QString& probe_sql, const db::Dataset& dataset, ExtraSqlMode mode, int decimals,
                            const QString& caption, std::vector<ExtraColumn>* columns) {
    if (probe_sql.isEmpty() || probe_sql == u"NOK")
        return QStringLiteral("NOK");
    std::unique_ptr<db::Query> q = user_query(probe_sql);
    if (!prepare_select(*q))
        return QStringLiteral("NOK");
    try {
        q->open();
    } catch (const db::DbException& e) {
        show_sql_error(QString(), probe_sql, e.message(), QString());
        return QStringLiteral("NOK");
    }
    std::vector<ExtraColumn> made;
    bool ok = true;
    for (const db::FieldDef& f : q->field_defs()) {
        const QString name = f.name.trimmed();
        if (mode == ExtraSqlMode::Check) {
            for (const db::FieldDef& own : dataset.field_defs())
                if (own.name.left(50).trimmed().toUpper() == name.toUpper()) {
                    show_info(QStringLiteral("Polje \"%1\" že obstaja v podatkih!").arg(name));
                    ok = false;
                    break;
                }
            if (!ok)
                break;
            continue;
        }
        bool usable = false;
        ExtraColumn c;
        c.type = extra_type(f.type, usable);
        if (!usable)
            continue;
        c.name = name;
        c.size = f.size;
        c.caption = caption.isEmpty() ? name : caption;
        if (c.type == db::FieldType::Double)
            c.format = decimals_format(decimals);
        c.calc_name = unique_calc_field_name(name, QTime::currentTime(), [&made](const QString& n) {
            for (const ExtraColumn& m : made)
                if (m.calc_name == n)
                    return true;
            return false;
        });
        made.push_back(c);
    }
    if (columns && mode == ExtraSqlMode::Create)
        *columns = std::move(made);
    return ok ? QStringLiteral("OK") : QStringLiteral("NOK");
}

QString parse_extra_column_sql(const db::Dataset& dataset, const QString& sql, QStringList& params, ExtraSqlMode mode,
                               int decimals, const QString& caption, std::vector<ExtraColumn>* columns) {
    const bool checking = mode != ExtraSqlMode::Run;
    const ExtraSqlScan scan = scan_extra_column_sql(sql, dataset, checking);
    if (!scan.missing.isEmpty())
        show_missing_field_listing(dataset, scan.missing);
    params = scan.params;
    if (!checking)
        return scan.parameterised;
    if (scan.probe == u"NOK")
        return QStringLiteral("NOK");
    return define_extra_fields(scan.probe, dataset, mode, decimals, caption, columns);
}

// ---- the model ------------------------------------------------------------------------

ExtraColumnsModel::ExtraColumnsModel(QObject* parent) : QIdentityProxyModel(parent) {}

void ExtraColumnsModel::setSourceModel(QAbstractItemModel* source) {
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QIdentityProxyModel::setSourceModel(source);
    forget_values();
    if (!source)
        return;
    connect(source, &QAbstractItemModel::modelReset, this, [this] { forget_values(); });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] { forget_values(); });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { forget_values(); });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                for (int r = from.row(); r <= to.row() && r < static_cast<int>(values_.size()); ++r)
                    values_[static_cast<std::size_t>(r)].reset();
                const int first = source_columns();
                if (!columns_.empty())
                    emit QAbstractItemModel::dataChanged(index(from.row(), first),
                                                         index(to.row(), first + static_cast<int>(columns_.size()) - 1));
            });
}

void ExtraColumnsModel::set_extra_columns(std::vector<ExtraColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    values_.clear();
    endResetModel();
}

void ExtraColumnsModel::set_calculator(Calculator calculator) {
    calculator_ = std::move(calculator);
    forget_values();
}

void ExtraColumnsModel::forget_values() { values_.clear(); }

int ExtraColumnsModel::source_columns() const { return sourceModel() ? sourceModel()->columnCount() : 0; }

QVariant ExtraColumnsModel::extra_value(int row, int i) const {
    if (row < 0 || i < 0 || i >= static_cast<int>(columns_.size()) || !calculator_)
        return {};
    if (static_cast<int>(values_.size()) <= row)
        values_.resize(static_cast<std::size_t>(row) + 1);
    std::optional<std::vector<QVariant>>& slot = values_[static_cast<std::size_t>(row)];
    if (!slot)
        slot = calculator_(row).value_or(std::vector<QVariant>(columns_.size()));
    return static_cast<std::size_t>(i) < slot->size() ? (*slot)[static_cast<std::size_t>(i)] : QVariant();
}

QModelIndex ExtraColumnsModel::index(int row, int column, const QModelIndex& parent) const {
    const int n = source_columns();
    if (!parent.isValid() && column >= n && column < columnCount() && row >= 0 && row < rowCount())
        return createIndex(row, column);
    return QIdentityProxyModel::index(row, column, parent);
}

QModelIndex ExtraColumnsModel::parent(const QModelIndex& child) const {
    if (child.isValid() && child.column() >= source_columns())
        return {};
    return QIdentityProxyModel::parent(child);
}

QModelIndex ExtraColumnsModel::sibling(int row, int column, const QModelIndex& idx) const {
    (void)idx;
    return index(row, column);
}

int ExtraColumnsModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return source_columns() + static_cast<int>(columns_.size());
}

QModelIndex ExtraColumnsModel::mapToSource(const QModelIndex& proxy) const {
    if (proxy.isValid() && proxy.column() >= source_columns())
        return {};
    return QIdentityProxyModel::mapToSource(proxy);
}

QVariant ExtraColumnsModel::data(const QModelIndex& index, int role) const {
    const int n = source_columns();
    if (!index.isValid() || index.column() < n)
        return QIdentityProxyModel::data(index, role);
    const int i = index.column() - n;
    const ExtraColumn& c = columns_[static_cast<std::size_t>(i)];
    if (role == Qt::DisplayRole)
        return display_text(c, extra_value(index.row(), i));
    if (role == Qt::EditRole)
        return extra_value(index.row(), i);
    if (role == Qt::TextAlignmentRole && (c.type == db::FieldType::Double || c.type == db::FieldType::Integer))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ExtraColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const int n = source_columns();
    if (orientation == Qt::Horizontal && section >= n && section < columnCount()) {
        if (role == Qt::DisplayRole)
            return columns_[static_cast<std::size_t>(section - n)].caption;
        if (role == Qt::UserRole)
            return columns_[static_cast<std::size_t>(section - n)].name;
        return {};
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags ExtraColumnsModel::flags(const QModelIndex& index) const {
    if (index.isValid() && index.column() >= source_columns())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return QIdentityProxyModel::flags(index);
}

// ---- selection ------------------------------------------------------------------------

std::optional<ExtraDefinition> find_extra_definition(memdata::MemDataset& cache, const QString& form_key,
                                                     const QString& grid_key, const QString& station,
                                                     const QString& user, int user_id) {
    const QString base =
        QStringLiteral("SELECT * FROM CACHE WHERE UPPER(FORM) = UPPER(%1) AND UPPER(GRID) = UPPER(%2)")
            .arg(sql_quote(form_key), sql_quote(grid_key));
    const QStringList owners{
        QStringLiteral(" AND COALESCE(LASTNIK_POSTAJA, '') = '' AND UPPER(COALESCE(LASTNIK_UPORABNIK, '')) = UPPER(%1)"
                       " AND LASTNIK_ID_UPORABNIK = %2")
            .arg(sql_quote(user.left(20)), QString::number(user_id)),
        QStringLiteral(" AND UPPER(COALESCE(LASTNIK_POSTAJA, '')) = UPPER(%1) AND COALESCE(LASTNIK_UPORABNIK, '') = ''"
                       " AND COALESCE(LASTNIK_ID_UPORABNIK, 0) = 0")
            .arg(sql_quote(station.left(20))),
        QStringLiteral(" AND COALESCE(LASTNIK_POSTAJA, '') = '' AND COALESCE(LASTNIK_UPORABNIK, '') = ''"
                       " AND COALESCE(LASTNIK_ID_UPORABNIK, 0) = 0")};
    for (int k = 0; k < owners.size(); ++k) {
        // An empty user name owns nothing: the first step would otherwise find everybody's.
        if (k == 0 && user.trimmed().isEmpty())
            continue;
        memdata::SqlOverDatasets engine;
        engine.add_dataset(cache, QStringLiteral("CACHE"));
        memdata::MemDataset result(QStringLiteral("D"));
        if (!engine.open(base + owners[k] + QStringLiteral(" ORDER BY SIFRA"), result))
            return std::nullopt;
        result.first();
        if (result.eof())
            continue;
        ExtraDefinition d;
        d.sql = result.field(QStringLiteral("SQL")).as_string();
        d.inactive = result.field(QStringLiteral("NEAKTIVEN")).as_integer() == 1;
        d.decimals = static_cast<int>(result.field(QStringLiteral("ST_DECIMALK")).as_integer());
        d.naziv = result.field(QStringLiteral("NAZIV")).as_string().trimmed();
        return d;
    }
    return std::nullopt;
}

// ---- per grid -------------------------------------------------------------------------

ExtraColumns::ExtraColumns(RuleGrid grid, db::Dataset* dataset)
    : grid_(grid), dataset_(dataset), model_(std::make_unique<ExtraColumnsModel>()) {
    model_->set_calculator([this](int row) { return CalcExtraColumns(row); });
}

ExtraColumns::~ExtraColumns() {
    if (cx_view_ && cx_view_->source_model() == model_.get())
        cx_view_->set_source_model(model_->sourceModel());
    if (view_ && view_->model() == model_.get()) {
        QAbstractItemModel* own = model_->sourceModel();
        view_->setModel(own);
        if (auto* dataset_model = qobject_cast<DatasetTableModel*>(own))
            dataset_model->follow_selection(view_->selectionModel());
    }
}

bool ExtraColumns::set_up(const ExtraDefinition& definition) {
    if (!dataset_ || definition.inactive || definition.sql.trimmed().isEmpty())
        return false;
    std::vector<ExtraColumn> columns;
    QStringList params;
    const QString result =
        parse_extra_column_sql(*dataset_, definition.sql, params, ExtraSqlMode::Create, definition.decimals,
                               grid_ == RuleGrid::Cx ? definition.naziv : QString(), &columns);
    if (result != u"OK")
        return false;
    sql_ = definition.sql;
    query_.reset();
    has_result_ = false;
    model_->set_extra_columns(std::move(columns));
    active = true;
    return true;
}

void ExtraColumns::attach(CxGridView* view) {
    if (!view || model_->sourceModel())
        return;
    QAbstractItemModel* own = view->source_model();
    const int first = own ? own->columnCount() : 0;
    model_->setSourceModel(own);
    view->set_source_model(model_.get());
    cx_view_ = view;
    // The new columns start hidden, named after the view and the column.
    for (int c = first; c < model_->columnCount(); ++c)
        view->setColumnHidden(c, true);
}

void ExtraColumns::attach(QTableView* grid) {
    if (!grid || model_->sourceModel())
        return;
    QAbstractItemModel* own = grid->model();
    auto* dataset_model = qobject_cast<DatasetTableModel*>(own);
    model_->setSourceModel(own);
    grid->setModel(model_.get());
    view_ = grid;
    if (dataset_model)
        dataset_model->follow_selection(grid->selectionModel());
}

std::optional<std::vector<QVariant>> ExtraColumns::CalcExtraColumns(int row) {
    if (!active || !dataset_ || row < 0 || row >= static_cast<int>(dataset_->rows().size()))
        return std::nullopt;
    if (!query_) {
        parameterised_ = parse_extra_column_sql(*dataset_, sql_, params_, ExtraSqlMode::Run, 0);
        query_ = user_query(parameterised_);
        const QDateTime start = QDateTime::currentDateTime();
        if (!prepare_select(*query_)) {
            active = false;
            return std::nullopt;
        }
        sql_monitor_add(QStringLiteral("Q-Prepare-Dod"), parameterised_, QString(), start, QDateTime::currentDateTime());
        last_params_.assign(static_cast<std::size_t>(params_.size()), QVariant());
    }
    const db::Row& values = dataset_->rows()[static_cast<std::size_t>(row)];
    bool changed = false;
    QString param_text = QStringLiteral("Parametri: ");
    for (qsizetype p = 0; p < params_.size(); ++p) {
        const int f = dataset_->field_index(params_[p]);
        const QVariant v = f >= 0 && static_cast<std::size_t>(f) < values.size() ? values[static_cast<std::size_t>(f)]
                                                                                 : QVariant();
        QVariant& last = last_params_[static_cast<std::size_t>(p)];
        if (last.isValid() != v.isValid() || last != v)
            changed = true;
        last = v;
        query_->set_param(params_[p], v);
        param_text += QStringLiteral("  ") + params_[p] + QStringLiteral("  ") + v.toString();
    }
    if (grid_ == RuleGrid::Cx || changed || !has_result_) {
        active = false;
        const QDateTime start = QDateTime::currentDateTime();
        try {
            query_->open();
        } catch (const db::DbException& e) {
            // Once: the grid computes no extra columns until it is set up again.
            has_result_ = false;
            show_sql_error(QString(), parameterised_, e.message(), QString());
            return std::nullopt;
        }
        active = true;
        ++refreshes_;
        sql_monitor_add(QStringLiteral("Q-Refresh-Dod"), parameterised_ + QStringLiteral("\r\n") + param_text,
                        QString(), start, QDateTime::currentDateTime());
        std::vector<QVariant> out;
        query_->first();
        for (const ExtraColumn& c : model_->extra_columns()) {
            QVariant v;
            if (!query_->eof()) {
                const db::Field f = query_->field(c.name);
                if (f.exists() && !f.is_null()) {
                    if (c.type == db::FieldType::Timestamp) {
                        const QDateTime dt = f.as_date_time();
                        if (grid_ == RuleGrid::Cx || dt.isValid())
                            v = dt;
                    } else if (c.type == db::FieldType::Double) {
                        v = f.as_double();
                    } else if (c.type == db::FieldType::Integer) {
                        v = f.as_integer();
                    } else {
                        v = f.as_string();
                    }
                }
            }
            out.push_back(v);
        }
        query_->close();
        last_values_ = out;
        has_result_ = true;
    }
    return last_values_;
}

}  // namespace zeter::grids
