#pragma once
// What every window built on a base form gets (Tvf_prazna on QDialog, Tvf_prazna_cel
// on QWidget): key handling through its vc_key, the saved position and size, zoom and
// scaling of its controls, the grid-settings handlers of its grids, a hint window and
// the service menu "pu_merko" (the form's context menu). Each service is its own
// collaborator (position(), zoom(), grids(), hints(), service_menu()); the operations
// derived forms call by name are forwarded here.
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
// column widths, the scroll boxes and animations) run when the form is first shown,
// just before FormShow, or earlier when the derived constructor calls
// complete_creation(). The base FormShow makes the grid handlers; grids the derived
// FormShow builds or rebuilds afterwards get theirs (or their start layout again) when
// it returns, and a form that reads a grid's rows again later calls
// grids().columns_rebuilt(grid). Closing saves the position once when it changed and
// auto-saves the cx grid layouts. A form shown without exec() (not modal) frees itself when it
// closes, unless a progress window is open, which keeps it open: hold it in a QPointer.

#include "forms/base/control_kind.h"
#include "forms/base/form_grids.h"
#include "forms/base/form_hint.h"
#include "forms/base/form_keys.h"
#include "forms/base/form_zoom.h"
#include "forms/base/saved_position.h"
#include "forms/base/service_menu.h"
#include "forms/keys/vc_key.h"

#include <QString>

class QAbstractItemView;
class QCloseEvent;
class QContextMenuEvent;
class QEvent;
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

    // The form's components: the key component (bind the form's command keys to it),
    // the service menu and, in Tvf_prazna_cel, the traceability menu.
    Tvc_key* vc_key = nullptr;
    QMenu* pu_merko = nullptr;
    QMenu* puSledDok = nullptr;

    // Switches of derived forms: the column generation of NastaviPolja, the form's
    // translation at show, the argument of the field inventory export, and the switch
    // other forms set around printing from a table (the base form only clears it).
    bool DodajDataSetPolja = false, DodajSamoVidnaPolja = false, DodajTudiTagPolja = false;
    bool PrevediJezik = false;
    bool IzvozimPoljaExcelDat = true;
    bool NastaviCalcPolja = false;

    FormKind form_kind() const { return kind_; }
    QWidget* form_widget() const { return self_; }
    // New-generation forms (derived later) answer true: the skin colours reach them.
    virtual bool new_generation() const { return false; }

    SavedPosition& position() { return position_; }
    const SavedPosition& position() const { return position_; }
    FormZoom& zoom() { return zoom_; }
    const FormZoom& zoom() const { return zoom_; }
    FormGrids& grids() { return grids_; }
    const FormGrids& grids() const { return grids_; }
    FormHint& hints() { return hint_; }
    ServiceMenu& service_menu() { return menu_; }

    // The mark of the user's menu in the caption (Tvf_prazna_cel, at show).
    const QString& menu_oznaka() const { return menu_oznaka_; }
    // The controls the form was created with.
    int prvotnih_kontrol() const { return prvotnih_kontrol_; }

    // Runs the creation steps that need the controls; the first show does it otherwise.
    void complete_creation();

    // Steps of the form's life; a derived form calls the base version first.
    // FormCreate: the creation steps of a derived base form that call virtuals of the
    // final form; the first step of complete_creation().
    virtual void FormCreate() {}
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

    // Saved position (position()).
    bool BeriPozicijoForme(bool APoShranitvi = false) { return position_.BeriPozicijoForme(APoShranitvi); }
    void ShraniPozicijoForme(bool APreveri, bool AGledeNaMenu = false) {
        position_.ShraniPozicijoForme(APreveri, AGledeNaMenu);
    }
    void BrisiShranjenoPozicijoForme(bool AShraniFormClose = false) {
        position_.BrisiShranjenoPozicijoForme(AShraniFormClose);
    }
    void centriraj_formo() { position_.centriraj_formo(); }

    // Hint window (hints()). TimeOut in seconds, 0 = until closed otherwise.
    void PokaziHint(const QString& Text, THintPosition Position, int TimeOut = 0, bool CloseOnClick = true,
                    bool VerticalScroll = false) {
        hint_.show(Text, Position, TimeOut, CloseOnClick, VerticalScroll);
    }
    void SkrijHint() { hint_.hide(); }
    HintWindow* HintWin() const { return hint_.window(); }
    bool HintVisible() const { return hint_.visible(); }

    // Grids (grids()): kaj_naredim 0 opens the focused grid's menu, anything else saves
    // its layout.
    void poklici_nastavitve_grida(int kaj_naredim) { grids_.poklici_nastavitve_grida(kaj_naredim); }
    void ShraniGridOnClose(QAbstractItemView* AGrid = nullptr) { grids_.ShraniGridOnClose(AGrid); }
    void NastaviGridRecCount(QAbstractItemView* AGrid, int AColumnIndex, int ARecordCount, int AVisibleCount) {
        grids_.NastaviGridRecCount(AGrid, AColumnIndex, ARecordCount, AVisibleCount);
    }
    void ApplyGridView(int) {}  // no saved grid views in this system

    // Scaling of absolutely placed controls (zoom()).
    void ResizeControls(QWidget* AControl = nullptr) { zoom_.ResizeControls(AControl); }
    void DodajKontrolo(QWidget* AControl) { zoom_.DodajKontrolo(AControl); }
    void PremakniKontrolo(QWidget* AControl, int ALeft, int ATop, int AHeight, int AWidth, bool DoSize = true,
                          bool DoTop = true, bool DoLeft = true) {
        zoom_.PremakniKontrolo(AControl, ALeft, ATop, AHeight, AWidth, DoSize, DoTop, DoLeft);
    }
    void BrisiKontrolo(QWidget* AControl) { zoom_.BrisiKontrolo(AControl); }
    double stlaci_kontrole(const QString& c1, const QString& c2, const QString& sb, double korekcija) {
        return zoom_.stlaci_kontrole(c1, c2, sb, korekcija);
    }

    // Opens the service menu where the window menu's item would open it.
    void open_service_menu() { menu_.open(); }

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
    bool mouse_click(QWidget* sender, QMouseEvent* event) { return menu_.report_click(sender, event); }
    void destroy_form();

    // The widget holding the derived form's controls (ResizePanel1 of Tvf_prazna_cel).
    virtual QWidget* content_widget() const { return self_; }

private:
    void apply_vgrid_widths();
    void apply_help_links();
    void prepare_controls();
    bool keeps_close_open() const;

    QWidget* self_;
    FormKind kind_;
    FormHint hint_;
    FormGrids grids_;
    FormKeys keys_;
    FormZoom zoom_;
    SavedPosition position_;
    ServiceMenu menu_;
    KeyPreview* key_preview_ = nullptr;
    bool created_ = false;
    bool last_resize_spontaneous_ = false;
    QString menu_oznaka_;
    int prvotnih_kontrol_ = 0;
};

}  // namespace zeter
