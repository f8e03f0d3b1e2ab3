#pragma once
// The grid settings of the demo folder, written by the grids' own store code into the
// databases the demo maker builds or completes. In the register (the database of zeter's
// own settings): a layout of the SQL console's grid over the invoices in slot 5, the copy
// list's column widths in slot 5, a colouring rule and a table printout of the invoices.
// In the shared database: a cx layout of the V3 user administration's grid in slot 5.

#include "grids/cx/view_stream.h"
#include "grids/handlers/grid_columns.h"
#include "grids/printouts/printout_store.h"
#include "grids/rules/colour_rules.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zeter::grids {

// The slot every demo layout is stored in (shared by all workstations).
inline constexpr int kDemoLayoutSlot = 5;

struct DemoDbLayout {
    QString form_key;   // VF_BROWSE
    QString grid_key;   // DBGRID1
    QString name;
    std::vector<def_col_rec> columns;
};
struct DemoCtrlLayout {
    QString key;  // FORM_KOPIJA-GRID
    QString name;
    std::vector<int> widths;
};
struct DemoCxLayout {
    QString layout_key;  // VF_SKUPNA_GESLA_V3-CXGRID1DBTABLEVIEW1
    QString name;
    ViewState state;
};
struct DemoPrintout {
    PrintoutHeader header;  // FORM and GRID those of the console's grid
    std::vector<PrintoutColumn> columns;
};

const DemoDbLayout& demo_invoice_layout();
const DemoCtrlLayout& demo_copy_list_layout();
const DemoCxLayout& demo_users_layout();
// For the console's grid (FORM and GRID of demo_invoice_layout).
const ColourRule& demo_invoice_rule();
const DemoPrintout& demo_invoice_printout();

// Registers the writers of these rows with the demo maker.
void register_demo_grid_rows();

}  // namespace zeter::grids
