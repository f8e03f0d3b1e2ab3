#pragma once
// The saved position of a base form: read and applied at creation, kept during the
// start-up phase (the first resizes of the form's life), tracked while the form moves
// and kept inside the work area, written back once at close when it changed, deleted
// on request. The rules themselves are in form_position.h.

#include "forms/base/control_kind.h"

#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace zeter {

class FormZoom;

// The work area at program start, or the primary screen's when none was recorded.
QRect startup_area();

class SavedPosition {
public:
    SavedPosition(QWidget* form, FormKind kind, FormZoom& zoom);
    SavedPosition(const SavedPosition&) = delete;
    SavedPosition& operator=(const SavedPosition&) = delete;

    // Where the form is fitted and centred.
    const QRect& vf_rect() const { return vf_rect_; }
    // A saved position was applied; the form is or is to be maximized.
    bool ShranjenaPozicijaForme() const { return ShranjenaPozicijaForme_; }
    bool Maksimizirana() const { return Maksimizirana_; }
    // The form's normal geometry (FormPosLeft, FormPosTop, FormPosWidth, FormPosHeight),
    // relative to the start-up work area, as tracked.
    QRect FormPos() const { return {FormPosLeft_, FormPosTop_, FormPosWidth_, FormPosHeight_}; }
    // Tvf_prazna_cel: what the last read found in "Maximized": it exists and is not 0;
    // it is missing or not 0; its value, 1 when missing.
    struct MaximizedFlags {
        bool ShrKeyMaximized = false;
        bool RegKeyMaximized = false;
        int NewKeyMaximized = 0;
    };
    const MaximizedFlags& maximized_flags() const { return flags_; }
    // Save once when the form closes.
    bool ShraniPozicijoFormClose() const { return ShraniPozicijoFormClose_; }
    void set_ShraniPozicijoFormClose(bool on) { ShraniPozicijoFormClose_ = on; }
    // OnMenuMove: moves are not tracked; lahko_resize_preko_mainmenu: the window is not
    // kept inside the work area (Tvf_prazna starts with it); Tvf_prazna: FPosGledeNaMenu,
    // a position per menu of the user; cela_forma_vidna_na_ekranu, centring with
    // center_form.
    struct Switches {
        bool OnMenuMove = false;
        bool lahko_resize_preko_mainmenu = false;
        bool FPosGledeNaMenu = false;
        bool cela_forma_vidna_na_ekranu = false;
    };
    Switches& switches() { return sw_; }
    const Switches& switches() const { return sw_; }

    QString position_key(bool for_menu = false) const;
    bool BeriPozicijoForme(bool APoShranitvi = false);
    // With APreveri only when something changed; AGledeNaMenu (Tvf_prazna) writes the
    // key of the user's menu.
    void ShraniPozicijoForme(bool APreveri, bool AGledeNaMenu = false);
    // Deletes the saved position; AShraniFormClose says whether closing saves it again.
    void BrisiShranjenoPozicijoForme(bool AShraniFormClose = false);
    void centriraj_formo();

    // The creation step: the saved position applied, or the form centred.
    void apply_at_creation();
    // The reference of the close's change test: the form as it opened.
    void take_reference();
    // Saves in check mode when the form closes, at most once.
    void save_once();
    // Activation (Tvf_prazna ends the start-up phase after more than three resizes).
    void activated();
    // A resize of the form; spontaneous ones (the user's) end the start-up phase.
    void resized(bool spontaneous);
    bool in_startup_phase() const;
    // Tvf_prazna_cel: maximizing first stores the normal geometry when the key lacks it.
    void became_maximized();
    // A move of the form: tracked and kept inside the work area.
    void moved();
    void keep_inside_work_area();
    // Once framed: the frame, as the window system reports it, moved (and cut) into the
    // work area of its screen.
    void fit_frame_in_work_area();

private:
    void apply_splitters();

    QWidget* form_;
    FormKind kind_;
    FormZoom& zoom_;

    QRect vf_rect_;
    bool ShranjenaPozicijaForme_ = false;
    bool ShraniPozicijoFormClose_ = true;
    bool Maksimizirana_ = false;
    Switches sw_;
    int FormPosLeft_ = 0, FormPosTop_ = 0, FormPosWidth_ = 0, FormPosHeight_ = 0;
    MaximizedFlags flags_;

    int resize_count_ = 0;       // count_centriraj_formo / CountFormResize
    int max_resize_count_ = 4;   // max_centriraj_formo / MaxFormResize
    bool user_resized_ = false;  // a resize from the window system ends the start-up phase
    bool in_keep_inside_ = false;
    bool applied_ = false;       // the creation step has run

    // Reference of the last read (the change test of the save).
    QPoint read_pos_;
    QSize read_size_;
    bool read_maximized_ = false;
    QMap<QString, int> read_splitters_;
    QSize saved_size_;
    QMap<QString, int> pending_splitters_;
};

}  // namespace zeter
