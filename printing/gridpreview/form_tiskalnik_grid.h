#pragma once
// Tform_tiskalnik_grid, "Pregled izpisa": a report's sheets as levels of a cx grid
// (grid_levels.h) with the report's sums and named group rows, search, printing and
// export of what the grid shows, and the pane of the scanned documents linked to the
// current row. The report's output back-end creates it, copies the options in, calls
// CreateLevels, shows it modally and reads Izhod back.

#include "core/files/spreadsheet_format.h"
#include "forms/base/vf_prazna_cel.h"
#include "printing/gridpreview/grid_levels.h"
#include "printing/report/grid_preview_hooks.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QMenu;
class QPushButton;
class QSlider;
class QSplitter;
class QTimer;

namespace zeter {

class DocumentViewerFrame;
class DocumentViewerWindow;
class PrintReport;

namespace grids {
class CxGridView;
}

struct SearchField {
    QString ImePolja;
    bool Iscem = true;
};

// What the search dialog edits: the texts and switches, the captions of the visible
// columns and their ticks. The dialog gives false when it was cancelled.
struct SearchDialogState {
    QString IskanjeTxt;
    bool IskanjeNazaj = false, IskanjeOdZacetka = true, VelikeMaleCrke = false, SamoPogoj = false;
    QStringList captions;
    std::vector<bool> ticks;
};
using SearchDialog = std::function<bool(SearchDialogState& state, const std::function<QString()>& check)>;

class Tform_tiskalnik_grid : public Tvf_prazna_cel, public GridPreviewOptions {
    Q_OBJECT
public:
    explicit Tform_tiskalnik_grid(QWidget* parent = nullptr);
    ~Tform_tiskalnik_grid() override;

    PrintReport* p = nullptr;
    TLevels Levels;
    int Izhod = -1;
    int skeniranje_stevilka = 0, skeniranje_leto = 0, skeniranje_tip = 0;
    QString skeniranje_cstevilka;

    // The grid from the report's sheets; false (shown) when a sheet cannot be copied.
    bool CreateLevels(PrintReport* report, const TMtx& sheets);
    void SetGTVStylesEvents(grids::CxGridView* view);
    void ShowModal();

    LevelGrid* gIzpis = nullptr;
    QSlider* btbVelikostPisave = nullptr;
    QPushButton *bbZmanjsajPisavo = nullptr, *bbPovecajPisavo = nullptr;
    QPushButton *bcxSkrciVse = nullptr, *bcxRazpriVse = nullptr, *bcxRazpri1 = nullptr, *bcxRazpri12 = nullptr;
    QAction *actIskanjeF3 = nullptr, *actIskanjeAltF3 = nullptr, *actNaslednjiIzpis = nullptr, *actTiskaj = nullptr,
            *actTiskajOrg = nullptr, *actIzvoz = nullptr, *actNaslednjiLevel = nullptr, *actIzhod = nullptr,
            *actPriloga = nullptr, *actDodatniGumb = nullptr;
    QMenu* gMenu = nullptr;
    QAction* CtrlC1 = nullptr;
    QMenu* Sortiranjepovmesnihvsotah1 = nullptr;
    QWidget* rpSken = nullptr;
    QSplitter* splitter = nullptr;
    QTimer* Timer1 = nullptr;

    // ---- handlers
    void FormShow() override;
    void FormActivate() override;
    void FormClose() override;
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF3(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF4(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF5(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF6(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    enum class FontStep { Smaller, Larger, TrackBar };
    void bbZmanjsajPisavoClick(FontStep step);
    enum class Expand { CollapseAll, ExpandAll, FirstLevel, FirstTwoLevels };
    void bcxExpandClick(Expand how);
    // With NeOdpirajPraznegaZapisa in a master/detail report: only the details that hold
    // records for the master's current row show, and none when all are empty.
    void ShowFilledDetails();
    void actNaslednjiLevelExecute();
    void actDodatniGumbExecute();
    void actIzhodExecute();
    void CtrlC1Click();
    void gMenuPopup();
    void SortVmesnaVsota(int tag);

    // ---- sums and group rows
    bool PreracunajSume(grids::CxGridView* view, int source_row, const grids::SummaryItem& item, double& sum);
    void AfterSummary(grids::GroupingProxy& proxy);
    void tvDatCustomDrawFooterCell(int column, QString& text);
    bool tvCustomDrawCell(grids::CxGridView* view, QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index);
    // The group row text with the code's name ("Konto: (1200) Naziv"); empty: as it is.
    QString GroupRowText(grids::CxGridView* view, const QString& text, bool look_up_below_one = false) const;
    void tvColumnHeaderClick(grids::CxGridView* view, int column);
    void ShowSubtotalSortHint();

    // ---- search
    void Search(bool new_search);
    bool IsSearchColumn(int column) const;
    bool IsSearchMatch(const QModelIndex& index) const;
    SearchDialog search_dialog;  // the parameter dialog unless a caller sets another
    bool search_running() const { return IskanjePoteka; }

    // ---- print and export
    void actTiskajExecute();
    void actTiskajOrgExecute();
    void actIzvozExecute();
    QString ReplaceReportString(const QString& text) const;
    // The proposed export file name of a title (40 characters and the extension, cleaned).
    static QString proposed_export_name(const QString& title, SpreadsheetFormat format);
    // The choice dialogs of printing and export ("Tiskaj"): the chosen item, -1 cancelled.
    std::function<int(const QString& caption, const QStringList& items, int& orientation)> print_choice;
    std::function<int(const QString& caption, const QStringList& items)> export_choice;
    // The save dialog: the chosen file, empty when cancelled.
    std::function<QString(const QString& folder, const QString& proposed)> save_dialog;
    // The page header parts and margins the print styles hold (index 0 "A4", 1 "A4 ležeče").
    struct PrintStyle {
        QString name;
        double left = 20, right = 15, top = 5, bottom = 20;
        QStringList header_left, header_center, header_right;
    };
    PrintStyle print_styles[2];
    QString last_print_file;  // print into this PDF file instead of the preview
    bool open_exported_file = true;

    // ---- document pane
    void DocumentsDataChange();
    void Timer1Timer();
    void actPrilogaExecute();
    void ShowScannedDocuments(bool load);
    DocumentViewerFrame* frmSkenOgled1 = nullptr;
    bool PrikaziSken = false;
    bool sken_dva_ekrana = false;
    int document_loads = 0;
    QString last_balloon;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    grids::CxGridView* active_view() const;
    GridLevel* level_of(const grids::CxGridView* view);
    const GridLevel* level_of(const grids::CxGridView* view) const;
    void apply_font_size(int size);
    void show_balloon(const QString& text, QWidget* over, int ms);
    bool scan_record(grids::CxGridView* view, const QModelIndex& row, int from_column);
    QString cell_search_text(const QModelIndex& index) const;
    void export_current_screen(const QString& file_name, bool heading_rows);

    int btbVelikostPisave_zacetna = 8;
    bool InSummary = false;
    bool GlavaDodajVrh = true;
    // search
    QString IskanjeTxt, IskanjeStr;
    bool StartFromTop = true, IskanjePoteka = false, PrekiniIskanje = false, IskanjeNazaj = false,
         IskanjeOdZacetka = true, VelikeMaleCrke = false, SamoPogoj = false;
    std::vector<SearchField> buf_polja;
    int StVidnihPolj = -1;
    // pane
    bool NePrikaziSken = true;
    bool forma_view_dok2_odprta_rocno = false;
    qint64 Tim1_start = 0;
    int interval_prikaz = 200;
    QPointer<QWidget> separate_window_;
    DocumentViewerWindow* separate_viewer_ = nullptr;
    int balloon_ms_ = 500;
};

// The grid preview back-end of the report output: the form over the report's sheets.
bool show_grid_preview(struct OTiskal& output);

}  // namespace zeter
