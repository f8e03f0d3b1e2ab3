#pragma once
// The one grid exporter: a grid view written into a workbook as it shows its rows, the
// visible columns in their visual order without the forbidden ones, the group rows of a
// grouped view (with every group expanded, or as the view shows them), numbers and dates
// as typed cells. ".xlsx" is XLSX, every other name XLS.

namespace zeter {

struct GridOutputRequest;

// False when nothing was written; every error is shown (a missing folder: "Mapa datoteke
// ne obstaja!").
bool export_grid_to_file(const GridOutputRequest& request);

}  // namespace zeter
