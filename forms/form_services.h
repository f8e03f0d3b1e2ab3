#pragma once
// What every window built on a base form gets (Tvf_prazna on QDialog, Tvf_prazna_cel
// on QWidget): key handling through its vc_key, the saved position and size, zoom and
// scaling of its controls, the grid-settings handlers of its grids, a hint window and
// the service menu "pu_merko" (the form's context menu).
//
// A form is written like this (see forms/tests/example_form_test.cpp):
//
//   class Tform_primer : public Tvf_prazna {
//   public:
//       explicit Tform_primer(QWidget* parent = nullptr) : Tvf_prazna(parent) {
//           setObjectName("form_primer");            // the key of its saved position
//           setWindowTitle("Primer");
//           ... controls, with a layout or placed absolutely ...
//           vc_key->bind(vk::F9, this, &Tform_primer::vc_keyF9);
//           vc_key->bind(vk::Escape, this, &Tform_primer::vc_keyEscape);
//       }
//       void FormShow() override { Tvf_prazna::FormShow(); ...own set-up... }
//       void vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) { key = 0; ...; accept(); }
//       void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) { key = 0; reject(); }
//   };
//
// Life of a form: the constructor is its FormCreate. The creation steps that need the
// form's controls (the saved position, the design geometry of the scaler, the "VGRID"
// column widths) run when the form is first shown, just before FormShow, or earlier
// when the derived constructor calls complete_creation(). Closing saves the position
// once when it changed and auto-saves the cx grid layouts. A form shown without
// exec() (not modal) frees itself when it closes, unless a progress window is open,
// which keeps it open: hold it in a QPointer.
//
// Zoom ("Faktor povecave" and the enlargement to large screens): a form whose controls
// sit in layouts takes it through its font, the minimum and maximum sizes set on its
// controls and the column widths of its grids; controls placed absolutely (on a parent
// without a layout) are rescaled by the scaler on every resize (zoom_engine.h; Tag -99
// and -100 via set_control_tag).

#include "forms/control_kind.h"
#include "forms/hint_window.h"
#include "forms/vc_key.h"
#include "forms/zoom_engine.h"

#include <QMap>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QAbstractItemView;
class QAction;
class QCloseEvent;
class QContextMenuEvent;
class QEvent;
class QHeaderView;
class QMenu;
class QMouseEvent;
class QResizeEvent;
class QShowEvent;
class QTimer;
class QWidget;

namespace zeter {

class GridSettingsHandler;
class KeyPreview;

class FormServices {
public:
    FormServices(const FormServices&) = delete;
    FormServices& operator=(const FormServices&) = delete;

    // The key component; bind the form's command keys to it.
    Tvc_key* vc_key = nullptr;
    // The service menu and, in Tvf_prazna_cel, the traceability menu (no handlers here).
    QMenu* pu_merko = nullptr;
    QMenu* puSledDok = nullptr;

    // Saved position (the names of the original forms).
    QRect vf_rect;                       // where the form is fitted and centred
    bool ShranjenaPozicijaForme = false; // a saved position was applied
    bool ShraniPozicijoFormClose = true; // save once when the form closes
    bool Maksimizirana = false;
    bool OnMenuMove = false;             // while set, moves are not tracked
    bool lahko_resize_preko_mainmenu = false;  // while set, the window is not kept inside the work area
    bool FPosGledeNaMenu = false;        // Tvf_prazna: position per menu of the user
    bool cela_forma_vidna_na_ekranu = false;   // Tvf_prazna: centre with center_form
    int FormPosLeft = 0, FormPosTop = 0, FormPosWidth = 0, FormPosHeight = 0;
    // Tvf_prazna_cel: what the last read found in "Maximized": it exists and is not 0;
    // it is missing or not 0; its value, 1 when missing (counted down while the saved
    // normal geometry is applied).
    bool ShrKeyMaximized = false;
    bool RegKeyMaximized = false;
    int NewKeyMaximized = 0;

    // Zoom and scaling.
    double faktor_korekcije = 1.0;
    double faktor_povecanja = 1.0;
    double faktor_zmanjsanja = 1.0;
    bool lahko_resize = true;
    bool lahko_resize_form = true;
    bool lahko_prilagodi_velikost = true;
    bool upostevaj_faktor = false;
    bool ignore_parent_sb = false;       // Tvf_prazna_cel: scroll-box rule off
    bool dovoli_korekcijo_parent_sb = true;  // Tvf_prazna: scroll-box rule on
    int start_sirina = 0, start_visina = 0, design_sirina = 0, design_visina = 0;
    int max_x = 0, max_y = 0;

    // Grids.
    bool blokada_nastavitve_gridov = false;  // grid settings blocked for this form
    QString PrepovedanaPolja;
    bool SplosnaPrepovedNabavnihPolj = false;
    bool BarvajZePobarvane = false;
    bool AutoSaveGrids = true;

    // Other switches.
    QString menu_oznaka;                 // the caption mark of the user's menu
    bool HintVisible = false;
    bool PrikazemPozicijoKlikaMiske = false;
    bool PrevediJezik = false;
    bool IzvozimPoljaExcelDat = true;
    bool DodajDataSetPolja = false, DodajSamoVidnaPolja = false, DodajTudiTagPolja = false;
    bool NastaviCalcPolja = false;
    int prvotnih_kontrol = 0;            // the controls the form was created with

    FormKind form_kind() const { return kind_; }
    QWidget* form_widget() const { return self_; }
    // New-generation forms (derived later) answer true: the skin colours reach them.
    virtual bool new_generation() const { return false; }

    // Runs the creation steps that need the controls; the first show does it otherwise.
    void complete_creation();

    // Steps of the form's life; a derived form calls the base version first.
    virtual void FormShow();
    virtual void FormActivate();
    virtual void FormCloseQuery(bool& CanClose);
    virtual void FormClose();
    virtual void FormResize();
    // Every key of the form's controls, before the control: by default to vc_key.
    virtual void FormKeyDown(quint16& key, Qt::KeyboardModifiers shift);
    // Sets up the form's fields and grids; called at show.
    virtual void NastaviPolja() {}
    // Refreshes the description texts of the form's code, document-number and rich-text
    // edits (every control with a description, forms/interfaces/described_control.h).
    void prikazi_opis();

    // Key handlers the base binds to vc_key (Enter, arrows, Home/End, F12).
    void vc_keyReturn(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyUp(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyDown(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyHome(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyEnd(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF12(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);

    // Saved position.
    QString position_key(bool for_menu = false) const;
    bool BeriPozicijoForme(bool APoShranitvi = false);
    // With APreveri only when something changed; AGledeNaMenu (Tvf_prazna) writes the
    // key of the user's menu.
    void ShraniPozicijoForme(bool APreveri, bool AGledeNaMenu = false);
    // Deletes the saved position; AShraniFormClose says whether closing saves it again.
    void BrisiShranjenoPozicijoForme(bool AShraniFormClose = false);
    void centriraj_formo();

    // Hint window. TimeOut in seconds, 0 = until closed otherwise.
    void PokaziHint(const QString& Text, THintPosition Position, int TimeOut = 0, bool CloseOnClick = true,
                    bool VerticalScroll = false);
    void SkrijHint();
    HintWindow* HintWin() const { return hint_.data(); }
    QTimer* hint_timer() const;

    // Grids: kaj_naredim 0 opens the focused grid's menu, anything else saves its layout.
    void poklici_nastavitve_grida(int kaj_naredim);
    // Auto-saves the layout of that cx grid, or of all cx grids of the form.
    void ShraniGridOnClose(QAbstractItemView* AGrid = nullptr);
    void NastaviGridRecCount(QAbstractItemView* AGrid, int AColumnIndex, int ARecordCount, int AVisibleCount);
    void ApplyGridView(int) {}  // no saved grid views in this system
    GridSettingsHandler* grid_handler(const QAbstractItemView* grid) const;
    int grid_handler_count() const { return static_cast<int>(grids_.size()); }

    // Scaling of absolutely placed controls: rescale all (or one) from the layout list,
    // record a control added at run time, move one in the list (-1 keeps a value),
    // forget one.
    void ResizeControls(QWidget* AControl = nullptr);
    void DodajKontrolo(QWidget* AControl);
    void PremakniKontrolo(QWidget* AControl, int ALeft, int ATop, int AHeight, int AWidth, bool DoSize = true,
                          bool DoTop = true, bool DoLeft = true);
    void BrisiKontrolo(QWidget* AControl);
    // Vertical compression of the rows of a scroll box (sb) or, with sb empty, of all
    // controls under the scroll-box rule; the factor, 1 when none could be computed.
    double stlaci_kontrole(const QString& c1, const QString& c2, const QString& sb, double korekcija);
    // The design geometry of a control in the layout list; empty when not recorded.
    QRect design_geometry_of(const QWidget* control) const;

    // Opens the service menu where the window menu's item would open it.
    void open_service_menu();

protected:
    FormServices(QWidget* self, FormKind kind);
    virtual ~FormServices();

    // The base forms' event handlers hand their events here.
    void show_event(QShowEvent* event);
    void close_event(QCloseEvent* event);
    // FormCloseQuery and FormClose; false when the form stays open.
    bool close_steps();
    void resize_event(QResizeEvent* event);
    void move_event();
    void change_event(QEvent* event);
    bool context_menu_event(QContextMenuEvent* event);
    // FormClick: true when the click was reported.
    bool mouse_click(QWidget* sender, QMouseEvent* event);
    void destroy_form();

    // The widget holding the derived form's controls (ResizePanel1 of Tvf_prazna_cel).
    virtual QWidget* content_widget() const { return self_; }

private:
    // blokada_nastavitve_gridov counts on Tvf_prazna_cel only.
    bool own_grid_block() const { return kind_ == FormKind::PraznaCel && blokada_nastavitve_gridov; }

    struct ControlEntry {
        QPointer<QWidget> control;
        QRect design;
        bool added_later = false;
    };
    struct GridEntry {
        GridKind kind;
        QPointer<QAbstractItemView> grid;
        std::unique_ptr<GridSettingsHandler> handler;
    };
    struct Compression {
        QString name;
        double faktor = 1.0;
    };

    void build_service_menu();
    void apply_vgrid_widths();
    void apply_help_links();
    void set_up_grids();
    void release_grids();
    void apply_saved_geometry();
    void apply_splitters();
    void save_position_once();
    bool in_startup_phase() const;
    void startup_resize(bool maximized);
    void note_maximized();
    void prepare_controls();
    bool keeps_close_open() const;
    bool layout_mode() const;
    void apply_layout_zoom();
    void enlarge();
    void fit();
    QList<QWidget*> scaled_controls() const;
    zoom::ControlTraits traits_of(QWidget* control, bool added_later) const;
    ControlEntry* entry_of(QWidget* control);
    void set_form_size(QSize size);
    void keep_inside_work_area();
    void move_hint_along();
    void toggle_click_position();
    void hint_geometry();
    QRect startup_area() const;

    QWidget* self_;
    FormKind kind_;
    KeyPreview* key_preview_ = nullptr;
    bool created_ = false;
    bool shown_once_ = false;
    bool in_resize_ = false;
    bool in_keep_inside_ = false;
    int resize_count_ = 0;      // count_centriraj_formo / CountFormResize
    int max_resize_count_ = 4;  // max_centriraj_formo / MaxFormResize
    bool user_resized_ = false; // a resize from the window system ends the start-up phase
    bool last_resize_spontaneous_ = false;

    // Reference of the last read (the change test of the save).
    QPoint read_pos_;
    QSize read_size_;
    bool read_maximized_ = false;
    QMap<QString, int> read_splitters_;
    QSize saved_size_;
    QMap<QString, int> pending_splitters_;

    std::vector<ControlEntry> controls_;
    std::vector<Compression> compressions_;
    double compression_no_name_ = 1.0;
    bool compression_no_name_set_ = false;
    QFont base_font_;
    double layout_zoom_ = 1.0;
    QMap<QWidget*, QPair<QSize, QSize>> design_limits_;
    struct HeaderDesign {
        QPointer<QHeaderView> header;
        int default_size = 0;
        QList<int> sections;
    };
    std::vector<HeaderDesign> design_headers_;

    std::vector<GridEntry> grids_;

    QPointer<HintWindow> hint_;
    QPointer<QTimer> hint_timer_;
    THintPosition hint_position_ = THintPosition::hpFormRight;
    QPoint hint_offset_;

    QAction* click_position_action_ = nullptr;
    QAction* delete_position_action_ = nullptr;
};

}  // namespace zeter
