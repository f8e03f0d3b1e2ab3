/*
 * Holds plain data and callbacks with no logic of its own, so a report can fill them in without
 * knowing the preview's code. The grid and Qt types are only declared, since the signatures use
 * them by pointer or reference; code that looks inside them must include their headers. All
 * std::function members start empty, and calling an empty one throws, so each must be tested
 * before use.
 */
#pragma once
// What a report hands to its grid preview: the preview's options (set by the caller of
// the report before output) and the grid hooks only the preview calls.

#include <QString>
#include <Qt>

#include <functional>
#include <vector>

class QModelIndex;
class QPainter;
class QStyleOptionViewItem;
class QWidget;

namespace zeter {

struct GridLevel;

namespace grids {
class CxGridView;
class GroupingProxy;
struct SummaryItem;
}  // namespace grids

// A default-made object is a valid set of options: the switches start as false except
// SkrijMarginBar, NastaviSortByGroupSummary and GridXlsExpand, and the texts start empty. A new
// member needs a default that keeps existing reports as they are.
struct GridPreviewOptions {
    bool SkrijMarginBar = true, SkrijStatusBar = false, SkrijMarginInStatusBar = false;
    bool OnemogociUrejanjeGrupiranje = false;
    bool OnemogociFiltriranje = false;
    bool NastaviZoomToPageWidth = false;
    bool DodajGumbNaslednjiIzpis = false;
    QString GumbNaslednjiIzpisCaption;
    bool DodajVsotoIzSestevka = false;
    bool GridDodajDelezProcent = false;
    bool SkrijIzvozExcel = false;
    bool NeOdpirajPraznegaZapisa = false;
    // -1 cannot be an index, so it stands for no level chosen.
    int MasterLevelIdx = -1;
    QString MasterFieldNames, DetailFieldNames;
    bool SkrciPregled = false;
    bool prikazi_skeniranje = false;
    QString polje_skeniranje_stevilka, polje_skeniranje_cstevilka, polje_skeniranje_leto, polje_skeniranje_tip;
    std::function<void()> proc_izp_org;
    bool SkrijIzbiroOblikeIzpisaPriTiskanju = false;
    bool NastaviSortByGroupSummary = true;
    bool PrikazemGroupSortHint = false;
    QString ImeFieldDodatniGumb, CaptionDodatniGumb;
    bool NePrikaziSkupnegaSestevka = false;
    bool MemoCellAutoHeight = false;
    bool GridXlsExpand = true;
    QString NazivStolpcaProcentVsota1, NazivStolpcaProcentVsota2;
    bool SamoPrivzetaNastavitevGrida = false;
    bool BarvajCaptionForme = false;
    std::function<void(QWidget* grid)> ProcAfterCreate;
};

// The callbacks answer through their reference parameters: handled, done and sum are changed in
// place and read by the caller afterwards. Anything a callback captures by reference must live as
// long as the callback can still be called.
struct GridPreviewHooks {
    std::function<void(grids::CxGridView* view, const QModelIndex& cell, Qt::MouseButton button,
                       Qt::KeyboardModifiers shift, bool& handled)>
        grid_cell_dblclick_hook;
    std::function<void(grids::CxGridView* view, QPainter* canvas, const QStyleOptionViewItem& option,
                       const QModelIndex& cell, bool& done)>
        grid_draw_cell_hook;
    // Three separate hooks share this signature, so one function can serve them all, but each has
    // to be assigned on its own.
    std::function<void(grids::CxGridView* view)> grid_filter_changed_hook, grid_grouping_changed_hook,
        grid_sorting_changed_hook;
    std::function<void(const QString& text)> grid_extra_button_hook;
    // True when the hook added the record itself (or decided it adds nothing).
    std::function<bool(grids::CxGridView* view, int source_row, const grids::SummaryItem& item, double& sum)>
        grid_summary_hook;
    // The summary is passed as a non-const reference, so the hook can change it as well as read
    // it.
    std::function<void(grids::GroupingProxy& summary)> grid_after_summary_hook;
};

}  // namespace zeter
