#pragma once
// The grids of a base form: one grid-settings handler per grid (built at show, released
// at close), the grid commands of F12 and the service menu, and the switches the form
// hands to its handlers.

#include "forms/base/control_kind.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QAbstractItemView;
class QWidget;

namespace zeter {

class GridSettingsHandler;

class FormGrids {
public:
    FormGrids(QWidget* form, FormKind kind);
    ~FormGrids();
    FormGrids(const FormGrids&) = delete;
    FormGrids& operator=(const FormGrids&) = delete;

    // What the form hands to its handlers: grid settings blocked for this form (counts
    // on Tvf_prazna_cel only), the forbidden fields, the general ban of purchase-price
    // fields, the colouring flag; and whether the cx layouts are saved at close.
    struct Switches {
        bool blokada_nastavitve_gridov = false;
        QString PrepovedanaPolja;
        bool SplosnaPrepovedNabavnihPolj = false;
        bool BarvajZePobarvane = false;
        bool AutoSaveGrids = true;
    };
    Switches& switches() { return sw_; }
    const Switches& switches() const { return sw_; }

    // Blocked for everybody or, on Tvf_prazna_cel, for this form.
    bool blocked() const;

    // Builds the handlers afresh (at show), releases them (close, destruction).
    void set_up();
    void release();
    // After the derived form's show: a grid it made meanwhile gets its handler and start
    // layout; a grid whose columns it rebuilt gets its start layout again.
    void after_show();
    // The form rebuilt the grid's columns (a list read again): its layout is applied
    // again, or its handler made when it has none yet.
    void columns_rebuilt(QAbstractItemView* grid);
    GridSettingsHandler* handler(const QAbstractItemView* grid) const;
    int count() const { return static_cast<int>(grids_.size()); }

    // kaj_naredim 0 opens the focused grid's menu, anything else saves its layout.
    void poklici_nastavitve_grida(int kaj_naredim);
    // Alt+F12 saves the focused grid's layout, Ctrl+Alt+F12 (and Ctrl+Shift+F12) opens its menu.
    void f12(bool menu);
    // "Nastavljanje trenutno izbrane preglednice": the menu of the focused grid, of any kind.
    void open_menu_of_focused();
    // Auto-saves the layout of that cx grid, or of all cx grids of the form.
    void ShraniGridOnClose(QAbstractItemView* grid = nullptr);
    // Also kept for the grid: a handler made later (or again) shows the counts too, and
    // show_record_counts_again() shows them once more (after the grid mode, for instance).
    void NastaviGridRecCount(QAbstractItemView* grid, int column, int record_count, int visible_count);
    void show_record_counts_again(QAbstractItemView* grid);

private:
    bool own_block() const { return kind_ == FormKind::PraznaCel && sw_.blokada_nastavitve_gridov; }
    void show_menu(GridSettingsHandler* handler, bool blocked) const;

    struct GridEntry {
        GridKind kind;
        QPointer<QAbstractItemView> grid;
        std::unique_ptr<GridSettingsHandler> handler;
        QString columns;  // the grid's columns as the start layout left them
    };
    struct RecordCounts {
        QPointer<QAbstractItemView> grid;
        int column = -1, record_count = -1, visible_count = -1;
    };

    // A handler for the grid with its start layout (unless blocked for the form).
    GridEntry start(GridKind kind, QAbstractItemView* view);
    void apply_start_layout(GridEntry& entry);
    void apply_record_counts(GridEntry& entry);

    QWidget* form_;
    FormKind kind_;
    Switches sw_;
    std::vector<GridEntry> grids_;
    std::vector<RecordCounts> counts_;
};

}  // namespace zeter
