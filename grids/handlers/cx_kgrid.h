#pragma once
// TcxKGrid: the layout handler of a cx grid view. Slots: -1 the workstation's automatically
// saved layout, 0 the program's own columns (or the grid's forced layout), 1-4 the
// workstation's own, 5-12 shared unless saved for this workstation only; all in the table
// CXGRID of the shared database, read through caches 4 and 5. It also keeps the
// record-count footer and builds the cx grid menu with print and export.

#include "grids/handlers/slot_grid_handler.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <vector>

namespace zeter::grids {

class CxGridView;
struct CxGridRow;
struct GridStatement;

class TcxKGrid : public SlotGridHandler {
public:
    // Init: keys, workstation, change tracking.
    TcxKGrid(CxGridView* view, QWidget* form, bool colouring);
    ~TcxKGrid() override;

    void ApplyStartLayout() override;
    // True when a stored layout was applied.
    bool LoadLayout(int slot);
    void SaveLayoutAs() override;
    bool AskSlotNameAndSave(int slot) override;
    // quiet: no box when nothing can be stored (the auto-save).
    bool StoreSlot(int slot, const QString& name = {}, bool quiet = false);
    GridStatement WriteLayoutRow(int slot, const QString& name, const QByteArray& gdata, const QString& cdata) const;
    void AutoSaveOnClose() override;
    void ReadSlotNames() override;
    // The view's name in the stream (saving: without the copy number).
    bool RenameInViewStream(QByteArray& stream, bool saving) const;
    void SetRecordCountColumn(int column, int record_count, int visible_count) override;
    QString RecordCountText() const;
    QMenu* BuildGridMenu(bool blocked) override;
    void PrintGrid();
    void ExportToExcel();
    void LoadColourRules() override;
    void LoadExtraColumns();

    CxGridView* view() const;
    // The export's proposed file name.
    QString default_export_name() const;

    int start_slot = 0;
    bool station_own = false;
    bool forced = false;
    bool auto_saved_exists = false;
    bool layout_changed = false;
    QString workstation;  // this workstation's name, 20 characters
    bool oracle = false;
    int record_count_column = -1;
    int visible_count = -1;
    int total_count = -1;

private:
    void load_menu_slot(int slot) override;
    void columns_command() override;
    void other_command(const QString& name) override;
    void attach_columns_form(Tform_nastavitev_grida& form) override;
    bool store_named_slot(int slot, const QString& name, const SlotNameDialog& dialog) override;
    bool store_slot(int slot) override { return StoreSlot(slot); }
    void remember_defaults();
    bool hidden_by_rules(const QString& field) const;
    void apply_defaults();
    const CxGridRow* find_row(const QString& key, const QString& station, int slot) const;
    const CxGridRow* find_forced(const QString& key) const;
    void refresh_footer();
    bool delete_rows(const QString& sql, const std::vector<QVariant>& params);

    QMetaObject::Connection changed_;
    QMetaObject::Connection reset_;
};

}  // namespace zeter::grids
