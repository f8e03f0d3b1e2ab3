/*
 * Turns the sheets of a report into grid levels and places them in one widget. For each sheet,
 * create_grid_levels has build_sheet_level copy the tables, put a model and a view over the copy
 * and let build_level_columns set captions, formats, groups and sums. The master sheet has to be
 * built first, because later levels take the front of the level list as their master. Detail views
 * filter themselves against the master's current row and rebuild when it moves. A level joins the
 * list only once it is complete, so a failed copy adds neither a level nor a page.
 */
#include "printing/gridpreview/grid_levels.h"

#include "core/memdata/mem_dataset.h"
#include "forms/binding/dataset_table_model.h"
#include "grids/cx/cx_grid_view.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QItemSelectionModel>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zeter {

LevelGrid::LevelGrid(QWidget* parent) : QWidget(parent), pages_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("gIzpis"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    pages_->setTabPosition(QTabWidget::South);
    pages_->tabBar()->setVisible(false);
}

// The tab widget takes over the view, which was created without a parent. The tab bar appears from
// the second page on, so a single sheet shows no tabs.
void LevelGrid::add_top_level(GridLevel& level) {
    pages_->addTab(level.tv, level.caption);
    pages_->tabBar()->setVisible(pages_->count() > 1);
}

// Needs the master view already on page 0; without one nothing is added. Only the first detail
// rebuilds that page, later ones just add a tab to details_.
void LevelGrid::add_child_level(GridLevel& level) {
    // The master's page becomes a splitter: the master above, its details below.
    if (!details_) {
        auto* master = qobject_cast<grids::CxGridView*>(pages_->widget(0));
        if (!master)
            return;
        const QString caption = pages_->tabText(0);
        // removeTab takes the page out without deleting the view, so the splitter can adopt it.
        // Inserting the splitter at index 0 again keeps the master's place and caption.
        pages_->removeTab(0);
        auto* split = new QSplitter(Qt::Vertical);
        split->setObjectName(QStringLiteral("master_detail"));
        split->addWidget(master);
        details_ = new QTabWidget;
        details_->setObjectName(QStringLiteral("details"));
        split->addWidget(details_);
        pages_->insertTab(0, split, caption);
        pages_->setCurrentIndex(0);
    }
    details_->addTab(level.tv, level.caption);
}

// A page is either a view itself or a splitter whose widget 0 is the master, an order
// add_child_level sets up. A detail view is therefore not returned, even when it has the focus.
grids::CxGridView* LevelGrid::active_view() const {
    QWidget* w = pages_->currentWidget();
    if (auto* v = qobject_cast<grids::CxGridView*>(w))
        return v;
    if (auto* split = qobject_cast<QSplitter*>(w))
        return qobject_cast<grids::CxGridView*>(split->widget(0));
    return nullptr;
}

void LevelGrid::set_active_view(grids::CxGridView* view) {
    for (int i = 0; i < pages_->count(); ++i) {
        QWidget* w = pages_->widget(i);
        auto* split = qobject_cast<QSplitter*>(w);
        if (w == view || (split && split->widget(0) == view))
            pages_->setCurrentIndex(i);
    }
}

QString descriptor_field_name(const TMtxPolja& d) {
    return d.FieldName.trimmed().isEmpty() ? caption_to_field_name(d.Title) : d.FieldName.trimmed();
}

QString level_display_format(const TMtxPolja& d) {
    if (d.TipPolja == u'D')
        return d.FormatString;
    if (d.TipPolja == u'I')
        return QStringLiteral("#,##0;-#,##0;");
    if (d.TipPolja == u'N') {
        // With Decimalk 2, s becomes "#,##0.00;" and the result "#,##0.00;-#,##0.00;", the same
        // shape as the fixed mask of kind I. With Decimalk 0 the two masks are equal.
        QString s = QStringLiteral("#,##0");
        if (d.Decimalk > 0)
            s += u'.' + QString(d.Decimalk, u'0');
        s += u';';
        return s + u'-' + s;
    }
    return {};
}

void build_level_columns(GridLevel& level, const GridSheet& sheet, const std::vector<TMtxPolja>& descriptors,
                         bool no_grand_totals) {
    grids::CxGridView* tv = level.tv;
    grids::GroupingProxy* proxy = tv->proxy();
    const std::vector<db::FieldDef>& fields = level.mt->field_defs();
    std::vector<int> group_columns;
    std::vector<grids::SummaryItem> sums;
    level.Columns.assign(fields.size(), -1);
    for (std::size_t k = 0; k < fields.size(); ++k) {
        // View column and field index are the same number. The detail filter relies on this when
        // it reads model columns by field index.
        const int column = static_cast<int>(k);
        level.Columns[k] = column;
        const QString& field = fields[k].name;
        QString caption = k < static_cast<std::size_t>(sheet.mt->labels.size())
                              ? sheet.mt->labels[static_cast<int>(k)]
                              : field;
        if (caption.isEmpty())
            caption = field;
        const bool invisible = k < sheet.mt->hidden.size() && sheet.mt->hidden[k];
        tv->setColumnHidden(column, field.startsWith(QStringLiteral("XLS"), Qt::CaseInsensitive) || invisible);
        const TMtxPolja* match = nullptr;
        for (const TMtxPolja& d : descriptors) {
            const QString name = descriptor_field_name(d);
            // The first fitting descriptor wins. Besides an equal name, a longer field name fits
            // when the title equals the sheet's label: a descriptor named ZNESEK takes field
            // ZNESEK_1 only if its Title is that column's label. The caption must still be the
            // label here, as it is replaced by the title only after the search.
            if (name.compare(field, Qt::CaseInsensitive) == 0 ||
                (field.startsWith(name, Qt::CaseInsensitive) && d.Title == caption)) {
                match = &d;
                break;
            }
        }
        if (match) {
            caption = match->Title.trimmed();
            proxy->set_display_format(column, level_display_format(*match));
            if (match->TipPolja == u'S') {
                proxy->set_image_column(column, true);
                level.images = true;
            }
            // Any Sort above 0 makes the column a group column. The group columns are collected in
            // field order, not by the value of Sort, and are hidden as ordinary columns.
            if (match->Sort > 0) {
                group_columns.push_back(column);
                tv->setColumnHidden(column, true);
            }
            if (match->Sestejem && !no_grand_totals)
                sums.push_back({column, true, !match->BrezVmesnihVsot, QStringLiteral("#,##0.00")});
        }
        proxy->set_caption(column, caption);
    }
    proxy->set_summaries(std::move(sums));
    proxy->set_group_columns(group_columns);
}

namespace {

// "A; B,C" gives A, B and C. The order matters, since master and detail keys are paired by
// position.
QStringList key_fields(const QString& names) {
    QStringList out;
    for (const QString& n : names.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
        out << n.trimmed();
    return out;
}

}  // namespace

bool build_sheet_level(TLevels& levels, LevelGrid& grid, const TMtx& sheets, int j,
                       const std::vector<TMtxPolja>& default_columns, const GridLevelOptions& options,
                       QString* error) {
    const GridSheet& sheet = *sheets[static_cast<std::size_t>(j)];
    GridLevel level;
    level.sheet = j;
    level.name = QStringLiteral("lvl%1").arg(j);
    level.caption = sheet.SheetName;
    level.mt = std::make_shared<memdata::MemDataset>(QStringLiteral("mt_%1").arg(j));
    // Both copies are made before anything is stored in the grid, so an early return leaves the
    // grid and the level list as they were.
    if (!sheet.mt || !sheet.mt->copy_to(*level.mt)) {
        if (error)
            *error = sheet.mt ? sheet.mt->last_error() : QStringLiteral("Tabela lista %1 ne obstaja.").arg(j);
        return false;
    }
    if (sheet.mt2) {
        level.mt2 = std::make_shared<memdata::MemDataset>(QStringLiteral("mt2_%1").arg(j));
        if (!level.mt2->copy_from(*sheet.mt2)) {
            if (error)
                *error = level.mt2->last_error();
            return false;
        }
    }
    // The model gets only a raw pointer to the table, so shared pointers are held here and in the
    // level.
    grid.tables.push_back(level.mt);
    if (level.mt2)
        grid.tables.push_back(level.mt2);
    level.ds = new DatasetTableModel(level.mt.get(), &grid);
    level.ds->setObjectName(QStringLiteral("ds%1").arg(j));
    level.ds->set_read_only(true);
    // Loads all batches of the model now, so that grouping, sums and column widths are worked out
    // over the complete sheet.
    while (level.ds->canFetchMore({}))
        level.ds->fetchMore({});
    level.tv = new grids::CxGridView(level.ds);
    level.tv->setObjectName(QStringLiteral("tv%1").arg(j));
    level.tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    level.tv->setWordWrap(options.memo_auto_height);
    level.tv->setTextElideMode(Qt::ElideRight);
    level.tv->proxy()->set_group_footers(options.group_footers_always);
    const bool detail = options.master_level >= 0 && j != options.master_level && !levels.empty();
    level.detail = detail;
    build_level_columns(level, sheet, sheet.Polja.empty() ? default_columns : sheet.Polja, options.no_grand_totals);
    level.tv->set_summary_footer_visible(!level.tv->proxy()->summaries().empty());
    bool images = level.images;
    // Pictures in an earlier level also switch uniform row heights off here; levels built before
    // the first one with pictures stay as they are.
    for (const GridLevel& l : levels)
        images = images || l.images;
    if (images || options.memo_auto_height)
        level.tv->setUniformRowHeights(false);
    if (detail) {
        grid.add_child_level(level);
        // The detail shows the rows whose keys equal the master's current row's.
        GridLevel& master = levels.front();
        const QStringList mf = key_fields(options.master_fields), df = key_fields(options.detail_fields);
        std::vector<std::pair<int, int>> pairs;  // master field, detail field
        // The shorter key list sets the number of pairs and unknown names are skipped. If no pair
        // is left, every detail row passes as long as the master has a current row.
        for (int i = 0; i < std::min(mf.size(), df.size()); ++i) {
            const int m = master.mt->field_index(mf[i]), d = level.mt->field_index(df[i]);
            if (m >= 0 && d >= 0)
                pairs.emplace_back(m, d);
        }
        // The filter captures the view pointer and the shared table instead of the master level
        // itself, because the push_back at the end may move the levels in memory and leave a
        // reference dangling.
        grids::CxGridView* mview = master.tv;
        std::shared_ptr<memdata::MemDataset> mtable = master.mt;
        level.tv->set_filter_hook([mview, mtable, pairs](const QAbstractItemModel& source, int row) {
            // source_row maps the master's current index to a table row. Without a valid one the
            // detail shows no rows.
            const int mrow = mview->proxy()->source_row(mview->currentIndex());
            if (mrow < 0 || mrow >= static_cast<int>(mtable->rows().size()))
                return false;
            const db::Row& m = mtable->rows()[static_cast<std::size_t>(mrow)];
            for (const auto& [mi, di] : pairs)
                if (m[static_cast<std::size_t>(mi)] != source.index(row, di).data(Qt::EditRole))
                    return false;
            return true;
        });
        grids::CxGridView* dview = level.tv;
        // The filter result changes with the master's row, so each move rebuilds the detail.
        // Having dview as the context object ends the connection when that view is destroyed.
        QObject::connect(mview->selectionModel(), &QItemSelectionModel::currentChanged, dview,
                         [dview] { dview->proxy()->rebuild(); });
    } else {
        grid.add_top_level(level);
    }
    level.tv->expandAll();
    level.tv->best_fit();
    levels.push_back(std::move(level));
    return true;
}

bool create_grid_levels(TLevels& levels, LevelGrid& grid, const TMtx& sheets,
                        const std::vector<TMtxPolja>& default_columns, const GridLevelOptions& given,
                        QString* error) {
    GridLevelOptions options = given;
    // A master index outside the sheets counts as none.
    if (options.master_level >= static_cast<int>(sheets.size()))
        options.master_level = -1;
    if (options.master_level >= 0 &&
        !build_sheet_level(levels, grid, sheets, options.master_level, default_columns, options, error))
        return false;
    // With four sheets and master 2 the levels come out as sheets 2, 0, 1, 3. A position in levels
    // is thus not a sheet number; GridLevel::sheet holds that. With a master, levels must be empty
    // on entry, or its front would be another level.
    for (int j = 0; j < static_cast<int>(sheets.size()); ++j) {
        if (j == options.master_level)
            continue;
        if (!build_sheet_level(levels, grid, sheets, j, default_columns, options, error))
            return false;
    }
    return true;
}

}  // namespace zeter
