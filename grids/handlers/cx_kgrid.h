#pragma once
// TcxKGrid: the layout handler of a cx grid view. Slots: -1 the workstation's automatically
// saved layout, 0 the program's own columns (or the grid's forced layout), 1-4 the
// workstation's own, 5-12 shared unless saved for this workstation only; all in the table
// CXGRID of the shared database, read through caches 4 and 5. It also keeps the
// record-count footer and builds the cx grid menu with print and export.

#include "forms/interfaces/grid_handlers.h"
#include "grids/handlers/grid_columns.h"
#include "grids/layout/grid_keys.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <vector>

#include <QMenu>

namespace zeter::grids {

class CxGridView;
struct CxGridRow;
struct GridCommandTarget;
struct GridStatement;
class GridColouring;
class ExtraColumns;

class TcxKGrid : public GridSettingsHandler {
public:
    // Init: keys, workstation, change tracking.
    TcxKGrid(CxGridView* view, QWidget* form, bool colouring);
    ~TcxKGrid() override;

    void ApplyStartLayout() override;
    // True when a stored layout was applied.
    bool LoadLayout(int slot);
    void SaveLayoutAs() override;
    bool AskSlotNameAndSave(int slot);
    // quiet: no box when nothing can be stored (the auto-save).
    bool StoreSlot(int slot, const QString& name = {}, bool quiet = false);
    GridStatement WriteLayoutRow(int slot, const QString& name, const QByteArray& gdata, const QString& cdata) const;
    void AutoSaveOnClose() override;
    void ReadSlotNames();
    // The view's name in the stream (saving: without the copy number).
    bool RenameInViewStream(QByteArray& stream, bool saving) const;
    void SetRecordCountColumn(int column, int record_count, int visible_count) override;
    QString RecordCountText() const;
    void ShowGridMenu(bool blocked) override;
    QMenu* BuildGridMenu(bool blocked);
    void MenuClick(const QString& name);
    void PrintGrid();
    void ExportToExcel();
    int applied_slot() const override { return current_slot; }
    void LoadColourRules();
    GridColouring& colouring() { return *colouring_; }
    void LoadExtraColumns();
    ExtraColumns* extra_columns() const { return extra_.get(); }

    const LayoutKeys& keys() const { return keys_; }
    CxGridView* view() const { return view_; }
    QMenu* menu() const { return menu_; }
    // The export's proposed file name.
    QString default_export_name() const;

    std::array<QString, 13> slot_names;  // 1-12
    int current_slot = 0;
    int start_slot = 0;
    bool station_own = false;
    bool forced = false;
    bool auto_saved_exists = false;
    bool layout_changed = false;
    std::vector<def_col_rec> defaults;
    bool defaults_remembered = false;
    bool BarvajZePobarvane = false;
    QString workstation;  // this workstation's name, 20 characters
    bool oracle = false;
    int record_count_column = -1;
    int visible_count = -1;
    int total_count = -1;

private:
    void remember_defaults();
    bool hidden_by_rules(const QString& field) const;
    void apply_defaults();
    const CxGridRow* find_row(const QString& key, const QString& station, int slot) const;
    const CxGridRow* find_forced(const QString& key) const;
    void refresh_footer();
    GridCommandTarget target() const;
    bool delete_rows(const QString& sql, const std::vector<QVariant>& params);

    QPointer<CxGridView> view_;
    QPointer<QWidget> form_;
    LayoutKeys keys_;
    QPointer<QMenu> menu_;
    QMetaObject::Connection changed_;
    QMetaObject::Connection reset_;
    std::unique_ptr<GridColouring> colouring_;
    std::unique_ptr<ExtraColumns> extra_;
};

}  // namespace zeter::grids
