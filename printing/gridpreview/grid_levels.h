#pragma once
// The levels of the grid preview: one per sheet of a report, each with its own in-memory
// copies of the sheet's tables, a table model and a cx grid view with its columns,
// grouping and sums. The levels sit in a LevelGrid (the preview's grid): top levels as
// pages, and in a master/detail report the detail levels under the master level,
// filtered by the key fields of the master's current row.

#include "printing/sheets/grid_sheets.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QSplitter;
class QTabWidget;

namespace zeter {

class DatasetTableModel;

namespace grids {
class CxGridView;
}
namespace memdata {
class MemDataset;
}

struct GridLevel {
    QString name;  // "lvl" + sheet number
    QString caption;
    int sheet = -1;
    grids::CxGridView* tv = nullptr;
    std::shared_ptr<memdata::MemDataset> mt;
    std::shared_ptr<memdata::MemDataset> mt2;  // none when the sheet has no name table
    DatasetTableModel* ds = nullptr;
    std::vector<int> Columns;  // element k: the view's column of field k
    bool detail = false;       // a child level under level 0
    bool images = false;       // the level has picture columns
};
using TLevels = std::vector<GridLevel>;

// The preview's grid ("gIzpis"): it owns the levels' views, models and tables.
class LevelGrid : public QWidget {
    Q_OBJECT
public:
    explicit LevelGrid(QWidget* parent = nullptr);

    void add_top_level(GridLevel& level);
    void add_child_level(GridLevel& level);
    // The view of the shown top level (none without levels).
    grids::CxGridView* active_view() const;
    void set_active_view(grids::CxGridView* view);
    QTabWidget* pages() const { return pages_; }
    // The detail levels' pages under the master; none without details.
    QTabWidget* details() const { return details_; }
    // The tables of the levels, alive as long as the grid.
    std::vector<std::shared_ptr<memdata::MemDataset>> tables;

private:
    QTabWidget* pages_;
    QTabWidget* details_ = nullptr;
};

struct GridLevelOptions {
    bool group_footers_always = true;  // group footers shown for collapsed groups too
    int master_level = -1;             // the master sheet; below 0 (or past the sheets): none
    QString master_fields, detail_fields;  // key fields, ";"-separated
    bool no_grand_totals = false;
    bool memo_auto_height = false;
};

// The levels of the sheets, appended to levels (the master sheet first when there is
// one). False with error set when a sheet's table cannot be copied; the levels made
// until then stay.
bool create_grid_levels(TLevels& levels, LevelGrid& grid, const TMtx& sheets,
                        const std::vector<TMtxPolja>& default_columns, const GridLevelOptions& options,
                        QString* error = nullptr);
bool build_sheet_level(TLevels& levels, LevelGrid& grid, const TMtx& sheets, int sheet_index,
                       const std::vector<TMtxPolja>& default_columns, const GridLevelOptions& options,
                       QString* error);
void build_level_columns(GridLevel& level, const GridSheet& sheet, const std::vector<TMtxPolja>& descriptors,
                         bool no_grand_totals);
// The descriptor of a field: its FieldName, or the field name of its title.
QString descriptor_field_name(const TMtxPolja& descriptor);
// Display masks of the report's column kinds.
QString level_display_format(const TMtxPolja& descriptor);

}  // namespace zeter
