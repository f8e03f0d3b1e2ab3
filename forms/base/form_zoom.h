#pragma once
// Zoom and scaling of a base form: the zoom correction "Faktor povecave", the
// enlargement to large screens and the fitting to the work area, and the proportional
// scaling of controls placed absolutely (a layout list of their design geometry).
// A form whose controls sit in layouts takes the zoom through its font, the minimum
// and maximum sizes of its controls and the column widths of its grids.

#include "forms/base/control_kind.h"
#include "forms/base/zoom_engine.h"

#include <QFont>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QHeaderView;
class QWidget;

namespace zeter {

class SavedPosition;

class FormZoom {
public:
    // content gives the widget that holds the derived form's controls.
    FormZoom(QWidget* form, FormKind kind, std::function<QWidget*()> content, SavedPosition& position);
    FormZoom(const FormZoom&) = delete;
    FormZoom& operator=(const FormZoom&) = delete;

    // The zoom correction, the enlargement and the reduction of the fitting.
    zoom::Factors factors() const { return {faktor_korekcije_, faktor_povecanja_, faktor_zmanjsanja_}; }
    // Scaling switches (Tvf_prazna starts with upostevaj_faktor on); ignore_parent_sb
    // turns the scroll-box rule off in Tvf_prazna_cel, dovoli_korekcijo_parent_sb on in
    // Tvf_prazna.
    struct Switches {
        bool lahko_resize = true, lahko_resize_form = true, lahko_prilagodi_velikost = true;
        bool upostevaj_faktor = false, ignore_parent_sb = false, dovoli_korekcijo_parent_sb = true;
    };
    Switches& switches() { return sw_; }
    const Switches& switches() const { return sw_; }
    // Reference sizes of the scaler.
    QSize start_size() const { return {start_sirina_, start_visina_}; }
    QSize design_size() const { return {design_sirina_, design_visina_}; }
    // The right and bottom edge of the scaled controls after the last scaling.
    int max_x() const { return max_x_; }
    int max_y() const { return max_y_; }

    // At creation: records the design geometry of the controls; with layouts, the
    // zoom correction is applied to the form at once.
    void record_design();
    void shown() { shown_ = true; }
    bool layout_mode() const;
    // A saved size was applied: the scaler starts from it, the form is not fitted or
    // enlarged again (and, when clear_factor, not zoomed either).
    void take_saved_size(QSize start, bool clear_factor);

    // Resizes the form with scaling switched off meanwhile.
    void set_form_size(QSize size);
    bool resizing() const { return in_resize_; }
    // Runs action as part of a resize of the form's own (no scaling meanwhile).
    void without_resize(const std::function<void()>& action);
    // The scaling steps of a resize of the form.
    void form_resized();

    // Rescales all (or one) from the layout list; records a control added at run time;
    // moves one in the list (-1 keeps a value); forgets one.
    void ResizeControls(QWidget* control = nullptr);
    void DodajKontrolo(QWidget* control);
    void PremakniKontrolo(QWidget* control, int left, int top, int height, int width, bool do_size = true,
                          bool do_top = true, bool do_left = true);
    void BrisiKontrolo(QWidget* control);
    // Vertical compression of the rows of a scroll box (sb) or, with sb empty, of all
    // controls under the scroll-box rule; the factor, 1 when none could be computed.
    double stlaci_kontrole(const QString& c1, const QString& c2, const QString& sb, double korekcija);
    // The design geometry of a control in the layout list; empty when not recorded.
    QRect design_geometry_of(const QWidget* control) const;

private:
    struct ControlEntry {
        QPointer<QWidget> control;
        QRect design;
        bool added_later = false;
    };
    struct Compression {
        QString name;
        double faktor = 1.0;
    };
    struct HeaderDesign {
        QPointer<QHeaderView> header;
        int default_size = 0;
        QList<int> sections;
    };

    void apply_layout_zoom();
    void enlarge();
    void fit();
    QList<QWidget*> scaled_controls() const;
    zoom::ControlTraits traits_of(QWidget* control, bool added_later) const;
    ControlEntry* entry_of(QWidget* control);

    QWidget* form_;
    FormKind kind_;
    std::function<QWidget*()> content_;
    SavedPosition& position_;

    double faktor_korekcije_ = 1.0;
    double faktor_povecanja_ = 1.0;
    double faktor_zmanjsanja_ = 1.0;
    Switches sw_;
    int start_sirina_ = 0, start_visina_ = 0, design_sirina_ = 0, design_visina_ = 0;
    int max_x_ = 0, max_y_ = 0;

    bool recorded_ = false;
    bool shown_ = false;
    bool in_resize_ = false;
    std::vector<ControlEntry> controls_;
    std::vector<Compression> compressions_;
    double compression_no_name_ = 1.0;
    bool compression_no_name_set_ = false;
    QFont base_font_;
    double layout_zoom_ = 1.0;
    QMap<QWidget*, QPair<QSize, QSize>> design_limits_;
    std::vector<HeaderDesign> design_headers_;
};

}  // namespace zeter
