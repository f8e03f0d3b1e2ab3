#pragma once
// TfrmSkenOgled2, the document viewer frame: the document list on the left (a grid with
// a fixed first column that slides open over the pages), the pages of the focused
// document on the right (image, PDF, web page, text, thumbnails, no-preview), a toolbar
// beside the pages and the classification bar below. Hosts fill it through
// PripraviPrikaz; the pages of the focused document load 100 ms after the focus rests.
// Looking at documents never changes them; only the user's commands do.

#include "core/memdata/mem_dataset.h"
#include "forms/interfaces/document_viewer.h"
#include "scanning/viewer/pdf_view.h"
#include "scanning/viewer/viewer_link.h"
#include "scanning/viewer/viewer_toolbar.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QToolButton;
class QVariantAnimation;
class QMenu;
class QGroupBox;

namespace zeter {
class DatasetTableModel;
}

namespace zeter::scanning {

class ExternalDocumentsPanel;
class ScanDropTarget;
class ViewerObserver;

class TfrmSkenOgled2 : public QWidget, public DocumentViewerFrame {
    Q_OBJECT
public:
    explicit TfrmSkenOgled2(QWidget* parent = nullptr);
    ~TfrmSkenOgled2() override;

    // ---- DocumentViewerFrame
    QWidget* widget() override { return this; }
    void set_focus_control(QWidget* control) override { vFocusObj = control; }
    void set_defer_previews(bool defer) override { NeNalagajPreview = defer; }
    void prepare_display(db::Dataset& documents, const DocumentListOptions& options) override;
    memdata::MemDataset& own_documents() override { return FTblBAR; }
    int document_list_column_count() const override;

    // ---- creation, link record, rights
    void NastaviPodatkiVeza(const TVeza& veza, bool shranim_takoj, bool samo_ogled);
    void InitPravice();
    // SetAddFileEnabled: the add-file command shown and the drop target on its button, or
    // hidden with the drop target on no control.
    void SetAddFileEnabled(bool on);
    // Where a dropped file goes (the link commands' add-file path).
    void wire_dropped_file(std::function<void(const QString& file)> handler) { dropped_file_ = std::move(handler); }
    QWidget* drop_target_control() const;
    bool view_only() const { return view_only_; }
    const TVeza& podatki_veza() const { return FPodatkiVeza; }

    // ---- document list
    void PripraviPrikaz(db::Dataset* data, const DocumentListOptions& options);
    void InitGridDok(const QStringList& columns, bool mape, bool best_fit, bool collapse_mape);
    void LoadDocumentList(db::Dataset& data);
    void ShowUnclassified(bool show, bool silent);
    void EmptyFrame();
    void tvDokColumnHeaderClick(const QString& field);
    void NaslednjiDokument(int ix);
    void PrejsnjiDokument(int ix);
    bool EnDokument();
    bool VecDokumentov();
    void SkrijDokumente();
    void GridDokBestFit();
    static QString ColumnCaption(const QString& field, const memdata::MemDataset* list = nullptr);
    // The field the fixed column shows; the fields of the grid's other columns.
    QString fixed_field() const { return fixed_field_; }
    QStringList column_fields() const;
    // Focus a list row (as the user's click does).
    void focus_document_row(int row);
    int focused_document_row() const;
    QString owner_form_name() const;

    // ---- pages
    void ds_kbmPreviewDataChange();
    void DS_StraniDataChange();
    void tmrPreviewTimer();
    void UrediZavihke(int kind, bool change_page);
    void PrikaziSliko();
    void PrikaziPDF(int pdf_page);
    void WebPredogledXML(const QString& file);
    void PredogledWord(const QString& file);
    void NaloziPredogledVseh();
    void GoToStran(int page);
    void NaslednjaStran();
    void PrejsnjaStran();
    int TrenutnaStran() const;
    void ZoomStep(int step);
    void ZoomSettings(int mode, double zoom);
    // actFitPage and actFitWidth: only with a current page row; the fit is remembered.
    void fit_pages(bool width);
    void RefreshPageCaptions();
    void RefreshAttachmentCounter();
    void RefreshLabels();
    void ShowNotice(const QString& text, const QColor& colour);
    void PanSizeDblClick();
    void ClearAllImages();
    void DeleteOldTmpPreviewFiles();
    void Repaginacija();
    void PreveriVsebinoIdDok(int id_dok);
    void cxPageStraniChange();
    // Shows the page table's current row by its file kind; first_view fills the text of a
    // simple PDF into its row.
    void display_current_page(bool first_view);
    void show_no_pages();
    bool e_invoice_requested() const { return e_invoice_requested_; }
    void PDFViewerTopLeftChanged(int top, int left);

    // ---- toolbar, bar, layout
    void ToolbarRefresh();
    void ToggleToolbarGroup(int bit);
    void OmogociObdelave(bool visible);
    void NastaviPnlRazvrscanje(int kaj);
    void Panel4Resize();
    void ExpandGridDok();
    void CollapseGridDok();
    void pnlTitleClick();
    void UpdateRulerTop();
    void PositionRuler();
    bool ShowRulerLine();
    void move_ruler_to(int top);  // a drag of the ruler to that top (Panel9 coordinates)
    int ruler_top_limit() const;

    // ---- buffers
    void SprazniBufRazporejenId() { BufRazporejenId.clear(); }
    void NastaviBufRazporejenId(const QList<int>& ids);
    void DodajBufRazporejenIdDok(int id_dok, bool remove);
    void DodajBufBrisanVezaIdDok(int id_dok, bool remove);

    QAction* action(const QString& name) const { return actions_.value(name); }
    // Attaches the handler of a command the frame does not carry out itself; only then
    // do the frame's availability rules enable it.
    void wire_action(const QString& name, std::function<void()> handler);
    bool action_wired(const QString& name) const;
    const QMap<QString, QAction*>& actions() const { return actions_; }

    // ---- what the views show (for hosts and tests)
    QString active_tab_name() const;
    bool pdf_tab_active() const;  // the PDF view is the shown tab
    void activate_tab(const QString& tab_name);
    QString tab_caption(const QString& tab_name) const;
    bool tab_visible(const QString& tab_name) const;
    QString no_preview_text() const;
    bool open_with_button_visible() const;
    QString pdf_caption() const;
    QString size_label_text() const;
    QString attachment_caption() const;
    QString notice_text() const;  // empty while the notice bar is hidden
    int thumbnail_count() const;
    const QImage& shown_image() const { return shown_image_; }
    // The picture on screen: the page scaled to the frame's size (null without one).
    QImage shown_picture() const;
    PdfPageView* pdf_view() const { return pdf_view_; }
    PdfPageView* web_pdf_view() const { return web_pdf_; }
    QTextBrowser* web_browser() const { return web_; }
    int document_loads() const { return document_loads_; }
    int grid_animations() const { return grid_animations_; }  // finished openings and closings
    int page_displays() const { return page_displays_; }
    int image_zoom() const { return image_zoom_; }
    QColor bar_colour() const;
    int bar_height() const;
    bool bar_button_shown(const QString& action_name) const;
    int bar_button_left(const QString& action_name) const;
    bool revisions_panel_visible() const;
    bool move_up_down_panel_visible() const;
    bool toolbar_button_visible(const QString& action_name) const;
    QWidget* ruler_line() const { return pnlRulerLine; }
    QWidget* ruler() const { return pnlRuler; }
    QWidget* grid_panel() const { return pnlGrid; }

    // The password prompt of locked PDFs; the default asks through the parameter dialog.
    void set_pdf_password_prompt(PdfPasswordPrompt prompt);

    // ---- state named by the viewer's rules
    memdata::MemDataset kbmPreview{QStringLiteral("kbmPreview")};
    memdata::MemDataset kbmPreviewCp{QStringLiteral("kbmPreviewCp")};
    memdata::MemDataset memStrani{QStringLiteral("memStrani")};
    memdata::MemDataset mtbPos{QStringLiteral("mtbPos")};
    memdata::MemDataset FTblBAR{QStringLiteral("FTblBAR")};

    QPointer<QWidget> vFocusObj;
    bool NeNalagajPreview = false;
    bool NeNalagajSliko = false;
    bool Filter_Pripravljen = false;
    bool UrejujemZavihke = false;
    int FId_Dok = 0;
    int FLastIdDok = 0;
    QString FCrtnaKoda;
    int FStran = 0;
    int FStran_goto = 0;
    int trenutna_stran = 0;
    int CurrentPageID = 0;
    int OldPdfAutoId = -1;
    int FSimbol = 0;
    bool FPrikazBtnNerazvrscene = true;
    bool FPoveziNaslednjega = false;
    bool FFormPoveziNaPrevDok = false;
    bool ColumnDescOrder = false;
    bool GridDokExpanded = false;
    bool AutoCollapseGrid = true;
    int pnlGridBorderClosedWidth = 5;
    int pnlGridBorderOpenWidth = 20;
    bool FOldRulerDraw = false;
    int RulerY = 0;
    int RulerPage = -1;
    bool ZoomPDF = false;
    QString DefaultPrikaz = QStringLiteral("0");
    QString TmpDatotekaPreview;
    QString DirDatotekePreview;
    QString FTmpGuid;
    QString Pravice_Info;
    QList<int> BufRazporejenId;
    QList<int> BufBrisanVezaId;
    QString scKeyNazaj = QStringLiteral("F10");
    QString scKeyNaprej = QStringLiteral("F11");
    QString scKeyPovezi = QStringLiteral("F12");
    QString scKeyIzklopi;
    QString scKeyPoveziPrevDok = QStringLiteral("Ctrl+F12");
    std::function<void(int)> OnDocumentChange;  // FOnDocumentChangeEvent
    // The cloud attachments (off in this program): with EMerkoPriloge set, the focused
    // document's pages come from cloud_pages (by the row's ZAPOREDNA) instead of the store.
    bool EMerkoPriloge = false;
    std::function<bool(int position, memdata::MemDataset& pages)> cloud_pages;
    bool EMerkoOsvezi = false;
    // The external documents (off in this program): the list and its views live in the
    // panel wbExtDocPnl, hidden at creation and shown only while the external list is in
    // use mixed with the cloud attachments. RefreshExternalPanel applies the switches.
    bool IsExternalDoc = false;
    bool IsExternalOnDemand = false;
    bool IsExternalWebBrowser = false;
    bool IsMixMerkoExternal = false;
    void RefreshExternalPanel();
    ExternalDocumentsPanel* external_panel() const { return wbExtDocPnl; }
    QStringList revision_items;                 // PopupMenuRev

    // ---- state of the document and link commands
    const TVeza& link_record() const { return FPodatkiVeza; }
    void clear_sort_marks();  // every grid column unsorted
    bool BrisanDOKZapis = false;
    bool PremikamDokument = false;
    int PremaknjenihDokumentov = 0;
    int DodanihDokumentov = 0;
    bool PovezovanjePoteka = false;
    bool DodajanjePovezavePoteka = false;
    bool DodanaPovezava = false;
    bool KonvertirajPrilogeVTiff = false;
    int IdDokZadnji = 0;
    int IdDokZadnjiPoz = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ViewerObserver;
    friend void show_document_content(TfrmSkenOgled2&, const QString&, int, bool);
    void enable(const QString& name, bool on);
    void build_ui();
    void build_actions();
    void build_toolbar();
    void apply_remembered_sort(bool nerazvrscene);
    void set_list_columns();
    void set_sort_mark(const QString& field, int order);  // -1 none, 0 ascending, 1 descending
    void route_page();
    void show_image(const QImage& image);
    void apply_image_zoom();
    void animate_grid(bool opening);
    void grid_step(int elapsed_ms);
    void layout_panels();
    void emit_grid_animation_done();
    int fixed_column_width(int border) const;
    bool has_pages() const;
    QString cell_hint(int row) const;
    QString current_page_file() const;

    TVeza FPodatkiVeza;
    bool view_only_ = true;
    ScanDropTarget* drop_target_ = nullptr;
    std::function<void(const QString&)> dropped_file_;
    QStringList FStolpci;
    bool FMape = false;
    bool FBestFit = false;
    bool CollapseMape = false;
    QString fixed_field_;
    QMap<QString, int> sort_marks_;
    int image_zoom_ = 0;  // percent; 0 fitted
    QImage shown_image_;
    int document_loads_ = 0;
    int grid_animations_ = 0;
    int page_displays_ = 0;
    int last_pdf_page_count_ = 0;
    int FPovezanDokId = 0;
    int anim_start_left_ = 0, anim_end_left_ = 0, anim_start_width_ = 0, anim_end_width_ = 0;
    int anim_start_height_ = 0, anim_end_height_ = 0;
    bool anim_opening_ = false;
    bool e_invoice_requested_ = false;
    qint64 last_step_ms_ = 0;

    QTimer tmrPreview;
    std::unique_ptr<ViewerObserver> list_observer_;
    std::unique_ptr<ViewerObserver> pages_observer_;
    QMap<QString, QAction*> actions_;
    QStringList wired_;
    QMap<QString, QToolButton*> buttons_;

    QWidget* Panel9 = nullptr;
    QWidget* Panel4 = nullptr;
    QWidget* PanDokumenti = nullptr;
    QLabel* pnlTitle = nullptr;
    QWidget* PanDocUpDown = nullptr;
    QFrame* pnlGrid = nullptr;
    QWidget* pnlGridBorder = nullptr;
    QLabel* lblGridClose = nullptr;
    QToolButton* btnExpandGrid = nullptr;
    QTableView* gridDok = nullptr;
    QTableView* fixedView = nullptr;
    DatasetTableModel* dok_model_ = nullptr;
    QVariantAnimation* grid_animation_ = nullptr;
    QWidget* pages_area_ = nullptr;
    QTabWidget* cxPageStrani = nullptr;
    QScrollArea* image_scroll_ = nullptr;
    QLabel* IEView = nullptr;
    QPlainTextEdit* ocr_text_ = nullptr;
    QListWidget* thumbnails_ = nullptr;
    QTableView* raw_pages_ = nullptr;
    DatasetTableModel* pages_model_ = nullptr;
    QStackedWidget* web_stack_ = nullptr;
    QTextBrowser* web_ = nullptr;
    PdfPageView* web_pdf_ = nullptr;
    QWidget* word_tab_ = nullptr;
    QWidget* einvoice_tab_ = nullptr;
    QWidget* no_preview_tab_ = nullptr;
    QLabel* lblNiPredogleda = nullptr;
    QPushButton* cxZunanjiProg = nullptr;
    PdfPageView* pdf_view_ = nullptr;
    QWidget* PanToolBar = nullptr;
    QWidget* PanRevizije = nullptr;
    QLabel* LRev = nullptr;
    QLabel* PanSize = nullptr;
    QWidget* PanStrani = nullptr;
    QGroupBox* gbPDF = nullptr;
    QGroupBox* gbPriloge = nullptr;
    QFrame* rpRazvrscanje = nullptr;
    QMap<QString, QToolButton*> bar_buttons_;
    QLabel* notice_ = nullptr;
    QWidget* pnlRuler = nullptr;
    QWidget* pnlRulerLine = nullptr;
    QMenu* puTools = nullptr;
    int ruler_grab_y_ = 0;
    bool ruler_move_ = false;
    QList<QWidget*> all_tabs_;
    ExternalDocumentsPanel* wbExtDocPnl = nullptr;
};

// How show_document_in_viewer shows a document.
struct DocumentShowing {
    bool log_view = false;     // the viewing written to the scan log
    bool change_page = false;  // only the image tab shown, and made current
    bool first_pdf = false;    // on its first PDF page where it has one
};

// The store's side of the viewer: load a document's pages (from `pages` when given, else
// from the store; `auto_id` above 0: only that page row) and show its current page.
void show_document_in_viewer(TfrmSkenOgled2& viewer, const QString& barcode, int id_dok, db::Dataset* pages,
                             int auto_id, const DocumentShowing& how);
void show_document_content(TfrmSkenOgled2& viewer, const QString& barcode, int id_dok, bool log_view);

}  // namespace zeter::scanning
